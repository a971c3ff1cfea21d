// Old-layout databases for the conversion tests, built by the engine from
// rows written in the tests, and the two phases run on real files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ado/ado_connection.h"
#include "ado/ado_query.h"
#include "rtl/paths.h"
#include "support/test_database.h"
#include "tool/new_database.h"
#include "tool/old_snapshot.h"
#include "tool/settings.h"
#include "tool/template_schema.h"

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

inline void BuildOldDatabase(const std::string& path, const OldSchool& s) {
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
  BuildDatabase(path, tables);
}

inline std::string ShippedSchemaPath() {
  return rtl::ExtractFilePath(__FILE__) + "../../resources/zel_template_schema.txt";
}

// The default template, as the build makes it, at Path.
inline void BuildTemplate(const std::string& path) {
  tool::CreateTemplateDatabase(path, tool::ReadTemplateSchema(ShippedSchemaPath()));
}

// The components of the main window, as the tool uses them.
struct Components {
  Components() {
    con1.SetName("con1");
    qry1.SetName("qry1");
    qry1.SetConnection(&con1);
  }
  void PointAt(const std::string& path) {
    con1.SetConnected(false);
    con1.SetConnectionString(tool::JetConnectionString(path));
  }
  ado::TADOConnection con1;
  ado::TADOQuery qry1;
};

inline std::unique_ptr<tool::OldSnapshot> ReadOld(Components& c, const std::string& old_path) {
  c.PointAt(old_path);
  auto snapshot = std::make_unique<tool::OldSnapshot>();
  const auto tables = tool::ListOldTables(c.con1);
  tool::ReadOldDatabase(c.qry1, *tables, *snapshot);
  return snapshot;
}

inline void WriteNew(Components& c, const std::string& work_path, const tool::OldSnapshot& snapshot) {
  c.PointAt(work_path);
  c.con1.SetConnected(true);
  const tool::WrittenRows written = tool::WriteNewDatabase(c.qry1, snapshot);
  tool::RenumberKeys(c.qry1, written);
}

}  // namespace testsupport
