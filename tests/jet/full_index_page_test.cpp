// Index pages filled to the brim: an entry that ends at the page's last byte
// is read like any other (a file from another writer may hold such pages), and
// our writer keeps a page's last byte free as Access's own pages do.
#include <gtest/gtest.h>

#include <cstring>

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/index_editor.h"
#include "jet/index_key.h"
#include "jet/index_pages.h"
#include "jet/page_file.h"
#include "support/fixtures.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using T = jet::ColumnType;

constexpr size_t kEntries = 0x1E0, kMask = 0x1B, kArea = 4096 - kEntries;

// Rewrites index page Page of the file at Path without prefix compression:
// Entries (each with its row pointer, and child page on intermediate pages).
void RewriteIndexPage(const std::string& path, uint32_t page, uint8_t type,
                      const std::vector<std::string>& entries, uint32_t tail) {
  std::string file = ReadFileBytes(path);
  auto* p = reinterpret_cast<uint8_t*>(file.data()) + static_cast<size_t>(page) * 4096;
  p[0] = type;
  jet::PutLe32(p + 12, 0);
  jet::PutLe32(p + 16, 0);
  jet::PutLe32(p + 20, tail);
  jet::PutLe16(p + 24, 0);
  p[26] = type == 3 ? 1 : 0;
  std::memset(p + kMask, 0, 4096 - kMask);
  size_t at = 0;
  for (const std::string& e : entries) {
    ASSERT_LE(at + e.size(), kArea);
    std::memcpy(p + kEntries + at, e.data(), e.size());
    at += e.size();
    p[kMask + at / 8] |= static_cast<uint8_t>(1u << (at % 8));
  }
  jet::PutLe16(p + 2, static_cast<uint16_t>(kArea - at));
  WriteFileBytes(path, file);
}

std::string Entry(const jet::IndexEntry& e) { return jet::IndexEditor::EntryBytes(e.key, e.row); }
std::string ChildEntry(const jet::IndexPage& leaf) {
  std::string e = Entry(leaf.entries.back());
  for (int b = 3; b >= 0; --b) e.push_back(static_cast<char>(leaf.number >> (8 * b) & 0xFF));
  return e;
}

size_t EntryCount(const jet::IndexTree& tree) {
  size_t n = 0;
  for (const jet::IndexPage& l : tree.leaves) n += l.entries.size();
  return n;
}

// The check is content, the tree holds Entries, and (where our writer built
// every page) no page of it ends at its last byte.
void ExpectSound(const std::string& path, int real_index, size_t entries, bool all_ours = true) {
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
  auto db = jet::Database::Open(path, false);
  const jet::IndexTree tree =
      jet::ReadIndexTree(db->Pages(), db->GetTable("t").real_indexes[real_index].first_page);
  EXPECT_EQ(EntryCount(tree), entries);
  if (!all_ours) return;
  for (const jet::IndexPage& l : tree.leaves) EXPECT_GT(l.free_space, 0) << "leaf " << l.number;
  for (uint32_t p : tree.intermediate) EXPECT_GT(jet::ReadIndexPage(db->Pages(), p).free_space, 0) << p;
}

// 452 entries of 8 bytes fill a leaf's 3,616 bytes exactly.
TEST(FullIndexPage, LeafEndingAtItsLastByte) {
  TempDir dir;
  const std::string path = dir / "leaf.mdb";
  jet::CreateDatabase(path);
  auto pair = [](int i) {
    return std::vector<std::pair<int, jet::Value>>{{0, jet::Value::Byte(static_cast<uint8_t>(i / 256))},
                                                   {1, jet::Value::Byte(static_cast<uint8_t>(i % 256))}};
  };
  {
    auto db = jet::Database::Open(path, true);
    jet::CreateTable(
        *db, {"t", {{"a", T::Byte, 0, true}, {"b", T::Byte, 0, true}}, {{"ab", {"a", "b"}, false, true}}});
    const jet::Table& t = db->GetTable("t");
    for (int i = 0; i < 452; ++i) db->AppendRow(t, pair(i));
  }
  ExpectSound(path, 0, 452);

  // The same entries on one uncompressed leaf, ending at the page's last byte.
  uint32_t root = 0;
  std::vector<std::string> entries;
  {
    auto db = jet::Database::Open(path, false);
    root = db->GetTable("t").real_indexes[0].first_page;
    for (const jet::IndexPage& l : jet::ReadIndexTree(db->Pages(), root).leaves)
      for (const jet::IndexEntry& e : l.entries) entries.push_back(Entry(e));
  }
  size_t bytes = 0;
  for (const std::string& e : entries) bytes += e.size();
  ASSERT_EQ(bytes, kArea);
  RewriteIndexPage(path, root, 4, entries, 0);
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
  {
    auto db = jet::Database::Open(path, true);
    const jet::IndexPage page = jet::ReadIndexPage(db->Pages(), root);
    EXPECT_EQ(page.free_space, 0);
    EXPECT_EQ(page.entries.size(), 452u);
    // The writer reloads every entry: the last key is still taken, and a new row joins the rest.
    const jet::Table& t = db->GetTable("t");
    EXPECT_THROW(db->AppendRow(t, pair(451)), jet::JetError);
    db->AppendRow(t, pair(452));
  }
  ExpectSound(path, 0, 453);
}

// Sixteen intermediate entries of 226 bytes fill a page exactly: long text
// keys, sixteen to a leaf, seventeen leaves.
TEST(FullIndexPage, IntermediatePageEndingAtItsLastByte) {
  TempDir dir;
  const std::string path = dir / "upper.mdb";
  jet::CreateDatabase(path);
  // Words of one length whose key is 218 bytes; a different start for each row.
  size_t length = 0;
  for (size_t n = 100; n <= 255 && length == 0; ++n) {
    std::string key;
    ASSERT_TRUE(jet::AppendKeyColumn(key, T::Text, true, jet::Value::Text(std::string(n, 'q')), nullptr));
    if (key.size() == 218) length = n;
  }
  ASSERT_NE(length, 0u);
  auto word = [&](int i) {
    std::string w{static_cast<char>('a' + i / 26 % 26), static_cast<char>('a' + i % 26)};
    return w + std::string(length - 2, 'q');
  };
  const int rows = 16 * 16 + 3;
  {
    auto db = jet::Database::Open(path, true);
    jet::CreateTable(*db, {"t", {{"w", T::Text, 255, true}}, {{"byword", {"w"}, false, true}}});
    const jet::Table& t = db->GetTable("t");
    for (int i = 0; i < rows; ++i) db->AppendRow(t, {{0, jet::Value::Text(word(i))}});
  }
  ExpectSound(path, 0, rows);

  // The same leaves under one intermediate page that ends at its last byte.
  uint32_t root = 0;
  std::vector<std::string> upper;
  uint32_t tail = 0;
  {
    auto db = jet::Database::Open(path, false);
    root = db->GetTable("t").real_indexes[0].first_page;
    const jet::IndexTree tree = jet::ReadIndexTree(db->Pages(), root);
    ASSERT_EQ(tree.leaves.size(), 17u);
    for (size_t i = 0; i + 1 < tree.leaves.size(); ++i) upper.push_back(ChildEntry(tree.leaves[i]));
    tail = tree.leaves.back().number;
  }
  size_t bytes = 0;
  for (const std::string& e : upper) bytes += e.size();
  ASSERT_EQ(bytes, kArea);
  RewriteIndexPage(path, root, 3, upper, tail);
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
  {
    auto db = jet::Database::Open(path, true);
    EXPECT_EQ(jet::ReadIndexPage(db->Pages(), root).entries.size(), 16u);
    const jet::Table& t = db->GetTable("t");
    EXPECT_THROW(db->AppendRow(t, {{0, jet::Value::Text(word(16 * 15 + 5))}}),
                 jet::JetError);  // on the last child
    db->AppendRow(t, {{0, jet::Value::Text(word(rows))}});
  }
  // The full intermediate page is left as it was: the new row went to the tail.
  ExpectSound(path, 0, rows + 1, false);
}

}  // namespace
