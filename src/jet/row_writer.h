// Packing Jet 4 rows and placing them on data pages.
//
// Format facts (checked on the samples in fixtures/mdb):
//  - Row: column count (2 bytes: highest column number + 1), the fixed-width
//    columns at 2 + their fixed offset, the variable-width data, then from the
//    end backwards: the null mask (one bit per column number, set = not null;
//    a Boolean's value is its bit), the variable column count (2), the offset
//    of each variable column from the row start (2 each, column 0 nearest the
//    count), and the end offset of the variable data (2).
//  - Text goes in compressed, as Access writes it (FF FE, one byte per
//    character), where the column allows it and every character fits a byte;
//    else as plain UCS-2LE. Text(n) holds n characters, 2n bytes uncompressed.
//  - Memo: a 12-byte field, length | 0x80000000 (inline), 8 zero bytes, then
//    the UCS-2 data in the row itself (OLE alike, with its bytes). A long
//    value too long for its row goes to long-value pages (data pages whose
//    table pointer reads "LVAL"): one row (length | 0x40000000, then its
//    pointer) or a chain of rows each starting with the next row's pointer
//    (length alone, then the first pointer).
//  - Data page: 01 01, free space (2), table-definition page (4), 4 bytes,
//    row count (2) at 12, row offsets from 14 (flags 0x8000 | 0x4000 = deleted,
//    0x4000 alone = overflow stub). Rows sit at the end of the page in slot
//    order, slot 0 highest; free = page size - 14 - 2 * slots - row bytes.
//    A deleted row keeps its slot with no bytes; an insert takes the first
//    deleted slot before it adds one. Row pointers keep the row number in one
//    byte, so a page holds at most 255 rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

constexpr uint16_t kRowDeleted = 0xC000;
constexpr uint16_t kRowOverflow = 0x4000;
constexpr uint32_t kDataPageHeader = 14;
// Row pointers (indexes, overflow stubs, long values) hold the row in one byte.
constexpr uint32_t kMaxRowsPerPage = 255;

// "table "T", column "C": " + What, the form every column's refusal takes.
std::string ColumnError(const Table& table, const Column& column, const std::string& what);

// Packs Values (Table::columns order; Null where unset) as a Jet 4 row.
// Throws JetError (naming Path) when a value does not fit its column.
// Fields, when given, holds ready field bytes for some columns (a memo stored
// out of the row: its 12-byte reference); empty entries are encoded as usual.
std::vector<uint8_t> EncodeRow(const std::string& path, const Table& table, const std::vector<Value>& values,
                               const std::vector<std::string>* fields = nullptr);

// The UCS-2 bytes a Memo value is stored as.
std::string MemoBytes(const std::string& utf8);

// Writes a fixed-width value (or its Null bit) into an encoded row in place.
void PatchFixedColumn(const std::string& path, const Table& table, int column, const Value& value,
                      uint8_t* row, uint32_t row_length);

// A fresh, empty data page of table Definition.
std::vector<uint8_t> NewDataPage(uint32_t page_size, uint32_t definition);

uint32_t DataPageFree(const uint8_t* page);
// Puts Row on the page (first deleted slot, else a new one); -1 when it does not fit.
int InsertRow(uint8_t* page, uint32_t page_size, const std::vector<uint8_t>& row);
// Puts Row in place of the bytes of slot Slot (flags kept); false when the page lacks the room.
bool ReplaceRow(uint8_t* page, uint32_t page_size, uint32_t slot, const std::vector<uint8_t>& row);
// Marks every row deleted and frees its bytes; returns the number of live rows it held.
uint32_t DeleteAllOnPage(uint8_t* page, uint32_t page_size);
// Bounds of slot Row (offset from the page start, length, flags); false when the slot is bad.
bool SlotBounds(const uint8_t* page, uint32_t page_size, uint32_t row, uint32_t& offset, uint32_t& length,
                uint16_t& flags);

}  // namespace jet
