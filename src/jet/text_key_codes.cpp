/*
 * Parses two embedded text files into a table on the first lookup, then answers each lookup by
 * unpacking one 32-bit word. Lines carry no unit number: a counter running through both files ties
 * each line to its unit, so line order is part of the data. Code bytes collect in one shared pool
 * that the words point into by offset. Malformed data throws logic_error while the table is being
 * built.
 */
#include "jet/text_key_codes.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace jet {

// The code files, compiled in (cmake/embed_bytes.cmake).
extern const unsigned char kGeneralCodesLow[];
extern const size_t kGeneralCodesLow_size;
extern const unsigned char kGeneralCodesExt[];
extern const size_t kGeneralCodesExt_size;

namespace {

// One 32-bit word per unit: kind (3 bits), inline length (3), extra length
// (2), the small flag (1), then the offset of its bytes in the pool.
class CodeTable {
 public:
  CodeTable() {
    pool_.reserve(160 * 1024);
    size_t unit = 0;
    // The order matters: unit is passed by reference, and the second file goes on from where the
    // first stopped, at 0x100.
    ParseFile(kGeneralCodesLow, kGeneralCodesLow_size, unit, 0x100);
    ParseFile(kGeneralCodesExt, kGeneralCodesExt_size, unit, 0x10000);
  }

  UnitCode At(uint16_t unit) const {
    const uint32_t w = words_[unit];
    UnitCode c;
    c.kind = static_cast<UnitKind>(w & 7);
    c.inline_length = static_cast<uint8_t>(w >> 3 & 7);
    c.extra_length = static_cast<uint8_t>(w >> 6 & 3);
    c.small = (w >> 8 & 1) != 0;
    // A pointer is formed only here, once the pool has stopped growing; one taken during parsing
    // could dangle after a reallocation.
    c.bytes = pool_.data() + (w >> 9);
    return c;
  }

 private:
  [[noreturn]] static void Broken(size_t unit, const char* what) {
    throw std::logic_error("text key code table, unit " + std::to_string(unit) + ": " + what);
  }

  // Hex digits (a leading 0 may be missing) appended to the pool; their byte count.
  size_t Field(const char* begin, const char* end, size_t unit) {
    const size_t digits = static_cast<size_t>(end - begin);
    size_t count = 0;
    unsigned value = 0;
    for (size_t k = 0; k < digits; ++k) {
      const char ch = begin[k];
      const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
      if (d < 0) Broken(unit, "not a hex digit");
      value = value << 4 | static_cast<unsigned>(d);
      // Pairs are counted from the end, so an odd first digit makes a byte alone: E02 becomes 0E
      // 02. An empty field adds nothing and returns 0.
      if ((digits - k) % 2 == 1) {  // the last digit of a byte
        pool_.push_back(static_cast<uint8_t>(value));
        value = 0;
        ++count;
      }
    }
    return count;
  }

  void Put(size_t unit, UnitKind kind, size_t inline_length, size_t extra_length, bool small, size_t offset) {
    // These limits are the widths of the packed fields (3, 2 and 23 bits); a larger value would
    // spill into its neighbour or be cut off.
    if (inline_length > 7 || extra_length > 3 || offset >= (1u << 23)) Broken(unit, "code too long");
    words_[unit] = static_cast<uint32_t>(kind) | static_cast<uint32_t>(inline_length) << 3 |
                   static_cast<uint32_t>(extra_length) << 6 | (small ? 1u : 0u) << 8 |
                   static_cast<uint32_t>(offset) << 9;
  }

  // Surrogate units have no line: two inline bytes computed from the unit and
  // the extra byte 3F.
  void PutSurrogate(size_t unit) {
    uint32_t v;
    if (unit < 0xDC00) {
      v = static_cast<uint32_t>(unit) - 10238;
    } else {
      const uint32_t k = static_cast<uint32_t>(unit - 0xDC00) % 1024;
      // The subtrahend drops by 2 at each step so that the low byte skips 00 and 01: k = 7 gives
      // B4FF and k = 8 gives B502.
      v = static_cast<uint32_t>(unit) - (k < 8     ? 9992
                                         : k < 262 ? 9990
                                         : k < 516 ? 9988
                                         : k < 770 ? 9986
                                                   : 9984);
    }
    const size_t offset = pool_.size();
    pool_.push_back(static_cast<uint8_t>(v >> 8));
    pool_.push_back(static_cast<uint8_t>(v));
    pool_.push_back(0x3F);
    Put(unit, UnitKind::Accented, 2, 1, false, offset);
  }

  void ParseFile(const unsigned char* data, size_t size, size_t& unit, size_t end_unit) {
    const char* p = reinterpret_cast<const char*>(data);
    const char* const end = p + size;
    while (p < end) {
      // Checked before a line is read, so the surrogates use up no input and the line after
      // U+D7FF's belongs to U+E000.
      if (unit >= 0xD800 && unit < 0xE000) {
        PutSurrogate(unit++);
        continue;
      }
      if (unit >= end_unit) Broken(unit, "more lines than units");
      const char* line_end = p;
      while (line_end < end && *line_end != '\n') ++line_end;
      // The fields after the kind letter.
      std::vector<std::pair<const char*, const char*>> fields;
      // The test is <= so that an empty last field still counts: a bare letter has one empty
      // field, and a trailing comma adds another.
      for (const char* f = p + 1; f <= line_end;) {
        const char* comma = f;
        while (comma < line_end && *comma != ',') ++comma;
        fields.emplace_back(f, comma);
        f = comma + 1;
      }
      // Taken before any field is parsed, since parsing a field grows the pool.
      const size_t offset = pool_.size();
      auto field = [&](size_t k) {
        return k < fields.size() ? Field(fields[k].first, fields[k].second, unit) : 0;
      };
      switch (p == line_end ? '\0' : *p) {
        case 'X': Put(unit, UnitKind::Ignored, 0, 0, false, offset); break;
        case 'S': Put(unit, UnitKind::Plain, field(0), 0, false, offset); break;
        case 'I': {
          // Parsed in its own statement because the order of argument evaluation is unspecified,
          // and the inline bytes must enter the pool before the extra ones.
          const size_t in = field(0);
          Put(unit, UnitKind::Accented, in, field(1), false, offset);
          break;
        }
        case 'U':
          if (field(0) != 1) Broken(unit, "an unprintable code is one byte");
          // Both lengths stay 0 although the pool holds one byte; readers reach it through the
          // bytes pointer and the kind.
          Put(unit, UnitKind::Unprintable, 0, 0, false, offset);
          break;
        case 'P':
          if (field(0) != 1) Broken(unit, "a modifier is one byte");
          Put(unit, UnitKind::Modifier, 0, 0, false, offset);
          break;
        case 'Z': {
          const size_t in = field(0);
          const size_t extra = field(1);
          const bool small =
              fields.size() > 2 && fields[2].second - fields[2].first == 1 && *fields[2].first == '1';
          Put(unit, UnitKind::Kana, in, extra, small, offset);
          break;
        }
        default: Broken(unit, "unknown kind");
      }
      ++unit;
      p = line_end + 1;
    }
    while (unit < end_unit && unit >= 0xD800 && unit < 0xE000) PutSurrogate(unit++);
    // Also catches a short first file, which would otherwise shift every line of the second to a
    // wrong unit.
    if (unit != end_unit) Broken(unit, "fewer lines than units");
  }

  std::vector<uint32_t> words_ = std::vector<uint32_t>(0x10000);
  std::vector<uint8_t> pool_;
};

}  // namespace

UnitCode GeneralUnitCode(uint16_t unit) {
  // If building throws, the static stays uninitialized and the next call tries again.
  static const CodeTable table;
  return table.At(unit);
}

}  // namespace jet
