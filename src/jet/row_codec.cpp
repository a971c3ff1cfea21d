/*
 * Turns the stored bytes of a table row into typed values, for the Jet 3 and Jet 4 layouts.
 * FetchRow gets from a page and row number to bytes, with DataRowCount and DataRowSlot checking
 * the slot table on the way. RowDecoder::Decode works from the end of the row, where the null
 * mask, variable column count and offsets lie, and then fills one Value per column; Memo and OLE
 * fields go on to ReadLongValue, which may fetch rows from other pages. Both are const but reuse
 * scratch members, so two threads must not share a decoder. Damage is reported by throwing.
 */
#include "jet/row_codec.h"

#include <cstring>

#include "jet/text_codec.h"

namespace jet {

namespace {

std::string Where(uint32_t page, unsigned row) {
  return "row " + std::to_string(row) + " of page " + std::to_string(page);
}


// Decimal text of a Numeric field: sign byte, then a 128-bit magnitude as four
// little-endian 32-bit words, most significant word first.
std::string NumericText(const uint8_t* p, int scale) {
  uint32_t w[4];
  for (int i = 0; i < 4; ++i) w[i] = Le32(p + 1 + 4 * i);
  std::string digits;
  bool zero = false;
  // Each pass divides the whole 128-bit number by 10 and yields its lowest digit. A magnitude of
  // 1234 gives 4, 3, 2, 1, and with scale 2 the text is 12.34. The loop runs at least once, so
  // zero yields one digit.
  while (!zero) {
    uint64_t rem = 0;
    zero = true;
    for (uint32_t& word : w) {
      // rem is at most 9, so cur stays below 10 * 2^32 and the quotient fits back into the 32-bit
      // word.
      uint64_t cur = rem << 32 | word;
      word = static_cast<uint32_t>(cur / 10);
      rem = cur % 10;
      if (word) zero = false;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + rem));
  }
  while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
  // The padding above guarantees a digit before the point: 5 at scale 2 became 005 and now reads
  // 0.05.
  if (scale > 0) digits.insert(digits.end() - scale, '.');
  if (p[0] & 0x80) digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace

size_t FixedSize(const Column& c) {
  switch (c.type) {
    // A Boolean takes no bytes of its own; Decode reads it from the null mask.
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long:
    case ColumnType::Single: return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    // One sign byte and 16 bytes of magnitude, the layout NumericText reads.
    case ColumnType::Numeric: return 17;
    default: return static_cast<size_t>(c.length);
  }
}

unsigned DataRowCount(const PageFile& pages, const PageBuffer& page, uint32_t page_number) {
  const DataPageLayout L = DataLayout(pages.IsJet4());
  unsigned count = Le16(page.data() + L.row_count);
  // Once this holds, a slot of any row below count can be read without leaving the page, which
  // DataRowSlot depends on.
  if (L.first_slot + 2 * static_cast<size_t>(count) > page.size())
    throw pages.Error("data page " + std::to_string(page_number) + " is damaged: row count " +
                      std::to_string(count) + " does not fit the page");
  return count;
}

RowSlot DataRowSlot(const PageFile& pages, const PageBuffer& page, uint32_t page_number, unsigned row) {
  return DataRowSlot(pages, page, page_number, row, DataRowCount(pages, page, page_number));
}

// Takes a count that DataRowCount has already checked, so a loop over a page need not check it for
// each row. The slot is read before any test, so row must be below count.
RowSlot DataRowSlot(const PageFile& pages, const PageBuffer& page, uint32_t page_number, unsigned row,
                    unsigned count) {
  const DataPageLayout L = DataLayout(pages.IsJet4());
  const uint8_t* slots = page.data() + L.first_slot;
  RowSlot s;
  uint16_t word = Le16(slots + 2 * row);
  // The top three bits are flags and the low 13 the offset: 0x4F00 splits into flags 0x4000 and
  // start 3840.
  s.flags = word & 0xE000;
  s.start = word & 0x1FFF;
  s.end = row == 0 ? static_cast<uint32_t>(page.size()) : (Le16(slots + 2 * (row - 1)) & 0x1FFFu);
  const size_t table_end = L.first_slot + 2 * static_cast<size_t>(count);
  // A deleted row with no bytes left is not damage. It comes back as an empty range, with its end
  // held to the page size, before the stricter checks below could reject it.
  if (s.deleted() && s.start >= s.end) {
    s.start = s.end = std::min<uint32_t>(s.end, static_cast<uint32_t>(page.size()));
    return s;
  }
  if (s.start < table_end || s.end > page.size() || s.start > s.end)
    throw pages.Error("data page " + std::to_string(page_number) + " is damaged: " + Where(page_number, row) +
                      " has offsets " + std::to_string(s.start) + ".." + std::to_string(s.end));
  return s;
}

// The returned view points into the page that keep holds, so it is good only as long as keep is.
// Passing the same keep to another call lets go of the earlier page and of views into it.
ByteView FetchRow(const PageFile& pages, uint32_t page, unsigned row, PageRef& keep, const char* what) {
  keep = pages.Get(page);
  if ((*keep)[0] != 0x01)
    throw pages.Error(std::string(what) + " points at page " + std::to_string(page) +
                      ", which is not a data page");
  if (row >= DataRowCount(pages, *keep, page))
    throw pages.Error(std::string(what) + " points at " + Where(page, row) + ", which does not exist");
  RowSlot s = DataRowSlot(pages, *keep, page, row);
  return ByteView(keep->data() + s.start, s.end - s.start);
}

RowDecoder::RowDecoder(const PageFile& pages, const Table& table)
    : pages_(pages), table_(table), jet4_(pages.IsJet4()) {
  // Fixed offsets count from just after the column count, so offset 4 is row byte 6 in Jet 4 and
  // byte 5 in Jet 3. The plan is worked out once here and keeps the order of table.columns, which
  // Decode and ColumnDamaged rely on when they use one index for both.
  const size_t fixed_start = jet4_ ? 2 : 1;
  for (const Column& c : table.columns)
    plan_.push_back(ColumnPlan{c.type, c.fixed, static_cast<uint32_t>(c.number),
                               static_cast<uint32_t>(fixed_start + static_cast<size_t>(c.fixed_offset)),
                               static_cast<uint32_t>(FixedSize(c)), static_cast<uint32_t>(c.var_index)});
}

// Does not return. The checks in Decode count on the throw to stop before a bad offset is used.
void RowDecoder::Damaged(RowId id, const std::string& what) const {
  throw pages_.Error("table \"" + table_.name + "\", " + Where(id.page, id.row) + ": " + what);
}

void RowDecoder::ColumnDamaged(RowId id, size_t column, const std::string& what) const {
  Damaged(id, "column \"" + table_.columns[column].name + "\" " + what);
}

void RowDecoder::DecodeText(const uint8_t* p, size_t n, std::string& out) const {
  if (jet4_)
    DecodeJet4Text(p, n, out);
  else
    DecodeJet3Text(p, n, pages_.header().code_page, out);
}

void RowDecoder::Decode(ByteView row, RowId id, std::vector<Value>& values) const {
  const size_t n = row.size();
  const uint8_t* r = row.data();
  values.resize(table_.columns.size());
  const size_t count_size = jet4_ ? 2 : 1;
  if (n < count_size) Damaged(id, "row shorter than its column count");
  const size_t row_cols = jet4_ ? row.U16(0) : row.U8(0);
  const size_t mask_size = (row_cols + 7) / 8;
  // Tested before the subtractions below, which are unsigned and would wrap. In a 40-byte Jet 4
  // row with 10 columns the mask takes 2 bytes at 38 and the variable column count sits at 36.
  if (n < count_size + mask_size + count_size) Damaged(id, "row too short for its null mask");
  const size_t mask_at = n - mask_size;
  const size_t var_count_at = mask_at - count_size;
  const size_t row_vars = jet4_ ? row.U16(var_count_at) : row.U8(var_count_at);
  if (table_.columns.empty() && row_cols > 0)
    Damaged(id, "the table's definition has no columns, but the row holds " + std::to_string(row_cols));
  if (row_vars > row_cols)
    Damaged(id, "the row counts " + std::to_string(row_vars) + " variable-length columns among its " +
                    std::to_string(row_cols) + " columns");

  // Variable offsets: var_offsets[i] for slot i, var_offsets[row_vars] the end of data.
  std::vector<uint32_t>& var_offsets = var_offsets_;
  var_offsets.resize(row_vars + 1);
  size_t table_start;  // where the offsets (and a Jet 3 jump table) begin
  if (jet4_) {
    if (var_count_at < 2 * (row_vars + 1) + count_size)
      Damaged(id, "variable offsets run past the row start");
    table_start = var_count_at - 2 * (row_vars + 1);
    // Offsets are stored backwards from the count: with the count at 36 and 2 variable columns,
    // slot 0 is at 34, slot 1 at 32 and the end of data at 30.
    for (size_t i = 0; i <= row_vars; ++i) var_offsets[i] = row.U16(var_count_at - 2 * (i + 1));
  } else {
    // Jet 3 offsets are single bytes, so a longer row also keeps jump bytes, each naming the slot
    // from which another 256 is added. A 300-byte row has 299 / 256 = 1 of them.
    size_t jumps = (n - 1) / 256;
    if (var_count_at < jumps + row_vars + 1 + count_size)
      Damaged(id, "variable offsets run past the row start");
    const size_t first = var_count_at - jumps - 1;  // slot 0's offset; slot i at first - i
    // In a row just over 256 bytes the offsets may begin below 256, and then the last jump byte
    // keeps its place but is not applied. With 258 bytes, a 2-byte mask and 3 slots, first is 253
    // and 250 / 256 is 0, so jumps falls to 0 while first stays.
    if ((first - row_vars) / 256 < jumps) --jumps;
    table_start = first - row_vars;
    size_t used = 0;
    for (size_t i = 0; i <= row_vars; ++i) {
      while (used < jumps && i == r[var_count_at - 1 - used]) ++used;
      // If the single jump byte holds 2, slots 0 and 1 are taken as stored, and a stored 10 in
      // slot 2 means offset 266.
      var_offsets[i] = r[first - i] + static_cast<uint32_t>(used * 256);
    }
  }
  const size_t data_end = var_offsets[row_vars];
  // The variable data ends where the offsets begin, and runs in slot order.
  if (data_end > table_start)
    Damaged(id, "the variable data ends at " + std::to_string(data_end) + ", inside the offsets from " +
                    std::to_string(table_start));
  for (size_t i = 0; i < row_vars; ++i)
    if (var_offsets[i] > var_offsets[i + 1])
      Damaged(id, "variable offsets out of order at slot " + std::to_string(i));

  const ColumnPlan* const plan = plan_.data();
  Value* const out = values.data();
  const size_t columns = plan_.size();
  for (size_t ci = 0; ci < columns; ++ci) {
    const ColumnPlan& c = plan[ci];
    Value& v = out[ci];
    const size_t num = c.number;
    // A row may count fewer columns than the table has; those beyond its count have no mask bit
    // and come out null.
    const bool present = num < row_cols;
    const bool bit = present && (r[mask_at + num / 8] >> (num % 8) & 1) != 0;
    // Must come before the null test: for a Boolean the mask bit is the value, so a clear bit
    // means false, not null.
    if (c.type == ColumnType::Boolean) {
      v.SetInt(ColumnType::Boolean, bit ? 1 : 0);
      continue;
    }
    if (!bit) {
      v.SetNull();
      continue;
    }
    const uint8_t* p;
    size_t len;
    if (c.fixed) {
      len = c.length;
      const size_t at = c.offset;
      // A fixed field may reach up to the variable column count but not into it.
      if (at + len > var_count_at) ColumnDamaged(id, ci, "runs past the row");
      p = r + at;
    } else {
      const size_t slot = c.var_index;
      // The mask bit is set but the row has no such variable slot, so the column reads as null and
      // not as damage.
      if (slot >= row_vars) {
        v.SetNull();
        continue;
      }
      const size_t a = var_offsets[slot], b = var_offsets[slot + 1];
      if (a > b || b > data_end || data_end > var_count_at)
        ColumnDamaged(id, ci, "has offsets " + std::to_string(a) + ".." + std::to_string(b));
      p = r + a;
      len = b - a;
    }
    switch (c.type) {
      case ColumnType::Byte: v.SetInt(c.type, p[0]); break;
      // The signed cast has to come before widening: bytes FF FF give -1, not 65,535.
      case ColumnType::Integer: v.SetInt(c.type, static_cast<int16_t>(Le16(p))); break;
      case ColumnType::Long: v.SetInt(c.type, static_cast<int32_t>(Le32(p))); break;
      case ColumnType::Currency: {
        // Kept as the stored 64-bit integer; no decimal scaling happens here.
        uint64_t u = Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32;
        v.SetInt(c.type, static_cast<int64_t>(u));
        break;
      }
      case ColumnType::Single: {
        float f;
        // memcpy because p can fall on any alignment within the row.
        std::memcpy(&f, p, 4);
        v.SetFloat(c.type, static_cast<double>(f));
        break;
      }
      case ColumnType::Double:
      case ColumnType::DateTime: {
        double d;
        std::memcpy(&d, p, 8);
        v.SetFloat(c.type, d);
        break;
      }
      case ColumnType::Text: DecodeText(p, len, v.SetString(c.type)); break;
      case ColumnType::Binary:
      case ColumnType::Guid: v.SetString(c.type).assign(reinterpret_cast<const char*>(p), len); break;
      case ColumnType::Numeric:
        // NumericText reads 17 bytes whatever len says, so a shorter field has to stop here.
        if (len < 17) Damaged(id, "numeric column \"" + table_.columns[ci].name + "\" is short");
        v.SetString(c.type) = NumericText(p, table_.columns[ci].scale);
        break;
      case ColumnType::Memo: {
        // The whole memo is gathered before decoding, since a chained value may be split between
        // the bytes of one character.
        std::string& raw = memo_bytes_;
        raw.clear();
        ReadLongValue(ByteView(p, len), id, ci, raw);
        DecodeText(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), v.SetString(c.type));
        break;
      }
      case ColumnType::OLE: ReadLongValue(ByteView(p, len), id, ci, v.SetString(c.type)); break;
      case ColumnType::Boolean: break;
    }
  }
}

// Appends to out, and the chain checks compare out.size() with the stated length, so out must be
// empty on entry; Decode clears the memo buffer for this reason. An empty field adds nothing.
void RowDecoder::ReadLongValue(ByteView field, RowId id, size_t column, std::string& out) const {
  if (field.size() == 0) return;
  auto damaged = [&](const std::string& what) { ColumnDamaged(id, column, what); };
  if (field.size() < 12) damaged("has a long-value field of " + std::to_string(field.size()) + " bytes");
  // The top two bits choose the storage and the low 30 hold the length: 0x80000005 is an inline
  // value of 5 bytes that follow the 12-byte head.
  const uint32_t word = field.U32(0);
  const size_t length = word & 0x3FFFFFFF;
  const uint32_t kind = word & 0xC0000000;
  if (kind == 0x80000000) {
    if (12 + length > field.size()) damaged("has an inline long value running past its field");
    if (lv_counts_) ++lv_counts_->inline_values;
    out.append(reinterpret_cast<const char*>(field.data()) + 12, length);
    return;
  }
  uint32_t pointer = field.U32(4);
  PageRef keep;
  if (kind == 0x40000000) {
    if (lv_pages_) lv_pages_->push_back(PointerPage(pointer));
    if (lv_counts_) ++lv_counts_->single_row;
    ByteView lv = FetchRow(pages_, PointerPage(pointer), PointerRow(pointer), keep, "a long value");
    // The row may be longer than the value; only the stated length is copied.
    if (length > lv.size())
      damaged("has a long value of " + std::to_string(length) + " bytes, longer than its row");
    out.append(reinterpret_cast<const char*>(lv.data()), length);
    return;
  }
  if (kind != 0) damaged("has a long-value field with unknown flags");
  if (lv_counts_) ++lv_counts_->chained;
  // Chained rows: each starts with the next row's pointer, the last with 0.
  // Each row may be read once, so a damaged chain ends within the file's rows.
  std::unordered_set<uint32_t>& visited = chain_rows_;
  visited.clear();
  while (true) {
    if (pointer == 0) {
      // A chain must deliver exactly its stated length: coming up short is caught here, and
      // running over is caught below before anything is copied.
      if (out.size() < length)
        damaged("has a long-value chain ending after " + std::to_string(out.size()) + " of its " +
                std::to_string(length) + " bytes");
      return;
    }
    if (!visited.insert(pointer).second)
      damaged("has a long-value chain that comes back to " +
              Where(PointerPage(pointer), PointerRow(pointer)));
    if (lv_pages_) lv_pages_->push_back(PointerPage(pointer));
    if (lv_counts_) ++lv_counts_->single_row;
    ByteView lv = FetchRow(pages_, PointerPage(pointer), PointerRow(pointer), keep, "a long-value chain");
    if (lv.size() < 4) damaged("has a long-value row too short for its chain pointer");
    const size_t bytes = lv.size() - 4;
    // out.size() never exceeds length at this point, so the subtraction cannot wrap. For a length
    // of 5,000, a 4,004-byte row adds 4,000 bytes and leaves room for 1,000 more.
    if (bytes > length - out.size())
      damaged("has a long-value chain holding more than its stated " + std::to_string(length) + " bytes");
    // Both the next pointer and the bytes are taken from lv in this round, because the next
    // FetchRow replaces keep and may free the page under it.
    pointer = lv.U32(0);
    out.append(reinterpret_cast<const char*>(lv.data()) + 4, bytes);
  }
}

}  // namespace jet
