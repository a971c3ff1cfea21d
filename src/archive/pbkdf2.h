// PBKDF2 (RFC 2898) with HMAC-SHA1: the key derivation of AES entries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archive {

void Pbkdf2HmacSha1(const uint8_t* password, size_t password_length, const uint8_t* salt, size_t salt_length,
                    uint32_t iterations, uint8_t* key, size_t key_length);

}  // namespace archive
