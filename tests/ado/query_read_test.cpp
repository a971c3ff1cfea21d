// Reading Access-made databases through the connection and the query:
// listing, criteria, ordering, field look-up and conversion, and that reading
// leaves the file as it was.
#include <gtest/gtest.h>

#include "ado/ado_connection.h"
#include "ado/ado_error.h"
#include "ado/ado_query.h"
#include "rtl/exception.h"
#include "rtl/files.h"
#include "support/fixtures.h"

namespace ado {
namespace {

// The path goes in without quotes, so it must not contain a semicolon, which would end the value
// early.
std::string ConnectionStringFor(const std::string& path) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password='';Data Source=" + path +
         ";Persist Security Info=True";
}

// Gives each test its own copy of an Access-made file, with a query tied to a connection that has
// its string but is not open yet. Opening is left to the first call that needs the file.
class QueryReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip inside SetUp keeps the test body from running, so the tests can rely on path_ being
    // set.
    if (testsupport::FixturesDir().empty())
      GTEST_SKIP() << "shared fixtures folder not found (set DBC_FIXTURES_DIR)";
    path_ = testsupport::CopyFixture("mdb/testV1997.mdb", dir_);
    con_.SetName("con1");
    qry_.SetName("qry1");
    qry_.SetConnection(&con_);
    con_.SetConnectionString(ConnectionStringFor(path_));
  }

  // Clearing the text closes whatever result was open, so this can be called repeatedly within a
  // test.
  void Run(const std::string& statement) {
    qry_.SQL().Clear();
    qry_.SQL().Add(statement);
    qry_.Open();
  }

  // Reads from the current row onward and leaves the query at its end; a second call without
  // moving back gives an empty list.
  std::vector<std::string> Column(const char* field) {
    std::vector<std::string> out;
    while (!qry_.Eof()) {
      out.push_back(qry_.FieldByName(field).AsString());
      qry_.Next();
    }
    return out;
  }

  // Members are destroyed in reverse order: the query goes before its connection, and the folder
  // goes last, when the file is no longer held.
  testsupport::TempDir dir_;
  std::string path_;
  TADOConnection con_;
  TADOQuery qry_;
};

// Setting the string opens nothing; asking for the table names does. From then on the file is held
// until the connection is closed.
TEST_F(QueryReadTest, ListingOpensTheConnectionAndHoldsTheFile) {
  EXPECT_FALSE(con_.Connected());
  rtl::TStringList names;
  // Shows that the list is replaced and not added to.
  names.Add("stale");
  con_.GetTableNames(names);
  EXPECT_TRUE(con_.Connected());
  ASSERT_GE(names.Count(), 4);
  EXPECT_EQ(names[0], "Table1");
  EXPECT_EQ(names.IndexOf("stale"), -1);
  // rfind with position 0 returns 0 only when the name begins with MSys, so this checks that the
  // system tables are left out.
  for (int i = 0; i < names.Count(); ++i) EXPECT_NE(names[i].rfind("MSys", 0), 0u) << names[i];

  EXPECT_TRUE(rtl::IsFileHeld(path_));
  EXPECT_FALSE(rtl::DeleteFile(path_));
  // The string is fixed while the connection is open, even when the new one is the same.
  EXPECT_THROW(con_.SetConnectionString(ConnectionStringFor(path_)), EDatabaseError);
  con_.SetConnected(false);
  EXPECT_FALSE(rtl::IsFileHeld(path_));
}

// The count is already exact before any row has been visited, and Eof turns true only after
// stepping past the second row.
TEST_F(QueryReadTest, SnapshotHasAnExactCountAndStartsOnTheFirstRow) {
  Run("select * from Table1 order by E");
  EXPECT_TRUE(qry_.Active());
  EXPECT_EQ(qry_.RecordCount(), 2);
  EXPECT_FALSE(qry_.Eof());
  EXPECT_EQ(qry_.FieldByName("A").AsString(), "a");
  qry_.Next();
  EXPECT_EQ(qry_.FieldByName("A").AsString(), "abcdefg");
  qry_.Next();
  EXPECT_TRUE(qry_.Eof());

  // Any change of the statement text closes the query.
  qry_.SQL().Clear();
  EXPECT_FALSE(qry_.Active());
  EXPECT_THROW(qry_.RecordCount(), EDatabaseError);
}

// The criterion leaves the one row whose E is 333333333. Field names are given in either case on
// purpose, since look-up ignores it.
TEST_F(QueryReadTest, FieldsConvertByTheirStoredTypes) {
  Run("select * from Table1 where E>=1");
  ASSERT_EQ(qry_.RecordCount(), 1);
  struct Case {
    const char* field;
    int32_t integer;
    const char* text;
  };
  const Case cases[] = {
      {"a", 0, "abcdefg"},                  // Text that is no number
      {"c", 2, "2"},                        // Byte
      {"D", 222, "222"},                    // Integer
      {"e", 333333333, "333333333"},        // Long
      {"F", 445, "444.555"},                // Double, rounded
      {"G", 27293, "1974-09-21 00:00:00"},  // DateTime, by day number
      {"H", 4, "3.5"},                      // Currency, ties to even
      {"I", 1, "True"},                     // Boolean
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    TField& f = qry_.FieldByName(c.field);
    EXPECT_EQ(f.AsString(), c.text);
    // Only the text column has no integer reading; the remaining rows must convert.
    if (std::string(c.field) == "a") {
      EXPECT_THROW(f.AsInteger(), rtl::EConvertError);
    } else {
      EXPECT_EQ(f.AsInteger(), c.integer);
    }
  }
}

// The prefix is the name given to the query in SetUp, which tells the user which component failed.
TEST_F(QueryReadTest, MissingFieldNamesTheComponent) {
  Run("select * from Table1");
  try {
    qry_.FieldByName("banjiname");
    FAIL() << "found";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "qry1: Field 'banjiname' not found");
  }
}

// Text matches without regard to case, and a true Boolean is -1, which is why I=-1 finds a row and
// why order by i puts that row first. A criterion that matches nothing still opens, with an empty
// result.
TEST_F(QueryReadTest, CriteriaFollowTheEngine) {
  struct Case {
    const char* statement;
    std::vector<std::string> a;  // values of A, in the result's order
  };
  const Case cases[] = {
      {"select * from Table1 where A='ABCDEFG'", {"abcdefg"}},
      {"select * from Table1 where A<>'a' and C=2", {"abcdefg"}},
      {"select * from Table1 where I=-1", {"abcdefg"}},
      {"select * from Table1 where H>3", {"abcdefg"}},
      {"select * from Table1 where F<1 and G<0", {}},
      {"select * from Table1 order by G", {"abcdefg", "a"}},
      {"select * from Table1 order by i, a", {"abcdefg", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    Run(c.statement);
    EXPECT_EQ(Column("A"), c.a);
  }
}

// Covers literals that do not fit the column, unknown fields in the criteria and in the ordering,
// statements that are not selects, and a table that does not exist. After each failure the query
// must be closed, with no rows left from an earlier run.
TEST_F(QueryReadTest, BadStatementsFailClearlyAndReadNothing) {
  struct Case {
    const char* statement;
    const char* message_part;
  };
  const Case cases[] = {
      {"select * from Table1 where A=1", "Data type mismatch"},
      {"select * from Table1 where E='1'", "Data type mismatch"},
      {"select * from Table1 where nosuch=1", "Unknown field 'nosuch'"},
      {"select * from Table1 order by nosuch", "Unknown field 'nosuch'"},
      {"delete * from Table1", "does not return a result set"},
      {"update Table1 set E=1", "Unsupported SQL statement"},
      {"select * from NoSuchTable", "NoSuchTable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    try {
      Run(c.statement);
      ADD_FAILURE() << "ran";
    } catch (const rtl::Exception& e) {
      // Only a part of the message is compared, which leaves the rest of the wording free.
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
    EXPECT_FALSE(qry_.Active());
  }
  qry_.SQL().Clear();
  qry_.SQL().Add("select * from Table1");
  // The reverse of opening a delete: a select has a result, so it cannot be executed as a command.
  EXPECT_THROW(qry_.ExecSQL(), EDatabaseError);
}

TEST_F(QueryReadTest, ReadingLeavesTheFileAsItWas) {
  // Taken before the connection opens, so that a change made by merely opening the file would
  // show.
  const std::string before = testsupport::ReadFileBytes(path_);
  Run("select * from Table1 order by A");
  while (!qry_.Eof()) qry_.Next();
  qry_.Close();
  // This file is of the older format, which the engine does not write: the
  // refusal must leave it untouched too.
  qry_.SQL().Clear();
  qry_.SQL().Add("delete * from Table1");
  EXPECT_THROW(qry_.ExecSQL(), rtl::Exception);
  // Closed before the comparison, so that anything written on closing would be noticed as well.
  con_.Close();
  EXPECT_EQ(testsupport::ReadFileBytes(path_), before);
}

// The result does not outlive its connection: afterwards the query is inactive and a field look-up
// raises instead of serving old rows.
TEST_F(QueryReadTest, ClosingTheConnectionClosesItsQueries) {
  Run("select * from Table1");
  con_.Close();
  EXPECT_FALSE(qry_.Active());
  EXPECT_THROW(qry_.FieldByName("A"), EDatabaseError);
  // A query opens its connection again when it needs it.
  Run("select * from Table1");
  EXPECT_TRUE(con_.Connected());
}

}  // namespace
}  // namespace ado

namespace ado {
namespace {

// Two kinds of failure: a file that is not there, and 5000 bytes that are no database. The second
// can be opened as a file before it is rejected, so its handle must be released on the way out.
// Either message has to name the path.
TEST(Connection, AFileThatCannotBeOpenedFailsAndHoldsNothing) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "junk.dll", std::string(5000, 'x'));
  for (const std::string& path : {dir / "missing.dll", dir / "junk.dll"}) {
    SCOPED_TRACE(path);
    TADOConnection con;
    con.SetConnectionString(ConnectionStringFor(path));
    rtl::TStringList names;
    try {
      con.GetTableNames(names);
      ADD_FAILURE() << "opened";
    } catch (const rtl::Exception& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_FALSE(con.Connected());
    EXPECT_FALSE(rtl::IsFileHeld(path));
  }
  // A connection without a string has nothing to open and must say so.
  TADOConnection empty;
  EXPECT_THROW(empty.SetConnected(true), EDatabaseError);
}

}  // namespace
}  // namespace ado
