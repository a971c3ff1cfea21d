/*
 * Turns the DefaultValue properties stored with a table into values for a new row. ColumnDefaults
 * finds the table's row in MSysObjects by catalogue_id, ParseDefaultValues walks that row's LvProp
 * bytes into a map of texts, and LiteralDefault converts each text to its column's type. Missing
 * or malformed data and texts that are not plain literals end as Null instead of raising an error.
 */
#include "jet/column_defaults.h"

#include <cstdlib>

#include "jet/page_writer.h"
#include "rtl/codepage.h"
#include "rtl/strings.h"

namespace jet {

namespace {

// Pairs are little-endian, so 41 00 becomes "A"; an odd last byte is dropped.
std::string Ucs2ToUtf8(const std::string& bytes) {
  std::u16string u;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    u.push_back(
        static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return rtl::Utf16ToUtf8(u);
}

// Accepts an optional sign, digits and, if allowed, one dot. At least one digit is required, so
// "", "-" and "." fail, while ".5" passes; "1e5" fails on the "e".
bool IsNumber(const std::string& s, bool allow_fraction) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = false, dot = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digits = true;
    } else if (s[i] == '.' && allow_fraction && !dot) {
      dot = true;
    } else {
      return false;
    }
  }
  return digits;
}

}  // namespace

std::map<std::string, std::string> ParseDefaultValues(const std::string& blob) {
  std::map<std::string, std::string> out;
  // The explicit length 4 keeps the NUL in the signature; a plain literal would stop at "MR2".
  if (blob.size() < 4 || blob.compare(0, 4, std::string("MR2\0", 4)) != 0) return out;
  const auto* b = reinterpret_cast<const uint8_t*>(blob.data());
  const size_t size = blob.size();
  std::vector<std::string> names;
  size_t at = 4;
  while (at + 6 <= size) {
    const size_t length = Get32(b + at);
    const uint16_t type = Get16(b + at + 4);
    // A length below 6 could not cover its own header, and 0 would loop forever. Comparing with
    // size - at avoids overflow in at + length. Texts gathered from earlier blocks are kept.
    if (length < 6 || length > size - at) break;
    const size_t end = at + length;
    size_t p = at + 6;
    // Entries refer to names by position, so this block must come before the blocks that use it.
    if (type == 0x80) {
      while (p + 2 <= end) {
        const size_t n = Get16(b + p);
        if (p + 2 + n > end) break;
        names.push_back(Ucs2ToUtf8(blob.substr(p + 2, n)));
        p += 2 + n;
      }
    } else if (type == 0x00 || type == 0x01) {
      if (p + 6 > end) break;
      const size_t name_part = Get32(b + p);
      const size_t name_length = Get16(b + p + 4);
      if (name_part < 6 || p + name_part > end || 6 + name_length > name_part) break;
      const std::string object = rtl::AsciiLower(Ucs2ToUtf8(blob.substr(p + 6, name_length)));
      // Advances by the declared part length, not the name's, so extra bytes after the name are
      // skipped.
      p += name_part;
      while (p + 8 <= end) {
        const size_t entry = Get16(b + p);
        // 8 is the fixed part of an entry; the minimum also guarantees that p advances.
        if (entry < 8 || p + entry > end) break;
        const uint8_t data_type = b[p + 3];
        const size_t name_index = Get16(b + p + 4);
        const size_t value_length = Get16(b + p + 6);
        // Type 0x01 restricts this to columns, so a DefaultValue on the table itself is ignored. A
        // repeated column name keeps the last text.
        if (8 + value_length <= entry && name_index < names.size() &&
            rtl::AsciiSameText(names[name_index], "DefaultValue") &&
            (data_type == 0x0A || data_type == 0x0C) && type == 0x01)
          out[object] = Ucs2ToUtf8(blob.substr(p + 8, value_length));
        p += entry;
      }
    }
    at = end;
  }
  return out;
}

Value LiteralDefault(const Column& column, const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Only one "=" goes, and spaces after it stay: "=5" gives 5, but "= 5" fails IsNumber and gives
  // Null.
  if (!t.empty() && t.front() == '=') t.erase(t.begin());
  switch (column.type) {
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: {
      if (!IsNumber(t, false)) return Value();
      // strtoll clamps oversized input to the long long limits, which the range checks below still
      // reject.
      const long long n = std::strtoll(t.c_str(), nullptr, 10);
      if (column.type == ColumnType::Byte && (n < 0 || n > 255)) return Value();
      if (column.type == ColumnType::Integer && (n < -32768 || n > 32767)) return Value();
      if (column.type == ColumnType::Long && (n < INT32_MIN || n > INT32_MAX)) return Value();
      if (column.type == ColumnType::Byte) return Value::Byte(static_cast<uint8_t>(n));
      if (column.type == ColumnType::Integer) return Value::Integer(static_cast<int16_t>(n));
      return Value::Long(static_cast<int32_t>(n));
    }
    case ColumnType::Single:
    case ColumnType::Double:
      if (!IsNumber(t, true)) return Value();
      return column.type == ColumnType::Single ? Value::Single(std::strtof(t.c_str(), nullptr))
                                               : Value::Double(std::strtod(t.c_str(), nullptr));
    case ColumnType::Boolean:
      if (rtl::AsciiSameText(t, "yes") || rtl::AsciiSameText(t, "true") || t == "-1")
        return Value::Boolean(true);
      if (rtl::AsciiSameText(t, "no") || rtl::AsciiSameText(t, "false") || t == "0")
        return Value::Boolean(false);
      return Value();
    case ColumnType::Text:
    case ColumnType::Memo:
      if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
        const std::string inner = t.substr(1, t.size() - 2);
        // An inner quote marks more than one plain literal: "a" & "b" also starts and ends with
        // quotes. Text with doubled quotes gives Null too.
        if (inner.find('"') != std::string::npos) return Value();
        return column.type == ColumnType::Text ? Value::Text(inner) : Value::Memo(inner);
      }
      return Value();
    default: return Value();
  }
}

std::vector<Value> ColumnDefaults(const Database& db, const Table& table) {
  std::vector<Value> defaults(table.columns.size());
  const Table* objects = db.FindTable("MSysObjects");
  if (!objects || table.catalogue_id == 0) return defaults;
  const int id = objects->FindColumn("Id");
  const int prop = objects->FindColumn("LvProp");
  if (id < 0 || prop < 0) return defaults;
  std::string blob;
  db.ForEachRow(*objects, [&](const Row& row) {
    // Id is a signed Long, so the cast brings negative values back to the unsigned form of
    // catalogue_id. Without a match the blob stays empty and parses to no defaults.
    if (!row.values[id].IsNull() && static_cast<uint32_t>(row.values[id].AsInt64()) == table.catalogue_id &&
        !row.values[prop].IsNull())
      blob = row.values[prop].AsBytes();
  });
  const std::map<std::string, std::string> texts = ParseDefaultValues(blob);
  for (size_t i = 0; i < table.columns.size(); ++i) {
    auto it = texts.find(rtl::AsciiLower(table.columns[i].name));
    if (it != texts.end()) defaults[i] = LiteralDefault(table.columns[i], it->second);
  }
  return defaults;
}

}  // namespace jet
