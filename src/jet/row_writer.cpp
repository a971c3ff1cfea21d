/*
 * Packs typed values into the bytes of a Jet 4 row and lays such rows out on data pages held in
 * the caller's memory. EncodeRow builds the fixed part and the null mask column by column, gathers
 * the variable fields, then appends them with the tail that a reader parses from the end
 * backwards; PatchFixedColumn edits a row already in that form. The page functions work on a raw
 * page: InsertRow appends directly while no slot is deleted, and other changes lift the slots off,
 * alter them and write the whole page again. A value that cannot be stored throws JetError, while
 * a lack of room is reported by the return value.
 */
#include "jet/row_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "jet/page_writer.h"
#include "jet/row_codec.h"
#include "rtl/codepage.h"

namespace jet {

std::string ColumnError(const Table& table, const Column& column, const std::string& what) {
  return "table \"" + table.name + "\", column \"" + column.name + "\": " + what;
}

namespace {

// Floating values are rounded to the nearest integer, halves away from zero, and the range is
// tested before and after. For a Byte (0 to 255), 254.5 becomes 255, while 255.5 passes the first
// test, rounds to 256 and is refused by the last one.
int64_t IntegerOf(const std::string& path, const Table& table, const Column& column, const Value& v,
                  int64_t lo, int64_t hi) {
  int64_t n;
  if (v.IsInteger()) {
    n = v.AsInt64();
  } else if (v.IsFloat()) {
    const double d = v.AsDouble();
    // NaN compares false with both bounds, so it needs the isfinite test. The half-unit margin
    // lets through values such as -0.4, which round back into the range.
    if (!std::isfinite(d) || d < static_cast<double>(lo) - 0.5 || d > static_cast<double>(hi) + 0.5)
      throw JetError(path, ColumnError(table, column, "value " + v.ToString() + " is out of range"));
    n = std::llround(d);
  } else {
    throw JetError(path, ColumnError(table, column, "a number is expected, not \"" + v.ToString() + "\""));
  }
  if (n < lo || n > hi)
    throw JetError(path, ColumnError(table, column, "value " + v.ToString() + " is out of range"));
  return n;
}

double FloatOf(const std::string& path, const Table& table, const Column& column, const Value& v) {
  if (v.IsInteger() || v.IsFloat()) return v.AsDouble();
  throw JetError(path, ColumnError(table, column, "a number is expected, not \"" + v.ToString() + "\""));
}

// Writes the low byte of each UTF-16 unit first, whatever the host's byte order. A character
// outside the basic plane is two units, so it counts as two against a column's length.
std::string Ucs2Of(const std::string& utf8) {
  const std::u16string u = rtl::Utf8ToUtf16(utf8);
  std::string out;
  out.reserve(u.size() * 2);
  for (char16_t c : u) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// Jet 4 compressed text, as Access writes it for columns that allow it: FF FE
// and one byte per character, when every character fits a byte and that is
// shorter; otherwise the plain UCS-2 bytes.
std::string Compressed(const std::string& ucs2) {
  const size_t chars = ucs2.size() / 2;
  // The marker costs two bytes, so one byte per character pays only from three characters on:
  // "abc" shrinks from 6 bytes to 5, while "ab" would stay at 4.
  if (chars <= 2) return ucs2;
  for (size_t i = 0; i < chars; ++i)
    if (ucs2[2 * i + 1] != 0 || ucs2[2 * i] == 0) return ucs2;
  std::string out("\xFF\xFE", 2);
  for (size_t i = 0; i < chars; ++i) out.push_back(ucs2[2 * i]);
  return out;
}

// A Numeric field: sign byte (0x80 negative), then the magnitude scaled by
// 10^scale as four 32-bit little-endian words, the most significant first.
// Decimal text (or an integer) with at most Scale decimal places and at most
// Precision digits (Access allows 28); more places than the scale are
// refused, not rounded.
void EncodeNumeric(const std::string& path, const Table& table, const Column& c, const Value& v,
                   uint8_t* out) {
  // Works on decimal digits rather than a double, so no digit is lost. "-12.50" at scale 4 gives
  // the digits 1250 with 2 places, is padded to 125000, and is stored as sign 0x80 with 125000 in
  // the last word.
  std::string text;
  // Currency is excluded although it can pass as an integer: EncodeFixed stores its AsInt64 as the
  // raw field, so that number is not the plain decimal value.
  if (v.IsInteger() && v.Type() != ColumnType::Currency)
    text = std::to_string(v.AsInt64());
  else if (v.Type() == ColumnType::Numeric || v.Type() == ColumnType::Text)
    text = v.AsText();
  else
    throw JetError(path, ColumnError(table, c, "a decimal number is expected, not \"" + v.ToString() + "\""));
  const auto bad = [&] {
    return JetError(path, ColumnError(table, c, "\"" + text + "\" is not a decimal number"));
  };
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string digits;
  // -1 means no decimal point has been seen. A second point therefore fails the first test below
  // and ends in the refusal, while ".5" and "5." are both accepted.
  int places = -1;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '.' && places < 0) {
      places = 0;
    } else if (ch >= '0' && ch <= '9') {
      digits.push_back(ch);
      if (places >= 0) ++places;
    } else {
      throw bad();
    }
  }
  if (digits.empty()) throw bad();
  if (places < 0) places = 0;
  // Places beyond the scale must be zeros.
  while (places > c.scale) {
    // At scale 2, "1.500" loses one zero and goes on as 150, while "1.505" is refused.
    if (digits.back() != '0')
      throw JetError(path, ColumnError(table, c,
                                       "\"" + text + "\" has more decimal places than the column's " +
                                           std::to_string(c.scale)));
    digits.pop_back();
    --places;
  }
  digits.append(static_cast<size_t>(c.scale - places), '0');
  // For a value of zero the search finds nothing and returns npos; min turns that into the full
  // length, so digits becomes empty. The words then stay 0 and the sign test below sees no digits.
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  // A precision of 0 or above 28 is taken as 28. Numbers of 28 digits stay below 2^96, so the
  // multiplication below cannot carry out of the top word.
  const size_t precision = c.precision == 0 || c.precision > 28 ? 28 : c.precision;
  if (digits.size() > precision)
    throw JetError(path, ColumnError(table, c,
                                     "value " + text + " has more digits than the column's precision " +
                                         std::to_string(precision)));
  uint32_t words[4] = {0, 0, 0, 0};  // most significant first
  // Treats the four words as one number, multiplied by 10 with the next digit added, the carry
  // moving from the last word up. With 4294967296, the final step is 429496729 * 10 + 6, which
  // leaves 0 in words[3] and carries 1 into words[2].
  for (char ch : digits) {
    uint64_t carry = static_cast<uint64_t>(ch - '0');
    for (int w = 3; w >= 0; --w) {
      const uint64_t cur = static_cast<uint64_t>(words[w]) * 10 + carry;
      words[w] = static_cast<uint32_t>(cur);
      carry = cur >> 32;
    }
  }
  // The sign is dropped for zero, so "-0" and "0" give the same 17 bytes.
  out[0] = negative && !digits.empty() ? 0x80 : 0x00;
  for (int w = 0; w < 4; ++w) Put32(out + 1 + 4 * w, words[w]);
}

// The fixed-width bytes of a non-null value, into the column's c.length bytes.
void EncodeFixed(const std::string& path, const Table& table, const Column& c, const Value& v, uint8_t* out) {
  // A damaged definition may give the column fewer bytes than its type takes.
  if (FixedSize(c) > static_cast<size_t>(c.length))
    throw JetError(
        path, ColumnError(table, c,
                          "its definition gives it " + std::to_string(c.length) + " bytes, fewer than a " +
                              ColumnTypeName(c.type) + " value takes: the definition is damaged"));
  switch (c.type) {
    case ColumnType::Byte: out[0] = static_cast<uint8_t>(IntegerOf(path, table, c, v, 0, 255)); return;
    case ColumnType::Integer:
      Put16(out, static_cast<uint16_t>(IntegerOf(path, table, c, v, -32768, 32767)));
      return;
    case ColumnType::Long:
      Put32(out, static_cast<uint32_t>(IntegerOf(path, table, c, v, INT32_MIN, INT32_MAX)));
      return;
    case ColumnType::Currency: {
      // No scaling or rounding is done here: the integer must already be in the units the field
      // stores, which is why a floating value is refused.
      if (!v.IsInteger()) throw JetError(path, ColumnError(table, c, "a currency value is expected"));
      const uint64_t n = static_cast<uint64_t>(v.AsInt64());
      for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(n >> (8 * i));
      return;
    }
    case ColumnType::Single: {
      const float f = static_cast<float>(FloatOf(path, table, c, v));
      std::memcpy(out, &f, 4);
      return;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
      const double d = FloatOf(path, table, c, v);
      std::memcpy(out, &d, 8);
      return;
    }
    case ColumnType::Numeric: EncodeNumeric(path, table, c, v, out); return;
    case ColumnType::Guid:
      if (v.AsBytes().size() != 16)
        throw JetError(path, ColumnError(table, c, "a 16-byte Replication ID is expected"));
      std::memcpy(out, v.AsBytes().data(), 16);
      return;
    case ColumnType::Text: {
      const std::string bytes = Ucs2Of(v.AsText());
      if (bytes.size() > static_cast<size_t>(c.length))
        throw JetError(path, ColumnError(table, c, "text \"" + v.AsText() + "\" is longer than the column"));
      // The full width is cleared first, so a shorter text is followed by zeros: "ab" in a 10-byte
      // column takes 4 bytes and leaves 6 zero.
      std::memset(out, 0, c.length);
      std::memcpy(out, bytes.data(), bytes.size());
      return;
    }
    default:
      throw JetError(
          path, ColumnError(table, c,
                            std::string("writing ") + ColumnTypeName(c.type) + " values is not supported"));
  }
}

std::string EncodeVariable(const std::string& path, const Table& table, const Column& c, const Value& v) {
  switch (c.type) {
    case ColumnType::Text: {
      if (!v.IsString()) throw JetError(path, ColumnError(table, c, "a text is expected"));
      std::string bytes = Ucs2Of(v.AsText());
      // The column length is in bytes and is compared before compression, so a text that would fit
      // only in its compressed form is still refused.
      if (bytes.size() > static_cast<size_t>(c.length))
        throw JetError(path, ColumnError(table, c,
                                         "text \"" + v.AsText() + "\" is longer than the column (" +
                                             std::to_string(c.length / 2) + " characters)"));
      if (c.compressed) return Compressed(bytes);
      return bytes;
    }
    case ColumnType::Memo: {
      if (!v.IsString()) throw JetError(path, ColumnError(table, c, "a text is expected"));
      const std::string bytes = Ucs2Of(v.AsText());
      std::string out(12, '\0');
      // The length counts the UCS-2 bytes without the header: "abc" gives 6 | 0x80000000 and a
      // field of 18 bytes. An oversized memo is not caught here but by the row length test in
      // EncodeRow.
      const uint32_t length = static_cast<uint32_t>(bytes.size()) | 0x80000000u;
      Put32(reinterpret_cast<uint8_t*>(out.data()), length);
      return out + bytes;
    }
    case ColumnType::OLE: {
      std::string out(12, '\0');
      Put32(reinterpret_cast<uint8_t*>(out.data()), static_cast<uint32_t>(v.AsBytes().size()) | 0x80000000u);
      return out + v.AsBytes();
    }
    case ColumnType::Binary:
      if (v.AsBytes().size() > static_cast<size_t>(c.length))
        throw JetError(path, ColumnError(table, c, "binary value longer than the column"));
      return v.AsBytes();
    default:
      // A type of fixed size kept in the variable part of the row (Access's
      // MSysNavPane tables hold such Long columns): its layout there is unknown.
      throw JetError(path, ColumnError(table, c,
                                       std::string("writing a variable-width ") + ColumnTypeName(c.type) +
                                           " (a " + ColumnTypeName(c.type) +
                                           " column kept in the variable part of the row) is not supported"));
  }
}

// Taken from the highest column number, not from the number of columns, because numbers may have
// gaps. Columns 0, 1 and 4 give 5, and each number up to 4 has its bit in the mask.
int ColumnCount(const Table& table) {
  int n = 0;
  for (const Column& c : table.columns) n = std::max(n, c.number + 1);
  return n;
}

}  // namespace

std::string MemoBytes(const std::string& utf8) { return Ucs2Of(utf8); }

// With a Long of 7 (column 0, offset 0) and a variable Text "ab" (column 1, slot 0), the count and
// fixed part take 6 bytes and the text 4, so the data ends at 10. The tail is then 10 (end), 6
// (offset of slot 0), 1 (variable count) and mask 0x03, for 17 bytes in all.
std::vector<uint8_t> EncodeRow(const std::string& path, const Table& table, const std::vector<Value>& values,
                               const std::vector<std::string>* fields) {
  const int columns = ColumnCount(table);
  const size_t mask_length = (static_cast<size_t>(columns) + 7) / 8;
  size_t fixed_length = 0;
  int variable_count = 0;
  for (const Column& c : table.columns) {
    // A Boolean lives in the null mask alone, so it must not widen the fixed part or claim a
    // variable slot.
    if (c.type == ColumnType::Boolean) continue;
    if (c.fixed)
      fixed_length = std::max(fixed_length, static_cast<size_t>(c.fixed_offset + c.length));
    else
      variable_count = std::max(variable_count, c.var_index + 1);
  }
  // The fixed part has its full size even when columns are Null; their places stay zero.
  std::vector<uint8_t> row(2 + fixed_length, 0);
  std::vector<uint8_t> mask(mask_length, 0);
  Put16(row.data(), static_cast<uint32_t>(columns));
  std::vector<std::string> variable(variable_count);
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    const Value& v = i < values.size() ? values[i] : Value();
    if (c.type == ColumnType::Boolean) {
      // The bit carries the value itself, so a Null Boolean is stored exactly as false.
      if (!v.IsNull() && v.AsInt64() != 0) mask[c.number / 8] |= static_cast<uint8_t>(1u << (c.number % 8));
      continue;
    }
    // A Null variable column leaves an empty string in its slot. It still gets an offset, equal to
    // where the next slot's data begins, so the later slots keep their positions.
    if (v.IsNull()) continue;
    // Set even when the encoded field has no bytes: this bit is what tells an empty text from
    // Null.
    mask[c.number / 8] |= static_cast<uint8_t>(1u << (c.number % 8));
    if (c.fixed)
      EncodeFixed(path, table, c, v, row.data() + 2 + c.fixed_offset);
    else if (fields && i < fields->size() && !(*fields)[i].empty())
      variable[c.var_index] = (*fields)[i];
    else
      variable[c.var_index] = EncodeVariable(path, table, c, v);
  }
  std::vector<uint16_t> offsets;
  for (const std::string& data : variable) {
    // The cast can wrap in an overlong row, but the length test below throws before any of these
    // offsets is written.
    offsets.push_back(static_cast<uint16_t>(row.size()));
    row.insert(row.end(), data.begin(), data.end());
  }
  const size_t end_of_data = row.size();
  const size_t total = end_of_data + 2 + 2 * offsets.size() + 2 + mask_length;
  if (total > 0xFFFF || end_of_data > 0xFFFF)
    throw JetError(path, "table \"" + table.name + "\": the row is too long");
  row.resize(total);
  uint8_t* p = row.data() + end_of_data;
  Put16(p, static_cast<uint32_t>(end_of_data));
  p += 2;
  // Written from the last slot to the first, so that slot 0 ends up next to the variable count,
  // where a reader working back from the end expects it.
  for (size_t k = offsets.size(); k-- > 0;) {
    Put16(p, offsets[k]);
    p += 2;
  }
  Put16(p, static_cast<uint32_t>(offsets.size()));
  p += 2;
  std::memcpy(p, mask.data(), mask_length);
  return row;
}

// The column argument is an index into table.columns, while the mask bit comes from that column's
// number; the two can differ. The row keeps its length, so the caller need not move it on its
// page.
void PatchFixedColumn(const std::string& path, const Table& table, int column, const Value& value,
                      uint8_t* row, uint32_t row_length) {
  const Column& c = table.columns.at(column);
  const uint32_t columns = Get16(row);
  const uint32_t mask_length = (columns + 7) / 8;
  // The count comes from the stored row, not the table, since a row may be older than the column.
  // The smallest row holds two 2-byte counts and the mask: 6 bytes for 9 columns.
  if (static_cast<uint32_t>(c.number) >= columns || row_length < mask_length + 4)
    throw JetError(path, ColumnError(table, c, "the stored row has no place for this column"));
  uint8_t* mask = row + row_length - mask_length;
  const uint8_t bit = static_cast<uint8_t>(1u << (c.number % 8));
  if (c.type == ColumnType::Boolean) {
    mask[c.number / 8] =
        (!value.IsNull() && value.AsInt64() != 0) ? (mask[c.number / 8] | bit) : (mask[c.number / 8] & ~bit);
    return;
  }
  if (!c.fixed)
    throw JetError(path, ColumnError(table, c, "only fixed-width columns can be changed in place"));
  if (2u + c.fixed_offset + c.length > row_length - mask_length)
    throw JetError(path, ColumnError(table, c, "the stored row is shorter than the column's place"));
  // Only the bit is cleared; the old bytes stay in the fixed part and no longer count as a value.
  if (value.IsNull()) {
    mask[c.number / 8] &= static_cast<uint8_t>(~bit);
    return;
  }
  // EncodeFixed makes its checks before it writes, and the bit is set after it returns, so a
  // refused value leaves the row as it was.
  EncodeFixed(path, table, c, value, row + 2 + c.fixed_offset);
  mask[c.number / 8] |= bit;
}

std::vector<uint8_t> NewDataPage(uint32_t page_size, uint32_t definition) {
  std::vector<uint8_t> page(page_size, 0);
  page[0] = 1;
  page[1] = 1;
  // The row count stays 0 from the fill. A 4096-byte page starts with 4082 bytes free, and the
  // first row's 2-byte slot will come out of that too.
  Put16(&page[2], page_size - kDataPageHeader);
  Put32(&page[4], definition);
  return page;
}

uint32_t DataPageFree(const uint8_t* page) { return Get16(page + 2); }

// A row ends where the previous slot's row starts. On a 4096-byte page with offsets 4000 and 3950,
// row 0 has 96 bytes and row 1 has 50. A slot without bytes has its start equal to its end and is
// valid. On false, offset and length are left unset, so callers must test the result first.
bool SlotBounds(const uint8_t* page, uint32_t page_size, uint32_t row, uint32_t& offset, uint32_t& length,
                uint16_t& flags) {
  const uint32_t rows = Get16(page + 12);
  // The whole offset table must lie within the page before an entry is read from it.
  if (row >= rows || kDataPageHeader + 2 * rows > page_size) return false;
  const uint16_t raw = Get16(page + kDataPageHeader + 2 * row);
  // The top three bits are flags and the low 13 the offset: 0x4FA0 is an overflow stub at 4000.
  flags = raw & 0xE000;
  const uint32_t start = raw & 0x1FFF;
  const uint32_t end = row == 0 ? page_size : (Get16(page + kDataPageHeader + 2 * (row - 1)) & 0x1FFF);
  if (start > end || end > page_size || start < kDataPageHeader + 2 * rows) return false;
  offset = start;
  length = end - start;
  return true;
}

namespace {

// Holds a copy of the row's bytes, so WriteSlots can clear the page while the slots are still in
// use.
struct Slot {
  uint16_t flags;
  std::vector<uint8_t> bytes;
};

// The index in the result is the row number, which pointers elsewhere depend on, so no slot is
// left out. One with bad bounds comes back as deleted and empty.
std::vector<Slot> ReadSlots(const uint8_t* page, uint32_t page_size) {
  const uint32_t rows = Get16(page + 12);
  std::vector<Slot> slots(rows);
  for (uint32_t r = 0; r < rows; ++r) {
    uint32_t offset, length;
    uint16_t flags;
    if (!SlotBounds(page, page_size, r, offset, length, flags)) {
      slots[r].flags = kRowDeleted;
      continue;
    }
    slots[r].flags = flags;
    // Both flag bits are compared, because each alone means something else: 0x4000 a stub, 0x8000
    // a moved body. Bytes still lying under a deleted slot are not copied, so the next rewrite
    // frees them.
    if ((flags & kRowDeleted) != kRowDeleted) slots[r].bytes.assign(page + offset, page + offset + length);
  }
  return slots;
}

size_t SlotBytes(const std::vector<Slot>& slots) {
  size_t n = 0;
  for (const Slot& s : slots) n += s.bytes.size();
  return n;
}

// Lays Slots out again from the end of the page, slot 0 highest.
void WriteSlots(uint8_t* page, uint32_t page_size, const std::vector<Slot>& slots) {
  // The caller must have checked that everything fits, as the subtractions here are unsigned. Rows
  // of 100 and 60 bytes on a 4096-byte page start at 3996 and 3936; the header with two slots ends
  // at 18, so 3918 bytes are free.
  const uint32_t header = kDataPageHeader + 2 * static_cast<uint32_t>(slots.size());
  std::memset(page + kDataPageHeader, 0, page_size - kDataPageHeader);
  uint32_t end = page_size;
  for (size_t r = 0; r < slots.size(); ++r) {
    const uint32_t start = end - static_cast<uint32_t>(slots[r].bytes.size());
    if (!slots[r].bytes.empty()) std::memcpy(page + start, slots[r].bytes.data(), slots[r].bytes.size());
    Put16(page + kDataPageHeader + 2 * r, start | slots[r].flags);
    end = start;
  }
  Put16(page + 12, static_cast<uint32_t>(slots.size()));
  Put16(page + 2, end - header);
}

}  // namespace

int InsertRow(uint8_t* page, uint32_t page_size, const std::vector<uint8_t>& row) {
  const uint32_t rows = Get16(page + 12);
  // One deleted slot is enough to leave the quick path, since that slot has to be reused and
  // filling it moves the rows below.
  bool has_deleted = false;
  for (uint32_t r = 0; r < rows && !has_deleted; ++r)
    has_deleted = (Get16(page + kDataPageHeader + 2 * r) & kRowDeleted) == kRowDeleted;
  if (!has_deleted) {
    if (rows >= kMaxRowsPerPage) return -1;
    // The common case: a new slot below the lowest row.
    const uint32_t lowest = rows == 0 ? page_size : (Get16(page + kDataPageHeader + 2 * (rows - 1)) & 0x1FFF);
    const uint32_t header = kDataPageHeader + 2 * (rows + 1);
    // The header already includes the new slot's 2 bytes. The first comparison keeps the unsigned
    // difference in the second from wrapping.
    if (lowest < header || lowest - header < row.size()) return -1;
    const uint32_t start = lowest - static_cast<uint32_t>(row.size());
    std::memcpy(page + start, row.data(), row.size());
    Put16(page + kDataPageHeader + 2 * rows, start);
    Put16(page + 12, rows + 1);
    // Room was judged from the offsets, not from this stored figure, which may be lower than the
    // row needs; it then goes to 0 instead of wrapping.
    Put16(page + 2, DataPageFree(page) >= row.size() + 2 ? DataPageFree(page) - row.size() - 2 : 0);
    return static_cast<int>(rows);
  }
  std::vector<Slot> slots = ReadSlots(page, page_size);
  size_t target = slots.size();
  for (size_t r = 0; r < slots.size(); ++r)
    if ((slots[r].flags & kRowDeleted) == kRowDeleted) {
      target = r;
      break;
    }
  if (target >= kMaxRowsPerPage) return -1;
  const size_t extra_slot = target == slots.size() ? 2 : 0;
  // Counts the page as it will be after the rewrite: a deleted slot costs only its 2-byte offset.
  const size_t used = kDataPageHeader + 2 * slots.size() + SlotBytes(slots);
  if (used + extra_slot + row.size() > page_size) return -1;
  if (target == slots.size()) slots.push_back({});
  slots[target].flags = 0;
  slots[target].bytes = row;
  WriteSlots(page, page_size, slots);
  return static_cast<int>(target);
}

// Rows in later slots may move when the size changes, but slot numbers stay, so pointers to them
// still hold. On false the page has not been touched.
bool ReplaceRow(uint8_t* page, uint32_t page_size, uint32_t slot, const std::vector<uint8_t>& row) {
  std::vector<Slot> slots = ReadSlots(page, page_size);
  if (slot >= slots.size()) return false;
  // The old bytes are taken off first, so the new row may use their space as well as the free gap.
  const size_t used = kDataPageHeader + 2 * slots.size() + SlotBytes(slots) - slots[slot].bytes.size();
  if (used + row.size() > page_size) return false;
  slots[slot].bytes = row;
  WriteSlots(page, page_size, slots);
  return true;
}

uint32_t DeleteAllOnPage(uint8_t* page, uint32_t page_size) {
  std::vector<Slot> slots = ReadSlots(page, page_size);
  uint32_t live = 0;
  for (Slot& s : slots) {
    // For slots flagged 0, 0x4000, 0x8000 and 0xC000 the count is 2: the plain row and the stub.
    if ((s.flags & kRowDeleted) != kRowDeleted && (s.flags & 0xE000) != 0x8000)
      ++live;  // moved data counts at its stub
    s.flags = kRowDeleted;
    s.bytes.clear();
  }
  // The slots themselves remain, so the page does not return to its fresh state: with 10 slots, a
  // 4096-byte page has 4062 bytes free, not 4082.
  WriteSlots(page, page_size, slots);
  return live;
}

}  // namespace jet
