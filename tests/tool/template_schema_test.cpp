// The template's schema file: the shipped file describes the twelve tables,
// and malformed schema text is refused with the line that is wrong.
#include "tool/template_schema.h"

#include <gtest/gtest.h>

#include "rtl/exception.h"
#include "rtl/paths.h"

namespace tool {
namespace {

// Parses the shipped schema and a set of small faulty texts, and checks the table specs or the
// exception message that results. The shipped file is located from this source file's compiled-in
// path, so the test does not depend on the working directory. The faulty texts go to the parser as
// strings and need no files.
std::string ShippedSchema() {
  return rtl::ExtractFilePath(__FILE__) + "../../resources/zel_template_schema.txt";
}

TEST(TemplateSchema, ShippedFileListsTheTwelveTables) {
  const std::vector<jet::TableSpec> tables = ReadTemplateSchema(ShippedSchema());
  std::vector<std::string> names;
  for (const auto& t : tables) names.push_back(t.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"jibd", "banbd", "daybd", "gudinbd", "jieshu", "kemubd", "kemujieshu",
                                      "publictimebd", "teabd", "timebd", "renkebd", "kechenbd"}));
  int keys = 0;
  for (const auto& t : tables) {
    for (const auto& c : t.columns) {
      SCOPED_TRACE(t.name + "." + c.name);
      EXPECT_TRUE(c.type == jet::ColumnType::Long || (c.type == jet::ColumnType::Text && c.length == 50));
    }
    for (const auto& i : t.indexes) {
      EXPECT_TRUE(i.primary);
      ASSERT_EQ(i.columns.size(), 1u);
      ++keys;
      const std::string key = t.name + "." + i.columns[0];
      EXPECT_TRUE(key == "jibd.jiid" || key == "banbd.banid" || key == "kemubd.kemuid" ||
                  key == "teabd.teaid")
          << key;
    }
  }
  // Each key is one of four names and a table can have just one, so a count of four means that all
  // four are present.
  EXPECT_EQ(keys, 4);
  // Index 11 is kechenbd, the last name in the order checked above.
  EXPECT_EQ(tables[11].columns.size(), 7u);
  EXPECT_EQ(tables[11].columns[6].name, "teshu");
}

TEST(TemplateSchema, RefusesMalformedText) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  const Case cases[] = {
      {"", "no tables"},
      {"jiid Long\n", "line 1"},
      {"table t\n", "has no columns"},
      {"table t\n  a Integer\n", "line 2: unknown type"},
      {"table t\n  a Text(0)\n", "line 2"},
      {"table t\n  a Text(x)\n", "line 2"},
      {"table t\n  a Long primary\n", "line 2"},
      {"table t\n  a Long key\n  b Long key\n", "line 3: a second key"},
      {"table t\n  a Long\n  a Long\n", "listed twice"},
      {"table t\n a Long\ntable t\n b Long\n", "line 3"},
      {"table\n", "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseTemplateSchema(c.text);
      // This records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const rtl::Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(ParseTemplateSchema("# comment\ntable t # trailing\n  a Text(10) key\n")[0].columns[0].length,
            10);
}

}  // namespace
}  // namespace tool
