/*
 * Expands AES keys and encrypts single blocks or runs of counter blocks. AesSetEncryptKey has to
 * fill the schedule first; the three encrypting functions test it with Usable and return without
 * writing if it is not set up. Each then takes the AES-NI path when the processor has it and the
 * table path otherwise, and both read the same round key bytes and give the same result. The
 * tables are computed at compile time, so there is no set-up at run time and no shared state that
 * changes.
 */
#include "archive/aes.h"

#include <array>
#include <cstring>

#include "archive/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Undefined on other processors, where the AES-NI functions and the branches calling them drop out
// and the table code does all the work.
#define ARCHIVE_HAVE_X86 1
#endif

namespace archive {
namespace {

// --- Tables, computed from the field GF(2^8) with the polynomial x^8+x^4+x^3+x+1.

constexpr uint8_t XTime(uint8_t b) { return static_cast<uint8_t>((b << 1) ^ ((b & 0x80) ? 0x1B : 0)); }

// Multiplies bit by bit: for each set bit of b the matching doubling of a is XORed in. GfMul(0x57,
// 3) is 0x57 ^ 0xAE = 0xF9.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

constexpr uint8_t Rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }

constexpr std::array<uint8_t, 256> MakeSBox() {
  // Powers of the generator 3 give every non-zero element once: with them the
  // inverse of 3^i is 3^(255-i).
  std::array<uint8_t, 256> exp{}, log{};
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = x;
    log[x] = static_cast<uint8_t>(i);
    x = GfMul(x, 3);
  }
  std::array<uint8_t, 256> s{};
  for (int v = 0; v < 256; ++v) {
    // Zero has no inverse and stands for itself. The remainder matters for v = 1, whose logarithm
    // is 0: exp[255] is never filled, while exp[0] holds the right inverse, 1.
    const uint8_t inv = v == 0 ? 0 : exp[(255 - log[v]) % 255];
    // For v = 1 the inverse and its rotations XOR to 0x1F, and 0x1F ^ 0x63 gives 0x7C.
    s[v] = static_cast<uint8_t>(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
  }
  return s;
}

constexpr std::array<uint8_t, 256> kSBox = MakeSBox();

// Te[0][x]: column (2s, s, s, 3s) as a big-endian word; Te[1..3] its byte rotations.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeTe() {
  std::array<std::array<uint32_t, 256>, 4> te{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = kSBox[x];
    // For x = 0, s is 0x63 and the word is 0xC66363A5; te[1][0] is then 0xA5C66363.
    const uint32_t w = (uint32_t{GfMul(s, 2)} << 24) | (uint32_t{s} << 16) | (uint32_t{s} << 8) | GfMul(s, 3);
    te[0][x] = w;
    te[1][x] = (w >> 8) | (w << 24);
    te[2][x] = (w >> 16) | (w << 16);
    te[3][x] = (w >> 24) | (w << 8);
  }
  return te;
}

constexpr auto kTe = MakeTe();

// Assembled from single bytes, so the result does not depend on the host's byte order or on
// alignment.
inline uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline uint32_t SubWord(uint32_t w) {
  return (uint32_t{kSBox[w >> 24]} << 24) | (uint32_t{kSBox[(w >> 16) & 0xFF]} << 16) |
         (uint32_t{kSBox[(w >> 8) & 0xFF]} << 8) | kSBox[w & 0xFF];
}

// The check on Rounds also bounds the memory used: 14 rounds need 15 round keys, which is what the
// keys array in CtrNi holds, and 240 of the 256 bytes in RoundKeys.
bool Usable(const TAesSchedule& s) {
  return (s.Flags & 1) != 0 && (s.Rounds == 10 || s.Rounds == 12 || s.Rounds == 14);
}

// The state is held as four big-endian columns. ShiftRows needs no step of its own: each new
// column takes its four bytes from four successive old columns. The input is fully loaded before
// the first store, so in and out may be the same block, which the counter functions below rely on.
void EncryptPortable(const uint8_t in[16], uint8_t out[16], const TAesSchedule& schedule) {
  const uint8_t* rk = schedule.RoundKeys;
  uint32_t s0 = LoadBE32(in) ^ LoadBE32(rk);
  uint32_t s1 = LoadBE32(in + 4) ^ LoadBE32(rk + 4);
  uint32_t s2 = LoadBE32(in + 8) ^ LoadBE32(rk + 8);
  uint32_t s3 = LoadBE32(in + 12) ^ LoadBE32(rk + 12);
  for (uint32_t round = 1; round < schedule.Rounds; ++round) {
    rk += 16;
    // SubBytes, ShiftRows and MixColumns in one table look-up per byte.
    const uint32_t t0 =
        kTe[0][s0 >> 24] ^ kTe[1][(s1 >> 16) & 0xFF] ^ kTe[2][(s2 >> 8) & 0xFF] ^ kTe[3][s3 & 0xFF];
    const uint32_t t1 =
        kTe[0][s1 >> 24] ^ kTe[1][(s2 >> 16) & 0xFF] ^ kTe[2][(s3 >> 8) & 0xFF] ^ kTe[3][s0 & 0xFF];
    const uint32_t t2 =
        kTe[0][s2 >> 24] ^ kTe[1][(s3 >> 16) & 0xFF] ^ kTe[2][(s0 >> 8) & 0xFF] ^ kTe[3][s1 & 0xFF];
    const uint32_t t3 =
        kTe[0][s3 >> 24] ^ kTe[1][(s0 >> 16) & 0xFF] ^ kTe[2][(s1 >> 8) & 0xFF] ^ kTe[3][s2 & 0xFF];
    s0 = t0 ^ LoadBE32(rk);
    s1 = t1 ^ LoadBE32(rk + 4);
    s2 = t2 ^ LoadBE32(rk + 8);
    s3 = t3 ^ LoadBE32(rk + 12);
  }
  rk += 16;
  // The last round has no MixColumns.
  auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (uint32_t{kSBox[a >> 24]} << 24) | (uint32_t{kSBox[(b >> 16) & 0xFF]} << 16) |
           (uint32_t{kSBox[(c >> 8) & 0xFF]} << 8) | kSBox[d & 0xFF];
  };
  StoreBE32(out, last(s0, s1, s2, s3) ^ LoadBE32(rk));
  StoreBE32(out + 4, last(s1, s2, s3, s0) ^ LoadBE32(rk + 4));
  StoreBE32(out + 8, last(s2, s3, s0, s1) ^ LoadBE32(rk + 8));
  StoreBE32(out + 12, last(s3, s0, s1, s2) ^ LoadBE32(rk + 12));
}

// Least significant byte first: counter 0x0102 gives 02 01 and then zeros. This has to match the
// block that _mm_set_epi64x builds in CtrNi, or the two paths would produce different key streams.
void CounterBlock(uint64_t counter, uint8_t block[16]) {
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(counter >> (8 * i));
  std::memset(block + 8, 0, 8);
}

#ifdef ARCHIVE_HAVE_X86
// The target attribute lets the compiler use AES instructions in this function alone, so it may be
// called only after CpuFeatures has reported them. The aligned loads of the round keys depend on
// the alignas(16) of RoundKeys; in and out may lie anywhere.
__attribute__((target("aes,sse4.1"))) void EncryptNi(const uint8_t in[16], uint8_t out[16],
                                                     const TAesSchedule& schedule) {
  const auto* rk = reinterpret_cast<const __m128i*>(schedule.RoundKeys);
  __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), _mm_load_si128(rk));
  for (uint32_t r = 1; r < schedule.Rounds; ++r) b = _mm_aesenc_si128(b, _mm_load_si128(rk + r));
  b = _mm_aesenclast_si128(b, _mm_load_si128(rk + schedule.Rounds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b);
}

// Eight counter blocks at a time keep the AES unit's pipeline full.
template <bool Xor>
__attribute__((target("aes,sse4.1"))) void CtrNi(const TAesSchedule& schedule, uint64_t counter, size_t count,
                                                 uint8_t* data) {
  const auto* rk = reinterpret_cast<const __m128i*>(schedule.RoundKeys);
  const uint32_t rounds = schedule.Rounds;
  // Room for the key XORed in before the first round plus one for each of up to 14 rounds.
  __m128i keys[15];
  for (uint32_t r = 0; r <= rounds; ++r) keys[r] = _mm_load_si128(rk + r);
  auto* p = reinterpret_cast<__m128i*>(data);
  while (count >= 8) {
    __m128i b[8];
    // The counter wraps at 64 bits without a carry into the upper half, as it does in
    // CounterBlock.
    for (int i = 0; i < 8; ++i)
      b[i] = _mm_xor_si128(_mm_set_epi64x(0, static_cast<long long>(counter + i)), keys[0]);
    for (uint32_t r = 1; r < rounds; ++r)
      for (int i = 0; i < 8; ++i) b[i] = _mm_aesenc_si128(b[i], keys[r]);
    for (int i = 0; i < 8; ++i) {
      b[i] = _mm_aesenclast_si128(b[i], keys[rounds]);
      // Without Xor the destination is only written, so it need not be initialised.
      if constexpr (Xor) b[i] = _mm_xor_si128(b[i], _mm_loadu_si128(p + i));
      _mm_storeu_si128(p + i, b[i]);
    }
    counter += 8;
    count -= 8;
    p += 8;
  }
  // The remaining 0 to 7 blocks go one by one: a count of 19 makes two passes of eight and leaves
  // three here, with the counter already 16 further on.
  for (; count > 0; --count, ++counter, ++p) {
    __m128i b = _mm_xor_si128(_mm_set_epi64x(0, static_cast<long long>(counter)), keys[0]);
    for (uint32_t r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, keys[r]);
    b = _mm_aesenclast_si128(b, keys[rounds]);
    if constexpr (Xor) b = _mm_xor_si128(b, _mm_loadu_si128(p));
    _mm_storeu_si128(p, b);
  }
}
#endif

}  // namespace

int AesSetEncryptKey(const uint8_t* key, size_t key_length, TAesSchedule& schedule) {
  // Cleared before the length is checked, so a refused key also wipes the previous one and Usable
  // turns false.
  schedule = TAesSchedule{};
  if (key_length == 128 || key_length == 192 || key_length == 256) key_length /= 8;
  if (key_length != 16 && key_length != 24 && key_length != 32) return -1;
  // Keys of 4, 6 or 8 words give 10, 12 or 14 rounds and 44, 52 or 60 words in total, so w holds
  // the longest schedule exactly.
  const uint32_t nk = static_cast<uint32_t>(key_length / 4);
  const uint32_t rounds = nk + 6;
  const uint32_t total = 4 * (rounds + 1);
  uint32_t w[60];
  for (uint32_t i = 0; i < nk; ++i) w[i] = LoadBE32(key + 4 * i);
  uint8_t rcon = 1;
  for (uint32_t i = nk; i < total; ++i) {
    uint32_t t = w[i - 1];
    // The first word of each key-length group is rotated, substituted and mixed with a round
    // constant that doubles in the field, so 0x80 is followed by 0x1B.
    if (i % nk == 0) {
      t = SubWord((t << 8) | (t >> 24)) ^ (uint32_t{rcon} << 24);
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      // Only 256-bit keys get this extra substitution, halfway through each group of eight words:
      // i = 12, 20 and so on.
      t = SubWord(t);
    }
    w[i] = w[i - nk] ^ t;
  }
  for (uint32_t i = 0; i < total; ++i) StoreBE32(schedule.RoundKeys + 4 * i, w[i]);
  schedule.Rounds = rounds;
  schedule.Flags = 1;
  return 0;
}

void AesEncryptBlock(const uint8_t in[AES_BLOCK_SIZE], uint8_t out[AES_BLOCK_SIZE],
                     const TAesSchedule& schedule) {
  if (!Usable(schedule)) return;
#ifdef ARCHIVE_HAVE_X86
  if (CpuFeatures().AES) {
    EncryptNi(in, out, schedule);
    return;
  }
#endif
  EncryptPortable(in, out, schedule);
}

void AesCtrKeyStream(const TAesSchedule& schedule, uint64_t first, size_t count, uint8_t* out) {
  if (!Usable(schedule)) return;
#ifdef ARCHIVE_HAVE_X86
  if (CpuFeatures().AES) {
    CtrNi<false>(schedule, first, count, out);
    return;
  }
#endif
  for (size_t i = 0; i < count; ++i, out += AES_BLOCK_SIZE) {
    // The counter block is built in the output itself and encrypted in place, so no scratch block
    // is needed.
    CounterBlock(first + i, out);
    EncryptPortable(out, out, schedule);
  }
}

// Count is in whole blocks, so data must hold count * 16 bytes. A second call with the same
// schedule and first restores the data.
void AesCtrXorBlocks(const TAesSchedule& schedule, uint64_t first, size_t count, uint8_t* data) {
  if (!Usable(schedule)) return;
#ifdef ARCHIVE_HAVE_X86
  if (CpuFeatures().AES) {
    CtrNi<true>(schedule, first, count, data);
    return;
  }
#endif
  // The key stream needs its own block here, because data must keep its bytes until they are
  // XORed.
  uint8_t ks[AES_BLOCK_SIZE];
  for (size_t i = 0; i < count; ++i, data += AES_BLOCK_SIZE) {
    CounterBlock(first + i, ks);
    EncryptPortable(ks, ks, schedule);
    for (size_t j = 0; j < AES_BLOCK_SIZE; ++j) data[j] ^= ks[j];
  }
}

}  // namespace archive
