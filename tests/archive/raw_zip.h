// A minimal, independent walk over a zip file's central directory, for tests
// that check the cipher layers against real archives without the reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rawzip {

inline uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b.at(at)) | (static_cast<uint8_t>(b.at(at + 1)) << 8));
}
inline uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | (uint32_t{U16(b, at + 2)} << 16); }

struct Entry {
  std::string name;
  uint16_t flags = 0, method = 0, time = 0;
  uint32_t crc = 0, csize = 0, usize = 0;
  uint8_t aes_strength = 0;
  uint16_t aes_version = 0, aes_method = 0;
  size_t data = 0;  // offset of the entry's data (after the local header)
};

// Entries of a single-part archive without Zip64 (what the fixtures used here are).
inline std::vector<Entry> Entries(const std::string& zip) {
  size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  std::vector<Entry> out;
  if (eocd == std::string::npos) return out;
  size_t at = U32(zip, eocd + 16);
  const unsigned count = U16(zip, eocd + 10);
  for (unsigned i = 0; i < count; ++i) {
    Entry e;
    e.flags = U16(zip, at + 8);
    e.method = U16(zip, at + 10);
    e.time = U16(zip, at + 12);
    e.crc = U32(zip, at + 16);
    e.csize = U32(zip, at + 20);
    e.usize = U32(zip, at + 24);
    const uint16_t nlen = U16(zip, at + 28), xlen = U16(zip, at + 30), clen = U16(zip, at + 32);
    e.name = zip.substr(at + 46, nlen);
    for (size_t x = at + 46 + nlen; x + 4 <= at + 46 + nlen + xlen;) {
      const uint16_t id = U16(zip, x), len = U16(zip, x + 2);
      if (id == 0x9901 && len >= 7) {
        e.aes_version = U16(zip, x + 4);
        e.aes_strength = static_cast<uint8_t>(zip.at(x + 8));
        e.aes_method = U16(zip, x + 9);
      }
      x += 4 + len;
    }
    const size_t local = U32(zip, at + 42);
    e.data = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
    out.push_back(e);
    at += 46 + nlen + xlen + clen;
  }
  return out;
}

}  // namespace rawzip
