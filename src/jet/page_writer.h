// The writer's page layer: working copies of the pages a write touches, usage
// maps that can be edited, and page allocation (Jet 4 only).
//
// Format facts (checked on the samples in fixtures/mdb):
//  - A usage map is a row on a data page, named by a pointer page << 8 | row.
//    Type 0 (inline): start page (4 bytes) and a bitmap to the end of the row,
//    bit k = page start + k. Type 1 (reference): 4-byte page numbers of type-5
//    pages (05 01 00 00, then a bitmap of (page size - 4) * 8 pages), the i-th
//    covering pages from i * (page size - 4) * 8; 0 = none yet.
//  - The global map is row 0 of page 1: bit set = page free; pages past the
//    end of the file read as free. Table maps: bit set = page owned (or, for a
//    free-space map, owned and with room).
//  - An inline map that cannot reach a page is turned into a reference map in
//    place (same row length): a page is never dropped from a map.
//
// Write-through: Put writes a page to the file before returning; nothing is
// held back, so a copy of the file is complete whenever no call is running.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/database.h"
#include "jet/page_file.h"

namespace jet {

class Writer;

// Reading and writing 16/32-bit little-endian fields of a page.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// One usage map, edited in place in its row.
class UsageMap {
 public:
  UsageMap(Writer& writer, uint32_t pointer, bool set_means_free);
  uint32_t Pointer() const { return pointer_; }
  bool Test(uint32_t page);
  // Sets or clears the bit of Page, promoting the map when it cannot reach it.
  void Set(uint32_t page, bool value);
  // Every page whose bit is set (below Limit).
  std::vector<uint32_t> Pages(uint32_t limit);

 private:
  struct Where {
    uint32_t page;
    uint32_t byte;  // offset in that page
    uint8_t mask;
  };
  // Locates the bit of Page; false when the map cannot reach it.
  bool Locate(uint32_t page, Where& where, bool create);
  void RowSpan(uint32_t& page, uint32_t& offset, uint32_t& length);
  void PromoteToReference();

  Writer& writer_;
  uint32_t pointer_;
  bool set_means_free_;
};

class Writer {
 public:
  explicit Writer(PageFile& pages);
  ~Writer();

  PageFile& Pages() { return pages_; }
  const std::string& Path() const { return pages_.Path(); }
  uint32_t PageSize() const { return pages_.PageSize(); }
  uint32_t PageCount() const { return pages_.PageCount(); }
  JetError Error(const std::string& what) const { return pages_.Error(what); }

  // The working copy of page N (read on first use).
  uint8_t* Page(uint32_t n);
  // Writes the working copy of page N through to the file.
  void Put(uint32_t n);
  // Replaces page N with Bytes and writes it through (N may be the page count).
  void PutBytes(uint32_t n, const std::vector<uint8_t>& bytes);
  // Between calls every working copy equals its page on disk, so the copies can
  // go: dropped once more than Limit are held, memory stays bounded however far
  // the file grows. Only between calls: a call holds pointers into its copies.
  void DropWorkingCopies(size_t limit);
  size_t WorkingCopies() const { return cache_.size(); }

  // A page for Owner's map (or for no map when Owner is null): a free page from
  // the global map, else a new page at the end of the file. The page's bytes
  // are zeroed in the working copy; the caller fills and writes it.
  uint32_t Allocate(UsageMap* owner);
  // Returns page N to the global free map and clears it in Owner's map.
  void Release(uint32_t n, UsageMap* owner);
  // Refuses (JetError, naming What) a change that may add up to Pages pages
  // when the file cannot take them within the size limit, free pages counted.
  // Called before the change writes anything.
  void Reserve(uint64_t pages, const std::string& what);

  UsageMap& GlobalMap() { return *global_; }
  // The map named by Pointer (one object per map, kept for the writer's life).
  UsageMap& Map(uint32_t pointer);

  // A data-page row: where its bytes are (RowSpan), for the map code.
  bool RowBounds(uint32_t page, uint32_t row, uint32_t& offset, uint32_t& length);

 private:
  void ListFreePages();  // once: the pages the global map calls free, for Allocate
  PageFile& pages_;
  std::unordered_map<uint32_t, std::vector<uint8_t>> cache_;
  std::unique_ptr<UsageMap> global_;
  std::vector<uint32_t> free_pages_;  // candidates for Allocate, last first
  bool free_listed_ = false;
  std::unordered_map<uint32_t, std::unique_ptr<UsageMap>> maps_;
};

}  // namespace jet
