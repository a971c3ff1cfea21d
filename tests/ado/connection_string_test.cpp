// The connection string: the tool's own form, quoting, and what is refused.
#include "ado/connection_string.h"

#include <gtest/gtest.h>

#include "ado/ado_error.h"

namespace ado {
namespace {

// The path keeps its non-ASCII characters, and a key without a check here, Persist Security Info,
// does not make the parse fail.
TEST(ConnectionString, TheToolsFormGivesItsDataSource) {
  const ConnectionSettings s = ParseConnectionString(
      "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password='';Data Source=/opt/转换/info.dll;"
      "Persist Security Info=True");
  EXPECT_EQ(s.provider, "Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(s.data_source, "/opt/转换/info.dll");
  EXPECT_EQ(s.database_password, "");
}

// Blanks at the end are trimmed but inner ones stay; quotes protect a semicolon; a doubled quote
// inside quotes stands for one; empty parts are skipped; and only the first equals sign splits key
// from value, so /x=y.mdb stays whole.
TEST(ConnectionString, KeysIgnoreCaseAndValuesMayBeQuoted) {
  EXPECT_EQ(ParseConnectionString("data source = /a b/x.mdb ").data_source, "/a b/x.mdb");
  EXPECT_EQ(ParseConnectionString("Data Source='/a;b/x.mdb';Mode=Share Deny None").data_source, "/a;b/x.mdb");
  EXPECT_EQ(ParseConnectionString("Data Source=\"/it\"\"s.mdb\"").data_source, "/it\"s.mdb");
  EXPECT_EQ(ParseConnectionString(";;Data Source=/x.mdb;").data_source, "/x.mdb");
  EXPECT_EQ(ParseConnectionString("Data Source=/x=y.mdb").data_source, "/x=y.mdb");
}

// The reasons differ: no data source or an empty one, another provider, a password that is set, an
// unclosed quote, a key without a value, and text after the closing quote.
TEST(ConnectionString, RefusesWhatCannotBeOpened) {
  for (const char* text :
       {"", "Provider=Microsoft.Jet.OLEDB.4.0", "Data Source=", "Provider=SQLOLEDB;Data Source=/x.mdb",
        "Data Source=/x.mdb;Jet OLEDB:Database Password=pw", "Data Source='/x.mdb", "Data Source",
        "Data Source='/x' y"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseConnectionString(text), EDatabaseError);
  }
}

}  // namespace
}  // namespace ado
