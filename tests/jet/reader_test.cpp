// Reading Access-made files: every table of every sample must read as mdb-json
// (mdbtools) reads it, value by value and by type, rows in storage order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include "access_samples.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/header.h"
#include "jet/page_file.h"
#include "jet/row_codec.h"
#include "jet/table_scan.h"
#include "rtl/codepage.h"
#include "rtl/files.h"
#include "rtl/paths.h"
#include "support/fixtures.h"
#include "support/old_layout_tables.h"
#include "support/test_database.h"

namespace {

using testsupport::Fixture;
using testsupport::ReadFileBytes;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

using accesssamples::kSamples;

// One value of an mdb-json line: a string, a number (its text), or {"$binary": base64}.
struct JsonValue {
  enum Kind { String, Number, Binary } kind = String;
  std::string text;
};
using JsonRow = std::map<std::string, JsonValue>;

class JsonLine {
 public:
  explicit JsonLine(const std::string& s) : s_(s) {}
  JsonRow Parse() {
    JsonRow row;
    Expect('{');
    Skip();
    if (Peek() == '}') return row;
    while (true) {
      Skip();
      std::string key = String();
      Skip();
      Expect(':');
      Skip();
      row[key] = Value();
      Skip();
      if (Peek() == ',') {
        ++i_;
        continue;
      }
      Expect('}');
      return row;
    }
  }

 private:
  char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void Skip() {
    while (Peek() == ' ') ++i_;
  }
  void Expect(char c) {
    if (Peek() != c) throw std::runtime_error("bad JSON at " + std::to_string(i_) + ": " + s_);
    ++i_;
  }
  std::string String() {
    Expect('"');
    std::string out;
    while (Peek() != '"') {
      char c = s_.at(i_++);
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      char e = s_.at(i_++);
      switch (e) {
        case 'u': {
          unsigned code = std::stoul(s_.substr(i_, 4), nullptr, 16);
          i_ += 4;
          std::u16string u(1, static_cast<char16_t>(code));
          out += rtl::Utf16ToUtf8(u);
          break;
        }
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        default: out.push_back(e);
      }
    }
    ++i_;
    return out;
  }
  JsonValue Value() {
    JsonValue v;
    if (Peek() == '"') {
      v.text = String();
    } else if (Peek() == '{') {
      JsonRow inner = Parse();
      v.kind = JsonValue::Binary;
      v.text = inner.at("$binary").text;
    } else {
      v.kind = JsonValue::Number;
      while (Peek() != ',' && Peek() != '}') v.text.push_back(s_.at(i_++));
    }
    return v;
  }
  const std::string& s_;
  size_t i_ = 0;
};

std::string Base64Decode(const std::string& in) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(acc >> bits & 0xFF));
    }
  }
  return out;
}

// mdbtools' spelling of a Replication ID (its last group lacks a hyphen).
std::string MdbtoolsGuidText(const std::string& b) {
  const auto* g = reinterpret_cast<const unsigned char*>(b.data());
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X%02X%02X}",
                g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14],
                g[15]);
  return buf;
}

std::string DateText(double days) {
  jet::DateTimeParts p = jet::SplitDateTime(days);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// scripts/test-tools-setup installs mdb-reader under the checkout's build/
// folder; this program runs from <some build folder>/tests/jet/.
std::string MdbReaderModule() {
  for (const char* up :
       {"../../node/node_modules/mdb-reader", "../../../build/node/node_modules/mdb-reader"}) {
    const std::string dir = rtl::ExpandFileName(rtl::ProgramFolder() + up);
    if (rtl::DirectoryExists(dir)) return dir;
  }
  return {};
}

// The samples' mdbtools output, kept by the build machine's run of the test
// that reads them all (when DBC_KEEP_MDB_JSON names a folder) for the Windows
// build's run, which cannot start mdbtools: one folder per sample, its table
// list in tables.txt and each table's rows in a file named by the name's bytes
// in hex (table names hold spaces and more).
std::string KeptSampleFile(const std::string& sample, const std::string& what, bool table) {
  std::string name = what;
  if (table) {
    name.clear();
    for (unsigned char c : what) {
      const char digits[] = "0123456789abcdef";
      name += digits[c >> 4];
      name += digits[c & 15];
    }
    name += ".json";
  }
  return sample + "/" + name;
}

#ifndef _WIN32
void KeepForWindows(const std::string& sample, const std::string& what, bool table, const std::string& out) {
  const char* keep = std::getenv("DBC_KEEP_MDB_JSON");
  if (keep == nullptr || *keep == '\0' || sample.empty()) return;
  const std::string file = std::string(keep) + "/" + KeptSampleFile(sample, what, table);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  WriteFileBytes(file, out);
}
#endif

// What mdbtools prints for Sample (a fixture's name, or empty for another
// file) asked for What: its table list, or a table's rows.
std::string MdbtoolsOutput(const std::string& path, const std::string& sample, const std::string& what,
                           bool table, int code_page) {
  std::string out;
#ifdef _WIN32
  const std::string kept = testsupport::BuildMachineFolder("mdb-json");
  EXPECT_FALSE(kept.empty() || sample.empty()) << path;
  if (!kept.empty() && !sample.empty()) out = ReadFileBytes(kept + KeptSampleFile(sample, what, table));
  (void)code_page;
#else
  const std::string cmd = table ? "LC_ALL=C MDB_JET3_CHARSET=CP" + std::to_string(code_page) +
                                      " mdb-json -D '%Y-%m-%d' -T '%Y-%m-%d %H:%M:%S' " + Quote(path) + " " +
                                      Quote(what) + " 2>/dev/null"
                                : "mdb-tables -1 " + Quote(path);
  EXPECT_EQ(RunCommand(cmd, &out), 0) << cmd;
  KeepForWindows(sample, what, table, out);
#endif
  return out;
}

std::vector<JsonRow> MdbJson(const std::string& path, const std::string& table, int code_page,
                             const std::string& sample = "") {
  const std::string out = MdbtoolsOutput(path, sample, table, true, code_page);
  std::vector<JsonRow> rows;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) rows.push_back(JsonLine(line).Parse());
  return rows;
}

// Compares one of our values with what mdb-json printed for it, by type.
void ExpectSame(const jet::Column& c, const jet::Value& v, const JsonValue* j, const std::string& where) {
  if (!c.known_type()) return;  // mdb-json cannot render Access's private types
  if (v.IsNull()) {
    EXPECT_EQ(j, nullptr) << where << ": we read Null, mdb-json " << (j ? j->text : "");
    return;
  }
  // mdb-json leaves out zero-length values too: "" is not Null, but it prints nothing for it.
  if (v.IsString() && v.AsBytes().empty() && j == nullptr) return;
  ASSERT_NE(j, nullptr) << where << ": mdb-json has no value; we read " << v.ToString();
  switch (c.type) {
    case jet::ColumnType::Boolean:
    case jet::ColumnType::Byte:
    case jet::ColumnType::Integer:
    case jet::ColumnType::Long:
      EXPECT_EQ(j->kind, JsonValue::Number) << where;
      EXPECT_EQ(std::stoll(j->text), v.AsInt64()) << where;
      break;
    case jet::ColumnType::Currency:  // exact: both are the scaled integer in decimal
      EXPECT_EQ(j->text, v.ToString()) << where;
      break;
    case jet::ColumnType::Single: {
      const double theirs = std::stod(j->text);  // printed with 8 significant digits
      EXPECT_NEAR(theirs, v.AsDouble(), std::fabs(v.AsDouble()) * 1e-7 + 1e-300) << where;
      break;
    }
    case jet::ColumnType::Double: {
      const double theirs = std::stod(j->text);  // printed with 16 significant digits
      EXPECT_NEAR(theirs, v.AsDouble(), std::fabs(v.AsDouble()) * 1e-15 + 1e-300) << where;
      break;
    }
    case jet::ColumnType::DateTime:
      // mdbtools cannot place days before 1899-12-30: it prints a zeroed date.
      // Those values are compared with mdb-reader in NegativeDatesAsMdbReaderReadsThem.
      if (v.AsDouble() < 0)
        EXPECT_EQ(j->text, "1900-01-00 00:00:00") << where;
      else
        EXPECT_EQ(j->text, DateText(v.AsDouble())) << where;
      break;
    case jet::ColumnType::Text:
    case jet::ColumnType::Memo:
      EXPECT_EQ(j->kind, JsonValue::String) << where;
      EXPECT_EQ(j->text, v.AsText()) << where;
      break;
    case jet::ColumnType::Guid:
      EXPECT_EQ(Base64Decode(j->text), MdbtoolsGuidText(v.AsBytes())) << where;
      break;
    case jet::ColumnType::Binary:
    case jet::ColumnType::OLE:
      EXPECT_EQ(j->kind, JsonValue::Binary) << where;
      EXPECT_EQ(Base64Decode(j->text), v.AsBytes()) << where;
      break;
    case jet::ColumnType::Numeric: EXPECT_EQ(j->text, v.AsText()) << where; break;
  }
}

// mdb-json lists a row whose body moved (an overflow row) where the body lies,
// not where its stub lies; we list it at the stub, the address its index
// entries name. Put ours in body order to compare.
std::vector<jet::Row> InBodyOrder(const jet::Database& db, std::vector<jet::Row> rows) {
  std::vector<std::pair<std::pair<uint32_t, uint16_t>, size_t>> order;
  for (size_t i = 0; i < rows.size(); ++i) {
    jet::RowId body = jet::RowBody(db.Pages(), rows[i].id);
    order.push_back({{body.page, body.row}, i});
  }
  std::stable_sort(order.begin(), order.end());
  std::vector<jet::Row> out;
  for (auto& o : order) out.push_back(std::move(rows[o.second]));
  return out;
}

void ExpectTableAsMdbJson(const std::string& path, const jet::Database& db, const jet::Table& table,
                          const std::string& sample = "") {
  std::vector<JsonRow> theirs = MdbJson(path, table.name, db.CodePage(), sample);
  std::vector<jet::Row> ours = InBodyOrder(db, db.ReadAll(table));
  ASSERT_EQ(ours.size(), theirs.size()) << path << " " << table.name;
  EXPECT_EQ(ours.size(), table.row_count) << path << " " << table.name;
  for (size_t r = 0; r < ours.size(); ++r) {
    size_t matched = 0;
    for (size_t c = 0; c < table.columns.size(); ++c) {
      const jet::Column& col = table.columns[c];
      auto it = theirs[r].find(col.name);
      const JsonValue* j = it == theirs[r].end() ? nullptr : &it->second;
      if (j) ++matched;
      ExpectSame(col, ours[r].values[c], j,
                 path + " " + table.name + " row " + std::to_string(r) + " " + col.name);
    }
    EXPECT_EQ(matched, theirs[r].size()) << "mdb-json has columns we do not: " << table.name << " row " << r;
  }
}

TEST(Reader, EveryTableOfEverySampleReadsAsMdbJson) {
  REQUIRE_FIXTURES();
#ifdef _WIN32
  if (testsupport::BuildMachineFolder("mdb-json").empty())
    GTEST_SKIP() << "the build machine kept no mdbtools output of the samples (mdbtools not installed there)";
#else
  REQUIRE_COMMAND("mdb-json");
#endif
  for (const char* name : kSamples) {
    const std::string path = Fixture(std::string("mdb/") + name);
    ASSERT_FALSE(path.empty()) << name;
    auto db = jet::Database::Open(path, false);
    const std::string listed = MdbtoolsOutput(path, name, "tables.txt", false, 0);
    std::vector<std::string> theirs, ours = db->UserTableNames();
    std::istringstream in(listed);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) theirs.push_back(line);
    // Same names; mdb-tables orders a renamed table's moved catalogue row by its body.
    std::sort(theirs.begin(), theirs.end());
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, theirs) << name;
    for (const std::string& t : db->UserTableNames()) ExpectTableAsMdbJson(path, *db, db->GetTable(t), name);
    // The engine's own tables read too (MSysObjects is the catalogue itself).
    ExpectTableAsMdbJson(path, *db, db->GetTable("MSysObjects"), name);
  }
}

TEST(Reader, NegativeDatesAsMdbReaderReadsThem) {
  REQUIRE_FIXTURES();
  REQUIRE_COMMAND("node");
  const std::string module = MdbReaderModule();
  if (module.empty()) GTEST_SKIP() << "npm package mdb-reader not installed (scripts/test-tools-setup)";
  const std::string path = Fixture("mdb/testIndexCodesV1997.mdb");
  TempDir dir;
  // mdb-reader hands out JavaScript dates: milliseconds from 1899-12-30 taken linearly.
  WriteFileBytes(dir / "dates.js", "const R = require(" + Quote(module) +
                                       ").default;\n"
                                       "const r = new R(require('fs').readFileSync(process.argv[2]));\n"
                                       "for (const row of r.getTable('Table6').getData())\n"
                                       "  console.log(row.name + ' ' + (row.data === null ? 'null' :\n"
                                       "    (row.data.getTime() - Date.UTC(1899, 11, 30)) / 86400000));\n");
  std::string out;
  ASSERT_EQ(RunCommand("node " + Quote(dir / "dates.js") + " " + Quote(path), &out), 0);
  std::map<std::string, std::string> theirs;
  std::istringstream in(out);
  for (std::string name, value; in >> name >> value;) theirs[name] = value;
  auto db = jet::Database::Open(path, false);
  const jet::Table& t = db->GetTable("Table6");
  int negative = 0;
  for (const jet::Row& row : db->ReadAll(t)) {
    const std::string name = row.values[0].AsText();
    ASSERT_TRUE(theirs.count(name)) << name;
    if (row.values[1].IsNull()) {
      EXPECT_EQ(theirs[name], "null") << name;
      continue;
    }
    if (row.values[1].AsDouble() < 0) ++negative;
    EXPECT_NEAR(std::stod(theirs[name]), row.values[1].AsDouble(), 1e-7) << name;
  }
  EXPECT_GE(negative, 3);
  // Days before 1899-12-30 keep their time of day as a positive fraction:
  // -1.1 is 29 December 1899, 02:24.
  jet::DateTimeParts p = jet::SplitDateTime(-1.1);
  EXPECT_EQ(std::make_tuple(p.year, p.month, p.day, p.hour, p.minute), std::make_tuple(1899, 12, 29, 2, 24));
}

TEST(Reader, LookupIsCaseInsensitiveAndKeepsStoredSpelling) {
  REQUIRE_FIXTURES();
  auto db = jet::Database::Open(Fixture("mdb/testV1997.mdb"), false);
  EXPECT_EQ(db->JetVersion(), 3);
  EXPECT_EQ(db->TableNames(), (std::vector<std::string>{"Table1", "Table2", "Table3", "Table4"}));
  const jet::Table& t = db->GetTable("TABLE1");
  EXPECT_EQ(t.name, "Table1");
  EXPECT_EQ(t.FindColumn("e"), 4);
  EXPECT_EQ(t.columns[4].name, "E");
  EXPECT_EQ(t.FindColumn("missing"), -1);
  EXPECT_EQ(db->FindTable("nothing"), nullptr);
  // Row ids name where each row lives; ReadRow reads one back.
  std::vector<jet::Row> rows = db->ReadAll(t);
  ASSERT_EQ(rows.size(), 2u);
  jet::Row again = db->ReadRow(t, rows[1].id);
  EXPECT_EQ(again.values, rows[1].values);
  EXPECT_EQ(rows[1].values[0].AsText(), "abcdefg");
  EXPECT_EQ(rows[1].values[2].Type(), jet::ColumnType::Byte);
  EXPECT_EQ(rows[1].values[7].AsInt64(), 35000);  // Currency 3.5 as stored, scaled by 10,000
  EXPECT_TRUE(rows[1].values[8].AsBool());
  EXPECT_EQ(db->CountRows(t), 2u);
}

// Queries are listed with the tables but cannot be read as tables; objects
// flagged as system objects are not listed. No sample holds a query, so a
// copy's catalogue is edited: Table3 becomes a query, Table4 a system object.
TEST(Reader, QueriesAndSystemObjectsInTheCatalogue) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = testsupport::CopyFixture("mdb/testV1997.mdb", dir);
  std::string bytes = ReadFileBytes(path);
  {
    auto db = jet::Database::Open(path, false);
    const jet::Table& objects = db->GetTable("MSysObjects");
    const jet::Column& type = *objects.FindColumnPtr("Type");
    const jet::Column& flags = *objects.FindColumnPtr("Flags");
    ASSERT_TRUE(type.fixed && flags.fixed);
    int edited = 0;
    db->ForEachRow(objects, [&](const jet::Row& row) {
      const std::string name = row.values[static_cast<size_t>(objects.FindColumn("Name"))].AsText();
      if (name != "Table3" && name != "Table4") return;
      jet::PageRef page = db->Pages().Get(row.id.page);
      jet::RowSlot slot = jet::DataRowSlot(db->Pages(), *page, row.id.page, row.id.row);
      uint8_t* r = reinterpret_cast<uint8_t*>(&bytes[row.id.page * 2048u + slot.start]);
      if (name == "Table3")
        jet::PutLe16(r + 1 + type.fixed_offset, 5);
      else
        jet::PutLe32(r + 1 + flags.fixed_offset, 0x80000000u);
      ++edited;
    });
    ASSERT_EQ(edited, 2);
  }
  WriteFileBytes(path, bytes);
  auto db = jet::Database::Open(path, false);
  EXPECT_EQ(db->TableNames(), (std::vector<std::string>{"Table1", "Table2", "Table3"}));
  EXPECT_EQ(db->UserTableNames(), (std::vector<std::string>{"Table1", "Table2"}));
  EXPECT_TRUE(db->IsQuery("table3"));
  try {
    db->GetTable("TABLE3");
    ADD_FAILURE() << "a query read as a table";
  } catch (const jet::JetError& e) {
    EXPECT_NE(std::string(e.what()).find("\"TABLE3\" is a query"), std::string::npos) << e.what();
  }
  ASSERT_NE(db->FindTable("Table4"), nullptr);  // still readable by name, as MSys tables are
  EXPECT_TRUE(db->FindTable("Table4")->system);
}

// The nine saved queries of an Access file (one of each kind) are listed as
// queries, in their stored spelling and in catalogue order, as mdb-queries
// lists them, after the tables; none reads as a table.
TEST(Reader, SavedQueriesOfAnAccessFileAreListedAsQueries) {
  REQUIRE_FIXTURES();
  const std::string path = Fixture("mdb/queryTestV2000.mdb");
  auto db = jet::Database::Open(path, false);
  const std::vector<std::string> tables = {"Table1", "Table2", "Table3"};
  const std::vector<std::string> queries = {"SelectQuery", "UpdateQuery",      "AppendQuery",
                                            "DeleteQuery", "MakeTableQuery",   "CrosstabQuery",
                                            "UnionQuery",  "PassthroughQuery", "DataDefinitionQuery"};
  EXPECT_EQ(db->UserTableNames(), tables);
  std::vector<std::string> all = tables;
  all.insert(all.end(), queries.begin(), queries.end());
  EXPECT_EQ(db->TableNames(), all);
  for (const std::string& q : queries) {
    EXPECT_TRUE(db->IsQuery(q)) << q;
    EXPECT_THROW(db->GetTable(q), jet::JetError) << q;
  }
  if (testsupport::HaveCommand("mdb-queries")) {
    std::string listed;
    ASSERT_EQ(RunCommand("mdb-queries -1 " + Quote(path), &listed), 0);
    std::vector<std::string> theirs;
    std::istringstream in(listed);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) theirs.push_back(line);
    EXPECT_EQ(theirs, queries);
  }
}

// A table's definition is read when the table is first asked for: damage to
// one definition stops only what needs that table.
TEST(Reader, ADamagedDefinitionStopsOnlyItsTable) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = testsupport::CopyFixture("mdb/indexTestV2000.mdb", dir);
  std::string bytes = ReadFileBytes(path);
  uint32_t page = 0;
  {
    auto db = jet::Database::Open(path, false);
    page = db->GetTable("Table2").definition_page;
  }
  bytes[page * 4096u] = 0x07;  // no longer a definition page
  WriteFileBytes(path, bytes);
  auto db = jet::Database::Open(path, false);
  EXPECT_EQ(db->TableNames(), (std::vector<std::string>{"Table1", "Table2", "Table3"}));
  EXPECT_EQ(db->ReadAll(db->GetTable("Table3")).size(), 4u);
  try {
    db->GetTable("Table2");
    ADD_FAILURE() << "read a damaged definition";
  } catch (const jet::JetError& e) {
    EXPECT_NE(std::string(e.what()).find("page " + std::to_string(page) + " should be a table definition"),
              std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(jet::Check(path).empty());
}

TEST(Reader, DeletedColumnsAndRowsAndOverflowRows) {
  REQUIRE_FIXTURES();
  {
    auto db = jet::Database::Open(Fixture("mdb/delColTestV2000.mdb"), false);
    const jet::Table& t = db->GetTable("Table1");
    // Column numbers 0, 2, 3, 5: the gaps of deleted columns.
    std::vector<int> numbers;
    for (const jet::Column& c : t.columns) numbers.push_back(c.number);
    EXPECT_EQ(numbers, (std::vector<int>{0, 2, 3, 5}));
    std::vector<jet::Row> rows = db->ReadAll(t);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].values[3].AsText(), "bar2");
  }
  {
    auto db = jet::Database::Open(Fixture("mdb/overflowTestV2000.mdb"), false);
    const jet::Table& t = db->GetTable("Table1");
    int moved = 0;
    for (const jet::Row& row : db->ReadAll(t)) {
      const jet::RowId body = jet::RowBody(db->Pages(), row.id);
      if (!(body == row.id)) ++moved;
      EXPECT_EQ(db->ReadRow(t, row.id).values, row.values);
    }
    EXPECT_GT(moved, 0);
  }
}

// Memo values stored inline, on one long-value row, and chained over several
// rows all read as mdb-json reads them (EveryTableOfEverySample...); this makes
// sure the samples hold all three.
TEST(Reader, SamplesHoldEveryKindOfLongValue) {
  REQUIRE_FIXTURES();
  std::string notes;
  for (const char* name : {"test2V2000.mdb", "testV1997.mdb"})
    for (const std::string& n : jet::CheckDatabase(Fixture(std::string("mdb/") + name)).notes)
      notes += n + "\n";
  for (const char* kind : {" inline", " on one row", " chained"}) {
    const size_t at = notes.find("long values:");
    ASSERT_NE(at, std::string::npos) << notes;
    EXPECT_NE(notes.find(kind), std::string::npos) << notes;
  }
}

// Every user table of a database the engine created reads the same through our
// reader, mdb-json and mdb-reader; mdb-count gives our count; the check is clean.
void ExpectReadersAgree(const std::string& path) {
  auto db = jet::Database::Open(path, false);
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{}) << path;
  const std::string module = MdbReaderModule();
  std::map<std::string, std::vector<JsonRow>> by_mdb_reader;
  const bool have_reader = !module.empty() && testsupport::HaveCommand("node");
  if (have_reader) {
    TempDir dir;
    // One line per row, Null values left out, as mdb-json writes them.
    WriteFileBytes(
        dir / "dump.js",
        "const R = require(" + Quote(module) +
            ").default;\n"
            "const r = new R(require('fs').readFileSync(process.argv[2]));\n"
            "for (const name of r.getTableNames()) for (const row of r.getTable(name).getData()) {\n"
            "  const o = {};\n"
            "  for (const k of Object.keys(row)) if (row[k] !== null) o[k] = row[k];\n"
            "  console.log(JSON.stringify(name) + ' ' + JSON.stringify(o));\n"
            "}\n");
    std::string out;
    ASSERT_EQ(RunCommand("node " + Quote(dir / "dump.js") + " " + Quote(path), &out), 0);
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      const size_t gap = line.find("\" {");
      ASSERT_NE(gap, std::string::npos) << line;
      const std::string name = JsonLine("{\"n\":" + line.substr(0, gap + 1) + "}").Parse().at("n").text;
      by_mdb_reader[name].push_back(JsonLine(line.substr(gap + 2)).Parse());
    }
  } else {
    std::fprintf(
        stderr,
        "note: npm package mdb-reader not installed (scripts/test-tools-setup): its part is left out\n");
  }
  for (const std::string& name : db->UserTableNames()) {
    const jet::Table& t = db->GetTable(name);
    ExpectTableAsMdbJson(path, *db, t);
    std::string count;
    ASSERT_EQ(RunCommand("mdb-count " + Quote(path) + " " + Quote(name), &count), 0);
    EXPECT_EQ(std::stoul(count), db->CountRows(t)) << name;
    EXPECT_EQ(db->CountRows(t), t.row_count) << name;
    if (!have_reader) continue;
    const std::vector<JsonRow>& theirs = by_mdb_reader[name];
    std::vector<jet::Row> ours = db->ReadAll(t);
    ASSERT_EQ(theirs.size(), ours.size()) << "mdb-reader, table " << name;
    for (size_t r = 0; r < ours.size(); ++r)
      for (size_t c = 0; c < t.columns.size(); ++c) {
        const jet::Value& v = ours[r].values[c];
        auto it = theirs[r].find(t.columns[c].name);
        const std::string where =
            "mdb-reader, " + name + " row " + std::to_string(r) + " " + t.columns[c].name;
        if (v.IsNull()) {
          EXPECT_EQ(it, theirs[r].end()) << where;
        } else if (it == theirs[r].end()) {
          ADD_FAILURE() << where << ": missing";
        } else if (v.IsInteger()) {
          EXPECT_EQ(it->second.text, std::to_string(v.AsInt64())) << where;
        } else {
          EXPECT_EQ(it->second.text, v.AsText()) << where;
        }
      }
  }
}

TEST(Reader, CreatedOldLayoutDatabaseReadsAlikeEverywhere) {
  REQUIRE_COMMAND("mdb-json");
  TempDir dir;
  const std::string path = dir / "info.mdb";
  jet::Value n = jet::Value::Null();
  auto L = [](int32_t v) { return jet::Value::Long(v); };
  auto T = [](const std::string& v) { return jet::Value::Text(v); };
  testsupport::OldSchool s;
  s.banji = {
      {L(1), L(1), T("初一"), T("初一(1)班")}, {L(2), L(1), T("初一"), n}, {L(3), L(2), n, T("初二(1)班")}};
  s.jieshu = {{L(5), L(4), L(3)}};
  s.kemu = {{L(1), L(1), T("语文"), T("语"), L(2), L(0), L(1), L(5)},
            {L(2), L(2), T("数学"), n, n, L(1), L(1), L(4)}};
  s.jiaoshi = {{L(1), T("张老师"), T("张")}, {L(2), T("Li Ming"), n}};
  s.renke = {{L(1), L(1), L(1), L(5)}, {L(2), L(2), L(2), n}};
  s.gudin = {{L(1), T("升旗")}, {L(2), T("")}};
  s.kechenall = {{L(0), L(1), L(1), T("8:00"), n}, {L(1), L(2), L(3), n, T("IsNoKe")}};
  for (int i = 0; i < 300; ++i)
    s.kechen.push_back({L(i % 5 + 1), L(i % 8 + 1), L(i % 3 + 1), L(i % 2 + 1), L(i % 7)});
  const std::vector<testsupport::TestTable> tables = testsupport::OldLayoutTables(s);
  testsupport::BuildDatabase(path, tables);
  ExpectReadersAgree(path);
  EXPECT_EQ(jet::Database::Open(path, false)->TableNames().size(), tables.size());
}

// The twelve tables of the new layout, from the schema the template is made from.
TEST(Reader, CreatedNewLayoutDatabaseReadsAlikeEverywhere) {
  REQUIRE_COMMAND("mdb-json");
  const std::string schema =
      ReadFileBytes(rtl::ExtractFilePath(__FILE__) + "../../resources/zel_template_schema.txt");
  if (schema.empty()) GTEST_SKIP() << "resources/zel_template_schema.txt not found";
  std::vector<testsupport::TestTable> tables;
  std::istringstream in(schema);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first, type, key;
    if (!(words >> first) || first[0] == '#') continue;
    if (first == "table") {
      tables.emplace_back();
      words >> tables.back().spec.name;
      continue;
    }
    words >> type >> key;
    jet::ColumnSpec column{first, jet::ColumnType::Long};
    if (type.rfind("Text(", 0) == 0) column = {first, jet::ColumnType::Text, std::stoi(type.substr(5))};
    tables.back().spec.columns.push_back(column);
    if (key == "key") tables.back().spec.indexes.push_back({"PrimaryKey", {first}, true, true});
  }
  ASSERT_EQ(tables.size(), 12u);
  // Rows: keys 1..3, text in Chinese, and a Null in each row's last column but the first row's.
  for (testsupport::TestTable& t : tables)
    for (int r = 1; r <= 3; ++r) {
      std::vector<jet::Value> row;
      for (size_t c = 0; c < t.spec.columns.size(); ++c) {
        const bool text = t.spec.columns[c].type == jet::ColumnType::Text;
        if (r > 1 && c + 1 == t.spec.columns.size() && c > 0)
          row.push_back(jet::Value::Null());
        else
          row.push_back(text ? jet::Value::Text("课程" + std::to_string(r))
                             : jet::Value::Long(r * 10 + int(c)));
      }
      t.rows.push_back(row);
    }
  TempDir dir;
  const std::string path = dir / "Zel.tmp";
  testsupport::BuildDatabase(path, tables);
  ExpectReadersAgree(path);
}

// Jet 3 text is in the database's code page. No sample is Chinese, so make
// one: code page 936 in the header, GBK bytes in a text value.
TEST(Reader, Jet3TextInCodePage936) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = testsupport::CopyFixture("mdb/testV1997.mdb", dir);
  std::string bytes = ReadFileBytes(path);
  auto* u = reinterpret_cast<uint8_t*>(bytes.data());
  jet::Rc4Apply(jet::Header::kMaskKey, 4, u + jet::Header::kMaskStart, jet::Header::MaskLength(3));
  u[0x3C] = 936 & 0xFF;
  u[0x3D] = 936 >> 8;
  jet::Rc4Apply(jet::Header::kMaskKey, 4, u + jet::Header::kMaskStart, jet::Header::MaskLength(3));
  const std::string gbk = *rtl::Utf8ToOem("课程表");  // 6 bytes
  // Table1.A holds "abcdefg" (7 bytes) in one row: put "课程表x" in its place.
  const size_t at = bytes.find("abcdefg");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes.find("abcdefg", at + 1), std::string::npos);
  bytes.replace(at, 7, gbk + "x");
  WriteFileBytes(path, bytes);

  auto db = jet::Database::Open(path, false);
  EXPECT_EQ(db->CodePage(), 936);
  std::vector<jet::Row> rows = db->ReadAll(db->GetTable("Table1"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].values[0].AsText(), "课程表x");
  if (testsupport::HaveCommand("mdb-json")) {
    std::vector<JsonRow> theirs = MdbJson(path, "Table1", 936);
    ASSERT_EQ(theirs.size(), 2u);
    EXPECT_EQ(theirs[1].at("A").text, "课程表x");
  }
}

// A Jet 3 row of 256 bytes or more carries a jump table (no sample has one).
// Build such rows the way the format lays them out, on a new page of the
// empty Table2 (89 Text(50) columns) of a copy, and read them with our reader
// and with mdb-json.
std::string Jet3Row(const jet::Table& t, const std::vector<std::string>& texts) {
  const size_t cols = t.columns.size();
  std::string data(1, static_cast<char>(cols));
  std::vector<size_t> offsets(static_cast<size_t>(t.variable_columns) + 1, 0);
  std::string mask((cols + 7) / 8, '\0');
  for (const jet::Column& c : t.columns) {
    const size_t i = static_cast<size_t>(c.var_index);
    offsets[i] = data.size();
    if (i < texts.size()) {
      data += texts[i];
      mask[static_cast<size_t>(c.number) / 8] |= static_cast<char>(1 << (c.number % 8));
    }
  }
  offsets.back() = data.size();
  const size_t vars = offsets.size() - 1;
  size_t jumps = 0;  // (length - 1) / 256 jump bytes, the length counting them
  while ((data.size() + vars + 1 + jumps + 1 + mask.size() - 1) / 256 > jumps) ++jumps;
  std::string row = data;
  for (size_t i = vars + 1; i-- > 0;) row.push_back(static_cast<char>(offsets[i] & 0xFF));  // slot 0 last
  for (size_t j = jumps; j-- > 0;) {  // entry 0 nearest the count: the first slot at or past 256 * (j + 1)
    size_t slot = 0;
    while (slot < vars && offsets[slot] < 256 * (j + 1)) ++slot;
    row.push_back(static_cast<char>(slot));
  }
  row.push_back(static_cast<char>(vars));
  row += mask;
  return row;
}

TEST(Reader, Jet3RowsWithJumpTables) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = testsupport::CopyFixture("mdb/testV1997.mdb", dir);
  std::string bytes = ReadFileBytes(path);
  const size_t page_size = 2048;
  const uint32_t page = static_cast<uint32_t>(bytes.size() / page_size);
  std::vector<std::vector<std::string>> rows = {{}, {}, {}};
  for (int c = 0; c < 10; ++c)
    rows[0].push_back(std::string(30, static_cast<char>('a' + c)));  // about 330 bytes
  for (int c = 0; c < 30; ++c)
    rows[1].push_back(std::string(40 - c, static_cast<char>('A' + c % 26)));  // about 800
  for (int c = 0; c < 89; ++c)
    rows[2].push_back(c % 3 == 0 ? std::string(14, static_cast<char>('0' + c % 10)) : "");
  {
    auto db = jet::Database::Open(path, false);
    const jet::Table& t = db->GetTable("Table2");
    ASSERT_EQ(t.columns.size(), 89u);
    std::string p(page_size, '\0');
    p[0] = 1, p[1] = 1;
    jet::PutLe32(reinterpret_cast<uint8_t*>(&p[4]), t.definition_page);
    size_t end = page_size, used = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
      const std::string row = Jet3Row(t, rows[r]);
      ASSERT_GE(row.size(), 256u);
      end -= row.size();
      used += row.size();
      p.replace(end, row.size(), row);
      jet::PutLe16(reinterpret_cast<uint8_t*>(&p[10 + 2 * r]), static_cast<uint16_t>(end));
    }
    jet::PutLe16(reinterpret_cast<uint8_t*>(&p[8]), static_cast<uint16_t>(rows.size()));
    jet::PutLe16(reinterpret_cast<uint8_t*>(&p[2]),
                 static_cast<uint16_t>(page_size - 10 - 2 * rows.size() - used));
    bytes += p;
    // The table's owned-pages map (inline) now names only the new page.
    jet::PageRef map_page = db->Pages().Get(jet::PointerPage(t.owned_pages_map));
    jet::RowSlot s = jet::DataRowSlot(db->Pages(), *map_page, jet::PointerPage(t.owned_pages_map),
                                      jet::PointerRow(t.owned_pages_map));
    uint8_t* map =
        reinterpret_cast<uint8_t*>(&bytes[jet::PointerPage(t.owned_pages_map) * page_size + s.start]);
    ASSERT_EQ(map[0], 0);
    jet::PutLe32(map + 1, page);
    std::memset(map + 5, 0, s.end - s.start - 5);
    map[5] = 1;
    jet::PutLe32(reinterpret_cast<uint8_t*>(&bytes[t.definition_page * page_size + 12]), 3);  // row count
  }
  WriteFileBytes(path, bytes);
  auto db = jet::Database::Open(path, false);
  const jet::Table& t = db->GetTable("Table2");
  std::vector<jet::Row> read = db->ReadAll(t);
  ASSERT_EQ(read.size(), rows.size());
  for (size_t r = 0; r < rows.size(); ++r)
    for (const jet::Column& c : t.columns) {
      const size_t i = static_cast<size_t>(c.var_index);
      const jet::Value& v = read[r].values[static_cast<size_t>(t.FindColumn(c.name))];
      if (i < rows[r].size())
        EXPECT_EQ(v.AsText(), rows[r][i]) << "row " << r << " " << c.name;
      else
        EXPECT_TRUE(v.IsNull()) << "row " << r << " " << c.name;
    }
  if (testsupport::HaveCommand("mdb-json")) ExpectTableAsMdbJson(path, *db, t);
}

// A database key in the header: every page but page 0 is RC4-encoded with the
// key XOR the page number. No sample is encoded, so encode copies.
TEST(Reader, EncodedPagesReadAsThePlainFile) {
  REQUIRE_FIXTURES();
  for (const char* name : {"testV1997.mdb", "test2V2000.mdb", "indexTestV2000.mdb"}) {
    TempDir dir;
    const std::string plain = Fixture(std::string("mdb/") + name);
    std::string bytes = ReadFileBytes(plain);
    const uint32_t key = 0x5A3C96E1;
    auto* u = reinterpret_cast<uint8_t*>(bytes.data());
    const int version = u[0x14] == 0 ? 3 : 4;
    const size_t page_size = version == 3 ? 2048 : 4096;
    jet::Rc4Apply(jet::Header::kMaskKey, 4, u + jet::Header::kMaskStart, jet::Header::MaskLength(version));
    for (int i = 0; i < 4; ++i) u[0x3E + i] = static_cast<uint8_t>(key >> (8 * i));
    jet::Rc4Apply(jet::Header::kMaskKey, 4, u + jet::Header::kMaskStart, jet::Header::MaskLength(version));
    for (size_t p = 1; p < bytes.size() / page_size; ++p) {
      const uint32_t k = key ^ static_cast<uint32_t>(p);
      const uint8_t page_key[4] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8),
                                   static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 24)};
      jet::Rc4Apply(page_key, 4, u + p * page_size, page_size);
    }
    const std::string encoded = dir / name;
    WriteFileBytes(encoded, bytes);

    auto a = jet::Database::Open(plain, false);
    auto b = jet::Database::Open(encoded, false);
    EXPECT_EQ(b->Pages().header().database_key, key);
    ASSERT_EQ(a->UserTableNames(), b->UserTableNames());
    for (const std::string& t : a->UserTableNames()) {
      std::vector<jet::Row> ra = a->ReadAll(a->GetTable(t)), rb = b->ReadAll(b->GetTable(t));
      ASSERT_EQ(ra.size(), rb.size()) << name << " " << t;
      for (size_t i = 0; i < ra.size(); ++i) EXPECT_EQ(ra[i].values, rb[i].values) << name << " " << t;
      // mdbtools decodes the copy the same way, so the scheme is not ours alone.
      if (testsupport::HaveCommand("mdb-json")) {
        std::string ja, jb;
        RunCommand("LC_ALL=C mdb-json " + Quote(plain) + " " + Quote(t), &ja);
        RunCommand("LC_ALL=C mdb-json " + Quote(encoded) + " " + Quote(t), &jb);
        EXPECT_EQ(ja, jb) << name << " " << t;
      }
    }
    EXPECT_TRUE(jet::Check(encoded).empty()) << name;
    // Writing a page encodes it again: rewriting decoded pages leaves the file as it was.
    {
      auto w = jet::Database::Open(encoded, true);
      for (uint32_t p : {1u, 2u, w->Pages().PageCount() - 1}) {
        jet::PageBuffer page = *w->Pages().Get(p);
        w->Pages().Write(p, page.data());
      }
    }
    EXPECT_EQ(ReadFileBytes(encoded), bytes) << name;
  }
}

// Bad input: a clear JetError naming the file and what is wrong.
TEST(Reader, BadInputGivesClearErrors) {
  REQUIRE_FIXTURES();
  TempDir dir;
  auto expect_error = [](const std::string& path, const std::string& words, const std::function<void()>& f) {
    try {
      f();
      ADD_FAILURE() << "no error for " << path;
    } catch (const jet::JetError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find(path), std::string::npos) << m;
      EXPECT_NE(m.find(words), std::string::npos) << m;
    }
  };
  const std::string text = dir / "notes.mdb";
  WriteFileBytes(text, std::string(5000, 'x'));
  expect_error(text, "not an Access database", [&] { jet::Database::Open(text, false); });
  const std::string empty = dir / "empty.mdb";
  WriteFileBytes(empty, "");
  expect_error(empty, "not an Access database", [&] { jet::Database::Open(empty, false); });
  expect_error(dir / "absent.mdb", "cannot open", [&] { jet::Database::Open(dir / "absent.mdb", false); });

  const std::string sample = ReadFileBytes(Fixture("mdb/indexTestV2000.mdb"));
  std::string later = sample;
  later[0x14] = 2;  // a version byte after Jet 4's (Access 2007 and later)
  WriteFileBytes(dir / "later.mdb", later);
  expect_error(dir / "later.mdb", "unsupported database version byte 2",
               [&] { jet::Database::Open(dir / "later.mdb", false); });
  const std::string cut = dir / "cut.mdb";
  WriteFileBytes(cut, sample.substr(0, 10000));
  expect_error(cut, "truncated", [&] { jet::Database::Open(cut, false); });
  // Cut at a page boundary: the catalogue names pages the file no longer has.
  const std::string short_file = dir / "short.mdb";
  WriteFileBytes(short_file, sample.substr(0, 4096 * 20));
  expect_error(short_file, "past the end", [&] {
    auto db = jet::Database::Open(short_file, false);
    for (const std::string& t : db->UserTableNames()) db->ReadAll(db->GetTable(t));
  });
  // A page pointer past the end: MSysObjects' owned-pages map pointer (definition page 2, offset 55).
  std::string bad = sample;
  bad[2 * 4096 + 56] = '\x7F';
  const std::string pointer = dir / "pointer.mdb";
  WriteFileBytes(pointer, bad);
  expect_error(pointer, "past the end", [&] { jet::Database::Open(pointer, false); });
  EXPECT_FALSE(jet::Check(pointer).empty());

  auto db = jet::Database::Open(Fixture("mdb/indexTestV2000.mdb"), false);
  expect_error(Fixture("mdb/indexTestV2000.mdb"), "no table named \"Table9\"",
               [&] { db->GetTable("Table9"); });
}

}  // namespace
