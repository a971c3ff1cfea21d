// HMAC (RFC 2104) over SHA-1: the authentication code of AES entries and the
// pseudo-random function of their key derivation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/sha1.h"

namespace archive {

constexpr uint32_t HMAC_DATA_STARTED = 0xFFFFFFFF;

struct THmacSha1Context {
  uint8_t KeyBlock[SHA1_BLOCK_SIZE] = {};
  TSha1Context Sha1;
  uint32_t KeyLength = 0;  // HMAC_DATA_STARTED once data input has begun
};

void HmacSha1Begin(THmacSha1Context& ctx);
// May be called several times before any data; a key longer than one block in
// total is replaced by its digest. After data input has begun: -1, no change.
int HmacSha1Key(THmacSha1Context& ctx, const void* key, size_t length);
void HmacSha1Data(THmacSha1Context& ctx, const void* data, size_t length);
// Writes the first Length (at most 20) bytes of the code.
void HmacSha1End(THmacSha1Context& ctx, uint8_t* mac, size_t length);

}  // namespace archive
