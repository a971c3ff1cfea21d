// Damaged files: the reader stops with a JetError that names what is wrong,
// and the integrity check reports the same damage (and never crashes on it).
// Each case damages a few bytes of a small database the engine makes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/index_pages.h"
#include "jet/page_file.h"
#include "jet/row_codec.h"
#include "jet/table_scan.h"
#include "jet/usage_map.h"
#include "support/fixtures.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using T = jet::ColumnType;

constexpr uint32_t kLval = 0x4C41564C;  // "LVAL"

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// A small database: "t" (a key, a text and a memo, one memo long enough to
// be a chain of long-value rows), "plain" (no index, rows over several
// pages) and "other".
class DamagedFile {
 public:
  DamagedFile() : path_(dir_ / "d.mdb") {
    jet::CreateDatabase(path_);
    auto db = jet::Database::Open(path_, true);
    jet::CreateTable(*db, {"t",
                           {{"id", T::Long, 0, true}, {"name", T::Text, 20}, {"note", T::Memo}},
                           {{"PrimaryKey", {"id"}, true, false}}});
    jet::CreateTable(*db, {"plain", {{"n", T::Long}, {"word", T::Text, 100}}, {}});
    jet::CreateTable(*db, {"other", {{"n", T::Long}}, {}});
    const jet::Table& t = db->GetTable("t");
    for (int i = 0; i < 5; ++i)
      db->AppendRow(t, {{0, jet::Value::Long(i)}, {1, jet::Value::Text("row" + std::to_string(i))}});
    db->AppendRow(t, {{0, jet::Value::Long(5)}, {2, jet::Value::Memo(std::string(10000, 'm'))}});
    const jet::Table& plain = db->GetTable("plain");
    for (int i = 0; i < 100; ++i)
      db->AppendRow(plain, {{0, jet::Value::Long(i)}, {1, jet::Value::Text(std::string(90, 'w'))}});
    db.reset();
    bytes_ = ReadFileBytes(path_);
    db_ = jet::Database::Open(path_, false);
  }

  const jet::Database& db() const { return *db_; }
  const jet::PageFile& pages() const { return db_->Pages(); }
  uint8_t* At(uint32_t page, size_t offset = 0) {
    return reinterpret_cast<uint8_t*>(bytes_.data()) + static_cast<size_t>(page) * 4096 + offset;
  }
  // The bytes of row Row of page Page in the copy.
  uint8_t* Row(uint32_t page, unsigned row, size_t* size = nullptr) {
    jet::PageRef p = pages().Get(page);
    jet::RowSlot s = jet::DataRowSlot(pages(), *p, page, row);
    if (size) *size = s.end - s.start;
    return At(page, s.start);
  }
  uint8_t* Row(uint32_t pointer) { return Row(jet::PointerPage(pointer), jet::PointerRow(pointer)); }
  // Every long-value row: its pointer and the next row it names.
  std::map<uint32_t, uint32_t> LongValueRows() {
    std::map<uint32_t, uint32_t> rows;
    for (uint32_t p = 2; p < pages().PageCount(); ++p) {
      jet::PageRef page = pages().Get(p);
      if ((*page)[0] != 1 || jet::Le32(page->data() + 4) != kLval) continue;
      for (unsigned r = 0; r < jet::DataRowCount(pages(), *page, p); ++r)
        rows[p << 8 | r] = jet::Le32(Row(p, r));
    }
    return rows;
  }
  // Writes the damaged copy; the database opened before is closed.
  const std::string& Write() {
    db_.reset();
    WriteFileBytes(path_, bytes_);
    return path_;
  }

 private:
  TempDir dir_;
  std::string path_;
  std::string bytes_;
  std::unique_ptr<jet::Database> db_;
};

// Reading every table of the damaged copy fails with words that all appear
// in the error, and the check reports the same words.
void ExpectReadAndCheckFail(const std::string& path, const std::vector<std::string>& words) {
  std::string error;
  try {
    auto db = jet::Database::Open(path, false);
    for (const std::string& name : db->UserTableNames()) db->ReadAll(db->GetTable(name));
  } catch (const jet::JetError& e) {
    error = e.what();
  }
  const std::string problems = Joined(jet::Check(path));
  for (const std::string& w : words) {
    EXPECT_NE(error.find(w), std::string::npos) << "read error: " << error << "\nwanted: " << w;
    EXPECT_NE(problems.find(w), std::string::npos) << "check:\n" << problems << "wanted: " << w;
  }
}

// The chain of the long memo: its rows in order.
std::vector<uint32_t> Chain(const std::map<uint32_t, uint32_t>& rows) {
  std::set<uint32_t> named;
  for (const auto& [row, next] : rows) named.insert(next);
  std::vector<uint32_t> chain;
  for (const auto& [row, next] : rows)
    if (!named.count(row)) chain.push_back(row);
  EXPECT_EQ(chain.size(), 1u);
  while (!chain.empty() && rows.at(chain.back()) != 0) chain.push_back(rows.at(chain.back()));
  return chain;
}

TEST(DamagedFile, LongValueChainThatComesBackToARow) {
  DamagedFile d;
  const std::vector<uint32_t> chain = Chain(d.LongValueRows());
  ASSERT_GE(chain.size(), 2u);
  jet::PutLe32(d.Row(chain.back()), chain.front());  // the last row leads back to the first
  ExpectReadAndCheckFail(d.Write(), {"table \"t\"", "column \"note\"", "comes back to"});
}

TEST(DamagedFile, LongValueChainHoldingMoreThanItsLength) {
  DamagedFile d;
  const std::vector<uint32_t> chain = Chain(d.LongValueRows());
  ASSERT_GE(chain.size(), 2u);
  // The memo's field: its length, then the pointer of the chain's first row.
  const jet::Table& t = d.db().GetTable("t");
  bool found = false;
  for (uint32_t page : jet::ReadUsageMap(d.pages(), t.owned_pages_map, "map").pages) {
    uint8_t* p = d.At(page);
    for (size_t at = 4; at + 4 <= 4096 && !found; ++at)
      if (jet::Le32(p + at) == chain.front() && jet::Le32(p + at - 4) >= 10000 &&
          jet::Le32(p + at - 4) <= 20000) {
        jet::PutLe32(p + at - 4, jet::Le32(p + at - 4) - 1);
        found = true;
      }
  }
  ASSERT_TRUE(found);
  ExpectReadAndCheckFail(d.Write(), {"table \"t\"", "column \"note\"", "more than its stated"});
}

// An index whose root is an intermediate page without entries or tail: in a
// database the engine made (Jet 4) and in an Access-made Jet 3 sample.
TEST(DamagedFile, IndexRootWithNoChildren) {
  auto empty_root = [](uint8_t* page, bool jet4) {
    const jet::IndexPageLayout L = jet::IndexLayout(jet4);
    page[0] = 3;
    std::memset(page + L.bitmask, 0, L.entries - L.bitmask);
    jet::PutLe32(page + L.tail, 0);
  };
  {
    DamagedFile d;
    const uint32_t root = d.db().GetTable("t").real_indexes[0].first_page;
    empty_root(d.At(root), true);
    const std::vector<std::string> problems = jet::Check(d.Write());
    EXPECT_NE(Joined(problems).find("root page " + std::to_string(root) + " leads to no leaf page"),
              std::string::npos)
        << Joined(problems);
  }
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = testsupport::CopyFixture("mdb/indexTestV1997.mdb", dir);
  uint32_t root = 0;
  {
    auto db = jet::Database::Open(path, false);
    root = db->GetTable("Table1").real_indexes[0].first_page;
  }
  std::string bytes = ReadFileBytes(path);
  empty_root(reinterpret_cast<uint8_t*>(bytes.data()) + static_cast<size_t>(root) * 2048, false);
  WriteFileBytes(path, bytes);
  const std::vector<std::string> problems = jet::Check(path);
  EXPECT_NE(Joined(problems).find("leads to no leaf page"), std::string::npos) << Joined(problems);
}

TEST(DamagedFile, PageMissingFromTheOwnedPagesMap) {
  DamagedFile d;
  const jet::Table& t = d.db().GetTable("plain");
  const jet::UsageMapView map = jet::ReadUsageMap(d.pages(), t.owned_pages_map, "map");
  ASSERT_EQ(map.type, 0);
  ASSERT_GE(map.pages.size(), 2u);
  const uint32_t k = map.pages.back() - map.start;
  d.Row(t.owned_pages_map)[5 + k / 8] &= static_cast<uint8_t>(~(1u << (k % 8)));
  ExpectReadAndCheckFail(d.Write(), {"table \"plain\" records 100 rows"});
}

TEST(DamagedFile, CatalogueListingANameTwice) {
  DamagedFile d;
  // "other" becomes a second "plain" in its catalogue row (text stored one byte a character or two).
  const jet::Table& objects = *d.db().FindTable("MSysObjects");
  bool found = false;
  for (uint32_t page : jet::ReadUsageMap(d.pages(), objects.owned_pages_map, "map").pages) {
    uint8_t* p = d.At(page);
    for (const std::string& from : {std::string("other"), std::string("o\0t\0h\0e\0r\0", 10)}) {
      const std::string to = from.size() == 5 ? "plain" : std::string("p\0l\0a\0i\0n\0", 10);
      for (size_t at = 14; at + from.size() <= 4096; ++at)
        if (std::memcmp(p + at, from.data(), from.size()) == 0) {
          std::memcpy(p + at, to.data(), to.size());
          found = true;
        }
    }
  }
  ASSERT_TRUE(found);
  ExpectReadAndCheckFail(d.Write(), {"lists \"plain\" twice"});
}

TEST(DamagedFile, DefinitionWithoutColumnsWhileRowsHoldThem) {
  DamagedFile d;
  const jet::Table& t = d.db().GetTable("plain");
  jet::PutLe16(d.At(t.definition_page, 45), 0);
  ExpectReadAndCheckFail(d.Write(), {"table \"plain\"", "definition has no columns, but the row holds 2"});
}

TEST(DamagedFile, VariableColumnCountLargerThanTheRow) {
  DamagedFile d;
  const jet::Table& t = d.db().GetTable("plain");
  const uint32_t page = jet::ReadUsageMap(d.pages(), t.owned_pages_map, "map").pages.at(0);
  size_t size = 0;
  uint8_t* row = d.Row(page, 0, &size);
  // Jet 4: ... variable count (2), null mask (1 byte for two columns).
  ASSERT_EQ(jet::Le16(row + size - 3), 1);
  jet::PutLe16(row + size - 3, 3);
  ExpectReadAndCheckFail(d.Write(), {"table \"plain\"", "counts 3 variable-length columns among its 2"});
}

}  // namespace
