// The tables of the old layout, as the engine creates them from rows written
// in the tests. Header-only, on the engine alone: the reader's tests and the
// conversion tests build their old databases from the same definition.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/test_database.h"

namespace testsupport {

using Rows = std::vector<std::vector<jet::Value>>;

// The old tables, one vector of rows each, in the column order given beside.
struct OldSchool {
  Rows banji;      // id, JiId, Ji, banjiname
  Rows jieshu;     // XqNum, ShangWu, XiaWu
  Rows kemu;       // id, Kemuid, name, Name_Jian, XiaoMaxJie, lianpai, JiId, JieShu
  Rows jiaoshi;    // id, name, Name_Jian
  Rows renke;      // JiaoShiId, BanJi, Kemu, JieShu
  Rows gudin;      // Id, info
  Rows kechenall;  // JiId, xinqi, Jie, ShiJian, GudinName
  Rows kechen;     // xinqi, jie, banjiid, jiaoshiid, KeMuId
  // The optional table, under the given spelling ("" = none).
  std::string class_lessons_table;
  Rows class_lessons;                  // BanID, KemuID, JieShu
  bool renke_lessons_as_text = false;  // 6Renke.JieShu a Text column
  bool renke_without_lessons = false;  // 6Renke lacks its JieShu column
};

inline TestTable MakeTable(const std::string& name, const std::vector<std::pair<std::string, bool>>& columns,
                           Rows rows) {
  TestTable t;
  t.spec.name = name;
  for (const auto& [column, text] : columns)
    t.spec.columns.push_back(text ? TextColumn(column) : LongColumn(column));
  t.rows = std::move(rows);
  return t;
}

// The old tables holding the rows of S, with the optional table where S names it.
inline std::vector<TestTable> OldLayoutTables(const OldSchool& s) {
  std::vector<TestTable> tables = {
      MakeTable("2BanJi", {{"id", false}, {"JiId", false}, {"Ji", true}, {"banjiname", true}}, s.banji),
      MakeTable("3jieshu", {{"XqNum", false}, {"ShangWu", false}, {"XiaWu", false}}, s.jieshu),
      MakeTable("4Kemu",
                {{"id", false},
                 {"Kemuid", false},
                 {"name", true},
                 {"Name_Jian", true},
                 {"XiaoMaxJie", false},
                 {"lianpai", false},
                 {"JiId", false},
                 {"JieShu", false}},
                s.kemu),
      MakeTable("5Jiaoshi", {{"id", false}, {"name", true}, {"Name_Jian", true}}, s.jiaoshi),
      MakeTable("6Renke",
                s.renke_without_lessons
                    ? std::vector<std::pair<std::string, bool>>{{"JiaoShiId", false},
                                                                {"BanJi", false},
                                                                {"Kemu", false}}
                    : std::vector<std::pair<std::string, bool>>{{"JiaoShiId", false},
                                                                {"BanJi", false},
                                                                {"Kemu", false},
                                                                {"JieShu", s.renke_lessons_as_text}},
                s.renke),
      MakeTable("GuDin", {{"Id", false}, {"info", true}}, s.gudin),
      MakeTable("KeChenAll",
                {{"JiId", false}, {"xinqi", false}, {"Jie", false}, {"ShiJian", true}, {"GudinName", true}},
                s.kechenall),
      MakeTable(
          "kechen",
          {{"xinqi", false}, {"jie", false}, {"banjiid", false}, {"jiaoshiid", false}, {"KeMuId", false}},
          s.kechen),
  };
  if (!s.class_lessons_table.empty())
    tables.push_back(MakeTable(s.class_lessons_table,
                               {{"BanID", false}, {"KemuID", false}, {"JieShu", false}}, s.class_lessons));
  return tables;
}

}  // namespace testsupport
