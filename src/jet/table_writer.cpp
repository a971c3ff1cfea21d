/*
 * Appends, updates and deletes rows of one Jet 4 table and keeps its indexes, usage maps and
 * stored counters in step. Append and Update check values, keys, uniqueness and page needs before
 * they write the first page. Then long values are stored, the row is placed or changed, the index
 * entries follow, and the definition's counters are written last. The lists of data pages,
 * long-value maps and index editors are loaded once at construction and kept between calls. The
 * caller's Table is updated along with the file, and the next call starts from its counts.
 */
#include "jet/table_writer.h"

#include <algorithm>
#include <cstring>

#include "jet/index_editor.h"
#include "jet/index_key.h"
#include "jet/page_writer.h"
#include "jet/row_writer.h"
#include "jet/table_def.h"

namespace jet {

namespace {
// Offsets into the joined definition, the same as in the Jet 4 layout of table_def.cpp; the two
// must agree.
constexpr uint32_t kRowCountOffset = 16;
constexpr uint32_t kAutonumberOffset = 20;
constexpr uint32_t kIndexSlotsOffset = 63;
// Bits of RealIndex::flags.
constexpr uint8_t kIndexUnique = 0x01;
constexpr uint8_t kIndexIgnoreNulls = 0x02;
constexpr uint8_t kIndexRequired = 0x08;
constexpr uint32_t kLongValueTag = 0x4C41564C;  // "LVAL" as a table pointer
// A long-value field keeps the length in its low 30 bits.
constexpr size_t kLongValueMaxBytes = 0x3FFFFFFF;

// Pages one index insert can add at most: up to four leaves from splits, the
// root's leaf moved off the root, and each intermediate level rebuilt with up
// to eight more pages (a tree over Rows rows has at most log2(Rows) + 1 levels).
uint64_t IndexInsertPages(uint32_t rows) {
  // The sum is done in 64 bits, so a row count near the 32-bit limit cannot wrap. For 1000 rows,
  // 2^10 = 1024 is the first power to reach 1002, so levels is 10 and the result 5 + 8 * 11 = 93;
  // an empty table gives 21.
  uint64_t levels = 1;
  while ((uint64_t{1} << levels) < uint64_t{rows} + 2) ++levels;
  return 5 + 8 * (levels + 1);
}

// Bitmap pages a usage map can take while a call allocates: a new map page
// where an allocated page is past the ones it has, or an inline map turned
// into a reference map.
constexpr uint64_t kPagesPerMap = 3;
}  // namespace

TableWriter::TableWriter(Writer& writer, const Table& table)
    : writer_(writer),
      path_(writer.Path()),
      definition_page_(table.definition_page),
      definition_pages_(table.definition_pages),
      owned_(writer.Map(table.owned_pages_map)),
      free_(writer.Map(table.free_space_map)) {
  // A Table without a page list is taken to have a one-page definition; PatchDefinition throws if
  // a field lies beyond it.
  if (definition_pages_.empty()) definition_pages_.push_back(definition_page_);
  for (uint32_t p : owned_.Pages(writer_.PageCount())) {
    const uint8_t* bytes = writer_.Page(p);
    // The owned map may name pages that hold none of this table's rows; only type 1 pages that
    // point back at the definition count. PlaceRow searches this list with lower_bound, so it must
    // stay in ascending page order.
    if (bytes[0] == 1 && Get32(bytes + 4) == definition_page_) data_pages_.push_back(p);
  }
  ReadLongValueMaps();
  for (const RealIndex& ri : table.real_indexes) {
    // One editor per real index, in the same order, so indexes_[i] and table.real_indexes[i] mean
    // the same index everywhere below.
    auto editor = std::make_unique<IndexEditor>(writer_, definition_page_, ri.first_page, ri.usage_map);
    editor->Load();
    indexes_.push_back(std::move(editor));
  }
}

TableWriter::~TableWriter() = default;

// After the logical index names: per Memo/OLE column its number and two maps, ended by FF FF.
void TableWriter::ReadLongValueMaps() {
  // Walks the definition like ReadLongValueMapPointers in table_def.cpp, with the Jet 4 offsets
  // written out; a change to one walk belongs in the other too.
  const std::vector<uint8_t> d = ReadDefinitionBytes(writer_.Pages(), definition_page_, nullptr);
  auto u16 = [&](size_t o) -> uint32_t {
    if (o + 2 > d.size())
      throw writer_.Error("table definition " + std::to_string(definition_page_) + " is short");
    return Get16(&d[o]);
  };
  // The u16 helper returns uint32_t, so the shift of the upper half is unsigned; it also binds
  // tighter than the |.
  auto u32 = [&](size_t o) -> uint32_t { return u16(o) | u16(o + 2) << 16; };
  const uint32_t columns = u16(45), logical = u32(47), real = u32(51);
  size_t at = 63 + 12 * static_cast<size_t>(real) + 25 * static_cast<size_t>(columns);
  for (uint32_t i = 0; i < columns; ++i) at += 2 + u16(at);
  at += 52 * static_cast<size_t>(real) + 28 * static_cast<size_t>(logical);
  for (uint32_t i = 0; i < logical; ++i) at += 2 + u16(at);
  while (at + 2 <= d.size()) {
    const uint32_t number = u16(at);
    if (number == 0xFFFF) break;
    LongValueMaps maps;
    maps.owned = u32(at + 2);
    maps.free = u32(at + 6);
    long_value_maps_[static_cast<int>(number)] = maps;
    at += 10;
  }
}

// Tries the last page used, then pages emptied by DeleteAll, then a new page. The result is page
// << 8 | row, so page 300 and row 5 give 76805.
uint32_t TableWriter::PutLongValueRow(const Table& table, int number, const std::vector<uint8_t>& row) {
  auto it = long_value_maps_.find(number);
  if (it == long_value_maps_.end() || it->second.owned == 0)
    throw JetError(path_, "table \"" + table.name +
                              "\": the definition names no long-value pages for column " +
                              std::to_string(number));
  LongValueMaps& maps = it->second;
  const uint32_t page_size = writer_.PageSize();
  if (maps.last_page != 0) {
    uint8_t* page = writer_.Page(maps.last_page);
    // The 2 extra bytes are for the row's slot entry.
    const int r = DataPageFree(page) >= row.size() + 2 ? InsertRow(page, page_size, row) : -1;
    if (r >= 0) {
      writer_.Put(maps.last_page);
      return maps.last_page << 8 | static_cast<uint32_t>(r);
    }
    // The page was too full for this row, so it is withdrawn from the free map, and the page found
    // below becomes last_page.
    writer_.Map(maps.free).Set(maps.last_page, false);
  }
  while (!maps.empty.empty()) {
    const uint32_t p = maps.empty.back();
    // Taken off the list before it is tried, so a page that cannot take the row is not tried
    // again.
    maps.empty.pop_back();
    uint8_t* page = writer_.Page(p);
    if (page[0] != 1 || Get32(page + 4) != kLongValueTag) continue;
    const int r = InsertRow(page, page_size, row);
    if (r < 0) continue;
    writer_.Put(p);
    maps.last_page = p;
    return p << 8 | static_cast<uint32_t>(r);
  }
  const uint32_t n = writer_.Allocate(&writer_.Map(maps.owned));
  std::vector<uint8_t> page = NewDataPage(page_size, kLongValueTag);
  const int r = InsertRow(page.data(), page_size, row);
  // StoreLongValue keeps its rows within LongValueCapacity, 64 bytes under what Append counts as
  // the room of an empty page.
  if (r < 0) throw writer_.Error("internal: a long-value row does not fit an empty page");
  writer_.PutBytes(n, page);
  writer_.Map(maps.free).Set(n, true);
  maps.last_page = n;
  return n << 8 | static_cast<uint32_t>(r);
}

// What a page holds after its header and one 2-byte slot entry, less a margin of 64 bytes.
size_t TableWriter::LongValueCapacity() const { return writer_.PageSize() - kDataPageHeader - 2 - 64; }

// Must match the way StoreLongValue cuts a value, as Append reserves pages by it. Longer values
// are divided by capacity - 4, rounded up, since each chained row starts with a 4-byte pointer.
// With a capacity of 4000, 4000 bytes take 1 row, 4001 take 2 and 7993 take 3.
uint64_t TableWriter::LongValueRows(size_t bytes) const {
  const size_t capacity = LongValueCapacity();
  return bytes <= capacity ? 1 : (bytes + capacity - 5) / (capacity - 4);
}

void TableWriter::ReservePages(const Table& table, uint64_t pages, size_t indexes, size_t maps,
                               const char* what) {
  // Asks for an upper bound, not the exact need. For an empty table with 1 page, 2 indexes and 2
  // maps it is 1 + 2 * 21 + 5 * 3 = 58.
  writer_.Reserve(pages + indexes * IndexInsertPages(table.row_count) + (maps + indexes + 1) * kPagesPerMap,
                  std::string(what) + " table \"" + table.name + "\"");
}

std::string TableWriter::StoreLongValue(const Table& table, int number, const std::string& data) {
  const size_t capacity = LongValueCapacity();
  // The 12 bytes that stand in the row for a value kept elsewhere: length and flag, pointer, and 4
  // bytes left zero.
  std::string field(12, '\0');
  auto* f = reinterpret_cast<uint8_t*>(field.data());
  if (data.size() <= capacity) {
    const uint32_t pointer = PutLongValueRow(table, number, std::vector<uint8_t>(data.begin(), data.end()));
    // 0x40000000 marks a value held in a single row; a chain leaves the top two bits clear.
    // Append's check against kLongValueMaxBytes keeps the length itself out of those bits.
    Put32(f, static_cast<uint32_t>(data.size()) | 0x40000000u);
    Put32(f + 4, pointer);
    return field;
  }
  // A chain, written from its end so that each row knows the next.
  const size_t chunk = capacity - 4;
  std::vector<size_t> starts;
  for (size_t at = 0; at < data.size(); at += chunk) starts.push_back(at);
  uint32_t next = 0;
  // With a capacity of 4000, a 9000-byte value is cut at 0, 3996 and 7992. The 1008-byte tail is
  // written first with next = 0, which ends the chain, and the head last, so next finishes as the
  // pointer to the head. An empty value does not get here, as it fits a single row.
  for (size_t k = starts.size(); k-- > 0;) {
    const size_t length = std::min(data.size(), starts[k] + chunk) - starts[k];
    std::vector<uint8_t> row(4 + length);
    Put32(row.data(), next);
    std::memcpy(row.data() + 4, data.data() + starts[k], length);
    next = PutLongValueRow(table, number, row);
  }
  Put32(f, static_cast<uint32_t>(data.size()));
  Put32(f + 4, next);
  return field;
}

// The primary key when it is among the logical indexes on real index Real,
// else every one of them: a relationship's index (".rC...") alone would tell
// the user nothing.
std::string TableWriter::IndexName(const Table& table, size_t real) const {
  std::string names;
  for (const jet::Index& ix : table.indexes) {
    if (static_cast<size_t>(ix.real_index) != real) continue;
    if (ix.primary()) return ix.name;
    // The callers put quotes around the result, so the separator closes and reopens them; each
    // name in the message ends up in its own pair.
    names += (names.empty() ? "" : "\", \"") + ix.name;
  }
  return names.empty() ? "#" + std::to_string(real) : names;
}

TableWriter::Keys TableWriter::KeysOf(const Table& table, const std::vector<Value>& values,
                                      const std::vector<bool>* only) const {
  // Both lists run parallel to table.real_indexes; an index left out by only gets an empty key and
  // stored = false, so that the positions still match.
  Keys keys;
  for (size_t i = 0; i < table.real_indexes.size(); ++i) {
    const RealIndex& ri = table.real_indexes[i];
    if (only && !(*only)[i]) {
      keys.key.emplace_back();
      keys.stored.push_back(false);
      continue;
    }
    std::string key, why;
    if (!TryIndexKey(table, ri, values, key, &why))
      throw JetError(path_, "table \"" + table.name + "\", index \"" + IndexName(table, i) + "\": " + why);
    bool all_null = true, any_null = false;
    for (const IndexColumn& ic : ri.columns) {
      const bool null = values[ic.column].IsNull();
      all_null = all_null && null;
      any_null = any_null || null;
    }
    bool primary = false;
    for (const jet::Index& ix : table.indexes)
      if (static_cast<size_t>(ix.real_index) == i && ix.primary()) primary = true;
    // A primary key refuses a Null even when its real index lacks the required flag.
    if (any_null && (primary || (ri.flags & kIndexRequired)))
      throw JetError(path_, "table \"" + table.name + "\": index \"" + IndexName(table, i) +
                                "\" does not allow a Null in its columns");
    keys.key.push_back(std::move(key));
    // An entry is left out only when the index ignores Nulls and every column is Null; a
    // two-column key with one Null is still stored.
    keys.stored.push_back(!(all_null && (ri.flags & kIndexIgnoreNulls)));
  }
  return keys;
}

void TableWriter::CheckRequired(const Table& table, const std::vector<Value>& values,
                                const std::vector<bool>* only) const {
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    // With only given, an old Null in a column the caller does not change is let through.
    if (only && !(*only)[i]) continue;
    if (!c.nullable && c.type != ColumnType::Boolean && values[i].IsNull())
      throw JetError(
          path_, "table \"" + table.name + "\": column \"" + c.name + "\" is required and cannot be Null");
  }
}

// Writes a little-endian 32-bit value byte by byte, as it may straddle two definition pages. Pages
// after the first add page_size - 8 bytes each: with 4096-byte pages, offset 4094 puts two bytes
// at 4094 and 4095 of the first page and two at 8 and 9 of the second. The pages are only noted in
// touched_; WriteCounters puts them.
void TableWriter::PatchDefinition(uint32_t offset, uint32_t value) {
  const uint32_t page_size = writer_.PageSize();
  for (int b = 0; b < 4; ++b) {
    const uint32_t at = offset + static_cast<uint32_t>(b);
    size_t k = 0;
    uint32_t in_page = at;
    if (at >= page_size) {
      k = 1 + (at - page_size) / (page_size - 8);
      in_page = 8 + (at - page_size) % (page_size - 8);
    }
    if (k >= definition_pages_.size()) throw writer_.Error("table definition shorter than its fields");
    writer_.Page(definition_pages_[k])[in_page] = static_cast<uint8_t>(value >> (8 * b));
    touched_.insert(definition_pages_[k]);
  }
}

// Comes last in each change, since it takes the unique counts from the editors after their inserts
// and removals.
void TableWriter::WriteCounters(const Table& table, uint32_t rows, uint32_t autonumber) {
  PatchDefinition(kRowCountOffset, rows);
  PatchDefinition(kAutonumberOffset, autonumber);
  for (size_t i = 0; i < indexes_.size(); ++i)
    PatchDefinition(kIndexSlotsOffset + 12 * static_cast<uint32_t>(i) + 4, indexes_[i]->UniqueCount());
  // Counters sit in the first definition page, index slots may run onto the next.
  for (uint32_t p : definition_pages_) {
    // The erase returns 1 only for a patched page, so the others are not put, and touched_ ends up
    // empty for the next call.
    if (touched_.erase(p)) writer_.Put(p);
  }
  // Keep the caller's view of the table in step with the file.
  Table& live = const_cast<Table&>(table);
  // Later calls start from these values: Append adds 1 to table.row_count and counts on from
  // table.autonumber. The Table passed in must therefore not be an object declared const.
  live.row_count = rows;
  live.autonumber = autonumber;
  for (size_t i = 0; i < indexes_.size() && i < live.real_indexes.size(); ++i)
    live.real_indexes[i].unique_count = indexes_[i]->UniqueCount();
}

uint32_t TableWriter::PlaceRow(const std::vector<uint8_t>& row, uint16_t& slot) {
  const uint32_t page_size = writer_.PageSize();
  // First fit from hint_ on, so that a run of appends does not look at the full pages again each
  // time.
  for (size_t i = hint_; i < data_pages_.size(); ++i) {
    uint8_t* page = writer_.Page(data_pages_[i]);
    if (DataPageFree(page) >= row.size() + 2) {
      const int r = InsertRow(page, page_size, row);
      if (r >= 0) {
        writer_.Put(data_pages_[i]);
        hint_ = i;
        slot = static_cast<uint16_t>(r);
        return data_pages_[i];
      }
    }
    // Full for this row: it leaves the free-space map.
    if (i + 1 == data_pages_.size() || DataPageFree(page) < 64) free_.Set(data_pages_[i], false);
    // Pages passed over are not tried for later, smaller rows until a new page sorts before them
    // or DeleteAll resets hint_.
    if (i == hint_) ++hint_;
  }
  const uint32_t n = writer_.Allocate(&owned_);
  std::vector<uint8_t> page = NewDataPage(page_size, definition_page_);
  const int r = InsertRow(page.data(), page_size, row);
  if (r < 0) throw writer_.Error("internal: a row does not fit an empty page");
  writer_.PutBytes(n, page);
  free_.Set(n, true);
  // Keeps the list ascending: with pages 10, 20 and 40, a new page 30 goes to position 2. The
  // position is saved in hint_ before the insert, which invalidates the iterator.
  const auto at = std::lower_bound(data_pages_.begin(), data_pages_.end(), n);
  hint_ = static_cast<size_t>(at - data_pages_.begin());
  data_pages_.insert(at, n);
  slot = static_cast<uint16_t>(r);
  return n;
}

// The pairs name columns by position in table.columns, not by stored column number; if a position
// occurs twice, the last value counts.
RowId TableWriter::Append(const Table& table, const std::vector<std::pair<int, Value>>& values) {
  const size_t columns = table.columns.size();
  std::vector<Value> row(columns);
  std::vector<bool> set(columns, false);
  for (const auto& [index, value] : values) {
    if (index < 0 || static_cast<size_t>(index) >= columns)
      throw JetError(path_, "table \"" + table.name + "\": no column number " + std::to_string(index));
    row[index] = value;
    set[index] = true;
  }
  // A local copy: the table's counter moves only in WriteCounters, so a row refused by a check
  // uses up no number.
  uint32_t autonumber = table.autonumber;
  for (size_t i = 0; i < columns; ++i) {
    const Column& c = table.columns[i];
    // Defaults fill only the columns that were not given; a Null given by the caller is not
    // replaced.
    if (!set[i] && i < defaults_.size() && !defaults_[i].IsNull()) row[i] = defaults_[i];
    if (!c.autonumber || c.type != ColumnType::Long) continue;
    // From a counter of 7, a missing or Null value becomes 8; a given 20 is kept and raises the
    // counter to 20; a given 3 is kept and leaves it at 7. The counter stops at the largest value
    // a signed 32-bit column can hold.
    if (!set[i] || row[i].IsNull()) {
      if (autonumber == 0x7FFFFFFFu)
        throw JetError(path_, "table \"" + table.name + "\": autonumber exhausted");
      row[i] = Value::Long(static_cast<int32_t>(++autonumber));
    } else if (row[i].IsInteger() && row[i].AsInt64() > static_cast<int64_t>(autonumber) &&
               row[i].AsInt64() <= INT32_MAX) {
      autonumber = static_cast<uint32_t>(row[i].AsInt64());
    }
  }
  CheckRequired(table, row, nullptr);
  // Long values (Memo, OLE) leave the row, longest first, until it fits a
  // page. The row is packed first with a reference-sized field for each, so
  // that every other value is checked and the row's size is known before
  // anything is written.
  std::vector<std::string> stored(columns), fields(columns);
  std::vector<size_t> longs;
  for (size_t i = 0; i < columns; ++i) {
    const Column& c = table.columns[i];
    if ((c.type != ColumnType::Memo && c.type != ColumnType::OLE) || row[i].IsNull()) continue;
    if (c.type == ColumnType::Memo && !row[i].IsString())
      throw JetError(path_, ColumnError(table, c, "a text is expected"));
    stored[i] = c.type == ColumnType::Memo ? MemoBytes(row[i].AsText()) : row[i].AsBytes();
    if (stored[i].size() > kLongValueMaxBytes)
      throw JetError(
          path_, ColumnError(table, c,
                             "a value of " + std::to_string(stored[i].size()) + " bytes is longer than the " +
                                 std::to_string(kLongValueMaxBytes) + " a long value can hold"));
    // As long as the field StoreLongValue returns, so the packed size stays right when the real
    // field replaces this one.
    fields[i].assign(12, '\0');
    longs.push_back(i);
  }
  // Packing first: a value that does not fit its column is the error to report.
  std::vector<uint8_t> bytes = EncodeRow(path_, table, row, &fields);
  const size_t room = writer_.PageSize() - kDataPageHeader - 2;
  size_t size = bytes.size();
  for (size_t i : longs) size += stored[i].size();  // inline: the field, then the data
  std::stable_sort(longs.begin(), longs.end(),
                   [&](size_t a, size_t b) { return stored[a].size() > stored[b].size(); });
  std::vector<size_t> moved;
  // Moving a value takes away its data but leaves its 12-byte field. If the room were 4000 and the
  // row 100 bytes with its fields, values of 3000 and 1500 would make 4600; moving the first
  // leaves 1600, and the second stays.
  for (size_t i : longs) {
    if (size <= room) {
      fields[i].clear();  // stays in the row
      continue;
    }
    size -= stored[i].size();
    moved.push_back(i);
  }
  if (size > room)
    throw JetError(path_, "table \"" + table.name + "\": the row is too long for a page (" +
                              std::to_string(size) + " bytes)");
  // With nothing moved the row can be packed in its final form now; otherwise that waits for the
  // pointers from StoreLongValue.
  if (moved.empty()) bytes = EncodeRow(path_, table, row);
  const Keys keys = KeysOf(table, row, nullptr);
  for (size_t i = 0; i < indexes_.size(); ++i) {
    const RealIndex& ri = table.real_indexes[i];
    if (!(ri.flags & kIndexUnique) || !keys.stored[i]) continue;
    bool any_null = false;
    for (const IndexColumn& ic : ri.columns) any_null = any_null || row[ic.column].IsNull();
    // Keys with a Null in any column are exempt from the uniqueness check.
    if (!any_null && indexes_[i]->HasKey(keys.key[i]))
      throw JetError(path_, "table \"" + table.name +
                                "\": the value would duplicate a key of the unique index \"" +
                                IndexName(table, i) + "\"; the row was not stored");
  }
  uint64_t pages = 1;  // a data page
  for (size_t i : moved) {
    // Pages emptied by DeleteAll take the value's rows first.
    const uint64_t rows = LongValueRows(stored[i].size());
    const auto maps = long_value_maps_.find(table.columns[i].number);
    const uint64_t empty = maps == long_value_maps_.end() ? 0 : maps->second.empty.size();
    // The min keeps the unsigned subtraction from wrapping when more pages are empty than the
    // value needs.
    pages += rows - std::min(rows, empty);
  }
  // Only indexes that will store this key are counted. The maps are the table's owned and
  // free-space maps, plus the same pair for the column of each moved value.
  ReservePages(table, pages, static_cast<size_t>(std::count(keys.stored.begin(), keys.stored.end(), true)),
               2 + 2 * moved.size(), "a row appended to");
  if (!moved.empty()) {
    for (size_t i : moved) fields[i] = StoreLongValue(table, table.columns[i].number, stored[i]);
    bytes = EncodeRow(path_, table, row, &fields);
  }
  // Checked: now write.
  RowId id;
  // The index entries need the row's final id, so the row is placed before any key goes in.
  id.page = PlaceRow(bytes, id.row);
  for (size_t i = 0; i < indexes_.size(); ++i) {
    if (!keys.stored[i]) continue;
    indexes_[i]->Insert(keys.key[i], id);
    indexes_[i]->Flush();
  }
  WriteCounters(table, table.row_count + 1, autonumber);
  return id;
}

// Empties the pages but gives none back: they stay in the owned maps and are filled again by later
// rows.
void TableWriter::DeleteAll(const Table& table) {
  const uint32_t page_size = writer_.PageSize();
  for (uint32_t p : data_pages_) {
    uint8_t* page = writer_.Page(p);
    // Offset 12 holds the page's row count; a page that is already empty is not written again.
    if (Get16(page + 12) != 0) {
      DeleteAllOnPage(page, page_size);
      writer_.Put(p);
    }
    // Restores the bits PlaceRow cleared when pages filled up; resetting hint_ below makes it
    // start from the first page again.
    free_.Set(p, true);
  }
  hint_ = 0;
  for (auto& [number, maps] : long_value_maps_) {
    if (maps.owned == 0) continue;
    maps.empty.clear();
    // Forgotten as well, or the next value would go to the page used last before it looked at the
    // lowest emptied one.
    maps.last_page = 0;
    const std::vector<uint32_t> owned = writer_.Map(maps.owned).Pages(writer_.PageCount());
    for (auto p = owned.rbegin(); p != owned.rend(); ++p) {
      const uint8_t* page = writer_.Page(*p);
      if (page[0] == 1 && Get32(page + 4) == kLongValueTag) maps.empty.push_back(*p);  // lowest taken first
    }
    for (uint32_t p : owned) {
      uint8_t* page = writer_.Page(p);
      if (page[0] != 1 || Get32(page + 4) != kLongValueTag) continue;
      if (Get16(page + 12) != 0) {
        DeleteAllOnPage(page, page_size);
        writer_.Put(p);
      }
      if (maps.free != 0) writer_.Map(maps.free).Set(p, true);
    }
  }
  for (auto& index : indexes_) {
    index->Clear();
    index->Flush();
  }
  // The autonumber counter is kept, so new rows do not reuse the numbers of deleted ones.
  WriteCounters(table, 0, table.autonumber);
}

void TableWriter::Update(const Table& table, RowId id, const std::vector<Value>& old,
                         const std::vector<std::pair<int, Value>>& values) {
  // The old values must be the row's present ones: changes are found by comparing with them, and
  // the index entries to remove are built from them.
  const size_t columns = table.columns.size();
  if (old.size() != columns) throw writer_.Error("internal: row values do not match the table");
  std::vector<Value> row = old;
  std::vector<bool> changed(columns, false);
  bool repack = false;
  for (const auto& [index, value] : values) {
    if (index < 0 || static_cast<size_t>(index) >= columns)
      throw JetError(path_, "table \"" + table.name + "\": no column number " + std::to_string(index));
    // An equal value is no change, so it sets off neither the type checks nor an index update.
    if (row[index] == value) continue;
    const Column& c = table.columns[index];
    // Fixed-width and Boolean columns are patched in place; the others need the whole row packed
    // again.
    if (!c.fixed && c.type != ColumnType::Boolean) {
      // A new variable-width value means a new row image; memos may live off
      // the row, and rewriting them is not supported.
      if (c.type == ColumnType::Memo || c.type == ColumnType::OLE)
        throw JetError(path_, ColumnError(table, c,
                                          std::string("changing ") + ColumnTypeName(c.type) +
                                              " values is not supported"));
      if (c.type != ColumnType::Text && c.type != ColumnType::Binary)
        throw JetError(
            path_, ColumnError(table, c,
                               std::string("changing a variable-width ") + ColumnTypeName(c.type) + " (a " +
                                   ColumnTypeName(c.type) +
                                   " column kept in the variable part of the row) is not supported"));
      repack = true;
    }
    row[index] = value;
    changed[index] = true;
  }
  if (std::none_of(changed.begin(), changed.end(), [](bool b) { return b; })) return;
  // The table's columns decide, not the row's values: a Memo column stops the change even if it is
  // Null in this row.
  if (repack)
    for (const Column& c : table.columns)
      if (c.type == ColumnType::Memo || c.type == ColumnType::OLE)
        throw JetError(path_,
                       "table \"" + table.name +
                           "\": changing variable-width values of a table with long values is not supported");
  CheckRequired(table, row, &changed);
  // Only the indexes over a changed column are touched (their keys must be computable).
  std::vector<bool> touched(indexes_.size(), false);
  for (size_t i = 0; i < indexes_.size(); ++i)
    for (const IndexColumn& ic : table.real_indexes[i].columns)
      if (ic.column >= 0 && static_cast<size_t>(ic.column) < columns && changed[ic.column]) touched[i] = true;
  // Untouched indexes get placeholder entries with empty keys, which the loops below pass over by
  // testing touched.
  const Keys before = KeysOf(table, old, &touched);
  const Keys after = KeysOf(table, row, &touched);
  for (size_t i = 0; i < indexes_.size(); ++i) {
    const RealIndex& ri = table.real_indexes[i];
    if (!touched[i] || !(ri.flags & kIndexUnique) || !after.stored[i] || before.key[i] == after.key[i])
      continue;
    bool any_null = false;
    for (const IndexColumn& ic : ri.columns) any_null = any_null || row[ic.column].IsNull();
    // The row's own entry is left out of the search, so it cannot count as its own duplicate.
    if (!any_null && indexes_[i]->HasKeyOtherThan(after.key[i], id))
      throw JetError(path_, "table \"" + table.name +
                                "\": the value would duplicate a key of the unique index \"" +
                                IndexName(table, i) + "\"; the row was not changed");
  }
  size_t inserts = 0;
  for (size_t i = 0; i < indexes_.size(); ++i)
    if (touched[i] && after.stored[i] && before.key[i] != after.key[i]) ++inserts;
  // Only new index entries are reserved for, since the row itself stays on its page.
  if (inserts > 0) ReservePages(table, 0, inserts, 0, "a row changed in");
  // Locate the row's bytes (an overflow stub points at them).
  uint32_t page_number = id.page, slot = id.row;
  uint32_t offset = 0, length = 0;
  uint16_t flags = 0;
  // Hop 0 is the row's own slot and hop 1 the body behind a stub; a second stub is refused.
  // Afterwards page_number and slot name the body, while id still identifies the row.
  for (int hop = 0;; ++hop) {
    if (page_number >= writer_.PageCount() || hop > 1)
      throw JetError(path_, "table \"" + table.name + "\": row " + std::to_string(id.page) + ":" +
                                std::to_string(id.row) + " cannot be found");
    const uint8_t* page = writer_.Page(page_number);
    if (page[0] != 1 || !SlotBounds(page, writer_.PageSize(), slot, offset, length, flags) ||
        (flags & kRowDeleted) == kRowDeleted)
      throw JetError(path_, "table \"" + table.name + "\": no live row at " + std::to_string(id.page) + ":" +
                                std::to_string(id.row));
    if ((flags & kRowOverflow) && length >= 4) {
      const uint32_t pointer = Get32(page + offset);
      page_number = pointer >> 8;
      slot = pointer & 0xFF;
      continue;
    }
    break;
  }
  if (repack) {
    // The row packed again takes its old slot, if the page has the room.
    const std::vector<uint8_t> image = EncodeRow(path_, table, row);
    if (!ReplaceRow(writer_.Page(page_number), writer_.PageSize(), slot, image))
      throw JetError(path_, "table \"" + table.name + "\": row " + std::to_string(id.page) + ":" +
                                std::to_string(id.row) + " was not changed: with the new values it takes " +
                                std::to_string(image.size()) +
                                " bytes and no longer fits its page (a changed row is not moved to another "
                                "page)");
  } else {
    uint8_t* bytes = writer_.Page(page_number) + offset;
    // The columns are patched in a copy: if a later one throws, the page still has its old bytes.
    std::vector<uint8_t> patched(bytes, bytes + length);
    for (size_t i = 0; i < columns; ++i)
      if (changed[i]) PatchFixedColumn(path_, table, static_cast<int>(i), row[i], patched.data(), length);
    std::copy(patched.begin(), patched.end(), bytes);
  }
  writer_.Put(page_number);
  // Index entries keep naming id, the stub's place, even when the body lies on another page. An
  // index whose key and stored state are both unchanged is left alone; otherwise the old entry
  // goes before the new one is inserted.
  for (size_t i = 0; i < indexes_.size(); ++i) {
    if (!touched[i] || (before.key[i] == after.key[i] && before.stored[i] == after.stored[i])) continue;
    if (before.stored[i]) indexes_[i]->Remove(before.key[i], id);
    if (after.stored[i]) indexes_[i]->Insert(after.key[i], id);
    indexes_[i]->Flush();
  }
  // A changed autonumber value can raise the counter, as in Append, but not lower it.
  uint32_t autonumber = table.autonumber;
  for (size_t i = 0; i < columns; ++i)
    if (changed[i] && table.columns[i].autonumber && row[i].IsInteger() &&
        row[i].AsInt64() > static_cast<int64_t>(autonumber) && row[i].AsInt64() <= INT32_MAX)
      autonumber = static_cast<uint32_t>(row[i].AsInt64());
  // The row count stays the same, but the unique counts of the changed indexes may not.
  WriteCounters(table, table.row_count, autonumber);
}

}  // namespace jet
