// Old-layout databases for the conversion tests, built by the engine from
// rows written in the tests, and the two phases run on real files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ado/ado_connection.h"
#include "ado/ado_query.h"
#include "rtl/paths.h"
#include "support/old_layout_tables.h"
#include "support/test_database.h"
#include "tool/new_database.h"
#include "tool/old_snapshot.h"
#include "tool/settings.h"
#include "tool/template_schema.h"

namespace testsupport {

inline void BuildOldDatabase(const std::string& path, const OldSchool& s) {
  BuildDatabase(path, OldLayoutTables(s));
}

inline std::string ShippedSchemaPath() {
  return rtl::ExtractFilePath(__FILE__) + "../../resources/zel_template_schema.txt";
}

// The default template, as the build makes it, at Path.
inline void BuildTemplate(const std::string& path) {
  tool::CreateTemplateDatabase(path, tool::ReadTemplateSchema(ShippedSchemaPath()));
}

// The twelve tables of the new layout, in the template's order.
inline const char* const kNewTables[] = {"jibd",   "banbd",  "daybd",      "gudinbd",
                                         "jieshu", "kemubd", "kemujieshu", "publictimebd",
                                         "teabd",  "timebd", "renkebd",    "kechenbd"};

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
  tool::WriteNewDatabase(c.qry1, snapshot);
  tool::RenumberKeys(c.qry1);
}

}  // namespace testsupport
