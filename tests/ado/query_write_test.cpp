// The statements of the conversion run against databases the engine created,
// and writing through the query: one post, one row in the file at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "ado/ado_connection.h"
#include "ado/ado_error.h"
#include "ado/ado_query.h"
#include "rtl/exception.h"
#include "rtl/files.h"
#include "support/test_database.h"

namespace ado {
namespace {

using testsupport::L;
using testsupport::LongTable;
using testsupport::N;
using testsupport::T;

// Starts without a database: each test builds or copies its own file, points the connection at it
// with Use, then sets a statement and opens or executes it.
class QueryWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con_.SetName("con1");
    qry_.SetName("qry1");
    qry_.SetConnection(&con_);
  }

  // Closes first, because a new connection string is refused while the connection is open.
  void Use(const std::string& path) {
    con_.Close();
    con_.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password='';Data Source=" +
                             path + ";Persist Security Info=True");
  }

  // Only sets the text, which also closes an open result; the caller then chooses Open for a
  // select or ExecSQL for a delete.
  void Statement(const std::string& text) {
    qry_.SQL().Clear();
    qry_.SQL().Add(text);
  }

  // Walks from the current row to the end and leaves the cursor there; call First before reading
  // the same result again.
  std::vector<int32_t> Ints(const char* field) {
    std::vector<int32_t> out;
    while (!qry_.Eof()) {
      out.push_back(qry_.FieldByName(field).AsInteger());
      qry_.Next();
    }
    return out;
  }

  // The order matters on destruction: query, then connection, then the folder with the files they
  // used.
  testsupport::TempDir dir_;
  TADOConnection con_;
  TADOQuery qry_;
};

// Every statement the conversion runs, on tables with the fields it names.
TEST_F(QueryWriteTest, EveryConversionStatementRuns) {
  using testsupport::TestTable;
  // For tables that need Null or text cells, which the plain integer lists given to LongTable
  // cannot express.
  auto text_table = [](const std::string& name, std::vector<jet::ColumnSpec> columns,
                       std::vector<std::vector<jet::Value>> rows) {
    TestTable t;
    t.spec.name = name;
    t.spec.columns = std::move(columns);
    t.rows = std::move(rows);
    return t;
  };
  using testsupport::LongColumn;
  using testsupport::TextColumn;
  const std::string path = dir_ / "all.mdb";
  // Rows are deliberately stored out of order where a statement sorts them, so that a missing sort
  // would show in the result.
  testsupport::BuildDatabase(
      path,
      {
          text_table("2BanJi", {LongColumn("id"), LongColumn("JiId")},
                     {{L(3), L(2)}, {L(1), L(1)}, {L(2), L(1)}, {L(4), N()}}),
          LongTable("3jieshu", {"XqNum"}, {{5}}),
          LongTable("4Kemu", {"id", "kemuid"}, {{2, 1}, {1, 1}, {3, 0}}),
          LongTable("BanKeJie", {"BanID"}, {{1}}),
          LongTable("5Jiaoshi", {"id"}, {{9}, {4}}),
          LongTable("6Renke", {"JieShu"}, {{1}, {2}}),
          LongTable("GuDin", {"Id"}, {{1}}),
          text_table("Kechenall",
                     {LongColumn("JiId"), LongColumn("xinqi"), LongColumn("jie"), TextColumn("gudinName")},
                     {{L(0), L(1), L(3), T("")},
                      {L(0), L(1), L(1), N()},
                      {L(0), L(2), L(2), T("体育")},
                      {L(1), L(1), L(2), T("班会")}}),
          LongTable("kechen", {"kemuid"}, {{0}, {1}, {2}, {-1}}),
          LongTable("jibd", {"jiid"}, {{2}, {1}}),
          LongTable("banbd", {"banid"}, {{7}}),
          LongTable("daybd", {"dayid"}, {{1}, {2}}),
          LongTable("gudinbd", {"gudinid"}, {{1}}),
          LongTable("jieshu", {"mor"}, {{4}}),
          LongTable("kemubd", {"kemuid"}, {{5}, {3}}),
          LongTable("kemujieshu", {"kemuid"}, {}),
          LongTable("publictimebd", {"beforjie"}, {}),
          LongTable("teabd", {"teaid"}, {{2}}),
          LongTable("timebd", {"jieid"}, {{0}}),
          LongTable("renkebd", {"difid"}, {}),
          LongTable("kechenbd", {"kechenid"}, {}),
      });
  Use(path);
  struct Case {
    const char* statement;
    const char* field;              // read from each row
    std::vector<int32_t> expected;  // in the result's order
  };
  // Row 4 of 2BanJi leads because its JiId is Null; then come 1 and 2 with JiId 1, then 3. The
  // test on gudinName drops both the empty text and the Null, leaving the two rows with jie 2, and
  // finds the table although its name is written in another case. Without an order clause, rows
  // come as they were stored, so jibd gives 2, 1.
  const Case selects[] = {
      {"select * from 2BanJi order by JiId,id", "id", {4, 1, 2, 3}},
      {"select * from 3jieshu", "XqNum", {5}},
      {"select * from 4Kemu order by kemuid,id", "id", {3, 1, 2}},
      {"select * from BanKeJie", "BanID", {1}},
      {"select * from 5Jiaoshi order by id", "id", {4, 9}},
      {"select * from 6Renke", "JieShu", {1, 2}},
      {"select * from GuDin", "Id", {1}},
      {"select * from Kechenall where JiId=0 and xinqi=1 order by jie", "jie", {1, 3}},
      {"select * from KeChenAll where gudinName<>''", "jie", {2, 2}},
      {"select * from kechen where kemuid>=1", "kemuid", {1, 2}},
      {"select * from jibd", "jiid", {2, 1}},
      {"select * from banbd", "banid", {7}},
      {"select * from kemubd", "kemuid", {5, 3}},
      {"select * from kemujieshu", "kemuid", {}},
      {"select * from publictimebd", "beforjie", {}},
      {"select * from teabd", "teaid", {2}},
      {"select * from renkebd", "difid", {}},
      {"select * from kechenbd", "kechenid", {}},
      {"select * from banbd order by banid", "banid", {7}},
      {"select * from jibd order by jiid", "jiid", {1, 2}},
      {"select * from kemubd order by kemuid", "kemuid", {3, 5}},
      {"select * from teabd order by teaid", "teaid", {2}},
  };
  for (const Case& c : selects) {
    SCOPED_TRACE(c.statement);
    Statement(c.statement);
    qry_.Open();
    // Checked before the rows are read, so the count cannot depend on the cursor having reached
    // the end.
    EXPECT_EQ(qry_.RecordCount(), static_cast<int>(c.expected.size()));
    EXPECT_EQ(Ints(c.field), c.expected);
    qry_.Close();
  }
  const char* const deletes[][2] = {{"delete * from daybd", "daybd"},
                                    {"delete * from gudinbd", "gudinbd"},
                                    {"delete * from jieshu", "jieshu"},
                                    {"delete * from timebd", "timebd"}};
  // Each table had rows before; selecting from it again through the same connection must find
  // none, with the cursor at the end at once.
  for (const auto& d : deletes) {
    SCOPED_TRACE(d[0]);
    Statement(d[0]);
    qry_.ExecSQL();
    Statement(std::string("select * from ") + d[1]);
    qry_.Open();
    EXPECT_EQ(qry_.RecordCount(), 0);
    EXPECT_TRUE(qry_.Eof());
  }
  con_.Close();
  // Check returns a list of problems, so an empty list is the wanted result. It is compared as a
  // list so that a failure prints what was found.
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
  // A table no delete named must keep its rows.
  EXPECT_EQ(testsupport::ReadRows(path, "jibd").size(), 2u);
}

// Post must write through to the file and not wait for the query or the connection to close. The
// test reads the file by its path after each post, apart from the query.
TEST_F(QueryWriteTest, EachPostIsInTheFileAtOnce) {
  const std::string path = dir_ / "w.mdb";
  testsupport::TestTable t;
  t.spec.name = "teabd";
  t.spec.columns = {testsupport::LongColumn("teaid"), testsupport::TextColumn("teaname"),
                    testsupport::LongColumn("islock")};
  // The key on teaid is what makes the repeated value further down fail.
  t.spec.indexes = {jet::IndexSpec{"PrimaryKey", {"teaid"}, true, true}};
  testsupport::BuildDatabase(path, {t});
  Use(path);
  Statement("select * from teabd");
  qry_.Open();
  for (int i = 1; i <= 3; ++i) {
    qry_.Append();
    // Written in capitals although the column is teaid: look-up ignores case when writing too.
    qry_.FieldByName("TEAID").SetAsInteger(i);
    qry_.FieldByName("teaname").SetAsString("教师" + std::to_string(i));
    qry_.Post();
    // Another reader of the file sees the row while the connection is open.
    const auto rows = testsupport::ReadRows(path, "teabd");
    // Has to stop the test on a mismatch, since rows.back() below is undefined on an empty list.
    ASSERT_EQ(rows.size(), static_cast<size_t>(i));
    EXPECT_EQ(rows.back()[0], L(i));
    EXPECT_EQ(rows.back()[1], T("教师" + std::to_string(i)));
    EXPECT_TRUE(rows.back()[2].IsNull());  // not set
  }
  EXPECT_EQ(qry_.RecordCount(), 3);
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
  // An independent reader of the format, used only where it is installed; without it the test
  // still passes on the checks above.
  if (testsupport::HaveCommand("mdb-json")) {
    EXPECT_EQ(testsupport::MdbJson(path, "teabd"), testsupport::RenderJson(path, "teabd"));
  }

  // A key already present is refused, and the file keeps its three rows.
  qry_.Append();
  qry_.FieldByName("teaid").SetAsInteger(2);
  EXPECT_THROW(qry_.Post(), rtl::Exception);
  // The refused record is still pending after the failed post; cancelling drops it, and the file
  // is then checked for a half-written row or index entry.
  qry_.Cancel();
  EXPECT_EQ(testsupport::ReadRows(path, "teabd").size(), 3u);
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
}

// Changes the very key the result is sorted by while walking it. The order is fixed when the query
// opens, so a row that moves in the index is neither met twice nor skipped. The new keys cannot
// clash: in ascending order the n-th key is at least n, so a later row never holds the number
// being given. Here 2, 5, 7, 9 become 1, 2, 3, 4, and the 2 is free again by the time the second
// row takes it.
TEST_F(QueryWriteTest, RenumberingWhileIteratingTheOrderedResultVisitsEachRowOnce) {
  const std::string path = dir_ / "r.mdb";
  testsupport::TestTable t = LongTable("banbd", {"banid", "jiid"}, {{9, 90}, {2, 20}, {5, 50}, {7, 70}});
  t.spec.indexes = {jet::IndexSpec{"PrimaryKey", {"banid"}, true, true}};
  testsupport::BuildDatabase(path, {t});
  Use(path);
  Statement("select * from banbd order by banid");
  qry_.Open();
  // Records jiid, which is never changed, so it identifies the original row whatever banid has
  // become.
  std::vector<int32_t> visited;
  int32_t counter = 0;
  while (!qry_.Eof()) {
    visited.push_back(qry_.FieldByName("jiid").AsInteger());
    qry_.Edit();
    counter += 1;
    qry_.FieldByName("banid").SetAsInteger(counter);
    qry_.Post();
    // After the post the cursor is still on the same row and shows its new key.
    EXPECT_EQ(qry_.FieldByName("banid").AsInteger(), counter);
    qry_.Next();
  }
  qry_.Close();
  EXPECT_EQ(visited, (std::vector<int32_t>{20, 50, 70, 90}));
  con_.Close();
  std::vector<std::pair<int64_t, int64_t>> stored;
  for (const auto& r : testsupport::ReadRows(path, "banbd"))
    stored.emplace_back(r[0].AsInt64(), r[1].AsInt64());
  // Sorted so that the comparison does not depend on the order in which the file stores the rows.
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(stored, (std::vector<std::pair<int64_t, int64_t>>{{1, 20}, {2, 50}, {3, 70}, {4, 90}}));
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
}

// Appended records stay in the query: counted, reached by the cursor, edited
// and posted again; their values are the file's, so a field the post left
// unset shows what the file gave it (here an autonumber).
TEST_F(QueryWriteTest, AppendedRecordsAreReadBackFromTheFile) {
  const std::string path = dir_ / "a.mdb";
  testsupport::TestTable t;
  t.spec.name = "kechenbd";
  // kechenid is the autonumber and is never set below; its value has to come back from the file.
  t.spec.columns = {{"kechenid", jet::ColumnType::Long, 0, false, true},
                    testsupport::LongColumn("theban"),
                    testsupport::TextColumn("note")};
  // Row 1 exists before the query opens, which shifts everything after it: the i-th append gets
  // kechenid i + 1 and makes the count i + 1.
  t.rows = {{L(1), L(10), T("模板")}};
  testsupport::BuildDatabase(path, {t});
  Use(path);
  Statement("select * from kechenbd");
  qry_.Open();
  for (int i = 1; i <= 300; ++i) {
    qry_.Append();
    qry_.FieldByName("theban").SetAsInteger(i);
    // Only even rows get a note, so the result mixes rows with text and rows with Null.
    if (i % 2 == 0) qry_.FieldByName("note").SetAsString("第" + std::to_string(i));
    qry_.Post();
    // These stop at the first mismatch; otherwise one early error would be repeated for the
    // remaining rounds.
    ASSERT_EQ(qry_.RecordCount(), i + 1);
    ASSERT_EQ(qry_.FieldByName("kechenid").AsInteger(), i + 1);  // given by the file
    ASSERT_EQ(qry_.FieldByName("theban").AsInteger(), i);
  }
  // The cursor stands on the last appended record, and Ints reads only from there on. The 301 rows
  // are the 300 new ones and the first.
  qry_.First();
  EXPECT_EQ(Ints("theban").size(), 301u);
  // Edit every appended record with an odd number through the cursor.
  qry_.First();
  // Starting with Next skips the row that was there before. The step is in the loop head, so the
  // continue below moves on as well.
  for (qry_.Next(); !qry_.Eof(); qry_.Next()) {
    if (qry_.FieldByName("theban").AsInteger() % 2 == 0) {
      EXPECT_EQ(qry_.FieldByName("note").AsString(), "第" + qry_.FieldByName("theban").AsString());
      continue;
    }
    EXPECT_TRUE(qry_.FieldByName("note").IsNull());
    qry_.Edit();
    // The sign marks the edited rows, so the file can later show that exactly the odd ones were
    // changed.
    qry_.FieldByName("theban").SetAsInteger(-qry_.FieldByName("theban").AsInteger());
    qry_.Post();
  }
  EXPECT_EQ(qry_.RecordCount(), 301);
  qry_.Close();
  con_.Close();
  const auto rows = testsupport::ReadRows(path, "kechenbd");
  ASSERT_EQ(rows.size(), 301u);
  // Starts at 1 to pass over the first row. Rows are expected in the order they were added:
  // rows[3] has kechenid 4 and theban -3, while rows[4] has kechenid 5 and theban 4.
  for (size_t i = 1; i < rows.size(); ++i) {
    const auto n = static_cast<int32_t>(i);
    EXPECT_EQ(rows[i][0], L(n + 1));
    EXPECT_EQ(rows[i][1], L(n % 2 == 0 ? n : -n));
  }
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
}

// On an empty table the cursor is at the end from the start, so there is no record to edit. After
// a cancelled append the query is back to browsing, where neither setting a field nor posting is
// allowed.
TEST_F(QueryWriteTest, EditingNeedsARecordAndTheRightState) {
  const std::string path = dir_ / "s.mdb";
  testsupport::BuildDatabase(path, {LongTable("t", {"a"})});
  Use(path);
  Statement("select * from t");
  qry_.Open();
  EXPECT_TRUE(qry_.Eof());
  EXPECT_THROW(qry_.Edit(), EDatabaseError);
  qry_.Append();
  qry_.Cancel();
  EXPECT_THROW(qry_.FieldByName("a").SetAsInteger(1), EDatabaseError);
  EXPECT_THROW(qry_.Post(), EDatabaseError);
}

// TextColumn takes its length in characters: with a limit of 5, five Chinese characters fit and
// six do not.
TEST_F(QueryWriteTest, TooLongTextIsRefusedBeforeItReachesTheFile) {
  const std::string path = dir_ / "l.mdb";
  testsupport::TestTable t;
  t.spec.name = "jibd";
  t.spec.columns = {testsupport::LongColumn("jiid"), testsupport::TextColumn("jiname", 5)};
  testsupport::BuildDatabase(path, {t});
  Use(path);
  Statement("select * from jibd");
  qry_.Open();
  qry_.Append();
  qry_.FieldByName("jiid").SetAsInteger(1);
  // The error comes when the field is set, not at the post. The pending record survives it with
  // the field still unset, which the next post relies on and the Null in the first stored row
  // confirms.
  EXPECT_THROW(qry_.FieldByName("jiname").SetAsString("一二三四五六"), rtl::EConvertError);
  qry_.Post();  // the row without the text
  qry_.Append();
  qry_.FieldByName("jiid").SetAsInteger(2);
  qry_.FieldByName("jiname").SetAsString("一二三四五");
  qry_.Post();
  con_.Close();
  const auto rows = testsupport::ReadRows(path, "jibd");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0][1].IsNull());
  EXPECT_EQ(rows[1][1], T("一二三四五"));
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
}

TEST_F(QueryWriteTest, EditsAnAccessMadeFileInPlace) {
  REQUIRE_FIXTURES();
  const std::string path = testsupport::CopyFixture("mdb/indexTestV2000.mdb", dir_);
  Use(path);
  Statement("select * from Table1 order by id");
  qry_.Open();
  int32_t n = 0;
  while (!qry_.Eof()) {
    qry_.Edit();
    // Numbers the four rows 100 to 103 in id order; the ids themselves stay as they are.
    qry_.FieldByName("otherfk3").SetAsInteger(100 + n++);
    qry_.Post();
    qry_.Next();
  }
  qry_.Close();
  con_.Close();
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
  std::vector<int64_t> values;
  // Index 4 is the fifth column, the one edited above. The values are sorted next because the rows
  // are read in stored order, not by id.
  for (const auto& r : testsupport::ReadRows(path, "Table1")) values.push_back(r[4].AsInt64());
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<int64_t>{100, 101, 102, 103}));
  if (testsupport::HaveCommand("mdb-json")) {
    EXPECT_EQ(testsupport::MdbJson(path, "Table1"), testsupport::RenderJson(path, "Table1"));
  }

  // Keys from 0 cannot be renumbered from 1 in place: the first new key is
  // already present. The failure leaves a sound file.
  Statement("select * from Table1 order by id");
  qry_.Open();
  // Edits the first row in id order, whose key is 0. Giving it 1 clashes with the next row, unlike
  // the renumbering test, where the keys begin above 1.
  qry_.Edit();
  qry_.FieldByName("id").SetAsInteger(1);
  EXPECT_THROW(qry_.Post(), rtl::Exception);
  // Closes with the refused edit still pending and no Cancel before it; the change must be dropped
  // and not written on the way out.
  qry_.Close();
  con_.Close();
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
}

}  // namespace
}  // namespace ado
