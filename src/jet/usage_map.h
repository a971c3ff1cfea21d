// Usage maps: which pages a table, an index or the whole file uses.
//
// Format facts (checked on the samples in fixtures/mdb):
//  - A map is a row on a data page, named by a pointer (row in the low byte,
//    page above). Byte 0 is its type.
//  - Type 0 (inline): start page (4) at 1, then a bitmap to the row's end; bit
//    k (byte k/8, bit k%8) stands for page start+k. The bitmap can be longer
//    than the 64 (Jet 3) / 128 (Jet 4) bytes public notes give.
//  - Type 1 (reference): from byte 1, 4-byte numbers of bitmap pages (type 5,
//    bitmap from byte 4); the k-th covers pages from k*(page size-4)*8. A 0
//    entry covers nothing.
//  - Page 1 row 0 is the global map, where a set bit means the page is free;
//    in table and index maps a set bit means the page is owned.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/page_file.h"

namespace jet {

struct UsageMapView {
  int type = 0;                 // 0 inline, 1 reference
  uint32_t start = 0;           // inline: first page the bitmap covers
  uint32_t covered = 0;         // pages the bitmap covers (from start)
  std::vector<uint32_t> pages;  // pages whose bit is set, ascending, within the file
  // Set bits for pages at or past the end of the file: kept out of Pages, so a
  // damaged map cannot make the list huge. (The global map marks them free.)
  uint64_t past_end = 0;
  uint64_t first_past_end = 0;
  void Add(uint64_t page, uint32_t page_count) {
    if (page < page_count) {
      pages.push_back(static_cast<uint32_t>(page));
    } else if (past_end++ == 0) {
      first_past_end = page;
    }
  }
  std::vector<uint32_t> bitmap_pages;  // reference: the type-5 pages it names
  uint32_t row_page = 0;               // where the map row lives
  uint16_t row = 0;
};

// Reads the map that Pointer names. What names it in messages ("owned-pages map of table X").
UsageMapView ReadUsageMap(const PageFile& pages, uint32_t pointer, const std::string& what);

}  // namespace jet
