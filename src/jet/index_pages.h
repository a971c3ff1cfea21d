// Index pages: reading a real index's B-tree.
//
// Format facts (checked on the samples in fixtures/mdb):
//  - Page type 4 is a leaf, 3 an intermediate page. Jet 4 header: 01 at 1,
//    free space (2) at 2, table-definition page (4) at 4, previous page at 12,
//    next page at 16, tail leaf at 20, shared-prefix length (2) at 24; the
//    entry-start bitmask from 0x1B, entries from 0x1E0. Jet 3: previous 8,
//    next 12, tail 16, prefix length 20, bitmask 0x16, entries 0xF8.
//  - Bit k of the bitmask set = an entry ends at entries + k (and the next
//    begins there). Free space = page size - entries start - bytes of entries.
//  - The first entry of a page is whole; the others omit the first
//    prefix-length bytes, which they share with it.
//  - Leaf entry: key bytes, then the row: 3-byte big-endian page, 1-byte row.
//    Intermediate entry: the last key of the child (with its row pointer),
//    then the child page, 4 bytes big-endian.
//  - A multi-level index keeps its last leaf outside the intermediate
//    entries: only the root's tail pointer names it. Leaves are chained by
//    their previous/next pointers in key order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/page_file.h"

namespace jet {

struct IndexPageLayout {
  size_t prev, next, tail, prefix, bitmask, entries;
};
inline IndexPageLayout IndexLayout(bool jet4) {
  return jet4 ? IndexPageLayout{12, 16, 20, 24, 0x1B, 0x1E0} : IndexPageLayout{8, 12, 16, 20, 0x16, 0xF8};
}

struct IndexEntry {
  std::string key;     // key bytes (flags included), prefix restored
  RowId row;           // the row it names
  uint32_t child = 0;  // intermediate entries: the child page
};

struct IndexPage {
  uint32_t number = 0;
  uint8_t type = 0;  // 3 intermediate, 4 leaf
  uint16_t free_space = 0;
  uint32_t definition_page = 0, prev = 0, next = 0, tail = 0;
  uint16_t prefix_length = 0;
  size_t used_bytes = 0;  // bytes of entries
  std::vector<IndexEntry> entries;
};

// Parses index page Page; throws JetError when it is not an index page or is damaged.
IndexPage ReadIndexPage(const PageFile& pages, uint32_t page);

// The leaves of the tree rooted at Root, in key order (intermediate entries'
// children, then the root's tail), with every page visited. Throws on loops.
struct IndexTree {
  std::vector<IndexPage> leaves;
  std::vector<uint32_t> intermediate;  // intermediate pages, root first
  std::vector<std::string> problems;   // inconsistent structure, in words
};
IndexTree ReadIndexTree(const PageFile& pages, uint32_t root);

}  // namespace jet
