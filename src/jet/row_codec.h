// Data pages, rows and long values (memo / OLE).
//
// Format facts (checked on the samples in fixtures/mdb):
//  - Data page (type 1): 01 01, free space (2) at 2, table-definition page (4)
//    at 4; Jet 4: row count (2) at 12, row offsets (2 each) from 14; Jet 3: row
//    count at 8, offsets from 10. Rows grow down from the page end: row i runs
//    from its offset (low 13 bits) to the previous row's offset (or the page
//    end for row 0).
//  - Offset flags: 0x8000 deleted (or the moved body of an overflow row: it is
//    reached only through its stub), 0x4000 without 0x8000: an overflow stub
//    whose 4 bytes point (row in the low byte, page above) at the row's body.
//  - Jet 4 row: column count (2), fixed data from byte 2 at each column's fixed
//    offset; at the end the null mask ((count+7)/8 bytes, bit set = not null;
//    a Boolean's value is its bit), before it the variable count (2), before
//    that the variable offsets (2 each, variable slot 0 nearest the count) and
//    the end-of-data offset after the last one.
//  - Jet 3 row: the same with 1-byte counts and offsets; a row of 256 bytes or
//    more carries a jump table of (length-1)/256 bytes between the variable
//    count and the offsets: entry j is the variable slot from which offsets
//    are 256*(j+1) higher. A last entry is a dummy when the offsets end below
//    that boundary.
//  - A variable slot at or past the row's variable count, or a column number
//    at or past the row's column count, is a column the row predates: Null.
//  - Memo/OLE field: 12 bytes, length in the low 30 bits with flags above
//    (0x80000000 data inline after the 12 bytes, 0x40000000 data is the whole
//    long-value row the pointer at +4 names, 0 chained: each row begins with
//    the pointer of the next, then data).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/page_file.h"

namespace jet {

// Bytes a fixed-width value of the column's type takes in a row (its stored
// length for types of no fixed size).
size_t FixedSize(const Column& c);

struct DataPageLayout {
  size_t row_count;   // offset of the row count
  size_t first_slot;  // offset of row 0's offset
};
inline DataPageLayout DataLayout(bool jet4) { return jet4 ? DataPageLayout{12, 14} : DataPageLayout{8, 10}; }

struct RowSlot {
  uint32_t start = 0, end = 0;  // byte range in the page
  uint16_t flags = 0;           // high bits of the offset word
  bool deleted() const { return (flags & 0x8000) != 0; }
  bool overflow() const { return (flags & 0xC000) == 0x4000; }
};

// Row count of a data page, checked against the page size.
unsigned DataRowCount(const PageFile& pages, const PageBuffer& page, uint32_t page_number);
// Slot Row of a data page; throws JetError when the offsets are damaged.
RowSlot DataRowSlot(const PageFile& pages, const PageBuffer& page, uint32_t page_number, unsigned row);
// The same, with the page's row count (DataRowCount) already known; Row < Count.
RowSlot DataRowSlot(const PageFile& pages, const PageBuffer& page, uint32_t page_number, unsigned row,
                    unsigned count);

// The bytes of row Row on page Page, which must be a data page. Keep holds the page.
ByteView FetchRow(const PageFile& pages, uint32_t page, unsigned row, PageRef& keep, const char* what);

// Decodes rows of one table into typed values. Not for use from two threads at once.
class RowDecoder {
 public:
  RowDecoder(const PageFile& pages, const Table& table);
  // Decodes Row (the bytes of one live row) into Values (sized to the columns).
  void Decode(ByteView row, RowId id, std::vector<Value>& values) const;
  // The bytes of column Column's memo/OLE field (following long-value rows).
  // A chain that comes back to a row, or holds more than the field's stated
  // length, is damage: memory stays bounded by the file's rows.
  void ReadLongValue(ByteView field, RowId id, size_t column, std::string& out) const;
  // Makes the decoder record every page a long value is read from, and count
  // the long values by how they are stored (for the check).
  struct LongValueCounts {
    size_t inline_values = 0, single_row = 0, chained = 0;
  };
  void RecordLongValuePages(std::vector<uint32_t>* pages, LongValueCounts* counts = nullptr) {
    lv_pages_ = pages;
    lv_counts_ = counts;
  }

 private:
  [[noreturn]] void Damaged(RowId id, const std::string& what) const;
  // Kept out of line: the decoding loop stays small.
  [[noreturn, gnu::cold, gnu::noinline]] void ColumnDamaged(RowId id, size_t column,
                                                            const std::string& what) const;
  void DecodeText(const uint8_t* p, size_t n, std::string& out) const;

  const PageFile& pages_;
  const Table& table_;
  bool jet4_;
  std::vector<uint32_t>* lv_pages_ = nullptr;
  LongValueCounts* lv_counts_ = nullptr;
  // What decoding needs of each column, kept together.
  struct ColumnPlan {
    ColumnType type;
    bool fixed;
    uint32_t number;     // bit in the null mask
    uint32_t offset;     // fixed columns: offset in the row
    uint32_t length;     // fixed columns: bytes
    uint32_t var_index;  // variable columns: slot
  };
  std::vector<ColumnPlan> plan_;
  // Scratch reused from row to row (a decoder serves one thread).
  mutable std::vector<uint32_t> var_offsets_;
  mutable std::string memo_bytes_;
  mutable std::unordered_set<uint32_t> chain_rows_;  // rows of the chain being read
};

}  // namespace jet
