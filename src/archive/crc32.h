// CRC-32 of the zip format (reflected, polynomial 0xEDB88320).
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

// The standard reflected table: entry n is n shifted right eight times, each
// time XOR-ed with the polynomial when the bit shifted out was 1.
extern const uint32_t CRCTable[256];

// One byte into the register: no initial value, no final complement.
inline uint32_t CRCStep(uint32_t crc, uint8_t b) { return CRCTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

// Folds Length bytes into the register (no pre- or post-conditioning), with
// carry-less multiplication where the processor has it, else slicing by 8.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

// The conditioned CRC-32 as zlib's crc32() computes it (start with 0).
inline uint32_t Crc32(uint32_t crc, const void* data, size_t length) {
  return ~Crc32Update(~crc, data, length);
}

// The portable path alone, for tests and benchmarks.
uint32_t Crc32UpdatePortable(uint32_t crc, const void* data, size_t length);

}  // namespace archive
