#include "archive/zip_aes.h"

#include <cstring>

#include "archive/cpu_features.h"
#include "archive/pbkdf2.h"
#include "archive/sha1_ni.h"

namespace archive {
namespace {

uint64_t LoadCounter(const uint8_t nonce[AES_BLOCK_SIZE]) {
  uint64_t c = 0;
  for (int i = 7; i >= 0; --i) c = (c << 8) | nonce[i];
  return c;
}

void StoreCounter(uint8_t nonce[AES_BLOCK_SIZE], uint64_t c) {
  for (int i = 0; i < 8; ++i) nonce[i] = static_cast<uint8_t>(c >> (8 * i));
}

#ifdef ARCHIVE_HAVE_X86
// Hashes Chunks 64-byte blocks of ciphertext and decrypts them (four counter
// blocks each, from Counter) in one pass. The SHA round chain is serial and
// leaves the AES unit idle: side by side the two cost hardly more than the hash.
__attribute__((target("aes,sha,sse4.1"))) void HashAndDecryptNi(uint32_t hash[5],
                                                                const TAesSchedule& schedule,
                                                                uint64_t counter, uint8_t* data,
                                                                size_t chunks) {
  TSha1NiState st = Sha1NiLoad(hash);
  const auto* rk = reinterpret_cast<const __m128i*>(schedule.RoundKeys);
  const uint32_t rounds = schedule.Rounds;
  __m128i keys[15];
  for (uint32_t r = 0; r <= rounds; ++r) keys[r] = _mm_load_si128(rk + r);
  for (; chunks > 0; --chunks, data += 64, counter += 4) {
    Sha1NiBlock(st, data);  // reads the ciphertext before it is replaced below
    __m128i b[4];
    for (int i = 0; i < 4; ++i)
      b[i] = _mm_xor_si128(_mm_set_epi64x(0, static_cast<long long>(counter + i)), keys[0]);
    for (uint32_t r = 1; r < rounds; ++r)
      for (int i = 0; i < 4; ++i) b[i] = _mm_aesenc_si128(b[i], keys[r]);
    auto* p = reinterpret_cast<__m128i*>(data);
    for (int i = 0; i < 4; ++i)
      _mm_storeu_si128(p + i,
                       _mm_xor_si128(_mm_aesenclast_si128(b[i], keys[rounds]), _mm_loadu_si128(p + i)));
  }
  Sha1NiStore(st, hash);
}
#endif

}  // namespace

int ZipAesBegin(int mode, const uint8_t* password, size_t password_length, const uint8_t* salt,
                uint8_t verifier[ZIP_AES_VERIFIER_LENGTH], TAESContext& ctx) {
  if (password_length > ZIP_AES_MAX_PASSWORD) return ZIP_AES_PASSWORD_TOO_LONG;
  if (mode < 1 || mode > 3) return ZIP_AES_BAD_MODE;
  ctx.Mode = static_cast<uint32_t>(mode);
  ctx.PasswordLength = static_cast<uint32_t>(password_length);
  const size_t key_length = 8 * static_cast<size_t>(mode) + 8;
  uint8_t derived[2 * 32 + ZIP_AES_VERIFIER_LENGTH];
  Pbkdf2HmacSha1(password, password_length, salt, ZipAesSaltLength(mode), 1000, derived,
                 2 * key_length + ZIP_AES_VERIFIER_LENGTH);
  ctx.Position = AES_BLOCK_SIZE;
  std::memset(ctx.Nonce, 0, sizeof ctx.Nonce);
  AesSetEncryptKey(derived, key_length, ctx.Schedule);
  HmacSha1Begin(ctx.Hmac);
  HmacSha1Key(ctx.Hmac, derived + key_length, key_length);
  std::memcpy(verifier, derived + 2 * key_length, ZIP_AES_VERIFIER_LENGTH);
  std::memset(derived, 0, sizeof derived);
  return ZIP_AES_OK;
}

void AesCtrCrypt(uint8_t* data, size_t length, TAESContext& ctx) {
  size_t i = 0;
  // Finish the block in use.
  while (i < length && ctx.Position < AES_BLOCK_SIZE) data[i++] ^= ctx.KeyStream[ctx.Position++];
  if (i == length) return;
  // Whole blocks in one go; the counter carries through bytes 0-7 only.
  uint64_t counter = LoadCounter(ctx.Nonce);
  const size_t blocks = (length - i) / AES_BLOCK_SIZE;
  if (blocks > 0) {
    AesCtrXorBlocks(ctx.Schedule, counter + 1, blocks, data + i);
    counter += blocks;
    i += blocks * AES_BLOCK_SIZE;
    StoreCounter(ctx.Nonce, counter);
  }
  if (i < length) {
    StoreCounter(ctx.Nonce, ++counter);
    AesEncryptBlock(ctx.Nonce, ctx.KeyStream, ctx.Schedule);
    ctx.Position = 0;
    while (i < length) data[i++] ^= ctx.KeyStream[ctx.Position++];
  }
}

void ZipAesDecrypt(uint8_t* data, size_t length, TAESContext& ctx) {
#ifdef ARCHIVE_HAVE_X86
  // Whole 64-byte blocks in one pass when both streams stand on a block boundary
  // (they do for every refill but an entry's last).
  const TCpuFeatures& cpu = CpuFeatures();
  if (cpu.AES && cpu.SHA && length >= SHA1_BLOCK_SIZE && ctx.Position == AES_BLOCK_SIZE &&
      (ctx.Schedule.Flags & 1) != 0) {
    HmacSha1Data(ctx.Hmac, nullptr, 0);  // closes the key phase
    TSha1Context& sha = ctx.Hmac.Sha1;
    if ((sha.Count[0] & (SHA1_BLOCK_SIZE - 1)) == 0) {
      const size_t chunks = length / SHA1_BLOCK_SIZE;
      const uint64_t counter = LoadCounter(ctx.Nonce);
      HashAndDecryptNi(sha.Hash, ctx.Schedule, counter + 1, data, chunks);
      const uint64_t count = ((uint64_t{sha.Count[1]} << 32) | sha.Count[0]) + chunks * SHA1_BLOCK_SIZE;
      sha.Count[0] = static_cast<uint32_t>(count);
      sha.Count[1] = static_cast<uint32_t>(count >> 32);
      StoreCounter(ctx.Nonce, counter + chunks * (SHA1_BLOCK_SIZE / AES_BLOCK_SIZE));
      data += chunks * SHA1_BLOCK_SIZE;
      length -= chunks * SHA1_BLOCK_SIZE;
    }
  }
#endif
  HmacSha1Data(ctx.Hmac, data, length);
  AesCtrCrypt(data, length, ctx);
}

void ZipAesEncrypt(uint8_t* data, size_t length, TAESContext& ctx) {
  AesCtrCrypt(data, length, ctx);
  HmacSha1Data(ctx.Hmac, data, length);
}

int ZipAesEnd(uint8_t code[ZIP_AES_MAC_LENGTH], TAESContext& ctx) {
  THmacSha1Context copy = ctx.Hmac;  // the context stays as it was
  HmacSha1End(copy, code, ZIP_AES_MAC_LENGTH);
  return static_cast<int>(ZIP_AES_MAC_LENGTH);
}

}  // namespace archive
