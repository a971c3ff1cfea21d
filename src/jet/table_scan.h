// Walking a table's live rows in storage order.
//
// Format facts (checked on the samples in fixtures/mdb):
//  - A table's rows live on the data pages its owned-pages map lists, in page
//    order, and on each page in slot order. Only pages of type 1 whose
//    definition pointer (at 4) names the table hold its rows; maps may keep
//    bits of pages since given up, which hold nothing of the table.
//  - Deleted slots are skipped; an overflow stub stands for the row whose
//    body it points at, at the stub's place in the order.
#pragma once

#include <cstdint>
#include <functional>

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/page_file.h"

namespace jet {

// Calls Visit(id, row bytes) for every live row of Table, in storage order;
// returns how many there were.
uint32_t ScanRows(const PageFile& pages, const Table& table,
                  const std::function<void(RowId, ByteView)>& visit);

// The same, for readers: Access keeps the stored row count of user tables and
// of the catalogue exact, so a scan of one that finds another number of rows
// read a damaged file (a page missing from the owned-pages map, say) and
// throws JetError naming the table.
void ScanAllRows(const PageFile& pages, const Table& table,
                 const std::function<void(RowId, ByteView)>& visit);

// The bytes of the live row at Id (following an overflow stub); throws when none.
ByteView LiveRow(const PageFile& pages, const Table& table, RowId id, PageRef& keep);

// Where the bytes of the row at Id lie: Id itself, or the body an overflow stub names.
RowId RowBody(const PageFile& pages, RowId id);

}  // namespace jet
