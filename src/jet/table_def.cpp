/*
 * Turns the chained pages of a table definition into a Table: counts, columns, real and logical
 * indexes, and usage-map pointers. The pages are first joined into one byte vector; a
 * bounds-checked walk then takes its sections in stored order, since each starts where the one
 * before ends and names vary in length. Two offset tables carry the differences between Jet 3 and
 * Jet 4, so one walk serves both. A second, shorter walk skips the same sections to reach the
 * long-value map list at the end. Damaged input ends in an exception, not in a partial Table.
 */
#include "jet/table_def.h"

#include <algorithm>
#include <unordered_set>

#include "jet/bytes.h"
#include "jet/page_file.h"
#include "jet/text_codec.h"

namespace jet {

namespace {

// The byte layout of a definition, per version.
struct DefLayout {
  size_t row_count, autonumber, table_type, variable_columns, columns, logical_indexes, real_indexes,
      owned_map, free_map, first_entry;
  size_t real_slot, column_block, real_def, logical_def;
  // Offsets inside one column block. The sort order and the Numeric scale and precision share
  // bytes (11 and 12 in Jet 4), so the column's type decides which reading applies.
  size_t col_number, col_var_index, col_sort, col_code_page, col_flags, col_misc, col_fixed_offset,
      col_length, col_scale, col_precision;
  size_t real_columns, real_map, real_first_page, real_flags;
};

constexpr DefLayout kJet4{16, 20, 40, 43, 45, 47, 51, 55, 59, 63,  //
                          12, 25, 52, 28,                          //
                          5,  7,  11, 13, 15, 16, 21, 23, 12, 11,  //
                          4,  34, 38, 46};
constexpr DefLayout kJet3{12, 16, 20, 23, 25, 27, 31, 35, 39, 43,  //
                          8,  18, 39, 20,                          //
                          1,  3,  9,  11, 13, 0,  14, 16, 10, 9,   //
                          0,  30, 34, 38};

// Codes 0, 13, 14 and those above 16 are not known; ReadTableDef treats such columns as Binary and
// keeps the stored code beside it.
bool KnownType(uint8_t t) { return (t >= 1 && t <= 12) || t == 15 || t == 16; }

class DefParser {
 public:
  // The view points into the caller's vector, so the vector must outlive the parser and must not
  // be resized meanwhile.
  DefParser(const PageFile& pages, uint32_t page, const std::vector<uint8_t>& bytes)
      : pages_(pages), page_(page), v_(bytes.data(), bytes.size()), jet4_(pages.IsJet4()) {}

  void Need(size_t offset, size_t length, const char* what) const {
    if (!v_.Has(offset, length))
      throw pages_.Error("table definition at page " + std::to_string(page_) + " is damaged: " + what +
                         " runs past its end");
  }
  uint8_t U8(size_t o, const char* what) const { return Need(o, 1, what), v_.U8(o); }
  uint16_t U16(size_t o, const char* what) const { return Need(o, 2, what), v_.U16(o); }
  uint32_t U32(size_t o, const char* what) const { return Need(o, 4, what), v_.U32(o); }

  // Reads a length-prefixed name at o and moves o past it, so consecutive calls read consecutive
  // names. The length counts bytes, not characters: a Jet 4 length of 4 moves o by 6, a Jet 3
  // length of 4 by 5.
  std::string Name(size_t& o, const char* what) const {
    std::string out;
    if (jet4_) {
      size_t n = U16(o, what);
      Need(o + 2, n, what);
      DecodeJet4Text(v_.data() + o + 2, n, out);
      o += 2 + n;
    } else {
      size_t n = U8(o, what);
      Need(o + 1, n, what);
      DecodeJet3Text(v_.data() + o + 1, n, pages_.header().code_page, out);
      o += 1 + n;
    }
    return out;
  }

  const PageFile& pages_;
  uint32_t page_;
  ByteView v_;
  bool jet4_;
};

}  // namespace

// Only the first page keeps its 8-byte header, so offsets within it equal offsets in the result.
// Two 4096-byte pages give 4096 + 4088 = 8184 bytes. Page numbers are appended to spanned, if
// given, in chain order, which TableWriter needs to map an offset back to its page.
std::vector<uint8_t> ReadDefinitionBytes(const PageFile& pages, uint32_t page,
                                         std::vector<uint32_t>* spanned) {
  std::vector<uint8_t> bytes;
  std::unordered_set<uint32_t> seen;
  uint32_t current = page;
  while (true) {
    // Without this check a chain that returns to an earlier page would make the loop append for
    // ever.
    if (!seen.insert(current).second)
      throw pages.Error("table definition at page " + std::to_string(page) + " chains into a loop at page " +
                        std::to_string(current));
    PageRef p = pages.Get(current);
    if ((*p)[0] != 0x02)
      throw pages.Error("page " + std::to_string(current) +
                        " should be a table definition (type 2) but has type " + std::to_string((*p)[0]));
    if (spanned) spanned->push_back(current);
    if (bytes.empty())
      bytes.assign(p->begin(), p->end());
    else
      bytes.insert(bytes.end(), p->begin() + 8, p->end());
    uint32_t next = Le32(p->data() + 4);
    if (next == 0) break;
    current = next;
  }
  return bytes;
}

std::unique_ptr<Table> ReadTableDef(const PageFile& pages, uint32_t page, const std::string& name) {
  auto table = std::make_unique<Table>();
  table->name = name;
  table->definition_page = page;
  std::vector<uint8_t> bytes = ReadDefinitionBytes(pages, page, &table->definition_pages);
  const DefLayout& L = pages.IsJet4() ? kJet4 : kJet3;
  DefParser d(pages, page, bytes);
  const bool jet4 = pages.IsJet4();

  table->row_count = d.U32(L.row_count, "row count");
  table->autonumber = d.U32(L.autonumber, "autonumber");
  table->table_type = static_cast<char>(d.U8(L.table_type, "table type"));
  table->variable_columns = d.U16(L.variable_columns, "column counts");
  const size_t column_count = d.U16(L.columns, "column counts");
  const size_t logical_count = d.U32(L.logical_indexes, "index counts");
  const size_t real_count = d.U32(L.real_indexes, "index counts");
  table->owned_pages_map = d.U32(L.owned_map, "usage-map pointers");
  table->free_space_map = d.U32(L.free_map, "usage-map pointers");
  // Both counts are 32-bit values from the file and size vectors below, so they are limited before
  // any allocation.
  if (real_count > 1000 || logical_count > 1000)
    throw pages.Error("table definition at page " + std::to_string(page) +
                      " is damaged: " + std::to_string(real_count) + " real / " +
                      std::to_string(logical_count) + " logical indexes");

  size_t o = L.first_entry;
  table->real_indexes.resize(real_count);
  for (size_t i = 0; i < real_count; ++i, o += L.real_slot)
    table->real_indexes[i].unique_count = d.U32(o + 4, "index slots");

  std::vector<Column> columns(column_count);
  for (size_t i = 0; i < column_count; ++i, o += L.column_block) {
    d.Need(o, L.column_block, "column blocks");
    Column& c = columns[i];
    c.stored_type = d.v_.U8(o);
    c.type = KnownType(c.stored_type) ? static_cast<ColumnType>(c.stored_type) : ColumnType::Binary;
    c.number = jet4 ? d.v_.U16(o + L.col_number) : d.v_.U8(o + L.col_number);
    c.var_index = d.v_.U16(o + L.col_var_index);
    c.flags = d.v_.U8(o + L.col_flags);
    c.fixed = (c.flags & 0x01) != 0;
    c.nullable = (c.flags & 0x02) != 0;
    c.autonumber = (c.flags & 0x04) != 0;
    c.compressed = jet4 && (d.v_.U8(o + L.col_misc) & 0x01) != 0;
    c.fixed_offset = d.v_.U16(o + L.col_fixed_offset);
    c.length = d.v_.U16(o + L.col_length);
    if (c.type == ColumnType::Numeric) {
      c.scale = d.v_.U8(o + L.col_scale);
      c.precision = d.v_.U8(o + L.col_precision);
    } else if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
      c.sort_order = d.v_.U16(o + L.col_sort);
      c.code_page = d.v_.U16(o + L.col_code_page);
      if (jet4) c.sort_version = d.v_.U8(o + L.col_sort + 3);
    }
  }
  // Names come after all the blocks, in block order, so they must be read before the columns are
  // sorted.
  for (Column& c : columns) c.name = d.Name(o, "column names");

  // Real index definitions refer to columns by number.
  std::vector<Column> sorted = columns;
  // Column numbers may have gaps, so an index's column number is turned into a position in this
  // sorted list: with numbers 0, 2 and 5, number 5 becomes position 2. The same list becomes
  // table->columns at the end, which keeps those positions valid.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Column& a, const Column& b) { return a.number < b.number; });
  auto position_of = [&](int number) -> int {
    for (size_t i = 0; i < sorted.size(); ++i)
      if (sorted[i].number == number) return static_cast<int>(i);
    return -1;
  };

  for (size_t i = 0; i < real_count; ++i, o += L.real_def) {
    d.Need(o, L.real_def, "index definitions");
    RealIndex& r = table->real_indexes[i];
    r.number = static_cast<int>(i);
    for (int k = 0; k < 10; ++k) {
      const size_t e = o + L.real_columns + 3 * static_cast<size_t>(k);
      uint16_t number = d.v_.U16(e);
      if (number == 0xFFFF) continue;
      int pos = position_of(number);
      if (pos < 0)
        throw pages.Error("table \"" + name + "\": index " + std::to_string(i) +
                          " names missing column number " + std::to_string(number));
      r.columns.push_back({pos, d.v_.U8(e + 2) != 0x00});  // 01 ascending, 00 descending
    }
    r.usage_map = d.v_.U32(o + L.real_map);
    r.first_page = d.v_.U32(o + L.real_first_page);
    r.flags = d.v_.U8(o + L.real_flags);
  }

  table->indexes.resize(logical_count);
  for (size_t i = 0; i < logical_count; ++i, o += L.logical_def) {
    d.Need(o, L.logical_def, "index definitions");
    Index& x = table->indexes[i];
    // Jet 4 entries have 4 extra bytes in front; from b on both versions agree, so b + 9 is byte
    // 13 of a Jet 4 entry and byte 9 of a Jet 3 one.
    const size_t b = jet4 ? o + 4 : o;
    x.number = static_cast<int>(d.v_.U32(b));
    uint32_t real = d.v_.U32(b + 4);
    // Keeps real_index usable as a subscript into real_indexes.
    if (real >= real_count)
      throw pages.Error("table \"" + name + "\": logical index " + std::to_string(i) +
                        " maps to real index " + std::to_string(real) + " of " + std::to_string(real_count));
    x.real_index = static_cast<int>(real);
    x.rel_index = d.v_.U32(b + 9);
    x.rel_table = d.v_.U32(b + 13);
    x.cascade_update = d.v_.U8(b + 17);
    x.cascade_delete = d.v_.U8(b + 18);
    x.kind = d.v_.U8(b + 19);
  }
  for (Index& x : table->indexes) x.name = d.Name(o, "index names");

  table->columns = std::move(sorted);
  return table;
}

std::vector<LongValueMapPointers> ReadLongValueMapPointers(const PageFile& pages, uint32_t page) {
  std::vector<LongValueMapPointers> out;
  if (!pages.IsJet4()) return out;
  const std::vector<uint8_t> bytes = ReadDefinitionBytes(pages, page, nullptr);
  DefParser d(pages, page, bytes);
  const DefLayout& L = kJet4;
  const size_t columns = d.U16(L.columns, "column counts");
  const size_t logical = d.U32(L.logical_indexes, "index counts");
  const size_t real = d.U32(L.real_indexes, "index counts");
  // Steps over the fixed-size sections without parsing them. With one real index and two columns
  // the first column name is at 63 + 12 + 50 = 125. The index definitions come after those names,
  // so the name lengths must be added first.
  size_t at = L.first_entry + L.real_slot * real + L.column_block * columns;
  for (size_t i = 0; i < columns; ++i) at += 2 + d.U16(at, "column names");
  at += L.real_def * real + L.logical_def * logical;
  for (size_t i = 0; i < logical; ++i) at += 2 + d.U16(at, "index names");
  // The end of the bytes or FF FF closes the list; an entry cut short makes U32 throw.
  while (d.v_.Has(at, 2)) {
    const uint16_t number = d.v_.U16(at);
    if (number == 0xFFFF) break;
    LongValueMapPointers maps;
    maps.column_number = number;
    maps.owned = d.U32(at + 2, "long-value maps");
    maps.free = d.U32(at + 6, "long-value maps");
    out.push_back(maps);
    at += 10;
  }
  return out;
}

}  // namespace jet
