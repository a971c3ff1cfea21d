// Databases and tables made by the engine itself: readable by our reader,
// by mdbtools and by mdb-reader, and sound by the integrity check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "cross_readers.h"
#include "jet/database.h"
#include "jet/header.h"
#include "jet/index_pages.h"
#include "support/fixtures.h"
#include "table_specs.h"

namespace {

using testsupport::RunCommand;
using testsupport::TempDir;

TEST(CreateDatabase, EmptyDatabaseIsSound) {
  TempDir dir;
  const std::string path = dir / "new.mdb";
  jet::CreateDatabase(path);
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
  auto db = jet::Database::Open(path, false);
  EXPECT_TRUE(db->UserTableNames().empty());
  EXPECT_NE(db->FindTable("MSysObjects"), nullptr);
  EXPECT_NE(db->FindTable("MSysACEs"), nullptr);
  if (testsupport::HaveCommand("mdb-tables")) {
    std::string out;
    ASSERT_EQ(RunCommand("mdb-tables -S -1 '" + path + "'", &out), 0);
    EXPECT_EQ(out, "MSysObjects\nMSysACEs\nMSysQueries\nMSysRelationships\n");
  }
}

// The engine's tables as the Jet engine itself defines them (adox_jet4.mdb),
// and the same catalogue rows and access rights.
TEST(CreateDatabase, EngineTablesAsJetWritesThem) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = dir / "new.mdb";
  jet::CreateDatabase(path);
  auto ours = jet::Database::Open(path, false);
  auto theirs = jet::Database::Open(testsupport::Fixture("mdb/adox_jet4.mdb"), false);
  for (const char* name : {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"}) {
    const jet::Table& a = *ours->FindTable(name);
    const jet::Table& b = *theirs->FindTable(name);
    EXPECT_EQ(a.definition_page, b.definition_page) << name;
    EXPECT_EQ(a.table_type, b.table_type) << name;
    ASSERT_EQ(a.columns.size(), b.columns.size()) << name;
    for (size_t i = 0; i < a.columns.size(); ++i) {
      const jet::Column& x = a.columns[i];
      const jet::Column& y = b.columns[i];
      const std::string where = std::string(name) + "." + y.name;
      EXPECT_EQ(x.name, y.name) << where;
      EXPECT_EQ(x.type, y.type) << where;
      EXPECT_EQ(x.number, y.number) << where;
      EXPECT_EQ(x.flags, y.flags) << where;
      EXPECT_EQ(x.length, y.length) << where;
      EXPECT_EQ(x.fixed, y.fixed) << where;
      if (x.fixed && x.type != jet::ColumnType::Boolean) {
        EXPECT_EQ(x.fixed_offset, y.fixed_offset) << where;
      }
      if (!x.fixed) {
        EXPECT_EQ(x.var_index, y.var_index) << where;
      }
    }
    ASSERT_EQ(a.real_indexes.size(), b.real_indexes.size()) << name;
    for (size_t i = 0; i < a.real_indexes.size(); ++i) {
      EXPECT_EQ(a.real_indexes[i].flags, b.real_indexes[i].flags) << name << " index " << i;
      ASSERT_EQ(a.real_indexes[i].columns.size(), b.real_indexes[i].columns.size()) << name;
      for (size_t k = 0; k < a.real_indexes[i].columns.size(); ++k)
        EXPECT_EQ(a.real_indexes[i].columns[k].column, b.real_indexes[i].columns[k].column) << name;
    }
    std::set<std::tuple<std::string, int, int>> x,
        y;  // logical indexes: name, kind, columns of its real index
    for (const jet::Index& ix : a.indexes)
      x.insert({ix.name, ix.kind, static_cast<int>(a.real_indexes[ix.real_index].columns.size())});
    for (const jet::Index& ix : b.indexes)
      y.insert({ix.name, ix.kind, static_cast<int>(b.real_indexes[ix.real_index].columns.size())});
    EXPECT_EQ(x, y) << name;
  }
  // Catalogue rows and access rights, but for the dates.
  for (const char* name : {"MSysObjects", "MSysACEs"}) {
    const jet::Table& a = *ours->FindTable(name);
    const jet::Table& b = *theirs->FindTable(name);
    auto rows = [](const jet::Database& db, const jet::Table& t) {
      std::vector<std::string> out;
      for (const jet::Row& r : db.ReadAll(t)) {
        std::string line;
        for (size_t i = 0; i < r.values.size(); ++i)
          if (t.columns[i].type != jet::ColumnType::DateTime) line += r.values[i].ToString() + "|";
        out.push_back(line);
      }
      return out;
    };
    EXPECT_EQ(rows(*ours, a), rows(*theirs, b)) << name;
  }
}

// Page 0 as the engine writes it, but for what depends on the moment of
// creation: the creation date, the password mask drawn from it, two bytes at 0x6A.
TEST(CreateDatabase, HeaderAsJetWritesIt) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = dir / "new.mdb";
  jet::CreateDatabase(path);
  auto unmasked = [](std::string page) {
    page.resize(4096);
    jet::Rc4Apply(jet::Header::kMaskKey, 4, reinterpret_cast<uint8_t*>(&page[jet::Header::kMaskStart]),
                  jet::Header::MaskLength(4));
    return page;
  };
  std::string ours = unmasked(testsupport::ReadFileBytes(path));
  std::string theirs = unmasked(testsupport::ReadFileBytes(testsupport::Fixture("mdb/adox_jet4.mdb")));
  double created;
  std::memcpy(&created, &ours[0x72], 8);
  const uint32_t mask = static_cast<uint32_t>(created);
  for (size_t i = 0; i < 40; ++i)
    EXPECT_EQ(static_cast<uint8_t>(ours[0x42 + i]), static_cast<uint8_t>(mask >> (8 * (i % 4)))) << i;
  for (std::string* page : {&ours, &theirs}) {
    page->replace(0x42, 40, 40, '\0');
    page->replace(0x6A, 2, 2, '\0');
    page->replace(0x72, 8, 8, '\0');
  }
  EXPECT_EQ(ours, theirs);
}

// Page for page the same file as the engine's (adox_jet4.mdb): the global
// map, the page of usage maps, every index page and the access rights are
// byte-equal. Definitions differ in bytes Access leaves uninitialised, the
// catalogue rows in their dates.
TEST(CreateDatabase, PagesAsJetWritesThem) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = dir / "new.mdb";
  jet::CreateDatabase(path);
  const std::string ours = testsupport::ReadFileBytes(path);
  const std::string theirs = testsupport::ReadFileBytes(testsupport::Fixture("mdb/adox_jet4.mdb"));
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t page : {1, 6, 7, 8, 9, 10, 11, 12, 13, 15})
    EXPECT_EQ(ours.substr(page * 4096, 4096), theirs.substr(page * 4096, 4096)) << "page " << page;
}

TEST(CreateDatabase, RefusesAnExistingFile) {
  TempDir dir;
  const std::string path = dir / "new.mdb";
  testsupport::WriteFileBytes(path, "keep me");
  EXPECT_THROW(jet::CreateDatabase(path), jet::JetError);
  EXPECT_EQ(testsupport::ReadFileBytes(path), "keep me");
}

TEST(CreateTable, TablesWithEveryColumnKind) {
  TempDir dir;
  const std::string path = dir / "new.mdb";
  jet::CreateDatabase(path);
  {
    auto db = jet::Database::Open(path, true);
    jet::CreateTable(*db, tablespecs::Kechen("kechenbd"));
    jet::CreateTable(*db, tablespecs::Mixed());
    EXPECT_EQ(db->UserTableNames(), (std::vector<std::string>{"kechenbd", "mixed"}));
  }
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
  auto db = jet::Database::Open(path, false);
  const jet::Table& t = db->GetTable("mixed");
  ASSERT_EQ(t.columns.size(), 6u);
  EXPECT_EQ(t.columns[3].type, jet::ColumnType::Text);
  EXPECT_EQ(t.columns[3].length, 100);
  EXPECT_FALSE(t.columns[3].nullable);
  EXPECT_TRUE(t.columns[0].autonumber);
  ASSERT_EQ(t.indexes.size(), 3u);
  EXPECT_TRUE(t.indexes[0].primary());
  if (testsupport::HaveCommand("mdb-schema")) {
    std::string out;
    ASSERT_EQ(RunCommand("mdb-schema '" + path + "' 2>/dev/null", &out), 0);
    EXPECT_NE(out.find("kechenbd"), std::string::npos) << out;
    EXPECT_NE(out.find("[theke]"), std::string::npos) << out;
  }
}

// Text keys with the punctuation Access's files show for Jet 4 (an underscore
// anywhere, a hyphen before one character), in a table whose name has one too:
// every reader reads the rows, and keys the engine cannot compute are refused
// without leaving a row behind.
TEST(CreateTable, PunctuationInTextKeys) {
  TempDir dir;
  const std::string path = dir / "new.mdb";
  jet::CreateDatabase(path);
  using T = jet::ColumnType;
  const std::vector<std::string> codes = {
      "-1", "-a", "- ", "_", "a_b", "MSP_PROJECTS", "X_1", "CORE USER", "a-b", "-12", "--", "a.b", "x!"};
  crossread::Lines expected;
  {
    auto db = jet::Database::Open(path, true);
    jet::CreateTable(*db, {"user_codes",
                           {{"id", T::Long, 0, true}, {"code", T::Text, 20, true}},
                           {{"PrimaryKey", {"code"}, true, false}, {"byid", {"id"}, false, true}}});
    const jet::Table& t = db->GetTable("user_codes");
    for (size_t i = 0; i < codes.size(); ++i) {
      db->AppendRow(t, {{0, jet::Value::Long(static_cast<int32_t>(i))}, {1, jet::Value::Text(codes[i])}});
      expected.push_back(std::to_string(i) + "\t" + codes[i]);
    }
    // Keys ignore case, so these are the primary key's duplicates.
    for (const char* refused : {"A-B", "core user", "-A"}) {
      try {
        db->AppendRow(t, {{0, jet::Value::Long(99)}, {1, jet::Value::Text(refused)}});
        ADD_FAILURE() << refused << " was written";
      } catch (const jet::JetError& e) {
        EXPECT_NE(std::string(e.what()).find("duplicate"), std::string::npos) << e.what();
      }
    }
  }
  crossread::ExpectReadersAgree(path, "user_codes", expected);
  // Every key was compared with the one the check computes, none left out.
  const jet::CheckReport report = jet::CheckDatabase(path);
  for (const std::string& note : report.notes)
    EXPECT_EQ(note.find("not verified"), std::string::npos) << note;
}

// Text of many scripts in ascending, descending and unique text indexes: the
// file passes the check (every key as computed, entries in key byte order),
// the other readers read it, and the unique index refuses values that differ
// only where keys do not (case, width, a combining accent, ignored characters).
TEST(CreateTable, TextKeysOfManyScripts) {
  TempDir dir;
  const std::string path = dir / "new.mdb";
  jet::CreateDatabase(path);
  using T = jet::ColumnType;
  std::string mixed;
  while (mixed.size() < 255) mixed += "aé北-";
  mixed.resize(255);  // ASCII and one two-byte and one three-byte character per 7 bytes
  const std::vector<std::string> names = {
      "Ångström", "café",     "Москва",    "Ελλάδα",    "北京",    "漢字",   "カタカナ",
      "ひらがな", "きゃく",   "서울",      "a.b",       "a/b",     "(x)",    "co-op",
      "O'Brien",  "a\x01b",   "tab\there", "e\u0301te", "",        "pad   ", std::string(255, 'z'),
      "😀 smile",  "Zürich-2", "ﾊﾝｶｸ",      "ß",         "Ǆemal-x", "\u0301a"};
  crossread::Lines expected;
  {
    auto db = jet::Database::Open(path, true);
    jet::CreateTable(*db, {"words",
                           {{"id", T::Long, 0, true}, {"name", T::Text, 255}, {"code", T::Text, 255}},
                           {{"PrimaryKey", {"id"}, true, false},
                            {"byname", {"name"}, false, false},
                            {"downname", {"name"}, false, false, true},
                            {"bycode", {"code"}, false, true}}});
    const jet::Table& t = db->GetTable("words");
    for (size_t i = 0; i < names.size(); ++i) {
      db->AppendRow(t, {{0, jet::Value::Long(static_cast<int32_t>(i))},
                        {1, jet::Value::Text(names[i])},
                        {2, jet::Value::Text(names[i])}});
    }
    // In-place updates into and out of other scripts.
    const std::vector<jet::Row> rows = db->ReadAll(t);
    db->UpdateRow(t, rows[0].id, {{1, jet::Value::Text("Ægir")}, {2, jet::Value::Text("Ægir")}});
    db->UpdateRow(t, rows[0].id, {{1, jet::Value::Text("Ångström")}, {2, jet::Value::Text("Ångström")}});
    const std::string before = testsupport::ReadFileBytes(path);
    for (const char* same : {"CAFE\u0301", "ｃａｆé", "北\u3400京", "PAD", "ＰＡＤ  ", "Ελλάδα "}) {
      try {
        db->AppendRow(t, {{0, jet::Value::Long(900)}, {2, jet::Value::Text(same)}});
        ADD_FAILURE() << same << " was written";
      } catch (const jet::JetError& e) {
        EXPECT_NE(std::string(e.what()).find("duplicate a key of the unique index \"bycode\""),
                  std::string::npos)
            << e.what();
      }
      EXPECT_EQ(testsupport::ReadFileBytes(path), before) << same;
    }
  }
  for (size_t i = 0; i < names.size(); ++i)
    expected.push_back(std::to_string(i) + "\t" + names[i] + "\t" + names[i]);
  // mdb-json shows an empty text as null and a character outside the BMP as "??".
  crossread::Lines as_mdb_json = expected;
  as_mdb_json[18] = "18\t\\N\t\\N";
  as_mdb_json[21] = "21\t?? smile\t?? smile";
  crossread::ExpectReadersAgree(path, "words", expected, &as_mdb_json);
  const jet::CheckReport report = jet::CheckDatabase(path);
  for (const std::string& note : report.notes)
    EXPECT_EQ(note.find("not verified"), std::string::npos) << note;
  // The name indexes list the rows in opposite orders (the names' keys all
  // differ), the empty text first when ascending and last when descending.
  auto db = jet::Database::Open(path, false);
  const jet::Table& t = db->GetTable("words");
  std::map<bool, std::vector<std::string>> rows;  // by ascending
  for (const jet::RealIndex& ri : t.real_indexes) {
    if (ri.columns.size() != 1 || t.columns[ri.columns[0].column].name != "name") continue;
    for (const jet::IndexPage& leaf : jet::ReadIndexTree(db->Pages(), ri.first_page).leaves)
      for (const jet::IndexEntry& e : leaf.entries)
        rows[ri.columns[0].ascending].push_back(std::to_string(e.row.page) + ":" + std::to_string(e.row.row));
  }
  ASSERT_EQ(rows[true].size(), names.size());
  std::reverse(rows[false].begin(), rows[false].end());
  EXPECT_EQ(rows[false], rows[true]);
  const std::vector<jet::Row> stored = db->ReadAll(t);
  EXPECT_EQ(rows[true].front(), std::to_string(stored[18].id.page) + ":" + std::to_string(stored[18].id.row));
}

// A text column of another collation (another language's, or the newer
// General order) keeps its index keys unknown: a value for it is refused with
// the collation named and the file left as it was; a Null still goes in.
TEST(CreateTable, TextOfAnotherCollationIsRefusedByName) {
  using T = jet::ColumnType;
  struct Case {
    uint16_t order;
    uint8_t version;
    const char* named;
  };
  for (const Case c :
       {Case{2052, 0, "collation 2052 version 0"}, Case{1033, 1, "collation 1033 version 1"}}) {
    TempDir dir;
    const std::string path = dir / "other.mdb";
    jet::CreateDatabase(path);
    uint32_t definition = 0;
    size_t real_indexes = 0;
    {
      auto db = jet::Database::Open(path, true);
      jet::CreateTable(*db, {"t",
                             {{"id", T::Long}, {"name", T::Text, 20}},
                             {{"PrimaryKey", {"id"}, true, false}, {"byname", {"name"}, false, false}}});
      definition = db->GetTable("t").definition_page;
      real_indexes = db->GetTable("t").real_indexes.size();
    }
    // The name column's descriptor: sort order at 11..12, its version at 14.
    std::string bytes = testsupport::ReadFileBytes(path);
    const size_t at = definition * 4096 + 63 + 12 * real_indexes + 25;
    ASSERT_EQ(static_cast<uint8_t>(bytes[at]), static_cast<uint8_t>(T::Text));
    ASSERT_EQ(bytes.substr(at + 11, 4), std::string("\x09\x04\x00\x00", 4));
    bytes[at + 11] = static_cast<char>(c.order & 0xFF);
    bytes[at + 12] = static_cast<char>(c.order >> 8);
    bytes[at + 14] = static_cast<char>(c.version);
    testsupport::WriteFileBytes(path, bytes);
    auto db = jet::Database::Open(path, true);
    const jet::Table& t = db->GetTable("t");
    try {
      db->AppendRow(t, {{0, jet::Value::Long(1)}, {1, jet::Value::Text("abc")}});
      ADD_FAILURE() << c.named << ": written";
    } catch (const jet::JetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
    db->AppendRow(t, {{0, jet::Value::Long(2)}});
    db.reset();
    EXPECT_EQ(jet::Check(path), std::vector<std::string>{}) << c.named;
  }
}

TEST(CreateTable, RefusesWhatItCannotWrite) {
  TempDir dir;
  const std::string path = dir / "new.mdb";
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  using T = jet::ColumnType;
  const std::vector<jet::TableSpec> bad = {
      {"", {{"a", T::Long}}, {}},
      {"bad\xFFname", {{"a", T::Long}}, {}},                   // not UTF-8: no catalogue key
      {"t", {{"a", T::OLE}}, {}},                              // unsupported column type
      {"t", {{"a", T::Text, 300}}, {}},                        // too long for Text
      {"t", {{"a", T::Long}, {"A", T::Long}}, {}},             // duplicate column
      {"t", {{"a", T::Long}}, {{"ix", {"b"}, false, false}}},  // unknown index column
      {"t", {{"a", T::Memo}}, {{"ix", {"a"}, false, false}}},  // memo key
      {"t", {{"a", T::Text, 5, false, true}}, {}},             // autonumber text
  };
  for (const jet::TableSpec& spec : bad)
    EXPECT_THROW(jet::CreateTable(*db, spec), jet::JetError) << spec.name;
  jet::CreateTable(*db, tablespecs::Kechen("kechenbd"));
  EXPECT_THROW(jet::CreateTable(*db, tablespecs::Kechen("KECHENBD")), jet::JetError);
  // The catalogue's name key ignores width too.
  EXPECT_THROW(jet::CreateTable(*db, tablespecs::Kechen("ＫＥＣＨＥＮＢＤ")), jet::JetError);
  jet::CreateTable(*db, {"has-hyphen", {{"a", T::Long}}, {}});
  jet::CreateTable(*db, {"课程表 (2024)", {{"a", T::Long}}, {}});
  jet::CreateTable(*db, {"課程表 (2024)", {{"a", T::Long}}, {}});  // traditional characters sort apart
  EXPECT_THROW(jet::CreateTable(*db, {"课程表 （２０２４）", {{"a", T::Long}}, {}}), jet::JetError);
  db.reset();
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
}

}  // namespace
