/*
 * Computes HMAC-SHA1 over a key and a message that may both arrive in pieces. KeyLength tells the
 * phase: a count of key bytes, then HMAC_DATA_STARTED once the first data call has hashed the
 * inner pad. A finished context needs HmacSha1Begin before reuse.
 */
#include "archive/hmac.h"

#include <algorithm>
#include <cstring>

namespace archive {

void HmacSha1Begin(THmacSha1Context& ctx) { ctx = THmacSha1Context{}; }

int HmacSha1Key(THmacSha1Context& ctx, const void* key, size_t length) {
  if (ctx.KeyLength == HMAC_DATA_STARTED) return -1;
  const auto* k = static_cast<const uint8_t*>(key);
  // Pieces of 40 and 30 bytes make 70, over the 64-byte block: the 40 held in KeyBlock are hashed
  // first, then the 30.
  if (ctx.KeyLength + length > SHA1_BLOCK_SIZE) {
    // Too long for the block: hash what came so far and go on hashing.
    if (ctx.KeyLength <= SHA1_BLOCK_SIZE) {
      Sha1Begin(ctx.Sha1);
      Sha1Update(ctx.Sha1, ctx.KeyBlock, ctx.KeyLength);
    }
    Sha1Update(ctx.Sha1, k, length);
  } else {
    std::memcpy(ctx.KeyBlock + ctx.KeyLength, k, length);
  }
  ctx.KeyLength += static_cast<uint32_t>(length);
  return 0;
}

void HmacSha1Data(THmacSha1Context& ctx, const void* data, size_t length) {
  if (ctx.KeyLength != HMAC_DATA_STARTED) {
    if (ctx.KeyLength > SHA1_BLOCK_SIZE) {
      Sha1End(ctx.Sha1, ctx.KeyBlock);
      // The zero fill now starts after the 20-byte digest, overwriting raw key bytes left there.
      ctx.KeyLength = SHA1_DIGEST_SIZE;
    }
    std::memset(ctx.KeyBlock + ctx.KeyLength, 0, SHA1_BLOCK_SIZE - ctx.KeyLength);
    for (uint8_t& b : ctx.KeyBlock) b ^= 0x36;
    Sha1Begin(ctx.Sha1);
    Sha1Update(ctx.Sha1, ctx.KeyBlock, SHA1_BLOCK_SIZE);
    ctx.KeyLength = HMAC_DATA_STARTED;
  }
  if (length > 0) Sha1Update(ctx.Sha1, data, length);
}

void HmacSha1End(THmacSha1Context& ctx, uint8_t* mac, size_t length) {
  // Without any data call, an empty one supplies the inner pad.
  if (ctx.KeyLength != HMAC_DATA_STARTED) HmacSha1Data(ctx, nullptr, 0);
  uint8_t inner[SHA1_DIGEST_SIZE];
  Sha1End(ctx.Sha1, inner);
  // The inner pad becomes the outer one: 0x36 ^ 0x6A = 0x5C.
  for (uint8_t& b : ctx.KeyBlock) b ^= 0x6A;
  Sha1Begin(ctx.Sha1);
  Sha1Update(ctx.Sha1, ctx.KeyBlock, SHA1_BLOCK_SIZE);
  Sha1Update(ctx.Sha1, inner, SHA1_DIGEST_SIZE);
  uint8_t outer[SHA1_DIGEST_SIZE];
  Sha1End(ctx.Sha1, outer);
  // A length above 20 leaves the rest of mac unwritten.
  std::memcpy(mac, outer, std::min(length, SHA1_DIGEST_SIZE));
}

}  // namespace archive
