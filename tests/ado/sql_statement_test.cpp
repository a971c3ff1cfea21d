// The statement parser: every statement the conversion issues parses to the
// intended structure; everything outside the subset is refused.
#include "ado/sql_statement.h"

#include <gtest/gtest.h>

#include "ado/ado_error.h"

namespace ado {
namespace {

// The fixed statements of the conversion, each with the table it names.
struct Accepted {
  const char* text;
  SqlCommand command;
  const char* table;
  // Comparisons expected in where: "JiId=0 and xinqi=1" gives 2, a statement without a where
  // clause gives 0.
  size_t conditions;
  // Columns expected in order_by, so "order by JiId,id" gives 2 and a missing clause gives 0.
  size_t order;
};

// Names such as 2BanJi and 3jieshu begin with a digit, so the parser must not read them as a
// number followed by a word. Tables are expected back in the spelling of the statement, which
// differs between Kechenall and KeChenAll.
const Accepted kConversionStatements[] = {
    {"select * from 2BanJi order by JiId,id", SqlCommand::Select, "2BanJi", 0, 2},
    {"select * from 3jieshu", SqlCommand::Select, "3jieshu", 0, 0},
    {"select * from 4Kemu order by kemuid,id", SqlCommand::Select, "4Kemu", 0, 2},
    {"select * from BanKeJie", SqlCommand::Select, "BanKeJie", 0, 0},
    {"select * from 5Jiaoshi order by id", SqlCommand::Select, "5Jiaoshi", 0, 1},
    {"select * from 6Renke", SqlCommand::Select, "6Renke", 0, 0},
    {"select * from GuDin", SqlCommand::Select, "GuDin", 0, 0},
    {"select * from Kechenall where JiId=0 and xinqi=1 order by jie", SqlCommand::Select, "Kechenall", 2, 1},
    {"select * from KeChenAll where gudinName<>''", SqlCommand::Select, "KeChenAll", 1, 0},
    {"select * from kechen where kemuid>=1", SqlCommand::Select, "kechen", 1, 0},
    {"select * from jibd", SqlCommand::Select, "jibd", 0, 0},
    {"select * from banbd", SqlCommand::Select, "banbd", 0, 0},
    {"delete * from daybd", SqlCommand::Delete, "daybd", 0, 0},
    {"select * from daybd", SqlCommand::Select, "daybd", 0, 0},
    {"delete * from gudinbd", SqlCommand::Delete, "gudinbd", 0, 0},
    {"select * from gudinbd", SqlCommand::Select, "gudinbd", 0, 0},
    {"delete * from jieshu", SqlCommand::Delete, "jieshu", 0, 0},
    {"select * from jieshu", SqlCommand::Select, "jieshu", 0, 0},
    {"select * from kemubd", SqlCommand::Select, "kemubd", 0, 0},
    {"select * from kemujieshu", SqlCommand::Select, "kemujieshu", 0, 0},
    {"select * from publictimebd", SqlCommand::Select, "publictimebd", 0, 0},
    {"select * from teabd", SqlCommand::Select, "teabd", 0, 0},
    {"delete * from timebd", SqlCommand::Delete, "timebd", 0, 0},
    {"select * from timebd", SqlCommand::Select, "timebd", 0, 0},
    {"select * from renkebd", SqlCommand::Select, "renkebd", 0, 0},
    {"select * from kechenbd", SqlCommand::Select, "kechenbd", 0, 0},
    {"select * from banbd order by banid", SqlCommand::Select, "banbd", 0, 1},
    {"select * from jibd order by jiid", SqlCommand::Select, "jibd", 0, 1},
    {"select * from kemubd order by kemuid", SqlCommand::Select, "kemubd", 0, 1},
    {"select * from teabd order by teaid", SqlCommand::Select, "teabd", 0, 1},
};

TEST(SqlStatement, ParsesEveryConversionStatement) {
  for (const Accepted& a : kConversionStatements) {
    SCOPED_TRACE(a.text);
    const SqlStatement st = ParseSql(a.text);
    EXPECT_EQ(st.command, a.command);
    EXPECT_EQ(st.table, a.table);
    EXPECT_EQ(st.where.size(), a.conditions);
    EXPECT_EQ(st.order_by.size(), a.order);
  }
}

TEST(SqlStatement, CriteriaAndOrderKeepTheirParts) {
  const SqlStatement st = ParseSql("select * from Kechenall where JiId=0 and xinqi=1 order by jie");
  // A fatal check, because the indexing below would run past the end of a shorter vector.
  ASSERT_EQ(st.where.size(), 2u);
  EXPECT_EQ(st.where[0].column, "JiId");
  EXPECT_EQ(st.where[0].op, CompareOp::Equal);
  // is_text selects the member that counts: number for an unquoted 0, text for a quoted value.
  EXPECT_FALSE(st.where[0].literal.is_text);
  EXPECT_EQ(st.where[0].literal.number, 0);
  EXPECT_EQ(st.where[1].column, "xinqi");
  EXPECT_EQ(st.where[1].literal.number, 1);
  EXPECT_EQ(st.order_by, std::vector<std::string>{"jie"});

  const SqlStatement text = ParseSql("select * from KeChenAll where gudinName<>''");
  ASSERT_EQ(text.where.size(), 1u);
  EXPECT_EQ(text.where[0].op, CompareOp::NotEqual);
  // A comparison with '' has a text literal of length zero. is_text must be set, since an empty
  // text alone would not show that a quoted value was read.
  EXPECT_TRUE(text.where[0].literal.is_text);
  EXPECT_EQ(text.where[0].literal.text, "");

  const SqlStatement two = ParseSql("select * from 2BanJi order by JiId,id");
  // The extra parentheses keep the comma inside the braces from splitting the macro argument.
  EXPECT_EQ(two.order_by, (std::vector<std::string>{"JiId", "id"}));
}

TEST(SqlStatement, KeywordsCaseAndSpacingAreFree) {
  // One statement takes many liberties at once: keywords in mixed case, runs of spaces, a bare LF
  // and a CR LF between words, blanks around the order comma, and a closing semicolon.
  const SqlStatement st = ParseSql("SELECT  *\nFROM t\r\n  WHERE a <= -5 And b > 'it''s 课' ORDER BY a , b;");
  EXPECT_EQ(st.table, "t");
  ASSERT_EQ(st.where.size(), 2u);
  EXPECT_EQ(st.where[0].op, CompareOp::LessEqual);
  EXPECT_EQ(st.where[0].literal.number, -5);
  EXPECT_EQ(st.where[1].op, CompareOp::Greater);
  // A doubled quote inside the text stands for one quote and does not end the literal; the
  // non-ASCII character passes unchanged.
  EXPECT_EQ(st.where[1].literal.text, "it's 课");
  EXPECT_EQ(st.order_by.size(), 2u);
  EXPECT_EQ(ParseSql("delete from x").command, SqlCommand::Delete);
  EXPECT_EQ(ParseSql("select * from 班级").table, "班级");
  // The operator is one character with a digit right behind it, so looking ahead for <= or <> must
  // not swallow the 1.
  EXPECT_EQ(ParseSql("select * from t where a<1").where[0].op, CompareOp::Less);
}

TEST(SqlStatement, RefusesEverythingOutsideTheSubset) {
  // Several of these lie one step outside accepted forms: a closing semicolon is fine but not a
  // second statement behind it, delete is fine but not with a where clause. The long run of nines
  // does not fit in 64 bits, and a keyword cannot serve as a table name.
  const char* const refused[] = {
      "",
      "update banbd set banid=1",
      "insert into jibd values (1, 'a')",
      "drop table jibd",
      "select id from jibd",
      "select * from jibd; delete * from jibd",
      "select * from jibd where jiid=1 or 1=1",
      "select * from jibd where jiid=1 -- comment",
      "select * from jibd where jiid in (1, 2)",
      "select * from jibd where jiid like 'a%'",
      "select * from jibd where jiid=1.5",
      "select * from jibd where jiid=\"a\"",
      "select * from jibd where jiid = 'open",
      "select * from jibd where jiid=99999999999999999999",
      "select * from jibd order by jiid desc",
      "select * from jibd, banbd",
      "select * from [jibd]",
      "select * from jibd where",
      "select * from where",
      "select * from select",
      "delete * from jibd where jiid=1",
      "select * from jibd order jiid",
      "select * from jibd where jiid=(select 1)",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    try {
      ParseSql(text);
      // Reached only when ParseSql returned. It records a failure without leaving the loop, so the
      // remaining statements are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("Unsupported SQL statement"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace ado
