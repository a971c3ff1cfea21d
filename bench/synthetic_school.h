// The synthetic large school the conversion benchmarks run on, in the old
// layout: ten grades with an equal share of the classes; 30 subjects taught
// in every grade; five days of 4 + 4 lessons; three fixed activities per
// grade. Each benchmark gives its own sizes and the names the rows carry.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "jet/database.h"

namespace synthetic {

// BuildSchool creates a database with eight empty tables and fills them one after another through
// Append. Row values are computed from loop counters, so equal sizes and names give equal
// contents. One row list is reused and must be cleared before each table's rows are gathered.
// Teacher, class and subject references wrap around with a modulo, which keeps them on ids that
// exist.
struct SchoolSize {
  int classes, teachers, timetable, assignments;
  int teacher_stride = 1;  // 2: teacher ids 1, 3, 5 ... so the renumbering rewrites references
};

// The text of the rows, by number.
struct SchoolNames {
  std::string (*grade)(int grade);
  // The class number runs through the whole school and does not restart in each grade: with 500
  // classes, the first of grade 2 is passed as (2, 51).
  std::string (*class_name)(int grade, int class_id);
  std::string (*subject)(int subject);
  std::string (*subject_short)(int subject);
  std::string (*teacher)(int teacher);
};

inline jet::ColumnSpec Long(const char* name) { return {name, jet::ColumnType::Long}; }
inline jet::ColumnSpec Text(const char* name) { return {name, jet::ColumnType::Text, 50}; }

// Cells are matched to columns by position alone, so each row must follow the order in which
// BuildSchool declared the table's columns.
inline void Append(jet::Database& db, const char* table, const std::vector<std::vector<jet::Value>>& rows) {
  const jet::Table& t = db.GetTable(table);
  for (const auto& r : rows) {
    std::vector<std::pair<int, jet::Value>> values;
    for (size_t i = 0; i < r.size(); ++i) values.emplace_back(static_cast<int>(i), r[i]);
    db.AppendRow(t, values);
  }
}

// The class and teacher counts must be at least 1, since both serve as divisors when the
// references are spread.
inline void BuildSchool(const std::string& path, const SchoolSize& size, const SchoolNames& names) {
  using jet::Value;
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, {"2BanJi", {Long("id"), Long("JiId"), Text("Ji"), Text("banjiname")}, {}});
  jet::CreateTable(*db, {"3jieshu", {Long("XqNum"), Long("ShangWu"), Long("XiaWu")}, {}});
  jet::CreateTable(*db, {"4Kemu",
                         {Long("id"), Long("Kemuid"), Text("name"), Text("Name_Jian"), Long("XiaoMaxJie"),
                          Long("lianpai"), Long("JiId"), Long("JieShu")},
                         {}});
  jet::CreateTable(*db, {"5Jiaoshi", {Long("id"), Text("name"), Text("Name_Jian")}, {}});
  jet::CreateTable(*db, {"6Renke", {Long("JiaoShiId"), Long("BanJi"), Long("Kemu"), Long("JieShu")}, {}});
  jet::CreateTable(*db, {"GuDin", {Long("Id"), Text("info")}, {}});
  jet::CreateTable(
      *db, {"KeChenAll", {Long("JiId"), Long("xinqi"), Long("Jie"), Text("ShiJian"), Text("GudinName")}, {}});
  jet::CreateTable(
      *db, {"kechen", {Long("xinqi"), Long("jie"), Long("banjiid"), Long("jiaoshiid"), Long("KeMuId")}, {}});

  const int grades = 10, subjects = 30;
  // At least 1, or fewer than ten classes would make the grade computation below divide by zero.
  const int per_grade = std::max(1, size.classes / grades);
  std::vector<std::vector<Value>> rows;
  for (int c = 1; c <= size.classes; ++c) {
    // The cap puts leftover classes into the last grade: with 505 classes and 50 per grade, class
    // 501 would come out as grade 11 and becomes 10.
    const int g = std::min(grades, (c - 1) / per_grade + 1);
    rows.push_back(
        {Value::Long(c), Value::Long(g), Value::Text(names.grade(g)), Value::Text(names.class_name(g, c))});
  }
  Append(*db, "2BanJi", rows);
  Append(*db, "3jieshu", {{Value::Long(5), Value::Long(4), Value::Long(4)}});
  rows.clear();
  // One row per subject and grade, with ids 1 to 300 without gaps: subject 2 in grade 3 gets id
  // 13. The assignment and timetable rows refer to this id, not to the subject number.
  for (int s = 1; s <= subjects; ++s)
    for (int g = 1; g <= grades; ++g)
      rows.push_back({Value::Long((s - 1) * grades + g), Value::Long(s), Value::Text(names.subject(s)),
                      Value::Text(names.subject_short(s)), Value::Long(2), Value::Long(1), Value::Long(g),
                      Value::Long(1 + (s + g) % 5)});
  Append(*db, "4Kemu", rows);
  rows.clear();
  // Every teacher reference goes through this function too, so it matches the teacher table at any
  // stride. With stride 2, teachers 1, 2, 3 get ids 1, 3, 5.
  auto teacher_id = [&](int t) { return (t - 1) * size.teacher_stride + 1; };
  for (int t = 1; t <= size.teachers; ++t)
    rows.push_back(
        {Value::Long(teacher_id(t)), Value::Text(names.teacher(t)), Value::Text("师" + std::to_string(t))});
  Append(*db, "5Jiaoshi", rows);
  rows.clear();
  // Teachers and classes wrap separately. With 499 and 500 of them a pair recurs only after
  // 249,500 rows, so 20,000 assignments are all different pairs.
  for (int i = 0; i < size.assignments; ++i)
    rows.push_back({Value::Long(teacher_id(i % size.teachers + 1)), Value::Long(i % size.classes + 1),
                    Value::Long(i % (subjects * grades) + 1), Value::Long(4)});
  Append(*db, "6Renke", rows);
  rows.clear();
  for (int b = 1; b <= 20; ++b) rows.push_back({Value::Long(b), Value::Text("公共时间" + std::to_string(b))});
  Append(*db, "GuDin", rows);
  rows.clear();
  // Grade 0 belongs to no class; its eight rows carry the clock times of the lessons, from 8:00 to
  // 15:00.
  for (int j = 1; j <= 8; ++j)
    rows.push_back({Value::Long(0), Value::Long(1), Value::Long(j),
                    Value::Text(std::to_string(7 + j) + ":00"), Value::Text("")});
  // The three entries of a grade fall on day 1 lesson 8, day 2 lesson 7 and day 3 lesson 6; the
  // first carries the special name.
  for (int g = 1; g <= grades; ++g)
    for (int k = 0; k < 3; ++k)
      rows.push_back({Value::Long(g), Value::Long(k + 1), Value::Long(8 - k), Value::Text(""),
                      Value::Text(k == 0 ? "IsNoKe" : "活动" + std::to_string(k))});
  Append(*db, "KeChenAll", rows);
  rows.clear();
  // The day changes with every row and the lesson after five, so 40 rows cover the week once: row
  // 7 is day 3, lesson 2.
  for (int i = 0; i < size.timetable; ++i)
    rows.push_back({Value::Long(i % 5 + 1), Value::Long(i / 5 % 8 + 1), Value::Long(i % size.classes + 1),
                    Value::Long(teacher_id(i % size.teachers + 1)),
                    Value::Long(i % (subjects * grades) + 1)});
  Append(*db, "kechen", rows);
}

}  // namespace synthetic
