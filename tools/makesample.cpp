// makesample OUTPUT: creates the database of a small school in the old table
// layout at OUTPUT. The build packs it as the entry "info.dll" of the sample
// old backup "sample.lzt" beside the program, for people trying the tool.
//
// The school: two grades of two classes each, five days of four morning and
// three afternoon lessons, four subjects (physics in the second grade only),
// five teachers, their assignments, three public times, lesson times, two
// fixed activities and a first week's timetable.
#include <cstdio>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "jet/database.h"

namespace {

using Cell = std::variant<int, const char*>;
using Row = std::vector<Cell>;

struct Table {
  jet::TableSpec spec;
  std::vector<Row> rows;
};

jet::ColumnSpec Id(const char* name) { return {name, jet::ColumnType::Long}; }
jet::ColumnSpec Small(const char* name) { return {name, jet::ColumnType::Integer}; }
jet::ColumnSpec Text(const char* name, int characters = 20) {
  return {name, jet::ColumnType::Text, characters};
}
jet::IndexSpec PrimaryKey(const char* column) { return {"PrimaryKey", {column}, true, true}; }

// A cell as the column stores it; an empty text stays empty, not NULL.
jet::Value ValueOf(const jet::ColumnSpec& column, const Cell& cell) {
  if (const char* const* text = std::get_if<const char*>(&cell)) return jet::Value::Text(*text);
  const int number = std::get<int>(cell);
  if (column.type == jet::ColumnType::Integer) return jet::Value::Integer(static_cast<int16_t>(number));
  return jet::Value::Long(number);
}

std::vector<Table> SmallSchool() {
  std::vector<Table> tables;
  tables.push_back({{"2BanJi", {Id("id"), Id("JiId"), Text("Ji"), Text("banjiname")}, {PrimaryKey("id")}},
                    {{1, 1, "初一", "初一(1)班"},
                     {2, 1, "初一", "初一(2)班"},
                     {3, 2, "初二", "初二(1)班"},
                     {4, 2, "初二", "初二(2)班"}}});
  tables.push_back({{"3jieshu", {Small("XqNum"), Small("ShangWu"), Small("XiaWu")}, {}}, {{5, 4, 3}}});
  // One row per subject and grade; the first row of a subject gives its names.
  tables.push_back({{"4Kemu",
                     {Id("id"), Id("Kemuid"), Text("name"), Text("Name_Jian", 4), Small("XiaoMaxJie"),
                      Small("lianpai"), Id("JiId"), Small("JieShu")},
                     {PrimaryKey("id")}},
                    {{1, 1, "语文", "语", 2, 1, 1, 6},
                     {2, 1, "语文", "语", 2, 1, 2, 5},
                     {3, 2, "数学", "数", 2, 1, 1, 5},
                     {4, 2, "数学", "数", 2, 1, 2, 5},
                     {5, 3, "英语", "英", 1, 0, 1, 4},
                     {6, 3, "英语", "英", 1, 0, 2, 4},
                     {7, 4, "物理", "物", 1, 0, 2, 3}}});
  tables.push_back(
      {{"5Jiaoshi", {Id("id"), Text("name"), Text("Name_Jian", 4)}, {PrimaryKey("id")}},
       {{1, "王芳", "王"}, {2, "李强", "李"}, {3, "张伟", "张"}, {4, "刘洋", "刘"}, {5, "陈静", "陈"}}});
  // Teacher, class, subject row, lessons per week.
  tables.push_back({{"6Renke", {Id("JiaoShiId"), Id("BanJi"), Id("Kemu"), Small("JieShu")}, {}},
                    {{1, 1, 1, 6},
                     {1, 2, 1, 6},
                     {2, 1, 3, 5},
                     {2, 2, 3, 5},
                     {3, 1, 5, 4},
                     {3, 2, 5, 4},
                     {3, 3, 6, 4},
                     {3, 4, 6, 4},
                     {4, 3, 2, 5},
                     {4, 4, 2, 5},
                     {5, 3, 4, 5},
                     {5, 4, 4, 5},
                     {5, 3, 7, 3},
                     {5, 4, 7, 3}}});
  tables.push_back(
      {{"GuDin", {Id("Id"), Text("info")}, {PrimaryKey("Id")}}, {{1, "早读"}, {5, "午休"}, {8, "课外活动"}}});
  // Grade 0 on day 1 carries the lesson times; the other rows fixed activities.
  tables.push_back(
      {{"KeChenAll", {Id("JiId"), Small("xinqi"), Small("Jie"), Text("ShiJian"), Text("GudinName")}, {}},
       {{0, 1, 1, "08:00-08:45", ""},
        {0, 1, 2, "08:55-09:40", ""},
        {0, 1, 3, "10:00-10:45", ""},
        {0, 1, 4, "10:55-11:40", ""},
        {0, 1, 5, "14:00-14:45", ""},
        {0, 1, 6, "14:55-15:40", ""},
        {0, 1, 7, "15:50-16:35", ""},
        {1, 5, 7, "", "班会"},
        {2, 3, 7, "", "IsNoKe"}}});
  // Day, lesson, class, teacher, subject row; subject 0 marks a free lesson.
  tables.push_back(
      {{"kechen", {Small("xinqi"), Small("jie"), Id("banjiid"), Id("jiaoshiid"), Id("KeMuId")}, {}},
       {{1, 1, 1, 1, 1},
        {1, 2, 1, 2, 3},
        {1, 3, 1, 3, 5},
        {1, 1, 2, 2, 3},
        {1, 2, 2, 1, 1},
        {1, 4, 2, 3, 5},
        {1, 1, 3, 4, 2},
        {1, 2, 3, 5, 7},
        {1, 1, 4, 5, 4},
        {1, 3, 4, 3, 6},
        {2, 1, 1, 2, 3},
        {1, 5, 1, 0, 0}}});
  return tables;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makesample OUTPUT\n");
    return 2;
  }
  try {
    const std::string path = argv[1];
    const std::vector<Table> tables = SmallSchool();
    jet::CreateDatabase(path);
    {
      auto db = jet::Database::Open(path, true);
      for (const Table& t : tables) jet::CreateTable(*db, t.spec);
      for (const Table& t : tables) {
        const jet::Table& table = db->GetTable(t.spec.name);
        for (const Row& row : t.rows) {
          std::vector<std::pair<int, jet::Value>> values;
          for (size_t i = 0; i < row.size(); ++i)
            values.emplace_back(static_cast<int>(i), ValueOf(t.spec.columns[i], row[i]));
          db->AppendRow(table, values);
        }
      }
    }
    const std::vector<std::string> problems = jet::Check(path);
    for (const std::string& p : problems) std::fprintf(stderr, "makesample: %s\n", p.c_str());
    return problems.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makesample: %s\n", e.what());
    return 1;
  }
}
