/*
 * Finds rows on the data pages a table owns and hands out views of their bytes. A scan goes from
 * the owned-pages map to each page, then to each slot, and follows overflow stubs to the body
 * before calling the visitor; the row keeps the id of its stub. Single-row lookup shares that stub
 * resolution. The views point into page buffers, so a caller needs the page reference that goes
 * with a view for as long as it reads the bytes.
 */
#include "jet/table_scan.h"

#include "jet/row_codec.h"
#include "jet/usage_map.h"

namespace jet {

namespace {

// Follows overflow stubs from Slot on Page to the row's body.
ByteView ResolveRow(const PageFile& pages, const PageBuffer& page, uint32_t page_number, unsigned row,
                    RowSlot slot, PageRef& keep) {
  // Points at the caller's page until a stub is followed, then at the page held by keep. The
  // returned view lies in whichever is current; keep is left alone when there is no stub.
  const PageBuffer* current = &page;
  // At most seven stubs lead to a body: the eighth pass can follow one more, but the loop ends
  // before its target is returned. This also stops a ring of stubs.
  for (int hops = 0; hops < 8; ++hops) {
    if (!slot.overflow()) return ByteView(current->data() + slot.start, slot.end - slot.start);
    if (slot.end - slot.start < 4)
      throw pages.Error("overflow stub at row " + std::to_string(row) + " of page " +
                        std::to_string(page_number) + " is too short");
    uint32_t pointer = Le32(current->data() + slot.start);
    page_number = PointerPage(pointer);
    row = PointerRow(pointer);
    keep = pages.Get(page_number);
    current = keep.get();
    if ((*current)[0] != 0x01)
      throw pages.Error("overflow row points at page " + std::to_string(page_number) +
                        ", which is not a data page");
    if (row >= DataRowCount(pages, *current, page_number))
      throw pages.Error("overflow row points at missing row " + std::to_string(row) + " of page " +
                        std::to_string(page_number));
    slot = DataRowSlot(pages, *current, page_number, row);
  }
  throw pages.Error("overflow rows chain too deep at page " + std::to_string(page_number));
}

}  // namespace

uint32_t ScanRows(const PageFile& pages, const Table& table,
                  const std::function<void(RowId, ByteView)>& visit) {
  uint32_t live = 0;
  UsageMapView map =
      ReadUsageMap(pages, table.owned_pages_map, "owned-pages map of table \"" + table.name + "\"");
  // Checked before the loop, so a bad map is reported before any row is visited.
  if (map.past_end)
    throw pages.Error("owned-pages map of table \"" + table.name + "\" names page " +
                      std::to_string(map.first_past_end) + ", past the end of the file");
  for (uint32_t page_number : map.pages) {
    PageRef page = pages.Get(page_number);
    if ((*page)[0] != 0x01 || Le32(page->data() + 4) != table.definition_page) continue;
    const unsigned count = DataRowCount(pages, *page, page_number);
    for (unsigned row = 0; row < count; ++row) {
      RowSlot slot = DataRowSlot(pages, *page, page_number, row, count);
      if (slot.deleted()) continue;
      // Lives for one row only: the visitor must copy any bytes it wants after it returns.
      PageRef keep;
      ByteView bytes = ResolveRow(pages, *page, page_number, row, slot, keep);
      ++live;
      visit(RowId{page_number, static_cast<uint16_t>(row)}, bytes);
    }
  }
  return live;
}

void ScanAllRows(const PageFile& pages, const Table& table,
                 const std::function<void(RowId, ByteView)>& visit) {
  // The count is compared only after the scan, so the visitor has already seen every row when a
  // mismatch throws.
  const uint32_t live = ScanRows(pages, table, visit);
  // Access leaves the counts of some of its own tables behind their rows
  // (MSysQueries, MSysACEs in the samples); the catalogue's it keeps.
  const bool counted = !table.system || table.definition_page == 2;
  if (counted && live != table.row_count)
    throw pages.Error("table \"" + table.name + "\" records " + std::to_string(table.row_count) +
                      " rows, but its pages hold " + std::to_string(live));
}

// Unlike in ResolveRow, a page of another type, a missing row or a short stub raises no error
// here: the walk stops and returns the id it had reached.
RowId RowBody(const PageFile& pages, RowId id) {
  for (int hops = 0; hops < 8; ++hops) {
    PageRef page = pages.Get(id.page);
    if ((*page)[0] != 0x01 || id.row >= DataRowCount(pages, *page, id.page)) return id;
    RowSlot slot = DataRowSlot(pages, *page, id.page, id.row);
    if (!slot.overflow() || slot.end - slot.start < 4) return id;
    const uint32_t pointer = Le32(page->data() + slot.start);
    id = RowId{PointerPage(pointer), PointerRow(pointer)};
  }
  return id;
}

ByteView LiveRow(const PageFile& pages, const Table& table, RowId id, PageRef& keep) {
  PageRef page = pages.Get(id.page);
  if ((*page)[0] != 0x01 || Le32(page->data() + 4) != table.definition_page)
    throw pages.Error("page " + std::to_string(id.page) + " holds no rows of table \"" + table.name + "\"");
  if (id.row >= DataRowCount(pages, *page, id.page))
    throw pages.Error("row " + std::to_string(id.row) + " of page " + std::to_string(id.page) +
                      " does not exist");
  RowSlot slot = DataRowSlot(pages, *page, id.page, id.row);
  if (slot.deleted())
    throw pages.Error("row " + std::to_string(id.row) + " of page " + std::to_string(id.page) +
                      " is deleted");
  // ResolveRow sets body only when it follows a stub; otherwise the view lies in page, so page is
  // kept first and replaced if needed.
  keep = page;
  PageRef body;
  ByteView bytes = ResolveRow(pages, *page, id.page, id.row, slot, body);
  if (body) keep = body;
  return bytes;
}

}  // namespace jet
