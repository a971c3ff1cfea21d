// AES (FIPS-197), encryption direction only: AES entries use it in counter
// mode, which needs no inverse cipher.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

constexpr size_t AES_BLOCK_SIZE = 16;

struct TAesSchedule {
  // Round keys as the byte sequence of FIPS-197's words: (Rounds + 1) * 16 bytes.
  alignas(16) uint8_t RoundKeys[64 * 4] = {};
  uint32_t Rounds = 0;  // 10, 12 or 14
  uint32_t Flags = 0;   // bit 0: set up for encryption
};

// Key lengths 16, 24, 32 bytes, or the same in bits (128, 192, 256). Returns 0;
// -1 for any other length, which leaves the schedule unusable.
int AesSetEncryptKey(const uint8_t* key, size_t key_length, TAesSchedule& schedule);
// Encrypts one block; In and Out may be the same. Writes nothing with an unusable schedule.
void AesEncryptBlock(const uint8_t in[AES_BLOCK_SIZE], uint8_t out[AES_BLOCK_SIZE],
                     const TAesSchedule& schedule);

// Encrypts Count consecutive counter blocks (a 64-bit little-endian counter in
// bytes 0-7, starting at First, bytes 8-15 zero) into Out: the key stream of
// AES entries, with AES-NI where available.
void AesCtrKeyStream(const TAesSchedule& schedule, uint64_t first, size_t count, uint8_t* out);
// XORs Count blocks of that key stream into Data, in place.
void AesCtrXorBlocks(const TAesSchedule& schedule, uint64_t first, size_t count, uint8_t* data);

}  // namespace archive
