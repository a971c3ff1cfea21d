/*
 * Checks page 0 of a Jet 3 or Jet 4 database and reads the fields later work depends on.
 * ParseHeader takes the version and page size from the plain bytes, unmasks a copy with Rc4Apply,
 * and reads the remaining fields from that copy.
 */
#include "jet/header.h"

#include <cstring>

namespace jet {

void Rc4Apply(const uint8_t* key, size_t key_length, uint8_t* data, size_t length) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    // The key repeats over the 256 steps, so key_length must not be zero.
    j = static_cast<uint8_t>(j + s[i] + key[i % key_length]);
    std::swap(s[i], s[j]);
  }
  uint8_t a = 0, b = 0;
  for (size_t k = 0; k < length; ++k) {
    a = static_cast<uint8_t>(a + 1);
    b = static_cast<uint8_t>(b + s[a]);
    std::swap(s[a], s[b]);
    data[k] ^= s[static_cast<uint8_t>(s[a] + s[b])];
  }
}

namespace {
// Low byte first: E4 04 reads as 0x04E4, or 1252.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }
}  // namespace

bool ParseHeader(const uint8_t* data, size_t size, Header& header, std::string& why) {
  static const uint8_t kMagic[4] = {0x00, 0x01, 0x00, 0x00};
  // The 16 bytes compared include the string's terminating zero.
  if (size < 2048 || std::memcmp(data, kMagic, 4) != 0 || std::memcmp(data + 4, "Standard Jet DB", 16) != 0) {
    why = "not an Access database (no \"Standard Jet DB\" header)";
    return false;
  }
  switch (data[0x14]) {
    case 0: header.version = 3, header.page_size = 2048; break;
    case 1: header.version = 4, header.page_size = 4096; break;
    default: why = "unsupported database version byte " + std::to_string(data[0x14]); return false;
  }
  if (size < header.page_size) {
    why = "truncated header page";
    return false;
  }
  header.unmasked.assign(reinterpret_cast<const char*>(data), header.page_size);
  auto* u = reinterpret_cast<uint8_t*>(header.unmasked.data());
  // The version must be set by now, since it decides the mask length; the fields below lie inside
  // the masked region.
  Rc4Apply(Header::kMaskKey, 4, u + Header::kMaskStart, Header::MaskLength(header.version));
  header.code_page = U16(u + 0x3C);
  header.database_key = U32(u + 0x3E);
  header.sort_order = header.version == 3 ? U16(u + 0x3A) : U16(u + 0x6E);
  if (header.version == 4) std::memcpy(&header.creation_date, u + 0x72, 8);
  return true;
}

}  // namespace jet
