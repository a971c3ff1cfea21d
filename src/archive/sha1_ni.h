// The SHA-1 block function on the processor's SHA instructions, as inline
// pieces: sha1.cpp loops it over blocks, and the AES entry kernel interleaves
// it with counter-mode AES (both units then work at once). Only for functions
// compiled with target("sha,sse4.1") or wider, after checking CpuFeatures().SHA.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ARCHIVE_HAVE_X86 1

namespace archive {

struct TSha1NiState {
  __m128i abcd;  // A in the top lane
  __m128i e;     // E in the top lane
};

__attribute__((target("sha,sse4.1"))) inline TSha1NiState Sha1NiLoad(const uint32_t hash[5]) {
  return {_mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash)), 0x1B),
          _mm_set_epi32(static_cast<int>(hash[4]), 0, 0, 0)};
}

__attribute__((target("sha,sse4.1"))) inline void Sha1NiStore(const TSha1NiState& st, uint32_t hash[5]) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_shuffle_epi32(st.abcd, 0x1B));
  hash[4] = static_cast<uint32_t>(_mm_extract_epi32(st.e, 3));
}

// Four rounds with round function F over the message group MSG (W[t] in the
// top lane). E for the group comes from A four rounds back (sha1nexte).
#define SHA1_GROUP(F, MSG)                        \
  do {                                            \
    e_next = _mm_sha1nexte_epu32(abcd_prev, MSG); \
    abcd_prev = abcd;                             \
    abcd = _mm_sha1rnds4_epu32(abcd, e_next, F);  \
  } while (0)

// The next message group from the four before it: W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]).
#define SHA1_SCHEDULE(M0, M1, M2, M3) \
  M0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(M0, M1), M2), M3)

// One 64-byte block into the state.
__attribute__((target("sha,sse4.1"))) inline void Sha1NiBlock(TSha1NiState& st, const uint8_t* block) {
  // Reverses all 16 bytes: big-endian words, word 0 in the top lane.
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // The round chain is long and serial: ask for the data well ahead of it.
  _mm_prefetch(reinterpret_cast<const char*>(block + 16 * 64), _MM_HINT_T0);
  __m128i abcd = st.abcd;
  const __m128i abcd_save = abcd;
  const __m128i e_save = st.e;
  __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), reverse);
  __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16)), reverse);
  __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32)), reverse);
  __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 48)), reverse);
  __m128i e_next = _mm_add_epi32(st.e, m0);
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
  st.e = _mm_sha1nexte_epu32(abcd_prev, e_save);
  st.abcd = _mm_add_epi32(abcd, abcd_save);
}

#undef SHA1_GROUP
#undef SHA1_SCHEDULE

}  // namespace archive

#endif
