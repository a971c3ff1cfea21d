// Text as stored in rows and definitions, turned into UTF-8.
//
// Format facts (checked on the samples in fixtures/mdb):
//  - Jet 4 text is UCS-2LE. Compressed text starts FF FE; from there each 0x00
//    byte switches between one-byte characters (U+0000..U+00FF, the starting
//    mode) and two-byte UCS-2 characters.
//  - Jet 3 text is in the database's code page (header offset 0x3C).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace jet {

// Appends UCS-2LE Bytes as UTF-8 (surrogate pairs joined; lone ones become U+FFFD).
void AppendUcs2AsUtf8(const uint8_t* bytes, size_t length, std::string& out);
// Jet 4 text field, compressed or not.
void DecodeJet4Text(const uint8_t* bytes, size_t length, std::string& out);
// Jet 3 text in Code page (bytes that do not convert become U+FFFD).
void DecodeJet3Text(const uint8_t* bytes, size_t length, int code_page, std::string& out);

}  // namespace jet
