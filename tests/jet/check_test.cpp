// The integrity check: sound on every Access-made sample, and it finds each
// kind of damage made to small copies of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "access_samples.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/index_pages.h"
#include "jet/page_file.h"
#include "jet/row_codec.h"
#include "jet/usage_map.h"
#include "support/fixtures.h"

namespace {

using testsupport::Fixture;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

using accesssamples::kSamples;

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

bool Mentions(const std::vector<std::string>& problems, const std::string& words) {
  for (const std::string& p : problems)
    if (p.find(words) != std::string::npos) return true;
  return false;
}

std::string Unowned(uint32_t page, int type) {
  return "page " + std::to_string(page) + " (type " + std::to_string(type) +
         ") is in use but no structure owns it";
}

// What Access itself left in two of its files, until it compacts them: the
// row counts of two of its own tables behind their rows (mdb-reader counts the
// same rows), and pages marked in use that nothing reaches (an emptied
// long-value page, two older definition pages of Table2, blank pages).
std::map<std::string, std::vector<std::string>> AccessLeftovers() {
  std::vector<std::string> test = {"table \"MSysACEs\" records 61 rows but holds 64", Unowned(34, 9),
                                   Unowned(322, 2), Unowned(707, 2)};
  for (uint32_t p = 709; p <= 735; ++p) test.push_back(Unowned(p, 0));
  return {{"queryTestV2000.mdb", {"table \"MSysQueries\" records 82 rows but holds 90"}},
          {"testV2000.mdb", test}};
}

// No sample has a problem; the leftovers the check reports apart are exactly
// what Access left, and the strict form used on the engine's own files counts
// them too.
TEST(Check, EveryAccessMadeSampleIsSound) {
  REQUIRE_FIXTURES();
  const std::map<std::string, std::vector<std::string>> left = AccessLeftovers();
  for (const char* name : kSamples) {
    const std::string path = Fixture(std::string("mdb/") + name);
    jet::CheckReport report = jet::CheckDatabase(path);
    EXPECT_TRUE(report.problems.empty()) << name << ":\n" << Joined(report.problems);
    const auto expected = left.find(name);
    EXPECT_EQ(report.leftovers, expected == left.end() ? std::vector<std::string>{} : expected->second)
        << name;
    EXPECT_EQ(jet::Check(path), report.leftovers) << name;
  }
  // Key bytes are compared where they can be computed: Access's own entries
  // equal ours for numbers, dates and text (LeavesUnverifiedOnlyKeysItHasNoCodesFor).
  jet::CheckReport report = jet::CheckDatabase(Fixture("mdb/fixedTextTestV2000.mdb"));
  EXPECT_NE(Joined(report.notes).find("key bytes verified for"), std::string::npos) << Joined(report.notes);
}

// The entries whose key bytes go unverified are exactly those the engine has
// no key for: none in the Jet 4 samples (whose Binary keys, MSysQueries' of
// queryTestV2000, hold up to 8 bytes); in the Jet 3 ones, Guid keys, empty
// texts and text with a '?' (the reader's stand-in for bytes outside the code
// page too). Every other text of the samples, accents included, is compared.
TEST(Check, LeavesUnverifiedOnlyKeysItHasNoCodesFor) {
  REQUIRE_FIXTURES();
  for (const char* name : kSamples) {
    const std::string path = Fixture(std::string("mdb/") + name);
    auto db = jet::Database::Open(path, false);
    const bool jet3 = db->JetVersion() == 3;
    size_t unknown = 0;
    for (const jet::Table* t : db->AllTables()) {
      std::map<std::pair<uint32_t, uint16_t>, std::vector<jet::Value>> rows;
      for (const jet::Row& r : db->ReadAll(*t)) rows[{r.id.page, r.id.row}] = r.values;
      for (const jet::RealIndex& ri : t->real_indexes)
        for (const jet::IndexPage& leaf : jet::ReadIndexTree(db->Pages(), ri.first_page).leaves)
          for (const jet::IndexEntry& e : leaf.entries) {
            bool known = true;
            for (const jet::IndexColumn& c : ri.columns) {
              const jet::Value& v = rows.at({e.row.page, e.row.row})[static_cast<size_t>(c.column)];
              if (v.IsNull()) continue;
              if (v.Type() == jet::ColumnType::Guid) known = false;
              if (v.Type() == jet::ColumnType::Binary)
                known = known && c.ascending && !v.AsBytes().empty() && v.AsBytes().size() <= 8;
              if (v.Type() != jet::ColumnType::Text && v.Type() != jet::ColumnType::Memo) continue;
              const std::string& text = v.AsText();
              known = known && (!jet3 || !text.empty());
              for (char ch : text) known = known && (!jet3 || ch != '?');
            }
            unknown += known ? 0 : 1;
          }
    }
    if (!jet3) {
      EXPECT_EQ(unknown, 0u) << name;
    }
    const std::string notes = Joined(jet::CheckDatabase(path).notes);
    const std::string words = "key bytes not verified for " + std::to_string(unknown) + " index entries";
    if (unknown == 0) {
      EXPECT_EQ(notes.find("not verified"), std::string::npos) << name << ":\n" << notes;
    } else {
      EXPECT_NE(notes.find(words), std::string::npos) << name << ": " << words << "\n" << notes;
    }
  }
}

// Every Jet 4 file of the fixtures folder, listed above or not: the check
// computes the key of every index entry, none is left unverified.
TEST(Check, VerifiesEveryKeyOfEveryJet4Sample) {
  REQUIRE_FIXTURES();
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Fixture("mdb"))) {
    if (entry.path().extension() != ".mdb") continue;
    const std::string path = entry.path().string();
    if (jet::Database::Open(path, false)->JetVersion() != 4) continue;
    ++files;
    const std::string notes = Joined(jet::CheckDatabase(path).notes);
    EXPECT_EQ(notes.find("not verified"), std::string::npos) << path << ":\n" << notes;
    EXPECT_NE(notes.find("key bytes verified"), std::string::npos) << path << ":\n" << notes;
  }
  EXPECT_GE(files, 10u);
}

// A copy of a sample, edited through its decoded pages.
class Damaged {
 public:
  Damaged(const std::string& sample) : path_(dir_ / "damaged.mdb") {
    WriteFileBytes(path_, ReadFileBytes(Fixture("mdb/" + sample)));
    db_ = jet::Database::Open(path_, false);
    page_size_ = db_->Pages().PageSize();
    bytes_ = ReadFileBytes(path_);
  }
  const jet::Database& db() const { return *db_; }
  const jet::PageFile& pages() const { return db_->Pages(); }
  uint8_t* Page(uint32_t n) {
    return reinterpret_cast<uint8_t*>(bytes_.data()) + static_cast<size_t>(n) * page_size_;
  }
  // Where the bytes of map row Pointer begin in the file copy.
  uint8_t* MapRow(uint32_t pointer) {
    jet::PageRef page = pages().Get(jet::PointerPage(pointer));
    jet::RowSlot s = jet::DataRowSlot(pages(), *page, jet::PointerPage(pointer), jet::PointerRow(pointer));
    return Page(jet::PointerPage(pointer)) + s.start;
  }
  std::vector<std::string> Check() {
    db_.reset();
    WriteFileBytes(path_, bytes_);
    return jet::Check(path_);
  }

 private:
  TempDir dir_;
  std::string path_;
  std::unique_ptr<jet::Database> db_;
  uint32_t page_size_ = 0;
  std::string bytes_;
};

TEST(Check, FindsAPageMissingFromAnOwnedMap) {
  REQUIRE_FIXTURES();
  for (const char* sample : {"indexTestV2000.mdb", "indexTestV1997.mdb"}) {
    Damaged d(sample);
    const jet::Table& t = d.db().GetTable("Table1");
    jet::UsageMapView map = jet::ReadUsageMap(d.pages(), t.owned_pages_map, "map");
    ASSERT_EQ(map.type, 0);
    ASSERT_FALSE(map.pages.empty());
    const uint32_t k = map.pages[0] - map.start;
    d.MapRow(t.owned_pages_map)[5 + k / 8] &= static_cast<uint8_t>(~(1u << (k % 8)));
    std::vector<std::string> problems = d.Check();
    EXPECT_TRUE(Mentions(problems, "missing from its owned-pages map")) << sample << "\n" << Joined(problems);
  }
}

TEST(Check, FindsAWrongRowCount) {
  REQUIRE_FIXTURES();
  for (const char* sample : {"indexTestV2000.mdb", "indexTestV1997.mdb"}) {
    Damaged d(sample);
    const jet::Table& t = d.db().GetTable("Table2");
    const uint32_t rows = t.row_count;
    uint8_t* def = d.Page(t.definition_page) + (d.pages().IsJet4() ? 16 : 12);
    jet::PutLe32(def, rows + 1);
    std::vector<std::string> problems = d.Check();  // (closes the database: T is gone)
    EXPECT_TRUE(
        Mentions(problems, "records " + std::to_string(rows + 1) + " rows but holds " + std::to_string(rows)))
        << sample << "\n"
        << Joined(problems);
  }
}

// The stored row count of the Jet 4 table defined on Page of a file's bytes.
void SetRowCount(std::string& bytes, size_t page, uint32_t rows) {
  jet::PutLe32(reinterpret_cast<uint8_t*>(bytes.data()) + page * 4096 + 16, rows);
}

// In a file the engine wrote, what would be a leftover in Access's is a fault
// of the writer: the strict check reports it. A stored row count off in the
// catalogue is damage in any file.
TEST(Check, StrictFormFindsLeftoversInAnEngineMadeFile) {
  struct Case {
    const char* what;
    bool add_page;  // first append a blank page, marked in use
    std::function<void(std::string& bytes, size_t added_page)> plant;
    std::string finding;
    bool leftover;
  };
  const Case cases[] = {
      {"a blank page", true, [](std::string&, size_t) {}, "(type 0) is in use but no structure owns it",
       true},
      {"a copy of a definition page", true,
       [](std::string& b, size_t p) { b.replace(p * 4096, 4096, b.substr(2 * 4096, 4096)); },
       "(type 2) is in use but no structure owns it", true},
      {"the engine table's row count", false, [](std::string& b, size_t) { SetRowCount(b, 3, 99); },
       "table \"MSysACEs\" records 99 rows but holds ", true},
      {"the catalogue's row count", false, [](std::string& b, size_t) { SetRowCount(b, 2, 99); },
       "table \"MSysObjects\" records 99 rows", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / "new.mdb";
    jet::CreateDatabase(path);
    std::string bytes = ReadFileBytes(path);
    {
      // The global map: row 0 of page 1, bit set = free.
      auto db = jet::Database::Open(path, false);
      const jet::UsageMapView global = jet::ReadUsageMap(db->Pages(), 1u << 8, "global");
      ASSERT_EQ(global.type, 0);
      const uint32_t page = db->Pages().PageCount();
      const jet::RowSlot row = jet::DataRowSlot(db->Pages(), *db->Pages().Get(1), 1, 0);
      const uint32_t k = page - global.start;
      ASSERT_LT(5 + k / 8, row.end - row.start);
      if (c.add_page) {
        bytes.append(4096, '\0');
        bytes[4096 + row.start + 5 + k / 8] &= static_cast<char>(~(1u << (k % 8)));
      }
      c.plant(bytes, page);
    }
    WriteFileBytes(path, bytes);
    const std::vector<std::string> strict = jet::Check(path);
    EXPECT_EQ(strict.size(), 1u) << c.what << ":\n" << Joined(strict);
    EXPECT_TRUE(Mentions(strict, c.finding)) << c.what << ":\n" << Joined(strict);
    const jet::CheckReport report = jet::CheckDatabase(path);
    EXPECT_EQ(Mentions(report.leftovers, c.finding), c.leftover) << c.what;
    EXPECT_EQ(Mentions(report.problems, c.finding), !c.leftover) << c.what;
  }
}

TEST(Check, FindsAnAutonumberCounterBehindItsRows) {
  REQUIRE_FIXTURES();
  Damaged d("indexTestV2000.mdb");
  const jet::Table& t = d.db().GetTable("MSysNavPaneGroups");  // Id is an autonumber, last given 10
  ASSERT_EQ(t.autonumber, 10u);
  jet::PutLe32(d.Page(t.definition_page) + 20, 2);
  std::vector<std::string> problems = d.Check();
  EXPECT_TRUE(Mentions(problems, "records 2 as the last autonumber given, but a row holds 10"))
      << Joined(problems);
}

TEST(Check, FindsIndexEntriesOutOfOrder) {
  REQUIRE_FIXTURES();
  for (const char* sample : {"indexTestV2000.mdb", "indexTestV1997.mdb"}) {
    Damaged d(sample);
    const jet::Table& t = d.db().GetTable("Table2");
    // The primary key on a Long column: one leaf, entries of equal size.
    const jet::RealIndex& pk = t.real_indexes[static_cast<size_t>(t.indexes[0].real_index)];
    jet::IndexPage leaf = jet::ReadIndexPage(d.pages(), pk.first_page);
    ASSERT_EQ(leaf.type, 4);
    ASSERT_GE(leaf.entries.size(), 2u);
    ASSERT_EQ(leaf.prefix_length, 0);
    // Swap the keys of the first two entries, leaving their row pointers.
    const size_t key = leaf.entries[0].key.size();
    ASSERT_EQ(leaf.entries[1].key.size(), key);
    uint8_t* entries = d.Page(pk.first_page) + jet::IndexLayout(d.pages().IsJet4()).entries;
    std::vector<uint8_t> first(entries, entries + key);
    std::memmove(entries, entries + key + 4, key);
    std::memcpy(entries + key + 4, first.data(), key);
    std::vector<std::string> problems = d.Check();
    EXPECT_TRUE(Mentions(problems, "out of order")) << sample << "\n" << Joined(problems);
    EXPECT_TRUE(Mentions(problems, "has key bytes")) << sample << "\n" << Joined(problems);
  }
}

TEST(Check, FindsUsedPagesMarkedFreeAndWrongFreeSpace) {
  REQUIRE_FIXTURES();
  {
    Damaged d("delTestV2000.mdb");
    const jet::Table& t = d.db().GetTable("Table");
    const uint32_t page = jet::ReadUsageMap(d.pages(), t.owned_pages_map, "map").pages.at(0);
    (void)t;
    // Global map: row 0 of page 1, bit set = free.
    jet::UsageMapView global = jet::ReadUsageMap(d.pages(), 1u << 8, "global");
    ASSERT_EQ(global.type, 0);
    const uint32_t k = page - global.start;
    d.MapRow(1u << 8)[5 + k / 8] |= static_cast<uint8_t>(1u << (k % 8));
    std::vector<std::string> problems = d.Check();
    EXPECT_TRUE(Mentions(problems, "page " + std::to_string(page) + " (table \"Table\") is marked free"))
        << Joined(problems);
  }
  {
    Damaged d("delTestV1997.mdb");
    const jet::Table& t = d.db().GetTable("Table");
    const uint32_t page = jet::ReadUsageMap(d.pages(), t.owned_pages_map, "map").pages.at(0);
    uint8_t* p = d.Page(page);
    jet::PutLe16(p + 2, static_cast<uint16_t>(jet::Le16(p + 2) - 1));
    std::vector<std::string> problems = d.Check();
    EXPECT_TRUE(Mentions(problems, "data page " + std::to_string(page) + " records")) << Joined(problems);
  }
}

TEST(Check, FindsABrokenLeafChain) {
  REQUIRE_FIXTURES();
  Damaged d("compIndexTestV2000.mdb");
  const jet::Table& t = d.db().GetTable("Table1");
  for (const jet::RealIndex& r : t.real_indexes) {
    jet::IndexTree tree = jet::ReadIndexTree(d.pages(), r.first_page);
    if (tree.leaves.size() < 2) continue;
    // The first leaf forgets its successor.
    jet::PutLe32(d.Page(tree.leaves[0].number) + jet::IndexLayout(true).next, 0);
    std::vector<std::string> problems = d.Check();
    EXPECT_TRUE(Mentions(problems, "leaf " + std::to_string(tree.leaves[0].number) + " chains to"))
        << Joined(problems);
    return;
  }
  FAIL() << "no multi-leaf index in the sample";
}

TEST(Check, ReportsFilesItCannotOpen) {
  TempDir dir;
  WriteFileBytes(dir / "x.mdb", "not a database");
  std::vector<std::string> problems = jet::Check(dir / "x.mdb");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("not an Access database"), std::string::npos);
}

}  // namespace
