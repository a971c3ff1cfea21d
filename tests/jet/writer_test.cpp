// The writer on copies of Access-made files: rows rewritten unchanged must end
// with the index entries Access wrote, and every file must pass the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cross_readers.h"
#include "jet/database.h"
#include "jet/index_pages.h"
#include "jet/page_file.h"
#include "support/fixtures.h"

namespace {

using testsupport::CopyFixture;
using testsupport::TempDir;

// Every real index of Table as (key bytes + row pointer) in leaf order.
std::vector<std::vector<std::string>> IndexEntries(const jet::Database& db, const jet::Table& table) {
  std::vector<std::vector<std::string>> out;
  for (const jet::RealIndex& ri : table.real_indexes) {
    std::vector<std::string> entries;
    jet::IndexTree tree = jet::ReadIndexTree(db.Pages(), ri.first_page);
    for (const jet::IndexPage& leaf : tree.leaves)
      for (const jet::IndexEntry& e : leaf.entries)
        entries.push_back(e.key + "@" + std::to_string(e.row.page) + ":" + std::to_string(e.row.row));
    out.push_back(std::move(entries));
  }
  return out;
}

// The same with each row named by its place in storage order instead of its
// pointer: equal for a table refilled in that order wherever its rows land.
std::vector<std::vector<std::string>> KeysByRow(const jet::Database& db, const jet::Table& table) {
  std::map<std::string, size_t> ordinal;
  for (const jet::Row& r : db.ReadAll(table))
    ordinal.emplace(std::to_string(r.id.page) + ":" + std::to_string(r.id.row), ordinal.size());
  std::vector<std::vector<std::string>> out = IndexEntries(db, table);
  for (auto& entries : out)
    for (std::string& e : entries) {
      const size_t at = e.rfind('@');
      e = e.substr(0, at) + "#" + std::to_string(ordinal[e.substr(at + 1)]);
    }
  return out;
}

std::vector<std::pair<int, jet::Value>> AllValues(const jet::Row& row) {
  std::vector<std::pair<int, jet::Value>> values;
  for (size_t i = 0; i < row.values.size(); ++i) values.emplace_back(static_cast<int>(i), row.values[i]);
  return values;
}

// What each reader shows of Table: our lines, mdb-json's (with mdb-count's
// count) and mdb-reader's, where installed. Readers show dates and Yes/No
// each in its own way, so a file is compared with itself before a change.
std::vector<crossread::Lines> EveryReader(const std::string& path, const std::string& table) {
  std::vector<std::string> columns;
  {
    auto db = jet::Database::Open(path, false);
    for (const jet::Column& c : db->GetTable(table).columns) columns.push_back(c.name);
  }
  TempDir dir;
  std::vector<crossread::Lines> views = {crossread::OurRows(path, table)};
  if (testsupport::HaveCommand("mdb-json") && testsupport::HaveCommand("node")) {
    views.push_back(crossread::MdbJsonRows(dir, path, table, columns));
    std::string count;
    EXPECT_EQ(testsupport::RunCommand("mdb-count " + crossread::Quote(path) + " " + crossread::Quote(table),
                                      &count),
              0);
    views.push_back({count});
  }
  const std::string module = crossread::MdbReaderModule();
  if (!module.empty() && testsupport::HaveCommand("node"))
    views.push_back(crossread::MdbReaderRows(dir, module, path, table, columns));
  return views;
}

class RewriteUnchanged : public ::testing::TestWithParam<const char*> {};

TEST_P(RewriteUnchanged, IndexEntriesEqualAccess) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = CopyFixture(std::string("mdb/") + GetParam(), dir);
  const std::string original = testsupport::ReadFileBytes(path);
  // What the check finds in Access's own file (its leftovers, counted by the strict form) stays, no more.
  const std::vector<std::string> found_before = jet::Check(path);
  std::map<std::string, std::vector<std::vector<std::string>>> before, keys;
  std::map<std::string, std::vector<jet::Row>> rows;
  std::map<std::string, std::vector<crossread::Lines>> views;
  {
    auto db = jet::Database::Open(path, false);
    for (const std::string& name : db->UserTableNames()) {
      const jet::Table& t = db->GetTable(name);
      before[name] = IndexEntries(*db, t);
      keys[name] = KeysByRow(*db, t);
      rows[name] = db->ReadAll(t);
      views[name] = EveryReader(path, name);
    }
  }
  {
    auto db = jet::Database::Open(path, true);
    for (const std::string& name : db->UserTableNames()) {
      const jet::Table& t = db->GetTable(name);
      db->DeleteAllRows(t);
      EXPECT_EQ(db->CountRows(t), 0u) << name;
      for (const jet::Row& r : rows[name]) db->AppendRow(t, AllValues(r));
    }
  }
  auto db = jet::Database::Open(path, false);
  for (const std::string& name : db->UserTableNames()) {
    const jet::Table& t = db->GetTable(name);
    std::vector<jet::Row> after = db->ReadAll(t);
    ASSERT_EQ(after.size(), rows[name].size()) << name;
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(after[i].values, rows[name][i].values) << name << " row " << i;
    EXPECT_EQ(KeysByRow(*db, t), keys[name]) << name;
    // Where the rows land in their old slots, the entries are Access's to the
    // byte, and single-leaf indexes end as whole pages equal to Access's;
    // larger trees split where their insertion order led.
    if (IndexEntries(*db, t) != before[name]) {
      std::vector<jet::RowId> ids;
      for (const jet::Row& r : after) ids.push_back(r.id);
      std::vector<jet::RowId> old_ids;
      for (const jet::Row& r : rows[name]) old_ids.push_back(r.id);
      EXPECT_NE(ids, old_ids) << name << ": same rows in the same slots, other entries";
    } else {
      for (const jet::RealIndex& ri : t.real_indexes) {
        const jet::IndexTree tree = jet::ReadIndexTree(db->Pages(), ri.first_page);
        if (tree.leaves.size() != 1) continue;
        for (const jet::IndexPage& leaf : tree.leaves)
          EXPECT_EQ(testsupport::ReadFileBytes(path).substr(leaf.number * 4096, 4096),
                    original.substr(leaf.number * 4096, 4096))
              << name << " leaf page " << leaf.number;
      }
    }
    EXPECT_EQ(t.row_count, rows[name].size());
    EXPECT_EQ(EveryReader(path, name), views[name]) << name;
  }
  EXPECT_EQ(jet::Check(path), found_before);
}

// fixedTextTestV2000's text keys include "-1", whose hyphen Jet 4 keeps
// behind the primary part; test2V2000's include "Project1" beside 32 memos;
// testIndexPropertiesV2000 has text indexes with Nulls, ignore-nulls and
// unique flags and one on Text and Long, and deleted rows between its rows
// (so its rows come back at other places); testV2000 five text indexes.
INSTANTIATE_TEST_SUITE_P(Samples, RewriteUnchanged,
                         ::testing::Values("indexTestV2000.mdb", "compIndexTestV2000.mdb",
                                           "fixedTextTestV2000.mdb", "test2V2000.mdb",
                                           "fixedNumericTestV2000.mdb", "queryTestV2000.mdb", "testV2000.mdb",
                                           "indexCursorTestV2000.mdb", "testIndexPropertiesV2000.mdb"));

// Keys moved away and back through UpdateRow: the index entries must end as
// Access wrote them.
class UpdateThereAndBack : public ::testing::TestWithParam<const char*> {};

TEST_P(UpdateThereAndBack, IndexEntriesEqualAccess) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = CopyFixture(std::string("mdb/") + GetParam(), dir);
  auto db = jet::Database::Open(path, true);
  for (const std::string& name : db->UserTableNames()) {
    const jet::Table& t = db->GetTable(name);
    const auto before = IndexEntries(*db, t);
    const std::vector<jet::Row> rows = db->ReadAll(t);
    for (size_t c = 0; c < t.columns.size(); ++c) {
      const jet::Column& col = t.columns[c];
      if (col.type != jet::ColumnType::Long && col.type != jet::ColumnType::DateTime) continue;
      for (const jet::Row& r : rows) {
        const jet::Value& v = r.values[c];
        if (v.IsNull()) continue;
        const jet::Value moved = col.type == jet::ColumnType::Long
                                     ? jet::Value::Long(static_cast<int32_t>(v.AsInt64()) + 100000)
                                     : jet::Value::DateTime(v.AsDouble() + 3650.25);
        db->UpdateRow(t, r.id, {{static_cast<int>(c), moved}});
      }
      EXPECT_EQ(jet::Check(path), std::vector<std::string>{}) << name << "." << col.name << " moved";
      for (const jet::Row& r : rows)
        if (!r.values[c].IsNull()) db->UpdateRow(t, r.id, {{static_cast<int>(c), r.values[c]}});
    }
    EXPECT_EQ(IndexEntries(*db, t), before) << name;
    std::vector<jet::Row> after = db->ReadAll(t);
    ASSERT_EQ(after.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(after[i].values, rows[i].values);
  }
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Samples, UpdateThereAndBack,
                         ::testing::Values("indexTestV2000.mdb", "compIndexTestV2000.mdb",
                                           "fixedTextTestV2000.mdb"));

// On a copy of an Access file: empty a table, append its rows back plus one
// that leaves columns to their DefaultValue, renumber every key; all readers
// must then agree with what was written.
TEST(AccessSample, DeleteAppendDefaultsAndRenumber) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = CopyFixture("mdb/indexTestV2000.mdb", dir);
  crossread::Lines expected = crossread::OurRows(path, "Table1");
  ASSERT_FALSE(expected.empty());
  {
    auto db = jet::Database::Open(path, true);
    const jet::Table& t = db->GetTable("Table1");
    std::vector<jet::Row> rows = db->ReadAll(t);
    db->DeleteAllRows(t);
    crossread::ExpectReadersAgree(path, "Table1", {});
    for (const jet::Row& r : rows) db->AppendRow(t, AllValues(r));
    // otherfk1..3 carry DefaultValue "0" in the table's properties.
    db->AppendRow(
        t, {{t.FindColumn("id"), jet::Value::Long(500)}, {t.FindColumn("data"), jet::Value::Text("new")}});
    expected.push_back("500\t0\t0\tnew\t0");
    crossread::ExpectReadersAgree(path, "Table1", expected);
    // Keys renumbered in ascending order of the old ones, as the conversion does (from 100:
    // renumbering from 1 would meet key 1 while it is still taken).
    rows = db->ReadAll(t);
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return rows[a].values[0].AsInt64() < rows[b].values[0].AsInt64(); });
    int32_t counter = 99;
    for (size_t i : order) {
      db->UpdateRow(t, rows[i].id, {{0, jet::Value::Long(++counter)}});
      expected[i] = std::to_string(counter) + expected[i].substr(expected[i].find('\t'));
    }
  }
  crossread::ExpectReadersAgree(path, "Table1", expected);
}

// An Access-made table that never had a row (no data page yet), with
// ignore-nulls text indexes: rows go on a new page, Nulls stay out of them.
TEST(AccessSample, FirstRowsOfATableWithoutDataPages) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = CopyFixture("mdb/adox_jet4.mdb", dir);
  {
    auto db = jet::Database::Open(path, true);
    const jet::Table* t = db->FindTable("MSysRelationships");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(db->CountRows(*t), 0u);
    auto col = [&](const char* name) { return t->FindColumn(name); };
    db->AppendRow(*t, {{col("szRelationship"), jet::Value::Text("Table2Table1")},
                       {col("szObject"), jet::Value::Text("Table2")},
                       {col("szReferencedObject"), jet::Value::Text("Table1")},
                       {col("szColumn"), jet::Value::Text("id")},
                       {col("grbit"), jet::Value::Long(0)},
                       {col("ccolumn"), jet::Value::Long(1)},
                       {col("icolumn"), jet::Value::Long(0)}});
    db->AppendRow(
        *t, {{col("szRelationship"), jet::Value::Text("Lonely")}, {col("ccolumn"), jet::Value::Long(1)}});
  }
  crossread::ExpectReadersAgree(
      path, "MSysRelationships",
      {"Table2Table1\t0\t1\t0\tTable2\tid\tTable1\t\\N", "Lonely\t\\N\t1\t\\N\t\\N\t\\N\t\\N\t\\N"});
  auto db = jet::Database::Open(path, false);
  const jet::Table& t = *db->FindTable("MSysRelationships");
  // The index on szObject (ignore nulls) holds only the row that has one.
  for (const jet::RealIndex& ri : t.real_indexes) {
    const jet::IndexTree tree = jet::ReadIndexTree(db->Pages(), ri.first_page);
    size_t entries = 0;
    for (const jet::IndexPage& leaf : tree.leaves) entries += leaf.entries.size();
    EXPECT_EQ(entries, t.columns[ri.columns[0].column].name == "szRelationship" ? 2u : 1u);
  }
}

// Every Jet 4 sample: each table emptied (memos on long-value pages, overflow
// rows, deleted rows and all), then its rows put back where the engine can
// compute their keys; the file passes the check throughout and the rows read
// back as they were.
class EmptyAndRefill : public ::testing::TestWithParam<const char*> {};

TEST_P(EmptyAndRefill, EveryTable) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = CopyFixture(std::string("mdb/") + GetParam(), dir);
  const std::vector<std::string> found_before = jet::Check(path);  // Access's leftovers, if any
  auto db = jet::Database::Open(path, true);
  for (const std::string& name : db->UserTableNames()) {
    const jet::Table& t = db->GetTable(name);
    const std::vector<jet::Row> rows = db->ReadAll(t);
    db->DeleteAllRows(t);
    EXPECT_EQ(db->CountRows(t), 0u) << name;
    EXPECT_EQ(jet::Check(path), found_before) << name << " emptied";
    size_t kept = 0;
    for (const jet::Row& r : rows) {
      try {
        db->AppendRow(t, AllValues(r));
        ++kept;
      } catch (const jet::JetError& e) {
        // Only keys the engine cannot compute may stop a row.
        EXPECT_NE(std::string(e.what()).find("cannot be computed"), std::string::npos) << e.what();
      }
    }
    EXPECT_EQ(jet::Check(path), found_before) << name << " refilled";
    const std::vector<jet::Row> after = db->ReadAll(t);
    ASSERT_EQ(after.size(), kept) << name;
    if (kept == rows.size()) {
      for (size_t i = 0; i < kept; ++i) EXPECT_EQ(after[i].values, rows[i].values) << name << " row " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jet4Samples, EmptyAndRefill,
                         ::testing::Values("indexTestV2000.mdb", "compIndexTestV2000.mdb",
                                           "fixedTextTestV2000.mdb", "delTestV2000.mdb",
                                           "delColTestV2000.mdb", "overflowTestV2000.mdb", "test2V2000.mdb",
                                           "fixedNumericTestV2000.mdb", "queryTestV2000.mdb",
                                           "testIndexPropertiesV2000.mdb", "testV2000.mdb",
                                           "indexCursorTestV2000.mdb"));

// OLE values longer than a page (and than a row could hold) appended to an
// Access-made table: our reader, mdb-json and mdb-reader read the bytes back
// as written, and the check finds nothing new.
TEST(AccessSample, OleValuesOfAnyLength) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = CopyFixture("mdb/test2V2000.mdb", dir);
  const std::vector<std::string> found_before = jet::Check(path);
  std::map<int32_t, std::string> written;
  {
    auto db = jet::Database::Open(path, true);
    const jet::Table& t = db->GetTable("MSP_PROJECTS");
    const jet::Row first = db->ReadAll(t).at(0);
    int32_t id = 1000;
    for (size_t n : {40000, 100000, 1000000}) {
      std::string bytes(n, '\0');
      for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + n) & 0xFF);
      std::vector<std::pair<int, jet::Value>> values = AllValues(first);
      values[static_cast<size_t>(t.FindColumn("PROJ_ID"))].second = jet::Value::Long(++id);
      values[static_cast<size_t>(t.FindColumn("PROJ_NAME"))].second =
          jet::Value::Text("Copy" + std::to_string(id));
      values[static_cast<size_t>(t.FindColumn("RESERVED_BINARY_DATA"))].second = jet::Value::OLE(bytes);
      db->AppendRow(t, values);
      written[id] = bytes;
    }
  }
  EXPECT_EQ(jet::Check(path), found_before);
  auto hex = [](const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {kDigits[c >> 4], kDigits[c & 15]};
    return out;
  };
  crossread::Lines expected;
  for (const auto& [id, bytes] : written) expected.push_back(std::to_string(id) + " " + hex(bytes));
  {
    auto db = jet::Database::Open(path, false);
    const jet::Table& t = db->GetTable("MSP_PROJECTS");
    crossread::Lines ours;
    for (const jet::Row& r : db->ReadAll(t)) {
      const int64_t id = r.values[static_cast<size_t>(t.FindColumn("PROJ_ID"))].AsInt64();
      if (id > 1000)
        ours.push_back(std::to_string(id) + " " +
                       hex(r.values[static_cast<size_t>(t.FindColumn("RESERVED_BINARY_DATA"))].AsBytes()));
    }
    EXPECT_EQ(ours, expected);
  }
  if (!testsupport::HaveCommand("node")) return;
  TempDir work;
  const std::string filter =
      "  if (o.PROJ_ID > 1000) console.log(o.PROJ_ID + ' ' + Buffer.from(DATA).toString('hex'));\n";
  if (testsupport::HaveCommand("mdb-json")) {
    testsupport::WriteFileBytes(work / "json.js",
                                "for (const l of require('fs').readFileSync(0, 'utf8').split('\\n')) {\n"
                                "  if (!l.trim()) continue;\n"
                                "  const o = JSON.parse(l);\n"
                                "  const DATA = Buffer.from(o.RESERVED_BINARY_DATA['$binary'], 'base64');\n" +
                                    filter + "}\n");
    std::string out;
    EXPECT_EQ(testsupport::RunCommand("mdb-json " + crossread::Quote(path) + " MSP_PROJECTS | node " +
                                          crossread::Quote(work / "json.js"),
                                      &out),
              0);
    EXPECT_EQ(crossread::Split(out), expected) << "mdb-json";
  }
  const std::string module = crossread::MdbReaderModule();
  if (!module.empty()) {
    testsupport::WriteFileBytes(work / "reader.mjs",
                                "import { readFileSync } from 'fs';\n"
                                "const { default: R } = await import(" +
                                    crossread::Quote(module + "/lib/node/index.js") +
                                    ");\n"
                                    "const r = new R(readFileSync(process.env.DB));\n"
                                    "for (const o of r.getTable('MSP_PROJECTS').getData()) {\n"
                                    "  const DATA = o.RESERVED_BINARY_DATA;\n" +
                                    filter + "}\n");
    std::string out;
    EXPECT_EQ(testsupport::RunCommand(
                  "DB=" + crossread::Quote(path) + " node " + crossread::Quote(work / "reader.mjs"), &out),
              0);
    EXPECT_EQ(crossread::Split(out), expected) << "mdb-reader";
  }
}

// What the writer refuses in Access's own tables, it names: a Long kept in
// the variable part of the row (MSysNavPane* tables), and a duplicate key by
// the primary key that shares its real index with a relationship's ".rC".
TEST(Writer, RefusalsInAccessTablesSayWhatIsRefused) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = CopyFixture("mdb/indexTestV2000.mdb", dir);
  const std::string before = testsupport::ReadFileBytes(path);
  auto db = jet::Database::Open(path, true);
  auto refusal = [&](const jet::Table& t, const std::vector<std::pair<int, jet::Value>>& values) {
    try {
      db->AppendRow(t, values);
    } catch (const jet::JetError& e) {
      return std::string(e.what());
    }
    return std::string("stored");
  };
  const jet::Table* groups = db->FindTable("MSysNavPaneGroups");
  ASSERT_NE(groups, nullptr);
  ASSERT_FALSE(groups->columns[static_cast<size_t>(groups->FindColumn("Id"))].fixed);
  const std::string long_refused = refusal(*groups, {{groups->FindColumn("Id"), jet::Value::Long(100)}});
  EXPECT_NE(long_refused.find("column \"Id\": writing a variable-width Long"), std::string::npos)
      << long_refused;
  const jet::Table& t2 = db->GetTable("Table2");
  const jet::Row first = db->ReadAll(t2).at(0);
  const std::string duplicate = refusal(t2, AllValues(first));
  EXPECT_NE(duplicate.find("duplicate a key of the unique index \"PrimaryKey\""), std::string::npos)
      << duplicate;
  EXPECT_EQ(duplicate.find(".rC"), std::string::npos) << duplicate;
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

TEST(Writer, RefusesWhatItDoesNotWrite) {
  REQUIRE_FIXTURES();
  TempDir dir;
  {
    // Jet 3 files are read, never written.
    const std::string path = CopyFixture("mdb/indexTestV1997.mdb", dir);
    const std::string before = testsupport::ReadFileBytes(path);
    auto db = jet::Database::Open(path, true);
    const jet::Table& t = db->GetTable(db->UserTableNames().at(0));
    EXPECT_THROW(db->AppendRow(t, {}), jet::JetError);
    EXPECT_THROW(db->DeleteAllRows(t), jet::JetError);
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
  }
  const std::string path = CopyFixture("mdb/indexTestV2000.mdb", dir);
  {
    auto db = jet::Database::Open(path, false);
    EXPECT_THROW(db->DeleteAllRows(db->GetTable("Table1")), jet::JetError);  // opened read-only
  }
  const std::string before = testsupport::ReadFileBytes(path);
  auto db = jet::Database::Open(path, true);
  const jet::Table& t = db->GetTable("Table1");
  const jet::Row first = db->ReadAll(t).at(0);
  const int data = t.FindColumn("data");
  EXPECT_THROW(db->UpdateRow(t, first.id, {{data, jet::Value::Text(std::string(51, 'x'))}}), jet::JetError);
  EXPECT_THROW(db->UpdateRow(t, {first.id.page, 200}, {{0, jet::Value::Long(9)}}), jet::JetError);
  EXPECT_THROW(db->UpdateRow(t, first.id, {{0, jet::Value::Text("not a number")}}), jet::JetError);
  EXPECT_THROW(db->UpdateRow(t, first.id, {{99, jet::Value::Long(1)}}), jet::JetError);
  db->UpdateRow(t, first.id, {{data, first.values[data]}});  // unchanged: nothing to refuse
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
}

}  // namespace
