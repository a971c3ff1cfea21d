/*
 * Expands a usage map row into a list of page numbers, from a bitmap in the row itself or from the
 * bitmap pages it names. Both forms pass each set bit through Add, which sorts out pages past the
 * end of the file.
 */
#include "jet/usage_map.h"

#include "jet/row_codec.h"

namespace jet {

UsageMapView ReadUsageMap(const PageFile& pages, uint32_t pointer, const std::string& what) {
  UsageMapView map;
  map.row_page = PointerPage(pointer);
  map.row = PointerRow(pointer);
  PageRef keep;
  ByteView row = FetchRow(pages, map.row_page, map.row, keep, what.c_str());
  if (row.size() < 1) throw pages.Error(what + " is an empty row");
  map.type = row.U8(0);
  if (map.type == 0) {
    if (row.size() < 5) throw pages.Error(what + " is too short");
    map.start = row.U32(1);
    const size_t bytes = row.size() - 5;
    map.covered = static_cast<uint32_t>(bytes * 8);
    for (size_t i = 0; i < bytes; ++i) {
      uint8_t b = row.U8(5 + i);
      // Stops once no bits are left in b. With start 100, a value of 05 in bitmap byte 1 gives
      // pages 108 and 110.
      for (int k = 0; b && k < 8; ++k, b >>= 1)
        if (b & 1) map.Add(uint64_t{map.start} + i * 8 + static_cast<uint64_t>(k), pages.PageCount());
    }
    return map;
  }
  if (map.type != 1) throw pages.Error(what + " has unknown type " + std::to_string(map.type));
  const uint32_t per_page = (pages.PageSize() - 4) * 8;
  const size_t entries = (row.size() - 1) / 4;
  // The product is formed in 64 bits and capped, since many entries could exceed 32 bits.
  map.covered = static_cast<uint32_t>(std::min<uint64_t>(entries * uint64_t{per_page}, 0xFFFFFFFFu));
  for (size_t e = 0; e < entries; ++e) {
    uint32_t bitmap_page = row.U32(1 + 4 * e);
    // Skipped, but e still advances, so later entries keep their ranges: with 4096-byte pages,
    // entry 1 starts at page 32736 either way.
    if (bitmap_page == 0) continue;
    if (bitmap_page >= pages.PageCount())
      throw pages.Error(what + " names bitmap page " + std::to_string(bitmap_page) +
                        ", past the end of the file");
    map.bitmap_pages.push_back(bitmap_page);
    PageRef bp = pages.Get(bitmap_page);
    if ((*bp)[0] != 0x05)
      throw pages.Error(what + " names page " + std::to_string(bitmap_page) +
                        ", which is not a usage bitmap page");
    const uint64_t base = e * uint64_t{per_page};
    for (size_t i = 4; i < bp->size(); ++i) {
      uint8_t b = (*bp)[i];
      for (int k = 0; b && k < 8; ++k, b >>= 1)
        if (b & 1) {
          uint64_t page = base + (i - 4) * 8 + static_cast<uint64_t>(k);
          map.Add(page, pages.PageCount());
        }
    }
  }
  return map;
}

}  // namespace jet
