#include "jet/index_key.h"

#include <cstring>

namespace jet {

namespace {

// What one ASCII character adds to a text key in the General sort order.
struct CharCodes {
  uint8_t jet4[2] = {0, 0};  // its bytes in the primary part of a Jet 4 key; none = not known
  uint8_t jet3 = 0;          // its code in a Jet 3 key; 0 = not known
  bool jet4_hyphen = false;  // Jet 4 leaves it out of the primary part (below)
};

// The codes, and where each was read off Access's files:
//
// Jet 3: every code comes from testIndexCodesV1997's Table1, whose rows
// "AA<c>AA" give each character between known letters, and every ASCII key of
// the Jet 3 samples (Table11, Table14 and Table15 ascending and descending,
// the catalogues) agrees with them. Case does not count and ASCII carries no
// extra bytes. Codes: control characters and DEL 10 (0x1A is not in the
// sample), tab and space 11, ! " # $ % & ' ( ) * + , - . / 12..20, : ; < = > ?
// @ 21..27, [ \ ] ^ _ ` 28..2D, { | } ~ 2E..31, digits 56..5F, letters below.
// '?' is refused all the same: the reader shows bytes outside the code page
// as '?' too, and Table1 holds both (codes 26 and 10).
//
// Jet 4: case does not count and letters, digits and the space carry no extra
// bytes (upper and lower case in the catalogue name index of every Jet 4
// sample and in fixedTextTestV2000's users indexes: "CORE USER", "admin").
// Letters seen there: all but k, w and z; digits seen: 1 2 3 (38 3A 3C, in
// "Table1".."Table3" of indexTestV2000 and "Project1" of test2V2000); space 07
// ("Admin User"). k, w, z and the digits 0, 4..9 are placed by the order of
// their neighbours (k between j and l, w between v and x, z after y, digits
// in the step of two of 1 2 3): no sample holds them. The underscore is the
// only other character with a primary code seen: 2B 03 ("MSP_PROJECTS" in
// test2V2000's catalogue). A hyphen has none: see AppendJet4Text.
constexpr uint8_t kJet4Letters[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59,
                                      0x5B, 0x5C, 0x5E, 0x60, 0x62, 0x64, 0x66, 0x68, 0x69,
                                      0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
constexpr uint8_t kJet3Letters[26] = {0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A,
                                      0x6B, 0x6C, 0x6D, 0x6F, 0x70, 0x72, 0x73, 0x74, 0x75,
                                      0x76, 0x77, 0x78, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E};

struct CodeTable {
  CharCodes c[128];
  CharCodes& At(char ch) { return c[static_cast<unsigned char>(ch)]; }
  CodeTable() {
    for (int i = 0x01; i < 0x20; ++i) c[i].jet3 = 0x10;
    c[0x1A].jet3 = 0;
    c[0x7F].jet3 = 0x10;
    At('\t').jet3 = 0x11;
    At(' ').jet3 = 0x11;
    const char* punctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    for (int k = 0; punctuation[k]; ++k) At(punctuation[k]).jet3 = 0x12 + k;
    At('?').jet3 = 0;
    for (int d = 0; d < 10; ++d) {
      c['0' + d].jet3 = static_cast<uint8_t>(0x56 + d);
      c['0' + d].jet4[0] = static_cast<uint8_t>(0x36 + 2 * d);
    }
    for (int l = 0; l < 26; ++l)
      for (int base : {'a', 'A'}) {
        c[base + l].jet3 = kJet3Letters[l];
        c[base + l].jet4[0] = kJet4Letters[l];
      }
    At(' ').jet4[0] = 0x07;
    At('_').jet4[0] = 0x2B;
    At('_').jet4[1] = 0x03;
    At('-').jet4_hyphen = true;
  }
};

const CharCodes* Codes(char ch) {
  static const CodeTable table;
  const unsigned char u = static_cast<unsigned char>(ch);
  return u < 0x80 ? &table.c[u] : nullptr;
}

void AppendBigEndian(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

bool CannotCompute(std::string* why, const std::string& utf8, char ch) {
  const std::string what = static_cast<unsigned char>(ch) >= 0x80 ? "characters outside ASCII"
                           : static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F
                               ? "control character " + std::to_string(static_cast<int>(ch))
                               : "character '" + std::string(1, ch) + "'";
  return Fail(why, "the index key of text \"" + utf8 + "\" cannot be computed (" + what + ")");
}

// Jet 3: the codes, then 00.
bool AppendJet3Text(std::string& out, const std::string& utf8, std::string* why) {
  for (char ch : utf8) {
    const CharCodes* codes = Codes(ch);
    if (!codes || codes->jet3 == 0) return CannotCompute(why, utf8, ch);
    out.push_back(static_cast<char>(codes->jet3));
  }
  out.push_back('\x00');
  return true;
}

// Jet 4: the primary codes, then 01 00. A hyphen is left out of the primary
// part and noted after it: "-1" is 38 01 01 01 01 80 07 06 82 00
// (fixedTextTestV2000, users.c_user_session), the only hyphen of the Jet 4
// samples. 80 07 reads as its position, 06 82 as the hyphen; whether the
// position bytes depend on what follows the hyphen the sample cannot tell, so
// only a hyphen that starts a text of two characters, the other one with a
// one-byte code, is written.
bool AppendJet4Text(std::string& out, const std::string& utf8, std::string* why) {
  const bool leading_hyphen = !utf8.empty() && utf8[0] == '-';
  if (leading_hyphen) {
    const CharCodes* other = utf8.size() == 2 ? Codes(utf8[1]) : nullptr;
    if (!other || other->jet4[0] == 0 || other->jet4[1] != 0)
      return Fail(why, "the index key of text \"" + utf8 +
                           "\" cannot be computed (a hyphen is only known as the first of two characters)");
  }
  for (size_t i = leading_hyphen ? 1 : 0; i < utf8.size(); ++i) {
    const char ch = utf8[i];
    const CharCodes* codes = Codes(ch);
    if (codes && codes->jet4_hyphen)
      return Fail(why, "the index key of text \"" + utf8 +
                           "\" cannot be computed (a hyphen is only known as the first of two characters)");
    if (!codes || codes->jet4[0] == 0) return CannotCompute(why, utf8, ch);
    out.push_back(static_cast<char>(codes->jet4[0]));
    if (codes->jet4[1]) out.push_back(static_cast<char>(codes->jet4[1]));
  }
  if (leading_hyphen)
    out.append("\x01\x01\x01\x01\x80\x07\x06\x82", 8);
  else
    out.push_back('\x01');
  out.push_back('\x00');
  return true;
}

bool AppendTextKey(std::string& out, const std::string& utf8, std::string* why, KeyFormat format) {
  if (utf8.empty()) return Fail(why, "the index key of an empty text is not known");
  return format == KeyFormat::Jet3 ? AppendJet3Text(out, utf8, why) : AppendJet4Text(out, utf8, why);
}

}  // namespace

bool AppendKeyColumn(std::string& out, ColumnType type, bool ascending, const Value& value, std::string* why,
                     KeyFormat format) {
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
      if (!AppendTextKey(out, value.AsText(), why, format)) {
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
                 std::string& key, std::string* why, KeyFormat format) {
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
    if (!AppendKeyColumn(key, c.type, ic.ascending, values[ic.column], why, format)) return false;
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
