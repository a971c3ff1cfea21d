// The file-encryption layer of AES entries (AE-1 and AE-2): key derivation,
// password verifier, counter-mode decryption and the authentication code.
//
// Entry data of an AES entry, all counted in its compressed size:
//   salt (8, 12 or 16 bytes for strength 1, 2, 3) | verifier (2) | encrypted data | code (10).
// Keys: PBKDF2-HMAC-SHA1, 1000 iterations, 2k + 2 bytes for a k-byte AES key:
// the AES key, the HMAC key, then the verifier. The counter is little-endian in
// bytes 0-7 of the counter block and starts at 1; the HMAC covers the
// ciphertext.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/aes.h"
#include "archive/hmac.h"

namespace archive {

constexpr size_t ZIP_AES_MAX_PASSWORD = 128;
constexpr size_t ZIP_AES_VERIFIER_LENGTH = 2;
constexpr size_t ZIP_AES_MAC_LENGTH = 10;

constexpr int ZIP_AES_OK = 0;
constexpr int ZIP_AES_PASSWORD_TOO_LONG = -100;
constexpr int ZIP_AES_BAD_MODE = -101;

// The state of one entry's decryption.
struct TAESContext {
  uint8_t Nonce[AES_BLOCK_SIZE] = {};
  uint8_t KeyStream[AES_BLOCK_SIZE] = {};
  TAesSchedule Schedule;
  THmacSha1Context Hmac;
  uint32_t Position = 0;  // next key-stream byte; 16 = a new block is due
  uint32_t PasswordLength = 0;
  uint32_t Mode = 0;  // strength 1..3
};

// 8, 12 or 16 for strengths 1, 2 and 3.
constexpr size_t ZipAesSaltLength(int strength) { return static_cast<size_t>((strength & 3) * 4 + 4); }

// Derives the keys; Verifier receives the 2-byte password verifier. Returns a
// ZIP_AES_* status.
int ZipAesBegin(int mode, const uint8_t* password, size_t password_length, const uint8_t* salt,
                uint8_t verifier[ZIP_AES_VERIFIER_LENGTH], TAESContext& ctx);
// Authenticates Length bytes of ciphertext, then decrypts them in place.
// Consecutive calls continue one stream.
void ZipAesDecrypt(uint8_t* data, size_t length, TAESContext& ctx);
// The encrypting direction (counter mode, then HMAC over the result).
void ZipAesEncrypt(uint8_t* data, size_t length, TAESContext& ctx);
// The 10-byte authentication code of the data so far; returns 10.
int ZipAesEnd(uint8_t code[ZIP_AES_MAC_LENGTH], TAESContext& ctx);

// Counter mode: XORs the key stream into Data, continuing from the context's position.
void AesCtrCrypt(uint8_t* data, size_t length, TAESContext& ctx);

}  // namespace archive
