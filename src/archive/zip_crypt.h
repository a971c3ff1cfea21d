// The traditional zip cipher (PKWARE's stream cipher of three 32-bit keys),
// decrypting direction plus the encrypting one for tests and benchmarks.
// An entry's data starts with a 12-byte encryption header whose twelfth
// decrypted byte is the check byte: the high byte of the DOS time when the
// entry has a data descriptor, else the high byte of the CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/crc32.h"

namespace archive {

constexpr size_t ZIP_CRYPT_HEADER_SIZE = 12;

struct TZipCryptKeys {
  uint32_t Key0 = 0x12345678;
  uint32_t Key1 = 0x23456789;
  uint32_t Key2 = 0x34567890;
};

// Plain byte B into the keys.
inline void ZipCryptUpdateKeys(TZipCryptKeys& k, uint8_t b) {
  k.Key0 = CRCStep(k.Key0, b);
  k.Key1 = (k.Key1 + (k.Key0 & 0xFF)) * 134775813u + 1;
  k.Key2 = CRCStep(k.Key2, static_cast<uint8_t>(k.Key1 >> 24));
}

inline uint8_t ZipCryptDecryptByte(const TZipCryptKeys& k) {
  const uint32_t t = (k.Key2 & 0xFFFF) | 2;
  return static_cast<uint8_t>(((t * (t ^ 1)) & 0xFFFF) >> 8);
}

// The keys after the password's bytes, taken raw (no code-page conversion).
TZipCryptKeys ZipCryptInitKeys(const std::string& password);
void ZipCryptDecrypt(TZipCryptKeys& k, uint8_t* data, size_t length);
void ZipCryptEncrypt(TZipCryptKeys& k, uint8_t* data, size_t length);
// Keys from Password, then the 12 header bytes (on a copy); the check byte.
uint8_t ZipCryptDecryptHeader(TZipCryptKeys& k, const std::string& password,
                              const uint8_t header[ZIP_CRYPT_HEADER_SIZE]);

}  // namespace archive
