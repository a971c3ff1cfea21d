/*
 * Edits a B-tree index in memory and writes back the pages that changed. Load goes down from the
 * root to the first leaf, then follows the leaf chain into leaves_, one sorted run of entries cut
 * up by page. Insert and Remove work on that run, allocating or releasing leaf pages as leaves
 * split or empty, and mark what no longer matches the file: single leaves as dirty, the
 * intermediate levels through upper_dirty_. Flush then writes the dirty leaves and rebuilds the
 * intermediate levels above them. The root page number never changes, so Flush moves contents to
 * or from that page as the tree shrinks or grows.
 */
#include "jet/index_editor.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "jet/page_writer.h"

namespace jet {

namespace {

constexpr uint8_t kIntermediate = 3;
constexpr uint8_t kLeaf = 4;
// The entry-end mask runs from here to kEntryStart: 453 bytes, or 3,624 bits. A 4,096-byte page
// needs 3,617 of them, for end offsets 0 to 3,616.
constexpr uint32_t kMaskStart = 0x1B;
constexpr uint32_t kEntryStart = 0x1E0;

// Bytes of entries a page is given. The entry-end mask has a bit for an entry
// ending at the page's last byte, and the readers take it; but no Access-made
// page in the samples ends there (the fullest keep one byte free), so the
// writer keeps that byte free too.
size_t EntryCapacity(uint32_t page_size) { return page_size - kEntryStart - 1; }

// Common prefix of A and B, never reaching into the last Suffix bytes of either.
size_t SharedPrefix(const std::string& a, const std::string& b, size_t suffix) {
  const size_t limit = std::min(a.size(), b.size());
  // Without this return the unsigned subtraction below would wrap. Entries of 10 and 12 bytes with
  // a suffix of 4 can share at most 6 bytes.
  if (limit <= suffix) return 0;
  size_t n = 0;
  while (n < limit - suffix && a[n] == b[n]) ++n;
  return n;
}

// The prefix a page of Entries (Bytes in all) is written with: like Access,
// none while the entries fit whole.
size_t PagePrefix(const std::vector<std::string>& entries, size_t bytes, size_t capacity, size_t suffix) {
  if (entries.empty() || bytes <= capacity) return 0;
  // The entries are sorted, so what the first and last share is shared by all those between them.
  return SharedPrefix(entries.front(), entries.back(), suffix);
}

std::string KeyOf(const std::string& entry) { return entry.substr(0, entry.size() - 4); }

bool SameKey(const std::string& entry, const std::string& key) {
  return entry.size() == key.size() + 4 && entry.compare(0, key.size(), key) == 0;
}

}  // namespace

// Page and row go in high byte first, so plain byte comparison orders equal keys by page and then
// by row. Page 0x1234, row 5 appends 00 12 34 05.
std::string IndexEditor::EntryBytes(const std::string& key, RowId id) {
  std::string e = key;
  e.push_back(static_cast<char>(id.page >> 16 & 0xFF));
  e.push_back(static_cast<char>(id.page >> 8 & 0xFF));
  e.push_back(static_cast<char>(id.page & 0xFF));
  e.push_back(static_cast<char>(id.row & 0xFF));
  return e;
}

// An existing index needs Load before any edit: with no leaves held, Insert starts an empty leaf
// at the root page and Flush would write it over the stored root.
IndexEditor::IndexEditor(Writer& writer, uint32_t definition_page, uint32_t root, uint32_t usage_map)
    : writer_(writer), definition_page_(definition_page), root_(root), map_(writer.Map(usage_map)) {}

// Splits a page into whole entries by walking the set bits of the entry-end mask. The first entry
// is stored in full; the later ones lack the prefix, which is put back from the first. Returns
// false when the mask or prefix length cannot be right, and entries may then be partly filled.
bool IndexEditor::DecodePage(const uint8_t* page, uint32_t page_size, std::vector<std::string>& entries) {
  entries.clear();
  if (page_size <= kEntryStart) return false;
  const size_t prefix = Get16(page + 24);
  size_t start = 0;
  std::string first;
  // Bit k: an entry ends at kEntryStart + k, up to and including the page's end.
  for (size_t k = 0; k <= page_size - kEntryStart; ++k) {
    const size_t bit = k;
    if (kMaskStart + bit / 8 >= kEntryStart) break;
    if (!(page[kMaskStart + bit / 8] >> (bit % 8) & 1)) continue;
    // Only a set bit 0 gets here, which would mean an entry of no bytes.
    if (k <= start) return false;
    std::string e(reinterpret_cast<const char*>(page + kEntryStart + start), k - start);
    if (entries.empty()) {
      first = e;
    } else {
      if (prefix > first.size()) return false;
      e = first.substr(0, prefix) + e;
    }
    entries.push_back(std::move(e));
    start = k;
  }
  return true;
}

void IndexEditor::Load() {
  leaves_.clear();
  upper_pages_.clear();
  unique_ = 0;
  std::vector<std::string> entries;
  const uint32_t page_size = writer_.PageSize();
  // Level by level down to the first leaf; every intermediate page is kept for reuse.
  std::unordered_set<uint32_t> seen;
  std::vector<uint32_t> level{root_};
  uint32_t first_leaf = 0;
  while (!level.empty()) {
    std::vector<uint32_t> below;
    for (uint32_t p : level) {
      // Stops a page listed twice in one level from being read twice.
      if (!seen.insert(p).second) throw writer_.Error("index page " + std::to_string(p) + " is linked twice");
      const uint8_t* bytes = writer_.Page(p);
      if (bytes[0] == kLeaf) {
        if (first_leaf == 0) first_leaf = p;
        continue;
      }
      if (bytes[0] != kIntermediate || !DecodePage(bytes, page_size, entries))
        throw writer_.Error("index page " + std::to_string(p) + " is damaged");
      // The root is left out because it is never released or handed out for another use.
      if (p != root_) upper_pages_.push_back(p);
      for (const std::string& e : entries) {
        // An intermediate entry ends in four row id bytes and a four-byte child page number, high
        // byte first, so anything under eight bytes cannot be one.
        if (e.size() < 8) throw writer_.Error("index page " + std::to_string(p) + " has a short entry");
        const auto* c = reinterpret_cast<const uint8_t*>(e.data() + e.size() - 4);
        const uint32_t child = static_cast<uint32_t>(c[0]) << 24 | c[1] << 16 | c[2] << 8 | c[3];
        below.push_back(child);
      }
      const uint32_t tail = Get32(bytes + 20);
      // An intermediate page without entries still names its tail leaf, which is then the only way
      // down to the chain.
      if (tail != 0 && writer_.Page(tail)[0] == kLeaf && first_leaf == 0 && entries.empty())
        first_leaf = tail;
    }
    level.clear();
    for (uint32_t c : below)
      if (!seen.count(c)) level.push_back(c);
    // Checked after the whole level is read, so the intermediate pages beside the path to the
    // first leaf are collected too.
    if (first_leaf != 0) break;
  }
  if (first_leaf == 0) throw writer_.Error("index with root page " + std::to_string(root_) + " has no leaf");
  // Along the leaf chain (the tail leaf is on it).
  std::unordered_set<uint32_t> chain;
  for (uint32_t p = first_leaf; p != 0;) {
    if (!chain.insert(p).second) throw writer_.Error("index leaf chain loops at page " + std::to_string(p));
    const uint8_t* bytes = writer_.Page(p);
    if (bytes[0] != kLeaf || !DecodePage(bytes, page_size, entries))
      throw writer_.Error("index leaf page " + std::to_string(p) + " is damaged");
    Leaf leaf;
    leaf.page = p;
    leaf.entries = entries;
    for (const std::string& e : leaf.entries) leaf.bytes += e.size();
    leaf.dirty = false;
    // clean counts the leading entries that still stand on the page as written; edits lower it and
    // WriteLeaf starts from it.
    leaf.clean = leaf.entries.size();
    leaf.written_prefix = Get16(bytes + 24);
    leaf.written_prev = Get32(bytes + 12);
    leaf.written_next = Get32(bytes + 16);
    leaves_.push_back(std::move(leaf));
    p = Get32(bytes + 16);
  }
  upper_dirty_ = false;
  // Distinct keys.
  const std::string* previous = nullptr;
  std::string previous_key;
  for (const Leaf& leaf : leaves_)
    for (const std::string& e : leaf.entries) {
      std::string key = KeyOf(e);
      // Equal keys are neighbours in the run, even across a leaf boundary, so counting the changes
      // of key counts the distinct keys.
      if (previous == nullptr || key != previous_key) ++unique_;
      previous_key = std::move(key);
      previous = &e;
    }
}

size_t IndexEditor::EntryCount() const {
  size_t n = 0;
  for (const Leaf& l : leaves_) n += l.entries.size();
  return n;
}

std::vector<std::string> IndexEditor::Entries() const {
  std::vector<std::string> out;
  for (const Leaf& l : leaves_) out.insert(out.end(), l.entries.begin(), l.entries.end());
  return out;
}

// Gives the place of the first entry not below the one asked for. When all are below it, that is
// one past the end of the last leaf, so callers must check the entry index or go through At.
IndexEditor::Position IndexEditor::Find(const std::string& entry) const {
  if (leaves_.empty()) return {0, 0};
  // The first leaf whose last entry is >= Entry (else the last leaf).
  size_t lo = 0, hi = leaves_.size() - 1;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const Leaf& l = leaves_[mid];
    if (!l.entries.empty() && l.entries.back() < entry)
      lo = mid + 1;
    else if (l.entries.empty())
      lo = mid + 1;
    else
      hi = mid;
  }
  const Leaf& l = leaves_[lo];
  const size_t i = std::lower_bound(l.entries.begin(), l.entries.end(), entry) - l.entries.begin();
  return {lo, i};
}

// Steps over leaf ends and empty leaves to the next entry, and gives null past the last one.
const std::string* IndexEditor::At(Position p) const {
  while (p.leaf < leaves_.size()) {
    if (p.entry < leaves_[p.leaf].entries.size()) return &leaves_[p.leaf].entries[p.entry];
    ++p.leaf;
    p.entry = 0;
  }
  return nullptr;
}

bool IndexEditor::HasKey(const std::string& key) const {
  // A bare key sorts before its own entries, which are the same bytes plus a row id, so Find lands
  // on the first of them if there is one.
  const std::string* e = At(Find(key));
  return e != nullptr && SameKey(*e, key);
}

bool IndexEditor::HasKeyOtherThan(const std::string& key, RowId id) const {
  Position p = Find(key);
  const std::string mine = EntryBytes(key, id);
  for (const std::string* e = At(p); e != nullptr && SameKey(*e, key); e = At(p)) {
    // The row's own entry does not count, so the walk goes on to the next entry with the same key.
    if (*e != mine) return true;
    ++p.entry;
  }
  return false;
}

// Bytes the leaf's entries take once the prefix is dropped from all but the first. On a 4,096-byte
// page, 200 entries of 20 bytes make 4,000, over the capacity of 3,615; with a shared prefix of 6
// they take 4,000 - 199 * 6 = 2,806.
size_t IndexEditor::Encoded(const Leaf& leaf) const {
  if (leaf.entries.empty()) return 0;
  const size_t prefix = PagePrefix(leaf.entries, leaf.bytes, EntryCapacity(writer_.PageSize()), 4);
  return leaf.bytes - (leaf.entries.size() - 1) * prefix;
}

uint32_t IndexEditor::TakePage() {
  if (!upper_pages_.empty()) {
    const uint32_t p = upper_pages_.back();
    upper_pages_.pop_back();
    return p;
  }
  return writer_.Allocate(&map_);
}

void IndexEditor::Insert(const std::string& key, RowId id) {
  const std::string entry = EntryBytes(key, id);
  if (leaves_.empty()) {
    Leaf leaf;
    leaf.page = root_;
    leaves_.push_back(std::move(leaf));
  }
  // Must come before the entry goes in, or the key would always be found and unique_ would never
  // grow.
  if (!HasKey(key)) ++unique_;
  Position p = Find(entry);
  Leaf& leaf = leaves_[p.leaf];
  if (p.entry < leaf.entries.size() && leaf.entries[p.entry] == entry) return;  // already there
  // True only at the very end of the index, where SplitIfFull leaves the old leaf full.
  const bool appended = p.leaf + 1 == leaves_.size() && p.entry == leaf.entries.size();
  leaf.clean = std::min(leaf.clean, p.entry);
  leaf.entries.insert(leaf.entries.begin() + static_cast<std::ptrdiff_t>(p.entry), entry);
  leaf.bytes += entry.size();
  leaf.dirty = true;
  if (p.leaf + 1 < leaves_.size() && p.entry + 1 == leaf.entries.size()) upper_dirty_ = true;
  SplitIfFull(p.leaf, appended);
}

void IndexEditor::SplitIfFull(size_t index, bool appended) {
  const size_t capacity = EntryCapacity(writer_.PageSize());
  if (Encoded(leaves_[index]) <= capacity) return;
  Leaf right;
  right.page = 0;
  {
    // This reference ends with the block because the insert into leaves_ below can move the
    // leaves.
    Leaf& left = leaves_[index];
    // Appends in key order fill each leaf before a new one starts; other
    // inserts split in the middle.
    size_t keep = appended ? left.entries.size() - 1 : left.entries.size() / 2;
    if (keep == 0) keep = 1;
    right.entries.assign(left.entries.begin() + static_cast<std::ptrdiff_t>(keep), left.entries.end());
    left.entries.resize(keep);
    left.clean = std::min(left.clean, keep);
    left.bytes = 0;
    for (const std::string& e : left.entries) left.bytes += e.size();
    for (const std::string& e : right.entries) right.bytes += e.size();
    left.dirty = true;
  }
  right.page = writer_.Allocate(&map_);
  right.dirty = true;
  upper_dirty_ = true;
  leaves_.insert(leaves_.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(right));
  if (index + 2 < leaves_.size()) leaves_[index + 2].dirty = true;  // its previous-page pointer changes
  // Entries differ in length, so a half can still be too big and is split again.
  if (Encoded(leaves_[index]) > capacity) SplitIfFull(index, false);
  if (Encoded(leaves_[index + 1]) > capacity) SplitIfFull(index + 1, false);
}

void IndexEditor::Remove(const std::string& key, RowId id) {
  const std::string entry = EntryBytes(key, id);
  Position p = Find(entry);
  if (p.leaf >= leaves_.size()) return;
  Leaf& leaf = leaves_[p.leaf];
  if (p.entry >= leaf.entries.size() || leaf.entries[p.entry] != entry) return;
  // The intermediate levels are built from the last entry of each leaf before the tail, so losing
  // that entry makes them stale.
  if (p.leaf + 1 < leaves_.size() && p.entry + 1 == leaf.entries.size()) upper_dirty_ = true;
  leaf.clean = std::min(leaf.clean, p.entry);
  leaf.entries.erase(leaf.entries.begin() + static_cast<std::ptrdiff_t>(p.entry));
  leaf.bytes -= entry.size();
  leaf.dirty = true;
  // Asked after the erase: the key stops counting only when its last entry is gone.
  if (!HasKey(key)) --unique_;
  if (leaf.entries.empty() && leaves_.size() > 1) {
    // The page is released before the erase, which ends the life of this leaf. One leaf always
    // stays, even when empty.
    if (leaf.page != root_) writer_.Release(leaf.page, &map_);
    leaves_.erase(leaves_.begin() + static_cast<std::ptrdiff_t>(p.leaf));
    upper_dirty_ = true;
    if (p.leaf > 0) leaves_[p.leaf - 1].dirty = true;
    // After the erase this index is the following leaf; both neighbours must be written again
    // because their page links change.
    if (p.leaf < leaves_.size()) leaves_[p.leaf].dirty = true;
  }
}

void IndexEditor::Clear() {
  for (const Leaf& l : leaves_)
    if (l.page != root_) writer_.Release(l.page, &map_);
  for (uint32_t p : upper_pages_) writer_.Release(p, &map_);
  upper_pages_.clear();
  leaves_.clear();
  Leaf empty;
  empty.page = root_;
  leaves_.push_back(std::move(empty));
  unique_ = 0;
  upper_dirty_ = true;
}

// Builds a whole page: entries packed from kEntryStart, a mask bit at the end offset of each, and
// the free byte count at offset 2. Entries of 10 and 12 bytes without a prefix set bits 10 and 22.
// Suffix is the count of trailing bytes kept out of the prefix, 4 for leaves and 8 for
// intermediate pages.
std::vector<uint8_t> IndexEditor::EncodePage(uint8_t type, const std::vector<std::string>& entries,
                                             uint32_t prev, uint32_t next, uint32_t tail,
                                             size_t suffix) const {
  const uint32_t page_size = writer_.PageSize();
  std::vector<uint8_t> page(page_size, 0);
  page[0] = type;
  page[1] = 1;
  Put32(&page[4], definition_page_);
  Put32(&page[12], prev);
  Put32(&page[16], next);
  Put32(&page[20], tail);
  page[26] = type == kIntermediate ? 1 : 0;
  size_t bytes = 0;
  for (const std::string& e : entries) bytes += e.size();
  const size_t prefix = PagePrefix(entries, bytes, EntryCapacity(page_size), suffix);
  Put16(&page[24], static_cast<uint32_t>(prefix));
  size_t at = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t skip = i == 0 ? 0 : prefix;
    const size_t n = entries[i].size() - skip;
    if (kEntryStart + at + n > page_size) throw writer_.Error("internal: index page overflow");
    std::memcpy(&page[kEntryStart + at], entries[i].data() + skip, n);
    at += n;
    page[kMaskStart + at / 8] |= static_cast<uint8_t>(1u << (at % 8));
  }
  Put16(&page[2], static_cast<uint32_t>(page_size - kEntryStart - at));
  return page;
}

void IndexEditor::WriteLeaf(Leaf& leaf, uint32_t prev, uint32_t next) {
  const uint32_t page_size = writer_.PageSize();
  const size_t prefix = PagePrefix(leaf.entries, leaf.bytes, EntryCapacity(page_size), 4);
  uint8_t* page = writer_.Page(leaf.page);
  // Patching in place needs the links and the prefix length to be as they were on the page, since
  // a new prefix would change the stored form of each entry after the first.
  const bool patch = leaf.clean > 0 && page[0] == kLeaf && leaf.written_prefix == prefix &&
                     leaf.written_prev == prev && leaf.written_next == next;
  if (!patch) {
    const std::vector<uint8_t> bytes = EncodePage(kLeaf, leaf.entries, prev, next, 0, 4);
    writer_.PutBytes(leaf.page, bytes);
  } else {
    // Redo the page from the first entry that changed.
    const size_t used = page_size - kEntryStart - Get16(page + 2);
    // For a pure append the first new entry goes where the used bytes end; otherwise the offset is
    // added up from the clean entries.
    size_t at = used;
    if (leaf.clean != leaf.written_count || leaf.written_bytes != used) {
      at = leaf.entries[0].size();
      for (size_t i = 1; i < leaf.clean; ++i) at += leaf.entries[i].size() - prefix;
    }
    if (used > at) {
      std::memset(page + kEntryStart + at, 0, std::min<size_t>(used, page_size - kEntryStart) - at);
      // Starts at at + 1 because bit at marks the end of the last clean entry. With five 10-byte
      // entries on the page, no prefix and clean at 3, at is 30: bytes 30 to 49 and bits 31 to 50
      // are cleared, then the entries from index 3 on are written.
      for (size_t k = at + 1; k <= used && kMaskStart + k / 8 < kEntryStart; ++k)
        page[kMaskStart + k / 8] &= static_cast<uint8_t>(~(1u << (k % 8)));
    }
    for (size_t i = leaf.clean; i < leaf.entries.size(); ++i) {
      const size_t skip = i == 0 ? 0 : prefix;
      const size_t n = leaf.entries[i].size() - skip;
      if (kEntryStart + at + n > page_size) throw writer_.Error("internal: index page overflow");
      std::memcpy(page + kEntryStart + at, leaf.entries[i].data() + skip, n);
      at += n;
      page[kMaskStart + at / 8] |= static_cast<uint8_t>(1u << (at % 8));
    }
    Put16(page + 2, static_cast<uint32_t>(page_size - kEntryStart - at));
    writer_.Put(leaf.page);
  }
  leaf.clean = leaf.entries.size();
  leaf.written_count = leaf.entries.size();
  leaf.written_bytes = writer_.PageSize() - kEntryStart - Get16(writer_.Page(leaf.page) + 2);
  leaf.written_prefix = prefix;
  leaf.written_prev = prev;
  leaf.written_next = next;
}

void IndexEditor::Flush() {
  const uint32_t page_size = writer_.PageSize();
  const size_t capacity = EntryCapacity(page_size);
  // Leaves a page alone when its bytes would not change.
  auto put = [&](uint32_t n, const std::vector<uint8_t>& bytes) {
    const uint8_t* current = writer_.Page(n);
    if (std::memcmp(current, bytes.data(), page_size) != 0) writer_.PutBytes(n, bytes);
  };
  if (leaves_.empty()) Clear();
  if (leaves_.size() == 1) {
    Leaf& only = leaves_[0];
    if (only.page != root_) {
      writer_.Release(only.page, &map_);
      only.page = root_;
      only.dirty = true;
      // The leaf's bytes are not on the root page, so no entry there can be kept.
      only.clean = 0;
    }
    for (uint32_t p : upper_pages_) writer_.Release(p, &map_);
    upper_pages_.clear();
    // No intermediate level exists now, so a later Flush with several leaves has to build one.
    upper_dirty_ = true;
    // The root may still hold an intermediate page from when the index was larger.
    if (only.dirty || writer_.Page(root_)[0] != kLeaf) WriteLeaf(only, 0, 0);
    only.dirty = false;
    return;
  }
  // More than one leaf: the root page holds the top intermediate level.
  for (Leaf& l : leaves_)
    if (l.page == root_) {
      // The root is needed for the top intermediate level, so the leaf on it gets a new page, and
      // both neighbours must be rewritten to link to it.
      l.page = writer_.Allocate(&map_);
      l.dirty = true;
      l.clean = 0;
      upper_dirty_ = true;
      const size_t i = static_cast<size_t>(&l - leaves_.data());
      if (i > 0) leaves_[i - 1].dirty = true;
      if (i + 1 < leaves_.size()) leaves_[i + 1].dirty = true;
    }
  // Read only after the loop above, which may have given the last leaf a new page.
  const uint32_t tail = leaves_.back().page;
  for (size_t i = 0; i < leaves_.size(); ++i) {
    Leaf& l = leaves_[i];
    if (!l.dirty) continue;
    WriteLeaf(l, i > 0 ? leaves_[i - 1].page : 0, i + 1 < leaves_.size() ? leaves_[i + 1].page : 0);
    l.dirty = false;
  }
  if (!upper_dirty_) return;
  upper_dirty_ = false;
  // Intermediate levels, bottom up; the tail leaf has no entry of its own.
  std::vector<std::string> level;
  for (size_t i = 0; i + 1 < leaves_.size(); ++i) {
    const std::string& last = leaves_[i].entries.back();
    std::string e = last;
    // An intermediate entry is the child's last entry followed by the child's page number, high
    // byte first.
    for (int b = 3; b >= 0; --b) e.push_back(static_cast<char>(leaves_[i].page >> (8 * b) & 0xFF));
    level.push_back(std::move(e));
  }
  std::vector<uint32_t> old_upper = std::move(upper_pages_);
  upper_pages_.clear();
  // Reversed so that taking from the back hands the pages out in their old order; an unchanged
  // level then gets the same numbers and put has nothing to write.
  std::reverse(old_upper.begin(), old_upper.end());
  std::vector<uint32_t> used;
  auto next_page = [&]() {
    uint32_t p;
    if (!old_upper.empty()) {
      p = old_upper.back();
      old_upper.pop_back();
    } else {
      p = writer_.Allocate(&map_);
    }
    used.push_back(p);
    return p;
  };
  // Each pass packs one level into pages and makes one entry per page for the level above, until a
  // level fits in the root. With 500 leaves, 20-byte entries and 4,096-byte pages, 499 entries
  // fill pages of 180, 180 and 139, and the three entries for those go into the root.
  while (true) {
    size_t total = 0;
    for (const std::string& e : level) total += e.size();
    if (total <= capacity) {
      put(root_, EncodePage(kIntermediate, level, 0, 0, tail, 8));
      break;
    }
    // Several pages at this level.
    std::vector<std::vector<std::string>> pages(1);
    size_t bytes = 0;
    for (std::string& e : level) {
      if (bytes + e.size() > capacity && !pages.back().empty()) {
        pages.emplace_back();
        bytes = 0;
      }
      bytes += e.size();
      pages.back().push_back(std::move(e));
    }
    std::vector<uint32_t> numbers;
    // All numbers are taken first, because each page links to the one after it.
    for (size_t i = 0; i < pages.size(); ++i) numbers.push_back(next_page());
    std::vector<std::string> above;
    for (size_t i = 0; i < pages.size(); ++i) {
      put(numbers[i],
          EncodePage(kIntermediate, pages[i], i > 0 ? numbers[i - 1] : 0,
                     i + 1 < pages.size() ? numbers[i + 1] : 0, i + 1 == pages.size() ? tail : 0, 8));
      // Swaps the child page number at the end for the number of the page just written.
      std::string e = pages[i].back().substr(0, pages[i].back().size() - 4);
      for (int b = 3; b >= 0; --b) e.push_back(static_cast<char>(numbers[i] >> (8 * b) & 0xFF));
      above.push_back(std::move(e));
    }
    level = std::move(above);
  }
  // Pages left over from a taller or wider tree go back to the usage map.
  for (uint32_t p : old_upper) writer_.Release(p, &map_);
  upper_pages_ = std::move(used);
}

}  // namespace jet
