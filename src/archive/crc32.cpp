#include "archive/crc32.h"

#include <array>
#include <cstring>

#include "archive/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ARCHIVE_HAVE_X86 1
#endif

namespace archive {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;

// Slice k advances a byte that stands k positions before the end of an 8-byte group.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlices() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < 8; ++k) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
  return t;
}

constexpr auto kSlices = MakeSlices();

uint32_t Bytewise(uint32_t crc, const uint8_t* p, size_t n) {
  while (n--) crc = kSlices[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t Slicing8(uint32_t crc, const uint8_t* p, size_t n) {
  while (n >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
      lo = __builtin_bswap32(lo);
      hi = __builtin_bswap32(hi);
    }
    lo ^= crc;
    crc = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
          kSlices[4][lo >> 24] ^ kSlices[3][hi & 0xFF] ^ kSlices[2][(hi >> 8) & 0xFF] ^
          kSlices[1][(hi >> 16) & 0xFF] ^ kSlices[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  return Bytewise(crc, p, n);
}

#ifdef ARCHIVE_HAVE_X86
// Folding constants: x^n mod P in the normal (unreflected) bit order, then
// reflected into the 33-bit operand form the 64x64 carry-less products need.
constexpr uint64_t XPowModP(int n) {
  constexpr uint64_t p = 0x104C11DB7;  // the polynomial with its x^32 term
  uint64_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (uint64_t{1} << 32)) r ^= p;
  }
  return r;
}

constexpr uint64_t FoldConstant(int n) {
  const uint64_t r = XPowModP(n);
  uint64_t reflected = 0;
  for (int i = 0; i < 32; ++i)
    if (r & (uint64_t{1} << i)) reflected |= uint64_t{1} << (31 - i);
  return reflected << 1;
}

// A 16-byte lane holds 128 message bits, its low 64 bits (the earlier bytes)
// the higher-degree half. Moving a lane D bits further on multiplies its two
// halves by x^(D+32) and x^(D-32) modulo P (the 32 accounts for the operand form).
template <int D>
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x) {
  constexpr uint64_t kHigh = FoldConstant(D + 32);  // for the earlier half
  constexpr uint64_t kLow = FoldConstant(D - 32);
  const __m128i k = _mm_set_epi64x(static_cast<long long>(kLow), static_cast<long long>(kHigh));
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse4.1"))) uint32_t Clmul(uint32_t crc, const uint8_t* p, size_t n) {
  // Four lanes, 64 bytes per step; the register enters through the first bytes.
  const auto* q = reinterpret_cast<const __m128i*>(p);
  __m128i x0 = _mm_xor_si128(_mm_loadu_si128(q), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = _mm_loadu_si128(q + 1);
  __m128i x2 = _mm_loadu_si128(q + 2);
  __m128i x3 = _mm_loadu_si128(q + 3);
  q += 4;
  n -= 64;
  while (n >= 64) {
    x0 = _mm_xor_si128(Fold<512>(x0), _mm_loadu_si128(q));
    x1 = _mm_xor_si128(Fold<512>(x1), _mm_loadu_si128(q + 1));
    x2 = _mm_xor_si128(Fold<512>(x2), _mm_loadu_si128(q + 2));
    x3 = _mm_xor_si128(Fold<512>(x3), _mm_loadu_si128(q + 3));
    q += 4;
    n -= 64;
  }
  __m128i x = _mm_xor_si128(Fold<128>(x0), x1);
  x = _mm_xor_si128(Fold<128>(x), x2);
  x = _mm_xor_si128(Fold<128>(x), x3);
  while (n >= 16) {
    x = _mm_xor_si128(Fold<128>(x), _mm_loadu_si128(q));
    ++q;
    n -= 16;
  }
  // The last lane is congruent to everything folded so far: its CRC from a
  // zero register is the register the whole prefix leaves.
  alignas(16) uint8_t lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), x);
  crc = Slicing8(0, lane, 16);
  return Slicing8(crc, reinterpret_cast<const uint8_t*>(q), n);
}
#endif

}  // namespace

const uint32_t CRCTable[256] = {
#define ROW(i) kSlices[0][i], kSlices[0][i + 1], kSlices[0][i + 2], kSlices[0][i + 3]
#define ROW16(i) ROW(i), ROW(i + 4), ROW(i + 8), ROW(i + 12)
    ROW16(0),   ROW16(16),  ROW16(32),  ROW16(48),  ROW16(64),  ROW16(80),  ROW16(96),  ROW16(112),
    ROW16(128), ROW16(144), ROW16(160), ROW16(176), ROW16(192), ROW16(208), ROW16(224), ROW16(240),
#undef ROW16
#undef ROW
};

uint32_t Crc32UpdatePortable(uint32_t crc, const void* data, size_t length) {
  return Slicing8(crc, static_cast<const uint8_t*>(data), length);
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length) {
#ifdef ARCHIVE_HAVE_X86
  if (length >= 128 && CpuFeatures().PCLMUL) return Clmul(crc, static_cast<const uint8_t*>(data), length);
#endif
  return Slicing8(crc, static_cast<const uint8_t*>(data), length);
}

}  // namespace archive
