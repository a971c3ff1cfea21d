#include "jet/index_key.h"

#include <cstring>

namespace jet {

namespace {

constexpr uint8_t kLetterWeights[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                        0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                        0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};

void AppendBigEndian(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

bool AppendTextKey(std::string& out, const std::string& utf8, std::string* why) {
  if (utf8.empty()) return Fail(why, "the index key of an empty text is not known");
  for (char c : utf8) {
    uint8_t w = GeneralSortWeight(c);
    if (w == 0) {
      if (static_cast<unsigned char>(c) >= 0x80)
        return Fail(why,
                    "the index key of text \"" + utf8 + "\" cannot be computed (characters outside ASCII)");
      return Fail(why, "the index key of text \"" + utf8 + "\" cannot be computed (character '" +
                           std::string(1, c) + "')");
    }
    out.push_back(static_cast<char>(w));
  }
  out.push_back('\x01');
  out.push_back('\x00');
  return true;
}

}  // namespace

uint8_t GeneralSortWeight(char c) {
  if (c >= 'a' && c <= 'z') return kLetterWeights[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterWeights[c - 'A'];
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(0x36 + 2 * (c - '0'));
  if (c == ' ') return 0x07;
  return 0;
}

bool AppendKeyColumn(std::string& out, ColumnType type, bool ascending, const Value& value,
                     std::string* why) {
  if (value.IsNull()) {
    out.push_back(ascending ? '\x00' : '\xFF');
    return true;
  }
  out.push_back(ascending ? '\x7F' : '\x80');
  const size_t start = out.size();
  switch (type) {
    case ColumnType::Boolean: out.push_back(value.AsInt64() != 0 ? '\x00' : '\xFF'); break;
    case ColumnType::Byte: out.push_back(static_cast<char>(value.AsInt64() & 0xFF)); break;
    case ColumnType::Integer:
      AppendBigEndian(out, static_cast<uint16_t>(value.AsInt64()) ^ 0x8000u, 2);
      break;
    case ColumnType::Long:
      AppendBigEndian(out, static_cast<uint32_t>(value.AsInt64()) ^ 0x80000000u, 4);
      break;
    case ColumnType::Currency:
      AppendBigEndian(out, static_cast<uint64_t>(value.AsInt64()) ^ 0x8000000000000000ull, 8);
      break;
    case ColumnType::Single: {
      float f = static_cast<float>(value.AsDouble());
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      bits = (bits & 0x80000000u) ? ~bits : bits ^ 0x80000000u;
      AppendBigEndian(out, bits, 4);
      break;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
      double d = value.AsDouble();
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      bits = (bits & 0x8000000000000000ull) ? ~bits : bits ^ 0x8000000000000000ull;
      AppendBigEndian(out, bits, 8);
      break;
    }
    case ColumnType::Text:
    case ColumnType::Memo:
      if (!AppendTextKey(out, value.AsText(), why)) {
        out.resize(start - 1);
        return false;
      }
      break;
    default:
      out.resize(start - 1);
      return Fail(why, std::string("index keys on ") + ColumnTypeName(type) + " columns are not supported");
  }
  if (!ascending)
    for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~static_cast<uint8_t>(out[i]));
  return true;
}

bool TryIndexKey(const Table& table, const RealIndex& index, const std::vector<Value>& values,
                 std::string& key, std::string* why) {
  key.clear();
  for (const IndexColumn& ic : index.columns) {
    if (ic.column < 0 || static_cast<size_t>(ic.column) >= table.columns.size() ||
        static_cast<size_t>(ic.column) >= values.size())
      return Fail(why, "index column out of range");
    const Column& c = table.columns[ic.column];
    // Only the General order's weights are known; other collations (a Chinese
    // database's, say) order even ASCII differently.
    if ((c.type == ColumnType::Text || c.type == ColumnType::Memo) && c.sort_order != kGeneralSortOrder &&
        !values[ic.column].IsNull())
      return Fail(why, "column \"" + c.name + "\" sorts in collation " + std::to_string(c.sort_order) +
                           ", whose index keys cannot be computed");
    if (!AppendKeyColumn(key, c.type, ic.ascending, values[ic.column], why)) return false;
  }
  return true;
}

std::string IndexKey(const std::string& path, const Table& table, const RealIndex& index,
                     const std::vector<Value>& values) {
  std::string key, why;
  if (!TryIndexKey(table, index, values, key, &why))
    throw JetError(path, "table \"" + table.name + "\", index " + std::to_string(index.number) + ": " + why);
  return key;
}

}  // namespace jet
