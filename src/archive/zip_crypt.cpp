/*
 * Runs the traditional cipher over whole buffers: the password seeds the keys, the header advances
 * them, and the entry's data continues from there, so buffers must come in stream order.
 */
#include "archive/zip_crypt.h"

namespace archive {

TZipCryptKeys ZipCryptInitKeys(const std::string& password) {
  TZipCryptKeys k;
  for (char c : password) ZipCryptUpdateKeys(k, static_cast<uint8_t>(c));
  return k;
}

void ZipCryptDecrypt(TZipCryptKeys& keys, uint8_t* data, size_t length) {
  // Keys in locals: the loop is one long dependency chain, keep it in registers.
  TZipCryptKeys k = keys;
  for (size_t i = 0; i < length; ++i) {
    // The key-stream byte comes from the keys as the previous plain byte left them; only then does
    // this plain byte go in.
    const uint8_t p = static_cast<uint8_t>(data[i] ^ ZipCryptDecryptByte(k));
    ZipCryptUpdateKeys(k, p);
    data[i] = p;
  }
  keys = k;
}

void ZipCryptEncrypt(TZipCryptKeys& keys, uint8_t* data, size_t length) {
  TZipCryptKeys k = keys;
  for (size_t i = 0; i < length; ++i) {
    // Kept because the next line overwrites it in place, and the keys advance on plain bytes, not
    // ciphertext.
    const uint8_t p = data[i];
    data[i] = static_cast<uint8_t>(p ^ ZipCryptDecryptByte(k));
    ZipCryptUpdateKeys(k, p);
  }
  keys = k;
}

uint8_t ZipCryptDecryptHeader(TZipCryptKeys& k, const std::string& password,
                              const uint8_t header[ZIP_CRYPT_HEADER_SIZE]) {
  k = ZipCryptInitKeys(password);
  uint8_t copy[ZIP_CRYPT_HEADER_SIZE];
  for (size_t i = 0; i < ZIP_CRYPT_HEADER_SIZE; ++i) copy[i] = header[i];
  ZipCryptDecrypt(k, copy, ZIP_CRYPT_HEADER_SIZE);
  return copy[ZIP_CRYPT_HEADER_SIZE - 1];
}

}  // namespace archive
