/*
 * Edits pages of a Jet 4 file through working copies and keeps the usage maps that say which pages
 * are free or owned. The two classes call each other: Writer's Allocate and Release flip bits
 * through UsageMap, and UsageMap finds its row with RowBounds and changes it with Page, Put and
 * PutBytes. An edit made through a Page pointer reaches the file only when Put is called for that
 * page. Reserve belongs before the first write of a change, since Allocate itself may extend the
 * file.
 */
#include "jet/page_writer.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace jet {

namespace {
constexpr uint8_t kMapInline = 0;
constexpr uint8_t kMapReference = 1;
constexpr uint8_t kPageUsageBitmap = 5;
}  // namespace

// ---------------------------------------------------------------- UsageMap

UsageMap::UsageMap(Writer& writer, uint32_t pointer, bool set_means_free)
    : writer_(writer), pointer_(pointer), set_means_free_(set_means_free) {}

// Pointer 0x102 means page 1, row 2. Five bytes is the shortest usable row: the type byte plus a
// 4-byte start page or one page slot.
void UsageMap::RowSpan(uint32_t& page, uint32_t& offset, uint32_t& length) {
  page = pointer_ >> 8;
  if (!writer_.RowBounds(page, pointer_ & 0xFF, offset, length) || length < 5)
    throw writer_.Error("usage map " + std::to_string(pointer_ >> 8) + ":" + std::to_string(pointer_ & 0xFF) +
                        " is not a valid map row");
}

// Turns a page number into the byte and mask of its bit. With create set, an empty reference slot
// gets a new bitmap page, which writes to the file; Test passes false so that a query changes
// nothing.
bool UsageMap::Locate(uint32_t page, Where& where, bool create) {
  uint32_t row_page, offset, length;
  RowSpan(row_page, offset, length);
  uint8_t* row = writer_.Page(row_page) + offset;
  if (row[0] == kMapInline) {
    const uint32_t start = Get32(row + 1);
    // A 69-byte row holds 64 bitmap bytes, or 512 pages. With start 0, page 100 falls in row byte
    // 5 + 12 = 17 under mask 1 << 4.
    const uint64_t bits = static_cast<uint64_t>(length - 5) * 8;
    if (page < start || page - start >= bits) return false;
    const uint32_t k = page - start;
    where = {row_page, offset + 5 + k / 8, static_cast<uint8_t>(1u << (k % 8))};
    return true;
  }
  if (row[0] != kMapReference) throw writer_.Error("usage map of unknown type " + std::to_string(row[0]));
  const uint32_t per_page = (writer_.PageSize() - 4) * 8;
  // At 4,096 bytes per page one bitmap covers 32,736 pages, so page 40,000 is in slot 1 at bit
  // 7,264, which is byte 912, mask 1.
  const uint32_t slot = page / per_page;
  if (slot >= (length - 1) / 4) return false;
  uint32_t map_page = Get32(row + 1 + 4 * slot);
  if (map_page == 0) {
    if (!create) return false;
    // Bitmap pages come from the end of the file: taking one from the global
    // map could need this very bitmap.
    map_page = writer_.PageCount();
    // This write extends the file, so PageCount below already includes map_page and the fill loop
    // does not mark the new bitmap page itself as free.
    writer_.PutBytes(map_page, std::vector<uint8_t>(writer_.PageSize(), 0));
    uint8_t* bitmap = writer_.Page(map_page);
    bitmap[0] = kPageUsageBitmap;
    bitmap[1] = 1;
    if (set_means_free_) {
      // Pages past the end of the file read as free.
      for (uint32_t k = 0; k < per_page; ++k)
        if (slot * per_page + k >= writer_.PageCount())
          bitmap[4 + k / 8] |= static_cast<uint8_t>(1u << (k % 8));
    }
    // The finished bitmap is written before the row that points at it, so a failure between the
    // two leaves no pointer to a half-filled bitmap.
    writer_.Put(map_page);
    row = writer_.Page(row_page) + offset;  // the cache may have moved
    Put32(row + 1 + 4 * slot, map_page);
    writer_.Put(row_page);
    // A table map's bitmap is itself a page in use, so the global map must stop calling it free.
    // This call can in turn make the global map grow.
    if (this != &writer_.GlobalMap()) writer_.GlobalMap().Set(map_page, false);
  }
  const uint32_t k = page - slot * per_page;
  where = {map_page, 4 + k / 8, static_cast<uint8_t>(1u << (k % 8))};
  return true;
}

bool UsageMap::Test(uint32_t page) {
  Where w;
  if (!Locate(page, w, false)) return set_means_free_ && page >= writer_.PageCount();
  return (writer_.Page(w.page)[w.byte] & w.mask) != 0;
}

void UsageMap::Set(uint32_t page, bool value) {
  Where w;
  if (!Locate(page, w, true)) {
    uint32_t row_page, offset, length;
    RowSpan(row_page, offset, length);
    // A table map that cannot reach a page does not hold it: nothing to clear.
    // The global map is promoted as the file outgrows it, so that the pages
    // past its reach can be freed later.
    if (!value && !set_means_free_) return;
    // A reference map has no larger form to grow into: clearing a bit beyond it is a no-op, while
    // setting one has to fail.
    if (writer_.Page(row_page)[offset] != kMapInline) {
      if (!value) return;
      throw writer_.Error("usage map " + std::to_string(pointer_ >> 8) + ":" +
                          std::to_string(pointer_ & 0xFF) + " cannot reach page " + std::to_string(page));
    }
    PromoteToReference();
    if (!Locate(page, w, true))
      throw writer_.Error("usage map " + std::to_string(pointer_ >> 8) + ":" +
                          std::to_string(pointer_ & 0xFF) + " cannot reach page " + std::to_string(page));
  }
  uint8_t* p = writer_.Page(w.page);
  const uint8_t before = p[w.byte];
  p[w.byte] = value ? (before | w.mask) : (before & ~w.mask);
  // A bit that already has the wanted value costs no page write.
  if (p[w.byte] != before) writer_.Put(w.page);
}

std::vector<uint32_t> UsageMap::Pages(uint32_t limit) {
  std::vector<uint32_t> out;
  uint32_t row_page, offset, length;
  RowSpan(row_page, offset, length);
  // The row is copied because the loop below loads bitmap pages into the same cache.
  const std::vector<uint8_t> row(writer_.Page(row_page) + offset, writer_.Page(row_page) + offset + length);
  if (row[0] == kMapInline) {
    const uint32_t start = Get32(&row[1]);
    for (uint32_t k = 0; k < (length - 5) * 8; ++k)
      if (row[5 + k / 8] >> (k % 8) & 1) {
        if (start + k >= limit) break;
        out.push_back(start + k);
      }
    return out;
  }
  const uint32_t per_page = (writer_.PageSize() - 4) * 8;
  for (uint32_t slot = 0; slot < (length - 1) / 4; ++slot) {
    const uint32_t map_page = Get32(&row[1 + 4 * slot]);
    if (map_page == 0) continue;
    if (map_page >= writer_.PageCount())
      throw writer_.Error("usage map page " + std::to_string(map_page) + " past the end");
    const uint8_t* bitmap = writer_.Page(map_page);
    for (uint32_t k = 0; k < per_page; ++k)
      if (bitmap[4 + k / 8] >> (k % 8) & 1) {
        // Slots and bits are walked in rising page order, so nothing after this one can be below
        // limit.
        if (slot * per_page + k >= limit) return out;
        out.push_back(slot * per_page + k);
      }
  }
  return out;
}

// Rewrites an inline map as a reference map in the same row: the bits move to
// type-5 pages, so the map reaches every page of the file.
void UsageMap::PromoteToReference() {
  uint32_t row_page, offset, length;
  RowSpan(row_page, offset, length);
  // The set pages are collected first because the new page slots take over the bytes of the old
  // bitmap.
  std::vector<uint32_t> set;
  {
    const uint8_t* row = writer_.Page(row_page) + offset;
    const uint32_t start = Get32(row + 1);
    for (uint32_t k = 0; k < (length - 5) * 8; ++k)
      if (row[5 + k / 8] >> (k % 8) & 1) set.push_back(start + k);
  }
  if ((length - 1) / 4 == 0) throw writer_.Error("usage map row too short to grow");
  uint8_t* row = writer_.Page(row_page) + offset;
  // From here the row is a reference map with every slot 0, and the Locate calls below create each
  // bitmap page when the first page in its range turns up.
  std::memset(row, 0, length);
  row[0] = kMapReference;
  writer_.Put(row_page);
  for (uint32_t page : set) {
    if (set_means_free_ && page >= writer_.PageCount()) continue;  // new bitmaps read free there already
    Where w;
    if (!Locate(page, w, true)) throw writer_.Error("usage map cannot hold page " + std::to_string(page));
    uint8_t* p = writer_.Page(w.page);
    p[w.byte] |= w.mask;
    writer_.Put(w.page);
  }
}

// ---------------------------------------------------------------- Writer

Writer::Writer(PageFile& pages) : pages_(pages) {
  if (!pages_.IsJet4()) throw pages_.Error("writing is supported for Jet 4 (Access 2000/2003) files only");
  if (!pages_.Writable()) throw pages_.Error("the database is open read-only");
  // Built after both checks. True makes a set bit mean free, the opposite of the maps handed out
  // by Map.
  global_ = std::make_unique<UsageMap>(*this, (1u << 8) | 0u, true);
}

Writer::~Writer() = default;

// Loading other pages does not move this buffer, as unordered_map keeps its elements in place when
// it grows; DropWorkingCopies can end its life. Read fills a private copy, so edits stay hidden
// from PageFile::Get until Put.
uint8_t* Writer::Page(uint32_t n) {
  auto it = cache_.find(n);
  if (it != cache_.end()) return it->second.data();
  std::vector<uint8_t> buf(PageSize());
  pages_.Read(n, buf.data());
  return cache_.emplace(n, std::move(buf)).first->second.data();
}

void Writer::Put(uint32_t n) {
  auto it = cache_.find(n);
  if (it == cache_.end())
    throw Error("internal: page " + std::to_string(n) + " written without a working copy");
  pages_.Write(n, it->second.data());
}

void Writer::PutBytes(uint32_t n, const std::vector<uint8_t>& bytes) {
  // Write takes PageSize bytes from the bare pointer, so a shorter vector would be read past its
  // end.
  if (bytes.size() != PageSize()) throw Error("internal: page image of the wrong size");
  cache_[n] = bytes;
  pages_.Write(n, bytes.data());
}

void Writer::DropWorkingCopies(size_t limit) {
  if (cache_.size() > limit) cache_.clear();
}

void Writer::ListFreePages() {
  if (free_listed_) return;
  free_pages_ = global_->Pages(PageCount());
  // Reversed so that pop_back takes the lowest page first: free pages 7, 9, 12 are stored as 12,
  // 9, 7.
  std::reverse(free_pages_.begin(), free_pages_.end());
  free_listed_ = true;
}

uint32_t Writer::Allocate(UsageMap* owner) {
  // A page the global map calls free, inside the file; else the end of the file.
  // The free pages are listed once; released pages join the list.
  ListFreePages();
  uint32_t n = 0;
  while (n == 0 && !free_pages_.empty()) {
    const uint32_t candidate = free_pages_.back();
    free_pages_.pop_back();
    // The list may be out of date, so the map is asked again. Pages 0 to 2 are not handed out,
    // which also lets n == 0 stand for "none found".
    if (candidate > 2 && candidate < PageCount() && global_->Test(candidate)) n = candidate;
  }
  std::vector<uint8_t> zero(PageSize(), 0);
  if (n == 0) n = PageCount();
  // The page must be in the file before the maps are edited: a map that needs a new bitmap takes
  // page PageCount, which would otherwise be this same n.
  PutBytes(n, zero);
  global_->Set(n, false);
  if (owner) owner->Set(n, true);
  return n;
}

void Writer::Release(uint32_t n, UsageMap* owner) {
  // The owner lets go first, so a failure between the two steps leaves the page in neither map
  // rather than free and owned at once.
  if (owner) owner->Set(n, false);
  global_->Set(n, true);
  // Before the first listing nothing is added, because ListFreePages will find the page in the
  // map.
  if (free_listed_) free_pages_.push_back(n);
}

void Writer::Reserve(uint64_t pages, const std::string& what) {
  const uint64_t room = DatabaseSizeLimit() / PageSize();
  if (PageCount() + pages <= room) return;
  // Near the limit: pages the global map calls free are taken first.
  ListFreePages();
  std::unordered_set<uint32_t> usable;
  // Scans from the end, as Allocate does, but removes nothing. The set counts a page once even if
  // it is listed twice.
  for (size_t i = free_pages_.size(); i-- > 0 && usable.size() < pages;) {
    const uint32_t p = free_pages_[i];
    if (p > 2 && p < PageCount() && global_->Test(p)) usable.insert(p);
  }
  // With room for 10 pages, 9 in the file and 3 asked for, two usable free pages give 9 + 1 = 10
  // and pass; one gives 11 and is refused.
  if (PageCount() + (pages - usable.size()) <= room) return;
  throw Error("the database is full: " + what + " would take the file past " + DatabaseSizeLimitText() +
              ", the most an Access database can hold; nothing was written");
}

UsageMap& Writer::Map(uint32_t pointer) {
  auto it = maps_.find(pointer);
  if (it != maps_.end()) return *it->second;
  return *maps_.emplace(pointer, std::make_unique<UsageMap>(*this, pointer, false)).first->second;
}

bool Writer::RowBounds(uint32_t page, uint32_t row, uint32_t& offset, uint32_t& length) {
  if (page >= PageCount()) return false;
  const uint8_t* p = Page(page);
  if (p[0] != 1) return false;
  const uint32_t rows = Get16(p + 12);
  if (row >= rows || 14 + 2 * rows > PageSize()) return false;
  // Rows are packed down from the end of the page, so a row ends where the one before it starts.
  // With slots 4000 and 3900 on a 4,096-byte page, row 0 is 4000..4096 and row 1 is 3900..4000.
  // The mask drops the three bits above the offset.
  const uint32_t start = Get16(p + 14 + 2 * row) & 0x1FFF;
  const uint32_t end = row == 0 ? PageSize() : (Get16(p + 14 + 2 * (row - 1)) & 0x1FFF);
  // A row may not reach into the slot table, which ends at 14 + 2 * rows. Failure is returned, and
  // RowSpan turns it into an error naming the map.
  if (start > end || end > PageSize() || start < 14 + 2 * rows) return false;
  offset = start;
  length = end - start;
  return true;
}

}  // namespace jet
