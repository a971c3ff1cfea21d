// Test databases built by the engine from small tables written in the test
// code, and their rows read back through the engine and through mdbtools.
// Header-only: only programs that link the engine include it.
#pragma once

#include <string>
#include <vector>

#include "jet/database.h"
#include "support/fixtures.h"

namespace testsupport {

struct TestTable {
  jet::TableSpec spec;
  std::vector<std::vector<jet::Value>> rows;  // values in column order
};

inline jet::ColumnSpec LongColumn(const std::string& name) {
  return jet::ColumnSpec{name, jet::ColumnType::Long};
}
inline jet::ColumnSpec TextColumn(const std::string& name, int characters = 50) {
  return jet::ColumnSpec{name, jet::ColumnType::Text, characters};
}
inline jet::Value L(int32_t v) { return jet::Value::Long(v); }
inline jet::Value T(const std::string& v) { return jet::Value::Text(v); }
inline jet::Value N() { return jet::Value::Null(); }

// A table whose columns are all Long, given by name.
inline TestTable LongTable(const std::string& name, const std::vector<std::string>& columns,
                           const std::vector<std::vector<int32_t>>& rows = {}) {
  TestTable t;
  t.spec.name = name;
  for (const auto& c : columns) t.spec.columns.push_back(LongColumn(c));
  for (const auto& r : rows) {
    std::vector<jet::Value> values;
    for (int32_t v : r) values.push_back(L(v));
    t.rows.push_back(std::move(values));
  }
  return t;
}

inline void AppendRows(jet::Database& db, const std::string& table,
                       const std::vector<std::vector<jet::Value>>& rows) {
  for (const auto& r : rows) {
    std::vector<std::pair<int, jet::Value>> values;
    for (size_t i = 0; i < r.size(); ++i) values.emplace_back(static_cast<int>(i), r[i]);
    db.AppendRow(db.GetTable(table), values);
  }
}

// Creates Path holding Tables and their rows.
inline void BuildDatabase(const std::string& path, const std::vector<TestTable>& tables) {
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  for (const TestTable& t : tables) jet::CreateTable(*db, t.spec);
  for (const TestTable& t : tables) AppendRows(*db, t.spec.name, t.rows);
}

// The rows of Table in storage order.
inline std::vector<std::vector<jet::Value>> ReadRows(const std::string& path, const std::string& table) {
  auto db = jet::Database::Open(path, false);
  std::vector<std::vector<jet::Value>> rows;
  db->ForEachRow(db->GetTable(table), [&](const jet::Row& r) { rows.push_back(r.values); });
  return rows;
}

// Rows of Table as "v|v|..." in storage order (Null shown as "NULL").
inline std::vector<std::string> TableLines(const std::string& path, const std::string& table) {
  std::vector<std::string> out;
  for (const auto& row : ReadRows(path, table)) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) line += '|';
      line += row[i].IsNull() ? "NULL" : row[i].ToString();
    }
    out.push_back(line);
  }
  return out;
}

// One line per row as mdb-json prints it (NULL fields left out), for tables
// of integer and text columns.
inline std::string RenderJson(const std::string& path, const std::string& table) {
  auto db = jet::Database::Open(path, false);
  const jet::Table& t = db->GetTable(table);
  std::string out;
  db->ForEachRow(t, [&](const jet::Row& r) {
    std::string line;
    for (size_t i = 0; i < t.columns.size(); ++i) {
      const jet::Value& v = r.values[i];
      if (v.IsNull()) continue;
      line += line.empty() ? "{" : ",";
      line += "\"" + t.columns[i].name + "\":";
      if (v.IsString()) {
        line += '"';
        for (char c : v.AsText()) {
          if (c == '"' || c == '\\') line += '\\';
          line += c;
        }
        line += '"';
      } else {
        line += std::to_string(v.AsInt64());
      }
    }
    out += (line.empty() ? "{" : line) + "}\n";
  });
  return out;
}

// What mdb-json prints for Table.
inline std::string MdbJson(const std::string& path, const std::string& table) {
  std::string out;
  RunCommand("mdb-json '" + path + "' '" + table + "'", &out);
  return out;
}

}  // namespace testsupport
