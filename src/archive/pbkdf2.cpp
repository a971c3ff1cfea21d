/*
 * Derives a key of the requested length from a password and salt, running iterated HMAC-SHA1 for
 * each 20-byte piece of output. The password is hashed into the inner and outer SHA-1 states once,
 * and copies of those states start the repeated HMACs.
 */
#include "archive/pbkdf2.h"

#include <algorithm>
#include <cstring>

#include "archive/hmac.h"

namespace archive {
namespace {

void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// One HMAC of a 20-byte message, resumed from the keyed inner and outer states:
// two block compressions per iteration instead of four.
void HmacOfDigest(const TSha1Context& inner, const TSha1Context& outer, const uint8_t in[SHA1_DIGEST_SIZE],
                  uint8_t out[SHA1_DIGEST_SIZE]) {
  // The input and output may be the same array, as in the caller's loop: in is consumed before out
  // is written.
  TSha1Context ctx = inner;
  Sha1Update(ctx, in, SHA1_DIGEST_SIZE);
  uint8_t digest[SHA1_DIGEST_SIZE];
  Sha1End(ctx, digest);
  ctx = outer;
  Sha1Update(ctx, digest, SHA1_DIGEST_SIZE);
  Sha1End(ctx, out);
}

}  // namespace

void Pbkdf2HmacSha1(const uint8_t* password, size_t password_length, const uint8_t* salt, size_t salt_length,
                    uint32_t iterations, uint8_t* key, size_t key_length) {
  // The keyed pads, hashed once.
  THmacSha1Context keyed;
  HmacSha1Begin(keyed);
  HmacSha1Key(keyed, password, password_length);
  HmacSha1Data(keyed, nullptr, 0);
  const TSha1Context inner = keyed.Sha1;
  THmacSha1Context outer_hmac = keyed;
  // KeyBlock holds the key XOR 0x36 at this point, and 0x36 ^ 0x5C = 0x6A, so this turns the inner
  // pad into the outer one.
  for (uint8_t& b : outer_hmac.KeyBlock) b ^= 0x6A;
  TSha1Context outer;
  Sha1Begin(outer);
  Sha1Update(outer, outer_hmac.KeyBlock, SHA1_BLOCK_SIZE);

  // Blocks count from 1. A 50-byte key takes 20, 20 and 10 bytes from three blocks.
  for (uint32_t block = 1; key_length > 0; ++block) {
    uint8_t index[4];
    StoreBE32(index, block);
    THmacSha1Context first = keyed;
    HmacSha1Data(first, salt, salt_length);
    HmacSha1Data(first, index, sizeof index);
    uint8_t u[SHA1_DIGEST_SIZE];
    HmacSha1End(first, u, SHA1_DIGEST_SIZE);
    uint8_t t[SHA1_DIGEST_SIZE];
    std::memcpy(t, u, sizeof t);
    for (uint32_t i = 1; i < iterations; ++i) {
      HmacOfDigest(inner, outer, u, u);
      for (size_t j = 0; j < SHA1_DIGEST_SIZE; ++j) t[j] ^= u[j];
    }
    const size_t take = std::min(key_length, SHA1_DIGEST_SIZE);
    std::memcpy(key, t, take);
    key += take;
    key_length -= take;
  }
}

}  // namespace archive
