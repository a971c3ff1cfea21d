#include "jet/index_key.h"

#include <cstring>
#include <vector>

#include "jet/text_key_codes.h"

namespace jet {

namespace {

// What one ASCII character adds to a text key in the General sort order.
struct CharCodes {
  uint8_t jet3 = 0;  // its code in a Jet 3 key; 0 = not known
};

// The codes, and where each was read off Access's files: every code comes from testIndexCodesV1997's Table1,
// whose rows "AA<c>AA" give each character between known letters, and every ASCII key of the Jet 3 samples
// (Table11, Table14 and Table15 ascending and descending, the catalogues) agrees with them. Case does not
// count and ASCII carries no extra bytes. Codes: control characters and DEL 10 (0x1A is not in the sample),
// tab and space 11, ! " # $ % & ' ( ) * + , - . / 12..20, : ; < = > ?
// @ 21..27, [ \ ] ^ _ ` 28..2D, { | } ~ 2E..31, digits 56..5F, letters below.
// '?' is refused all the same: the reader shows bytes outside the code page
// as '?' too, and Table1 holds both (codes 26 and 10).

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
    for (int d = 0; d < 10; ++d) c['0' + d].jet3 = static_cast<uint8_t>(0x56 + d);
    for (int l = 0; l < 26; ++l)
      for (int base : {'a', 'A'}) c[base + l].jet3 = kJet3Letters[l];
  }
};

// Jet 3, characters of code page 1252 past ASCII, read off the same sample:
// testIndexCodesV1997's Table1 ("AA<c>AA") and Table14 ("a<c>a", which holds
// 0x80..0x9F too). Each has one or two primary codes (two for ligatures:
// Æ = a e, ß = s s, Œ = o e) and an accent (below); case does not count.
//
// The accents follow the primary part as a stream of nibbles, padded with a
// 0 nibble to whole bytes: 0, then one nibble per letter (2 plain, 3 grave,
// 4 acute, 5 circumflex, 6 diaeresis, 7 tilde, 8 ring, 9 cedilla, 10 caron),
// the trailing 2s left out, then 0. Text without accents so ends in 00. The
// no-break space, the hyphen and ƒ take no nibble (Table1's "-<nbsp>Á--Á<nbsp>-"
// is 1E 11 60 1E 1E 60 11 1E 04 40; Table11's "aäaaÓaaƒaaäaaÛa"); whether the
// space, digits, other symbols and ligatures take one no sample shows, so an
// accent after one of them is refused. Every text key of the Jet 3 samples
// agrees.
struct Jet3Char {
  uint16_t unicode;
  uint8_t code, code2;  // code2: a ligature's second code, 0 otherwise
  uint8_t accent;       // 0 = none
  uint8_t slot;         // 1 takes a nibble, 0 takes none, 2 not known
};
constexpr Jet3Char kJet3Latin1[] = {
    {0x00A0, 0x11, 0x00, 0, 0},  {0x00A1, 0x3B, 0x00, 0, 2}, {0x00A2, 0x3C, 0x00, 0, 2},
    {0x00A3, 0x3D, 0x00, 0, 2},  {0x00A4, 0x3E, 0x00, 0, 2}, {0x00A5, 0x3F, 0x00, 0, 2},
    {0x00A6, 0x40, 0x00, 0, 2},  {0x00A7, 0x41, 0x00, 0, 2}, {0x00A8, 0x42, 0x00, 0, 2},
    {0x00A9, 0x43, 0x00, 0, 2},  {0x00AA, 0x44, 0x00, 0, 2}, {0x00AB, 0x13, 0x00, 0, 2},
    {0x00AC, 0x45, 0x00, 0, 2},  {0x00AD, 0x1E, 0x00, 0, 2}, {0x00AE, 0x46, 0x00, 0, 2},
    {0x00AF, 0x47, 0x00, 0, 2},  {0x00B0, 0x48, 0x00, 0, 2}, {0x00B1, 0x49, 0x00, 0, 2},
    {0x00B2, 0x58, 0x00, 0, 2},  {0x00B3, 0x59, 0x00, 0, 2}, {0x00B4, 0x4A, 0x00, 0, 2},
    {0x00B5, 0x4B, 0x00, 0, 2},  {0x00B6, 0x4C, 0x00, 0, 2}, {0x00B7, 0x4D, 0x00, 0, 2},
    {0x00B8, 0x4E, 0x00, 0, 2},  {0x00B9, 0x57, 0x00, 0, 2}, {0x00BA, 0x4F, 0x00, 0, 2},
    {0x00BB, 0x13, 0x00, 0, 2},  {0x00BC, 0x50, 0x00, 0, 2}, {0x00BD, 0x51, 0x00, 0, 2},
    {0x00BE, 0x52, 0x00, 0, 2},  {0x00BF, 0x53, 0x00, 0, 2}, {0x00C0, 0x60, 0x00, 3, 1},
    {0x00C1, 0x60, 0x00, 4, 1},  {0x00C2, 0x60, 0x00, 5, 1}, {0x00C3, 0x60, 0x00, 7, 1},
    {0x00C4, 0x60, 0x00, 6, 1},  {0x00C5, 0x60, 0x00, 8, 1}, {0x00C6, 0x60, 0x66, 0, 2},
    {0x00C7, 0x62, 0x00, 9, 1},  {0x00C8, 0x66, 0x00, 3, 1}, {0x00C9, 0x66, 0x00, 4, 1},
    {0x00CA, 0x66, 0x00, 5, 1},  {0x00CB, 0x66, 0x00, 6, 1}, {0x00CC, 0x6A, 0x00, 3, 1},
    {0x00CD, 0x6A, 0x00, 4, 1},  {0x00CE, 0x6A, 0x00, 5, 1}, {0x00CF, 0x6A, 0x00, 6, 1},
    {0x00D0, 0x65, 0x00, 0, 1},  {0x00D1, 0x70, 0x00, 7, 1}, {0x00D2, 0x72, 0x00, 3, 1},
    {0x00D3, 0x72, 0x00, 4, 1},  {0x00D4, 0x72, 0x00, 5, 1}, {0x00D5, 0x72, 0x00, 7, 1},
    {0x00D6, 0x72, 0x00, 6, 1},  {0x00D7, 0x54, 0x00, 0, 2}, {0x00D8, 0x81, 0x00, 0, 1},
    {0x00D9, 0x78, 0x00, 3, 1},  {0x00DA, 0x78, 0x00, 4, 1}, {0x00DB, 0x78, 0x00, 5, 1},
    {0x00DC, 0x78, 0x00, 6, 1},  {0x00DD, 0x7D, 0x00, 4, 1}, {0x00DE, 0x7F, 0x00, 0, 1},
    {0x00DF, 0x76, 0x76, 0, 2},  {0x00E0, 0x60, 0x00, 3, 1}, {0x00E1, 0x60, 0x00, 4, 1},
    {0x00E2, 0x60, 0x00, 5, 1},  {0x00E3, 0x60, 0x00, 7, 1}, {0x00E4, 0x60, 0x00, 6, 1},
    {0x00E5, 0x60, 0x00, 8, 1},  {0x00E6, 0x60, 0x66, 0, 2}, {0x00E7, 0x62, 0x00, 9, 1},
    {0x00E8, 0x66, 0x00, 3, 1},  {0x00E9, 0x66, 0x00, 4, 1}, {0x00EA, 0x66, 0x00, 5, 1},
    {0x00EB, 0x66, 0x00, 6, 1},  {0x00EC, 0x6A, 0x00, 3, 1}, {0x00ED, 0x6A, 0x00, 4, 1},
    {0x00EE, 0x6A, 0x00, 5, 1},  {0x00EF, 0x6A, 0x00, 6, 1}, {0x00F0, 0x65, 0x00, 0, 1},
    {0x00F1, 0x70, 0x00, 7, 1},  {0x00F2, 0x72, 0x00, 3, 1}, {0x00F3, 0x72, 0x00, 4, 1},
    {0x00F4, 0x72, 0x00, 5, 1},  {0x00F5, 0x72, 0x00, 7, 1}, {0x00F6, 0x72, 0x00, 6, 1},
    {0x00F7, 0x55, 0x00, 0, 2},  {0x00F8, 0x81, 0x00, 0, 1}, {0x00F9, 0x78, 0x00, 3, 1},
    {0x00FA, 0x78, 0x00, 4, 1},  {0x00FB, 0x78, 0x00, 5, 1}, {0x00FC, 0x78, 0x00, 6, 1},
    {0x00FD, 0x7D, 0x00, 4, 1},  {0x00FE, 0x7F, 0x00, 0, 1}, {0x00FF, 0x7D, 0x00, 6, 1},
    {0x0152, 0x72, 0x66, 0, 2},  {0x0153, 0x72, 0x66, 0, 2}, {0x0160, 0x76, 0x00, 10, 1},
    {0x0161, 0x76, 0x00, 10, 1}, {0x0178, 0x7D, 0x00, 6, 1}, {0x017D, 0x10, 0x00, 0, 2},
    {0x017E, 0x10, 0x00, 0, 2},  {0x0192, 0x32, 0x00, 0, 0}, {0x02C6, 0x36, 0x00, 0, 2},
    {0x02DC, 0x39, 0x00, 0, 2},  {0x2013, 0x1E, 0x00, 0, 2}, {0x2014, 0x1E, 0x00, 0, 2},
    {0x2018, 0x18, 0x00, 0, 2},  {0x2019, 0x18, 0x00, 0, 2}, {0x201A, 0x18, 0x00, 0, 2},
    {0x201C, 0x13, 0x00, 0, 2},  {0x201D, 0x13, 0x00, 0, 2}, {0x201E, 0x13, 0x00, 0, 2},
    {0x2020, 0x34, 0x00, 0, 2},  {0x2021, 0x35, 0x00, 0, 2}, {0x2022, 0x38, 0x00, 0, 2},
    {0x2026, 0x33, 0x00, 0, 2},  {0x2030, 0x37, 0x00, 0, 2}, {0x2039, 0x18, 0x00, 0, 2},
    {0x203A, 0x18, 0x00, 0, 2},  {0x20AC, 0x10, 0x00, 0, 2}, {0x2122, 0x3A, 0x00, 0, 2},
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

// The next code point of UTF-8 Text from Pos; false at the end or on a broken sequence.
bool NextCodePoint(const std::string& text, size_t& pos, uint32_t& cp) {
  if (pos >= text.size()) return false;
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0 || pos + extra >= text.size()) return false;
  cp = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[pos + k]);
    if ((next & 0xC0) != 0x80) return false;
    cp = cp << 6 | (next & 0x3F);
  }
  pos += 1 + extra;
  return true;
}

// Jet 3: the codes, then the accents' nibbles (00 for text without accents).
bool AppendJet3Text(std::string& out, const std::string& utf8, std::string* why) {
  const size_t start = out.size();
  std::vector<uint8_t> nibbles = {0};
  bool unknown_slot = false;  // a character whose nibble is not known came before
  size_t pos = 0;
  uint32_t cp = 0;
  while (NextCodePoint(utf8, pos, cp)) {
    Jet3Char c{};
    if (cp < 0x80) {
      const char ch = static_cast<char>(cp);
      c.code = Codes(ch)->jet3;
      const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
      c.slot = letter ? 1 : ch == '-' ? 0 : 2;
    } else {
      for (const Jet3Char& latin : kJet3Latin1)
        if (latin.unicode == cp) c = latin;
    }
    if (c.code == 0) {
      out.resize(start);
      return CannotCompute(why, utf8, static_cast<char>(cp < 0x80 ? cp : 0x80));
    }
    out.push_back(static_cast<char>(c.code));
    if (c.code2) out.push_back(static_cast<char>(c.code2));
    if (c.slot == 2) unknown_slot = true;
    if (c.slot != 1) continue;
    if (c.accent && unknown_slot) {
      out.resize(start);
      return Fail(why,
                  "the index key of text \"" + utf8 +
                      "\" cannot be computed (an accent after a character whose accent slot is not known)");
    }
    nibbles.push_back(c.accent ? c.accent : 2);
  }
  if (pos != utf8.size()) {
    out.resize(start);
    return CannotCompute(why, utf8, static_cast<char>(0x80));
  }
  while (nibbles.back() == 2) nibbles.pop_back();
  nibbles.push_back(0);
  if (nibbles.size() % 2) nibbles.push_back(0);
  for (size_t k = 0; k < nibbles.size(); k += 2)
    out.push_back(static_cast<char>(nibbles[k] << 4 | nibbles[k + 1]));
  return true;
}

constexpr size_t kTextKeyUnits = 255;

// A Jet 4 text in the General order, as UTF-16 units: the first 255 of them,
// without trailing spaces. False on broken UTF-8.
struct PreparedText {
  uint16_t units[kTextKeyUnits + 1];  // room for a pair cut at the end
  size_t size = 0;
};

bool Prepare(const std::string& utf8, PreparedText& text) {
  size_t pos = 0;
  uint32_t cp = 0;
  while (text.size < kTextKeyUnits && NextCodePoint(utf8, pos, cp)) {
    if (cp > 0x10FFFF) return false;
    if (cp >= 0x10000) {
      text.units[text.size++] = static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
      text.units[text.size++] = static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      text.units[text.size++] = static_cast<uint16_t>(cp);
    }
  }
  if (text.size < kTextKeyUnits && pos != utf8.size()) return false;
  if (text.size > kTextKeyUnits) text.size = kTextKeyUnits;
  while (text.size > 0 && text.units[text.size - 1] == 0x20) --text.size;
  return true;
}

// Jet 4, General order: each unit's inline bytes, 01, then what the inline
// bytes leave out (text_key_codes.h has the kinds of unit):
//   INLINE 01 [EXTRA] [01 01 [FLAGS FF 02 80 FF 80 [FF]] [01 UNPRINTABLE]] 00
// A unit's position is the number of units with inline bytes before it.
//  - EXTRA: the extra bytes of the units that have them, each at its
//    position, 02 standing for every position between; a modifier (a
//    combining mark) adds to the last extra byte (or starts EXTRA when there
//    is none). Trailing 00..02 bytes are dropped.
//  - FLAGS (written when there is a kana unit): one flag per kana unit, 2
//    for the small forms and 3 otherwise, trailing 3s dropped, packed three to
//    a byte as 80 | f1 << 4 | f2 << 2 | f3.
//  - UNPRINTABLE: per unprintable unit (hyphen, apostrophe, control
//    characters), 80 00 | 7 + 4 * slot (big-endian), 06, its code; the slot
//    is its position, counted in EXTRA's bytes once EXTRA exists.
// Case and width do not count: "ab", "AB" and full-width "ａｂ" share a key.
bool AppendJet4Text(std::string& out, const std::string& utf8, std::string* why) {
  PreparedText text;
  if (!Prepare(utf8, text))
    return Fail(why, "the index key of text \"" + utf8 + "\" cannot be computed (it is not valid UTF-8)");
  std::string extra, unprintable;
  bool has_extra = false, lead = false;
  size_t covered = 0;  // positions EXTRA accounts for
  size_t position = 0;
  std::vector<uint8_t> flags;
  bool kana = false;
  auto pad = [&] {
    has_extra = true;
    for (; covered < position; ++covered) extra.push_back('\x02');
  };
  for (size_t i = 0; i < text.size; ++i) {
    const UnitCode code = GeneralUnitCode(text.units[i]);
    const char* bytes = reinterpret_cast<const char*>(code.bytes);
    switch (code.kind) {
      case UnitKind::Ignored: break;
      case UnitKind::Plain:
        out.append(bytes, code.inline_length);
        ++position;
        break;
      case UnitKind::Accented:
      case UnitKind::Kana:
        out.append(bytes, code.inline_length);
        if (code.extra_length) {
          pad();
          extra.append(bytes + code.inline_length, code.extra_length);
          ++covered;
        }
        if (code.kind == UnitKind::Kana) {
          kana = true;
          flags.push_back(code.small ? 2 : 3);
        }
        ++position;
        break;
      case UnitKind::Modifier:
        pad();
        if (extra.empty()) {
          extra.push_back(static_cast<char>(code.bytes[0]));
          lead = true;
        } else {
          extra.back() = static_cast<char>(static_cast<uint8_t>(extra.back()) + code.bytes[0]);
        }
        break;
      case UnitKind::Unprintable: {
        const size_t slot = has_extra ? extra.size() + (position - covered) - (lead ? 1 : 0) : position;
        const uint32_t at = 0x8000u | static_cast<uint32_t>(7 + 4 * slot);
        unprintable.push_back(static_cast<char>(at >> 8 & 0xFF));
        unprintable.push_back(static_cast<char>(at & 0xFF));
        unprintable.push_back('\x06');
        unprintable.push_back(static_cast<char>(code.bytes[0]));
        break;
      }
    }
  }
  while (!extra.empty() && static_cast<uint8_t>(extra.back()) <= 0x02) extra.pop_back();
  out.push_back('\x01');
  out += extra;
  if (kana || !unprintable.empty()) {
    out.append("\x01\x01", 2);
    if (kana) {
      while (!flags.empty() && flags.back() == 3) flags.pop_back();
      for (size_t k = 0; k < flags.size(); k += 3) {
        uint8_t packed = 0x80 | static_cast<uint8_t>(flags[k] << 4);
        if (k + 1 < flags.size()) packed |= static_cast<uint8_t>(flags[k + 1] << 2);
        if (k + 2 < flags.size()) packed |= flags[k + 2];
        out.push_back(static_cast<char>(packed));
      }
      out.append("\xFF\x02\x80\xFF\x80", 5);
      if (!unprintable.empty()) out.push_back('\xFF');
    }
    if (!unprintable.empty()) {
      out.push_back('\x01');
      out += unprintable;
    }
  }
  out.push_back('\x00');
  return true;
}

bool AppendTextKey(std::string& out, const std::string& utf8, std::string* why, KeyFormat format) {
  if (format == KeyFormat::Jet4) return AppendJet4Text(out, utf8, why);
  if (utf8.empty()) return Fail(why, "the index key of an empty text is not known");
  return AppendJet3Text(out, utf8, why);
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
    case ColumnType::Binary: {
      // Up to 8 bytes, ascending: the bytes padded with 00 to 8, then their
      // count (queryTestV2000's MSysQueries: Order 00 00 00 01 gives
      // 00 00 00 01 00 00 00 00 04). Longer values and descending columns
      // have no sample.
      const std::string bytes = value.AsBytes();
      if (!ascending || bytes.empty() || bytes.size() > 8) {
        out.resize(start - 1);
        return Fail(why, "the index key of a Binary value of " + std::to_string(bytes.size()) + " bytes" +
                             (ascending ? "" : " in a descending column") + " is not known");
      }
      out += bytes;
      out.append(8 - bytes.size(), '\0');
      out.push_back(static_cast<char>(bytes.size()));
      break;
    }
    default:
      out.resize(start - 1);
      return Fail(why, std::string("index keys on ") + ColumnTypeName(type) + " columns are not supported");
  }
  if (!ascending) {
    for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~static_cast<uint8_t>(out[i]));
    // A descending Jet 4 text part ends in one more 00, not inverted.
    if (format == KeyFormat::Jet4 && (type == ColumnType::Text || type == ColumnType::Memo))
      out.push_back('\x00');
  }
  return true;
}

std::string CollationName(uint16_t sort_order, uint8_t version) {
  std::string name = "collation " + std::to_string(sort_order) + " version " + std::to_string(version);
  if (sort_order == kGeneralSortOrder) name += version == 0 ? " (\"General\")" : " (the newer \"General\")";
  return name;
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
    // database's, say, or the newer General order) order even ASCII differently.
    if ((c.type == ColumnType::Text || c.type == ColumnType::Memo) &&
        (c.sort_order != kGeneralSortOrder || c.sort_version != 0) && !values[ic.column].IsNull())
      return Fail(why, "column \"" + c.name + "\" sorts in " + CollationName(c.sort_order, c.sort_version) +
                           ", whose index keys cannot be computed (only the General order, " +
                           CollationName(kGeneralSortOrder, 0) + ", is known)");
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
