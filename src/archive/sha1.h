// SHA-1 (FIPS 180-1), the hash under the HMAC and key derivation of AES entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

constexpr size_t SHA1_BLOCK_SIZE = 64;
constexpr size_t SHA1_DIGEST_SIZE = 20;

struct TSha1Context {
  uint32_t Count[2] = {0, 0};  // bytes hashed: low word, high word
  uint32_t Hash[5] = {0, 0, 0, 0, 0};
  uint8_t Block[SHA1_BLOCK_SIZE] = {};
};

void Sha1Begin(TSha1Context& ctx);
void Sha1Update(TSha1Context& ctx, const void* data, size_t length);
void Sha1End(TSha1Context& ctx, uint8_t digest[SHA1_DIGEST_SIZE]);

// Folds Blocks consecutive 64-byte blocks into Hash, with the processor's SHA
// instructions when they are available.
void Sha1Compress(uint32_t hash[5], const uint8_t* blocks, size_t block_count);

}  // namespace archive
