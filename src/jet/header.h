// The database header (page 0) and the RC4 cipher the format uses.
//
// Format facts (checked on every sample in fixtures/mdb):
//  - The page starts 00 01 00 00 "Standard Jet DB\0" (Jet 3 and Jet 4 alike;
//    "Standard ACE DB" files are not handled); the version byte at 0x14 is 0
//    for Jet 3, 1 for Jet 4.
//  - Bytes 0x18..0x95 (Jet 3, 126 bytes) or 0x18..0x97 (Jet 4, 128 bytes) are
//    RC4-masked under the 4-byte key C7 DA 39 6B. In the unmasked bytes: sort
//    order at 0x3A (Jet 3; Jet 4 at 0x6E), code page (2 bytes) at 0x3C, database
//    key (4 bytes) at 0x3E, password at 0x42 (20 bytes Jet 3, 40 bytes Jet 4),
//    creation date (a double) at 0x72 (Jet 4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace jet {

// RC4 keystream applied in place (encoding and decoding are the same).
void Rc4Apply(const uint8_t* key, size_t key_length, uint8_t* data, size_t length);

struct Header {
  int version = 4;            // 3 or 4
  uint32_t page_size = 4096;  // 2048 for Jet 3
  uint16_t code_page = 1252;  // Jet 3 text
  uint16_t sort_order = 0;    // the database's default collation
  uint32_t database_key = 0;  // 0 = pages not encoded
  double creation_date = 0;   // Jet 4
  std::string unmasked;       // page-size copy of page 0 with the masked region unmasked

  static constexpr uint8_t kMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
  static constexpr size_t kMaskStart = 0x18;
  static size_t MaskLength(int version) { return version == 3 ? 126 : 128; }
};

// Parses page 0 (at least 2,048 bytes available). Returns false with Why set
// when the bytes are not a Jet 3 / Jet 4 header.
bool ParseHeader(const uint8_t* data, size_t size, Header& header, std::string& why);

}  // namespace jet
