// What each UTF-16 code unit adds to a Jet 4 text index key in the General
// sort order: a table of the 65,536 units, built once from the code files
// compiled in from resources/jet-text-keys (see the PROVENANCE.md there).
//
// The files hold one line per unit: a kind letter, then comma-separated hex
// byte strings (an odd number of digits has lost a leading 0):
//   S inline              I inline,extra           U code
//   P modifier            Z inline,extra,small     X (nothing)
// The low file covers U+0000..U+00FF, the other U+0100..U+FFFF without the
// surrogates, whose codes are computed (see Build in text_key_codes.cpp).
#pragma once

#include <cstdint>

namespace jet {

enum class UnitKind : uint8_t {
  Ignored,      // X: adds nothing, takes no position
  Plain,        // S: inline bytes
  Accented,     // I: inline bytes and extra bytes (surrogates too)
  Unprintable,  // U: no inline bytes; an entry of the unprintable section
  Modifier,     // P: no inline bytes; changes the extra byte before it
  Kana,         // Z: inline bytes, perhaps extra bytes, and a flag
};

struct UnitCode {
  UnitKind kind = UnitKind::Ignored;
  uint8_t inline_length = 0;       // bytes at Bytes
  uint8_t extra_length = 0;        // bytes after the inline ones
  bool small = false;              // Kana: the small forms (flag 2, else 3)
  const uint8_t* bytes = nullptr;  // inline, then extra; Unprintable: the code; Modifier: the modifier
};

// The code of one unit. The table is built on first use (thread-safe).
UnitCode GeneralUnitCode(uint16_t unit);

}  // namespace jet
