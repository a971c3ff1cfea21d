#include "archive/zip_aes.h"

#include <cstring>

#include "archive/pbkdf2.h"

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
