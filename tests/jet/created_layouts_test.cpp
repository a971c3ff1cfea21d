// The two layouts the conversion meets, created by the engine and filled with
// Chinese text and Nulls: our reader, mdb-json, mdb-count and mdb-reader read
// the same rows, and the check passes.
#include <gtest/gtest.h>

#include <sstream>

#include "cross_readers.h"
#include "jet/database.h"
#include "support/fixtures.h"

namespace {

using crossread::ExpectReadersAgree;
using crossread::Lines;
using testsupport::TempDir;
using T = jet::ColumnType;

// "table NAME" lines, then "column Long|Text(n) [key]" lines.
std::vector<jet::TableSpec> Parse(const std::string& text) {
  std::vector<jet::TableSpec> tables;
  std::istringstream in(text);
  // Words are read across line ends, so a table's first column may follow its name on the same
  // line. A column named "table" would start a new table instead.
  for (std::string word; in >> word;) {
    if (word == "table") {
      // The columns that follow go to tables.back(), so the text has to begin with a "table" word.
      tables.emplace_back();
      in >> tables.back().name;
      continue;
    }
    std::string type;
    in >> type;
    jet::ColumnSpec c{word, T::Long};
    // stoi stops at the closing bracket: "Text(50)" leaves "50)" and gives a length of 50.
    if (type.rfind("Text(", 0) == 0) c = {word, T::Text, std::stoi(type.substr(5))};
    tables.back().columns.push_back(c);
    // Only a space right after the type announces a key; a line end means there is none. A space
    // left at the end of a keyless line would therefore make that column the key and swallow the
    // next word.
    if (in.peek() == ' ') {
      std::string key;
      in >> key;
      tables.back().indexes.push_back({"PrimaryKey", {word}, true, false});
    }
  }
  return tables;
}

// Where a table has a key it is the first column, which Fill relies on. The other tables get no
// index at all.
const char* kNewLayout =
    "table jibd jiid Long key\n jiname Text(50)\n"
    "table banbd banid Long key\n banname Text(50)\n jiid Long\n islock Long\n"
    "table daybd dayid Long\n dayname Text(50)\n"
    "table gudinbd gudinid Long\n gudinname Text(50)\n theDay Long\n theJie Long\n theBan Long\n"
    "table jieshu mor Long\n aft Long\n nig Long\n"
    "table kemubd kemuid Long key\n kemuname Text(50)\n kemuname2 Text(50)\n maxjie Long\n lianpai Long\n"
    "table kemujieshu kemuid Long\n banid Long\n jieshu Long\n"
    "table publictimebd beforjie Long\n timestr Text(50)\n"
    "table teabd teaid Long key\n teaname Text(50)\n teaname2 Text(50)\n islock Long\n"
    "table timebd jieid Long\n jietime Text(50)\n"
    "table renkebd difid Long\n teaid Long\n banid Long\n keid Long\n jieshu Long\n heban Long\n"
    "table kechenbd kechenid Long\n theday Long\n thejie Long\n theban Long\n thetea Long\n theke Long\n "
    "teshu Long\n";

// Adjacent literals join without a separator, so the space after "lianpai" is what keeps it apart
// from "Long". In 4Kemu the key is id, while Kemuid is an ordinary column that also receives
// Nulls.
const char* kOldLayout =
    "table 2BanJi id Long key\n JiId Long\n Ji Text(20)\n banjiname Text(30)\n"
    "table 3jieshu XqNum Long\n ShangWu Long\n XiaWu Long\n"
    "table 4Kemu id Long key\n Kemuid Long\n name Text(30)\n Name_Jian Text(20)\n XiaoMaxJie Long\n lianpai "
    "Long\n"
    "table 5Jiaoshi id Long key\n name Text(20)\n Name_Jian Text(20)\n"
    "table 6Renke JiaoShiId Long\n BanJi Long\n Kemu Long\n JieShu Long\n"
    "table GuDin Id Long key\n info Text(50)\n";

// Fills every table with rows of Chinese text, numbers and Nulls; returns the expected lines.
std::map<std::string, Lines> Fill(jet::Database& db, const std::vector<jet::TableSpec>& tables, int rows) {
  const char* words[] = {"星期一", "初一（1）班", "语文", "张老师", "第一节 08:00", "数学"};
  std::map<std::string, Lines> expected;
  for (const jet::TableSpec& spec : tables) {
    const jet::Table& t = db.GetTable(spec.name);
    for (int r = 0; r < rows; ++r) {
      std::vector<std::pair<int, jet::Value>> values;
      std::string line;
      for (size_t c = 0; c < spec.columns.size(); ++c) {
        // Takes the key to be column 0, since the spec's index is not searched for its column.
        const bool key = !spec.indexes.empty() && c == 0;
        std::string shown = "\\N";
        // Nulls run diagonally through the table: row 0 has them in columns 0 and 5, row 1 in
        // column 4. A key column is exempt, as its values must be present and distinct.
        if (key || (r + static_cast<int>(c)) % 5 != 0) {
          if (spec.columns[c].type == T::Long) {
            // Keys count from 1. Other numbers lie between -300 and 699, so negative ones are
            // covered too: row 1, column 2 gives 37 + 22 - 300 = -241.
            const int32_t v = key ? r + 1 : (r * 37 + static_cast<int>(c) * 11) % 1000 - 300;
            values.emplace_back(static_cast<int>(c), jet::Value::Long(v));
            shown = std::to_string(v);
          } else {
            // The row number makes repeated words differ: row 1, column 1 gives "语文1". The longest
            // result is 11 characters, within the narrowest Text(20).
            shown = std::string(words[(r + c) % 6]) + std::to_string(r);
            values.emplace_back(static_cast<int>(c), jet::Value::Text(shown));
          }
        }
        line += (c ? "\t" : "") + shown;
      }
      // A Null column is simply absent from values, while the expected line still shows \N in its
      // place.
      db.AppendRow(t, values);
      expected[spec.name].push_back(line);
    }
  }
  return expected;
}

class CreatedLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(CreatedLayout, ReadAlikeByEveryReader) {
  TempDir dir;
  const std::string path = dir / "layout.mdb";
  const std::vector<jet::TableSpec> tables = Parse(GetParam());
  jet::CreateDatabase(path);
  std::map<std::string, Lines> expected;
  {
    // The writing database is closed at the end of this block, before the file is opened again for
    // reading.
    auto db = jet::Database::Open(path, true);
    for (const jet::TableSpec& spec : tables) jet::CreateTable(*db, spec);
    expected = Fill(*db, tables, 40);
  }
  auto db = jet::Database::Open(path, false);
  std::vector<std::string> names;
  for (const jet::TableSpec& spec : tables) names.push_back(spec.name);
  // Tables are expected in the order they were created, not sorted by name.
  EXPECT_EQ(db->UserTableNames(), names);
  for (const jet::TableSpec& spec : tables) ExpectReadersAgree(path, spec.name, expected[spec.name]);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CreatedLayout, ::testing::Values(kNewLayout, kOldLayout),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Comparing pointers is enough, because Values holds these very
                           // pointers. The names replace the plain numbers gtest would give the
                           // two cases.
                           return std::string(info.param == kNewLayout ? "NewLayout" : "OldLayout");
                         });

}  // namespace
