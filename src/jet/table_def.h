// Table definition pages (page type 2): columns, indexes, usage-map pointers.
//
// Format facts (checked on the samples in fixtures/mdb; offsets are into the
// definition with its chained pages joined: page 1 whole, each next page from
// its byte 8):
//  - Every definition page: 02 01, 2 bytes, next page (4) at 4 (0 = last).
//  - Jet 4: row count at 16, autonumber (last value used) at 20, table type at
//    40 ('N' user, 'S' system), max columns 41, variable columns 43, columns
//    45, logical indexes 47, real indexes 51, owned-pages map 55, free-space
//    map 59; then per real index 12 bytes (unique-key count at +4), 25-byte
//    column blocks (type 0, number 5, variable slot 7, sort order 11, code page
//    13, flags 15, misc flags 16, precision 11, scale 12, fixed offset 21,
//    length 23), names (2-byte length + UCS-2), 52-byte real indexes (10 x
//    (column number 2, order 1) at 4, usage map 34, first page 38, flags 46),
//    28-byte logical indexes (number 4, real index 8, foreign-key table type
//    12, related index 13, related table 17, cascades 21/22, kind 23), names.
//  - Jet 3: row count at 12, autonumber 16, table type 20, max columns 21,
//    variable columns 23, columns 25, logical indexes 27, real indexes 31,
//    owned-pages map 35, free-space map 39; then 8 bytes per real index
//    (count at +4), 18-byte column blocks (type 0, number 1, variable slot 3,
//    sort order 9, code page 11, flags 13, fixed offset 14, length 16;
//    precision 9 and scale 10 for Numeric, by analogy: Access 97 has no
//    Numeric type), names (1-byte length + code-page bytes), 39-byte real
//    indexes (columns at 0, usage map 30, first page 34, flags 38), 20-byte
//    logical indexes (number 0, real index 4, foreign-key fields 8..18, kind
//    19), names.
//  - Column flags: 0x01 fixed length, 0x02 nullable, 0x04 autonumber; misc
//    flag 0x01: compressed text. Column numbers can have gaps (deleted
//    columns): a row's null mask and fixed data are addressed by number.
//  - Columns are presented in column-number order, as Access lists them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

class PageFile;

// Reads the definition starting at Page. Name is the catalogue's spelling.
std::unique_ptr<Table> ReadTableDef(const PageFile& pages, uint32_t page, const std::string& name);

// The joined bytes of a chained definition, and the pages it spans.
std::vector<uint8_t> ReadDefinitionBytes(const PageFile& pages, uint32_t page,
                                         std::vector<uint32_t>* spanned);

// The long-value maps a Jet 4 definition names after its logical index
// names: per Memo/OLE column its number, then the map of its long-value pages
// and the map of those with room (4-byte pointers each), ended by FF FF.
// Empty for Jet 3 and for definitions that end before the list.
struct LongValueMapPointers {
  int column_number = 0;
  uint32_t owned = 0, free = 0;
};
std::vector<LongValueMapPointers> ReadLongValueMapPointers(const PageFile& pages, uint32_t page);

}  // namespace jet
