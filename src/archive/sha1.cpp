#include "archive/sha1.h"

#include <algorithm>
#include <cstring>

#include "archive/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ARCHIVE_HAVE_X86 1
#endif

namespace archive {
namespace {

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
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
  }
}

#ifdef ARCHIVE_HAVE_X86
// Four rounds with round function F over the message group Msg (W[t] in the
// top lane). E for the group comes from A four rounds back (sha1nexte).
#define SHA1_GROUP(F, MSG)                            \
  do {                                                \
    e_next = _mm_sha1nexte_epu32(abcd_prev, MSG);     \
    abcd_prev = abcd;                                 \
    abcd = _mm_sha1rnds4_epu32(abcd, e_next, F);      \
  } while (0)

// The next message group from the four before it: W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]).
#define SHA1_SCHEDULE(M0, M1, M2, M3) M0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(M0, M1), M2), M3)

__attribute__((target("sha,sse4.1"))) void CompressSha(uint32_t hash[5], const uint8_t* blocks,
                                                         size_t block_count) {
  // Reverses all 16 bytes: big-endian words, word 0 in the top lane.
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(hash[4]), 0, 0, 0);
  for (; block_count > 0; --block_count, blocks += SHA1_BLOCK_SIZE) {
    // The round chain is long and serial: ask for the data well ahead of it.
    _mm_prefetch(reinterpret_cast<const char*>(blocks + 16 * SHA1_BLOCK_SIZE), _MM_HINT_T0);
    const __m128i abcd_save = abcd;
    const __m128i e_save = e0;
    __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks)), reverse);
    __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16)), reverse);
    __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 32)), reverse);
    __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 48)), reverse);
    __m128i e_next = _mm_add_epi32(e0, m0);
    __m128i abcd_prev = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e_next, 0);  // rounds 0-3
    SHA1_GROUP(0, m1);
    SHA1_GROUP(0, m2);
    SHA1_GROUP(0, m3);
    SHA1_SCHEDULE(m0, m1, m2, m3);
    SHA1_GROUP(0, m0);  // rounds 16-19
    SHA1_SCHEDULE(m1, m2, m3, m0);
    SHA1_GROUP(1, m1);
    SHA1_SCHEDULE(m2, m3, m0, m1);
    SHA1_GROUP(1, m2);
    SHA1_SCHEDULE(m3, m0, m1, m2);
    SHA1_GROUP(1, m3);
    SHA1_SCHEDULE(m0, m1, m2, m3);
    SHA1_GROUP(1, m0);
    SHA1_SCHEDULE(m1, m2, m3, m0);
    SHA1_GROUP(1, m1);  // rounds 36-39
    SHA1_SCHEDULE(m2, m3, m0, m1);
    SHA1_GROUP(2, m2);
    SHA1_SCHEDULE(m3, m0, m1, m2);
    SHA1_GROUP(2, m3);
    SHA1_SCHEDULE(m0, m1, m2, m3);
    SHA1_GROUP(2, m0);
    SHA1_SCHEDULE(m1, m2, m3, m0);
    SHA1_GROUP(2, m1);
    SHA1_SCHEDULE(m2, m3, m0, m1);
    SHA1_GROUP(2, m2);  // rounds 56-59
    SHA1_SCHEDULE(m3, m0, m1, m2);
    SHA1_GROUP(3, m3);
    SHA1_SCHEDULE(m0, m1, m2, m3);
    SHA1_GROUP(3, m0);
    SHA1_SCHEDULE(m1, m2, m3, m0);
    SHA1_GROUP(3, m1);
    SHA1_SCHEDULE(m2, m3, m0, m1);
    SHA1_GROUP(3, m2);
    SHA1_SCHEDULE(m3, m0, m1, m2);
    SHA1_GROUP(3, m3);  // rounds 76-79
    e0 = _mm_sha1nexte_epu32(abcd_prev, e_save);
    abcd = _mm_add_epi32(abcd, abcd_save);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_shuffle_epi32(abcd, 0x1B));
  hash[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}
#undef SHA1_GROUP
#undef SHA1_SCHEDULE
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
  ctx.Block[used++] = 0x80;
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
