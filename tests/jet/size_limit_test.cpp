// The 2 GB limit of a database file: a write that would take the file past
// it is refused before anything is written, and the file stays sound. The
// limit is lowered here so that it is reached without writing 2 GB.
#include <gtest/gtest.h>

#include <string>

#include "cross_readers.h"
#include "jet/database.h"
#include "jet/page_file.h"
#include "rtl/file_handle.h"
#include "rtl/files.h"
#include "support/fixtures.h"

namespace {

using crossread::ExpectReadersAgree;
using crossread::Lines;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using T = jet::ColumnType;

class LoweredLimit {
 public:
  explicit LoweredLimit(uint64_t bytes) : previous_(jet::SetDatabaseSizeLimit(bytes)) {}
  ~LoweredLimit() { jet::SetDatabaseSizeLimit(previous_); }

 private:
  uint64_t previous_;
};

void ExpectFull(const jet::JetError& e, uint64_t limit) {
  const std::string what = e.what();
  EXPECT_NE(what.find("the database is full"), std::string::npos) << what;
  EXPECT_NE(what.find("past " + std::to_string(limit) + " bytes"), std::string::npos) << what;
  EXPECT_NE(what.find("nothing was written"), std::string::npos) << what;
}

TEST(SizeLimit, TheStandardLimitIsTwoGigabytes) {
  EXPECT_EQ(jet::DatabaseSizeLimit(), uint64_t{2147483648});
  EXPECT_EQ(jet::DatabaseSizeLimitText(), "2 GB");
}

TEST(SizeLimit, WritesThatWouldPassItAreRefusedAndTheFileStaysSound) {
  TempDir dir;
  const std::string path = dir / "full.mdb";
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db,
                   {"notes", {{"id", T::Long, 0, true}, {"note", T::Memo}}, {{"pk", {"id"}, true, false}}});
  const jet::Table& t = db->GetTable("notes");
  const uint64_t limit = static_cast<uint64_t>(db->Pages().PageCount() + 400) * db->Pages().PageSize();
  LoweredLimit lowered(limit);
  // Rows of 40,000 memo bytes (ten long-value pages each) until one is refused.
  Lines expected;
  int stored = 0;
  for (;; ++stored) {
    ASSERT_LT(stored, 60) << "the limit was never reached";
    const std::string note(20000, static_cast<char>('a' + stored % 26));
    const std::string before = ReadFileBytes(path);
    try {
      db->AppendRow(t, {{0, jet::Value::Long(stored)}, {1, jet::Value::Memo(note)}});
    } catch (const jet::JetError& e) {
      ExpectFull(e, limit);
      EXPECT_EQ(ReadFileBytes(path), before);
      break;
    }
    expected.push_back(std::to_string(stored) + "\t" + note);
  }
  EXPECT_GT(stored, 20);
  EXPECT_LE(rtl::FileSize(path), static_cast<int64_t>(limit));
  // A new table cannot be made either.
  const std::string before = ReadFileBytes(path);
  try {
    jet::CreateTable(*db, {"more", {{"id", T::Long}}, {}});
    ADD_FAILURE() << "a table was made past the limit";
  } catch (const jet::JetError& e) {
    ExpectFull(e, limit);
  }
  EXPECT_EQ(ReadFileBytes(path), before);
  ExpectReadersAgree(path, "notes", expected);
  // Emptied, the table's pages are taken again: as many rows fit once more.
  const jet::Table& again = db->GetTable("notes");
  db->DeleteAllRows(again);
  for (int i = 0; i < stored; ++i)
    db->AppendRow(again, {{0, jet::Value::Long(i)}, {1, jet::Value::Memo(std::string(20000, 'z'))}});
  EXPECT_LE(rtl::FileSize(path), static_cast<int64_t>(limit));
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
}

// At the standard limit itself: a database whose file was grown (sparsely,
// with pages no map lists) to a few pages short of 2 GB takes a small row and
// refuses a memo that would pass 2 GB.
TEST(SizeLimit, AFileJustShortOfTwoGigabytes) {
  TempDir dir;
  const std::string path = dir / "big.mdb";
  jet::CreateDatabase(path);
  {
    auto db = jet::Database::Open(path, true);
    jet::CreateTable(*db, {"notes", {{"id", T::Long}, {"note", T::Memo}}, {}});
  }
  const uint64_t page = 4096, limit = jet::kDatabaseSizeLimit;
  {
    // The global map (row 0 of page 1: type 0, start page, bitmap) calls the
    // pages past the old end free; the grown pages are made in use instead.
    std::string bytes = ReadFileBytes(path);
    const uint32_t pages = static_cast<uint32_t>(bytes.size() / page);
    auto* map = reinterpret_cast<uint8_t*>(&bytes[page]);
    const uint32_t row = (map[14] | map[15] << 8) & 0x1FFF;
    ASSERT_EQ(map[row], 0);
    const uint32_t start =
        map[row + 1] | map[row + 2] << 8 | map[row + 3] << 16 | uint32_t{map[row + 4]} << 24;
    for (uint32_t k = 0; row + 5 + k / 8 < page; ++k)
      if (start + k >= pages) map[row + 5 + k / 8] &= static_cast<uint8_t>(~(1u << (k % 8)));
    testsupport::WriteFileBytes(path, bytes);
  }
  {
    // Through the runtime's own handle: its sizes are 64-bit on every platform.
    rtl::FileHandle grown = rtl::FileHandle::Open(path, rtl::OpenMode::ReadWrite);
    ASSERT_TRUE(grown.Truncate(static_cast<int64_t>(limit - 200 * page)));
  }
  auto db = jet::Database::Open(path, true);
  const jet::Table& t = db->GetTable("notes");
  db->AppendRow(t, {{0, jet::Value::Long(1)}, {1, jet::Value::Memo("fits")}});
  const int64_t size = rtl::FileSize(path);
  EXPECT_LE(size, static_cast<int64_t>(limit));
  try {
    db->AppendRow(t, {{0, jet::Value::Long(2)}, {1, jet::Value::Memo(std::string(400000, 'm'))}});
    ADD_FAILURE() << "a memo of 800,000 bytes was stored within 200 pages of 2 GB";
  } catch (const jet::JetError& e) {
    const std::string what = e.what();
    EXPECT_NE(
        what.find("the database is full: a row appended to table \"notes\" would take the file past 2 GB"),
        std::string::npos)
        << what;
  }
  EXPECT_EQ(rtl::FileSize(path), size);
  EXPECT_EQ(db->ReadAll(t).size(), 1u);
}

}  // namespace
