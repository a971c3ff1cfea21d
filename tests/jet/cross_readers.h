// Reading a table with our reader, mdb-json (+ mdb-count) and mdb-reader, in
// one form: a line per row, values tab-separated, Null as \N.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "jet/database.h"
#include "rtl/files.h"
#include "rtl/paths.h"
#include "support/fixtures.h"

namespace crossread {

using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Used for shell arguments, and once for a path inside a script, where the result has to be a
// JavaScript string literal as well.
inline std::string Quote(const std::string& s) { return testsupport::ShellQuote(s); }

// scripts/test-tools-setup installs mdb-reader under the checkout's build/ folder.
inline std::string MdbReaderModule() {
  // The two places suit programs at different depths below the checkout; the first that exists
  // wins. Neither path starts with a slash, so ProgramFolder has to end in one. An empty result
  // makes ExpectReadersAgree leave mdb-reader out.
  for (const char* up :
       {"../../node/node_modules/mdb-reader", "../../../build/node/node_modules/mdb-reader"}) {
    const std::string dir = rtl::ExpandFileName(rtl::ProgramFolder() + up);
    if (rtl::DirectoryExists(dir)) return dir;
  }
  return {};
}

// Rows as lines of tab-separated values, Null as \N: the one form all three readers are put in.
using Lines = std::vector<std::string>;

// The last line end adds no empty line: "a\nb\n" gives two lines and empty output none. A value
// holding a line end would be cut in two here but not in OurRows, so test data must avoid them.
inline Lines Split(const std::string& out) {
  Lines lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline Lines OurRows(const std::string& path, const std::string& table) {
  auto db = jet::Database::Open(path, false);
  Lines lines;
  for (const jet::Row& r : db->ReadAll(db->GetTable(table))) {
    std::string line;
    for (size_t i = 0; i < r.values.size(); ++i) {
      if (i) line += '\t';
      // An empty text stays empty between its tabs, which keeps it distinct from a Null.
      line += r.values[i].IsNull() ? "\\N" : r.values[i].ToString();
    }
    lines.push_back(line);
  }
  return lines;
}

// The backslashes are halved twice, by C++ and by JavaScript, leaving \N. A field missing from a
// row object is undefined and shows as Null too. Column names start at argument 2, after node and
// the script.
inline const char* kNormalize =
    "const show = v => v === null || v === undefined ? '\\\\N' : String(v);\n"
    "const cols = process.argv.slice(2);\n";

inline Lines MdbJsonRows(const TempDir& dir, const std::string& path, const std::string& table,
                         const std::vector<std::string>& columns) {
  // Values are picked by column name, so the order of fields in the JSON does not matter. Tabs
  // inside values are not escaped, just as in OurRows.
  WriteFileBytes(dir / "norm.js",
                 std::string(kNormalize) +
                     "const lines = require('fs').readFileSync(0, 'utf8').split('\\n');\n"
                     "for (const l of lines) if (l.trim()) {\n"
                     "  const o = JSON.parse(l); console.log(cols.map(c => show(o[c])).join('\\t')); }\n");
  std::string cmd =
      "LC_ALL=C.UTF-8 mdb-json " + Quote(path) + " " + Quote(table) + " | node " + Quote(dir / "norm.js");
  for (const std::string& c : columns) cmd += " " + Quote(c);
  std::string out;
  EXPECT_EQ(RunCommand(cmd, &out), 0) << cmd;
  return Split(out);
}

inline Lines MdbReaderRows(const TempDir& dir, const std::string& module, const std::string& path,
                           const std::string& table, const std::vector<std::string>& columns) {
  // The .mjs ending makes node load the script as an ES module, which the import statement and the
  // top-level await need.
  WriteFileBytes(dir / "reader.mjs", std::string(kNormalize) +
                                         "import { readFileSync } from 'fs';\n"
                                         "const { default: R } = await import(" +
                                         Quote(module + "/lib/node/index.js") +
                                         ");\n"
                                         "const r = new R(readFileSync(process.env.DB));\n"
                                         "for (const o of r.getTable(process.env.TABLE).getData())\n"
                                         "  console.log(cols.map(c => show(o[c])).join('\\t'));\n");
  // The file and table travel in the environment, so that the arguments hold nothing but column
  // names, as kNormalize expects.
  std::string cmd = "DB=" + Quote(path) + " TABLE=" + Quote(table) + " node " + Quote(dir / "reader.mjs");
  for (const std::string& c : columns) cmd += " " + Quote(c);
  std::string out;
  EXPECT_EQ(RunCommand(cmd, &out), 0) << cmd;
  return Split(out);
}

// Our reader, mdb-json, mdb-count and mdb-reader agree on Table, and the file is sound.
// MdbJsonExpected, when given, is what mdb-json prints where it differs (it shows
// an empty text as a missing value, like a Null).
inline void ExpectReadersAgree(const std::string& path, const std::string& table, const Lines& expected,
                               const Lines* mdb_json_expected = nullptr) {
  // These are EXPECT checks, so a failure here still lets every available reader report its own
  // difference.
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{}) << path;
  const Lines ours = OurRows(path, table);
  EXPECT_EQ(ours, expected) << table;
  // Names in definition order give the other readers' lines the same column order as OurRows.
  std::vector<std::string> columns;
  {
    auto db = jet::Database::Open(path, false);
    for (const jet::Column& c : db->GetTable(table).columns) columns.push_back(c.name);
  }
  TempDir dir;
  // A missing tool skips its comparison without failing, so on a machine without them only our
  // reader and the check are tested.
  if (testsupport::HaveCommand("mdb-json") && testsupport::HaveCommand("node")) {
    // Only the rows of mdb-json may differ from expected; mdb-count and mdb-reader are held to
    // expected itself.
    EXPECT_EQ(MdbJsonRows(dir, path, table, columns), mdb_json_expected ? *mdb_json_expected : expected)
        << "mdb-json " << table;
    std::string count;
    EXPECT_EQ(RunCommand("mdb-count " + Quote(path) + " " + Quote(table), &count), 0);
    // mdb-count prints the bare number and a line end, "40\n" for 40 rows.
    EXPECT_EQ(count, std::to_string(expected.size()) + "\n");
  }
  const std::string module = MdbReaderModule();
  if (!module.empty() && testsupport::HaveCommand("node")) {
    EXPECT_EQ(MdbReaderRows(dir, module, path, table, columns), expected) << "mdb-reader " << table;
  }
}

}  // namespace crossread
