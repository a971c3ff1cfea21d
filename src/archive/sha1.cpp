/*
 * Hashes a byte stream with SHA-1: Sha1Begin sets the starting state, Sha1Update may follow
 * repeatedly, and Sha1End pads and writes the digest. Whole blocks go directly to Sha1Compress,
 * which picks the processor's SHA instructions or the portable loop, while leftover bytes wait in
 * ctx.Block. The low six bits of the byte count tell how many are waiting. After Sha1End the
 * context needs Sha1Begin before it can hash again.
 */
#include "archive/sha1.h"

#include <algorithm>
#include <cstring>

#include "archive/cpu_features.h"
#include "archive/sha1_ni.h"

namespace archive {
namespace {

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined.
inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void CompressPortable(uint32_t hash[5], const uint8_t* blocks, size_t block_count) {
  for (; block_count > 0; --block_count, blocks += SHA1_BLOCK_SIZE) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBE32(blocks + 4 * i);
    uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4];
    for (int t = 0; t < 80; ++t) {
      // A 16-word ring holds the schedule: W[t] replaces W[t-16].
      if (t >= 16) w[t & 15] = Rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
      uint32_t f, k;
      if (t < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (t < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const uint32_t temp = Rol(a, 5) + f + e + k + w[t & 15];
      e = d;
      d = c;
      c = Rol(b, 30);
      b = a;
      a = temp;
    }
    // The rounds' result is added to the state the block started from, and the next block
    // continues from the sum.
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
  }
}

#ifdef ARCHIVE_HAVE_X86
__attribute__((target("sha,sse4.1"))) void CompressSha(uint32_t hash[5], const uint8_t* blocks,
                                                       size_t block_count) {
  // Loaded once and stored once, so the state stays in the instructions' own layout between
  // blocks.
  TSha1NiState st = Sha1NiLoad(hash);
  for (; block_count > 0; --block_count, blocks += SHA1_BLOCK_SIZE) Sha1NiBlock(st, blocks);
  Sha1NiStore(st, hash);
}
#endif

}  // namespace

void Sha1Compress(uint32_t hash[5], const uint8_t* blocks, size_t block_count) {
#ifdef ARCHIVE_HAVE_X86
  if (CpuFeatures().SHA) {
    CompressSha(hash, blocks, block_count);
    return;
  }
#endif
  CompressPortable(hash, blocks, block_count);
}

void Sha1Begin(TSha1Context& ctx) {
  ctx = TSha1Context{};
  ctx.Hash[0] = 0x67452301;
  ctx.Hash[1] = 0xEFCDAB89;
  ctx.Hash[2] = 0x98BADCFE;
  ctx.Hash[3] = 0x10325476;
  ctx.Hash[4] = 0xC3D2E1F0;
}

void Sha1Update(TSha1Context& ctx, const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t used = ctx.Count[0] & (SHA1_BLOCK_SIZE - 1);
  const uint64_t count = ((uint64_t{ctx.Count[1]} << 32) | ctx.Count[0]) + length;
  ctx.Count[0] = static_cast<uint32_t>(count);
  ctx.Count[1] = static_cast<uint32_t>(count >> 32);
  if (used > 0) {
    // With 10 bytes waiting and 70 arriving, 54 complete the block and the other 16 end up in
    // Block for the next call.
    const size_t take = std::min(length, SHA1_BLOCK_SIZE - used);
    std::memcpy(ctx.Block + used, p, take);
    p += take;
    length -= take;
    used += take;
    if (used < SHA1_BLOCK_SIZE) return;
    Sha1Compress(ctx.Hash, ctx.Block, 1);
  }
  // Whole blocks straight from the caller's data.
  const size_t blocks = length / SHA1_BLOCK_SIZE;
  if (blocks > 0) Sha1Compress(ctx.Hash, p, blocks);
  p += blocks * SHA1_BLOCK_SIZE;
  length -= blocks * SHA1_BLOCK_SIZE;
  if (length > 0) std::memcpy(ctx.Block, p, length);
}

void Sha1End(TSha1Context& ctx, uint8_t digest[SHA1_DIGEST_SIZE]) {
  const uint64_t bits = ((uint64_t{ctx.Count[1]} << 32) | ctx.Count[0]) * 8;
  size_t used = ctx.Count[0] & (SHA1_BLOCK_SIZE - 1);
  // At most 63 bytes are waiting, because Sha1Update compresses a block as soon as it is full, so
  // the marker byte has room.
  ctx.Block[used++] = 0x80;
  // The length needs the last 8 bytes. With 55 bytes waiting the marker makes 56 and one block is
  // enough; with 56 it makes 57, and the length goes into a second block.
  if (used > SHA1_BLOCK_SIZE - 8) {
    std::memset(ctx.Block + used, 0, SHA1_BLOCK_SIZE - used);
    Sha1Compress(ctx.Hash, ctx.Block, 1);
    used = 0;
  }
  std::memset(ctx.Block + used, 0, SHA1_BLOCK_SIZE - 8 - used);
  for (int i = 0; i < 8; ++i) ctx.Block[SHA1_BLOCK_SIZE - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  Sha1Compress(ctx.Hash, ctx.Block, 1);
  for (int i = 0; i < 5; ++i) {
    digest[4 * i] = static_cast<uint8_t>(ctx.Hash[i] >> 24);
    digest[4 * i + 1] = static_cast<uint8_t>(ctx.Hash[i] >> 16);
    digest[4 * i + 2] = static_cast<uint8_t>(ctx.Hash[i] >> 8);
    digest[4 * i + 3] = static_cast<uint8_t>(ctx.Hash[i]);
  }
}

}  // namespace archive
