// The component's decryption members: the traditional cipher's keys and header
// check, the CRC register, the AES password check, and DecryptBuffer, which
// sends an entry's data to the cipher it was encrypted with.
#include <algorithm>
#include <cstring>

#include "archive/crc32.h"
#include "archive/zip_aes.h"
#include "archive/zip_crypt.h"
#include "archive/zip_reader.h"
#include "rtl/stream.h"

namespace archive {

uint32_t TZipReader::CRCStep(uint32_t Crc, uint8_t B) const { return archive::CRCStep(Crc, B); }

void TZipReader::UpdateCRC(const uint8_t* Buffer, int64_t Count) {
  // A negative count would become a huge size_t in the cast below.
  if (Count <= 0) return;
  RunningCRC = Crc32Update(RunningCRC, Buffer, static_cast<size_t>(Count));
}

void TZipReader::InitKeys(const std::string& APassword) {
  const TZipCryptKeys k = ZipCryptInitKeys(APassword);
  Key0 = k.Key0;
  Key1 = k.Key1;
  Key2 = k.Key2;
}

void TZipReader::UpdateKeys(uint8_t B) {
  TZipCryptKeys k{Key0, Key1, Key2};
  ZipCryptUpdateKeys(k, B);
  Key0 = k.Key0;
  Key1 = k.Key1;
  Key2 = k.Key2;
}

uint8_t TZipReader::DecryptByte() const { return ZipCryptDecryptByte(TZipCryptKeys{Key0, Key1, Key2}); }

// Leaves the members as they stand after the 12 header bytes, where DecryptBuffer must start on
// the entry's first data byte.
uint8_t TZipReader::DecryptHeader(const std::string& APassword, const uint8_t* Header) {
  TZipCryptKeys k;
  const uint8_t check = ZipCryptDecryptHeader(k, APassword, Header);
  Key0 = k.Key0;
  Key1 = k.Key1;
  Key2 = k.Key2;
  return check;
}

uint8_t TZipReader::ReadEncryptionHeader(const std::string& APassword, rtl::TStream& Stream) {
  // A header cut short by the end of the archive reads as zeros: the check then
  // fails (or the CRC does), never on stale bytes.
  uint8_t header[ZIP_CRYPT_HEADER_SIZE] = {};
  Stream.Read(header, ZIP_CRYPT_HEADER_SIZE);
  // The header is counted in the compressed size: 112 becomes 100 bytes of actual data.
  WorkEntry->SetCompressedSize(WorkEntry->CompressedSize() - static_cast<int64_t>(ZIP_CRYPT_HEADER_SIZE));
  return DecryptHeader(APassword, header);
}

void TZipReader::DecryptBuffer(uint8_t* Buffer, int64_t Count) {
  if (Count <= 0) return;
  if (WorkEntry->AESStrength == 0) {
    TZipCryptKeys k{Key0, Key1, Key2};
    ZipCryptDecrypt(k, Buffer, static_cast<size_t>(Count));
    // Written back so that the next buffer continues the same key stream.
    Key0 = k.Key0;
    Key1 = k.Key1;
    Key2 = k.Key2;
    return;
  }
  // CheckAESPassword must have succeeded for this entry first: it derives the keys, and a context
  // created here has none.
  if (!AESContext) AESContext = std::make_shared<TAESContext>();
  ZipAesDecrypt(Buffer, static_cast<size_t>(Count), *AESContext);
}

// Derives the keys from the salt and compares the 2-byte verifier. On success the stream stands at
// the first encrypted byte; on failure it is back at the start and the compressed size is
// untouched, so another password can be tried.
bool TZipReader::CheckAESPassword(const std::string& APassword, rtl::TStream*& Stream) {
  const int strength = WorkEntry->AESStrength;
  const size_t salt_length = ZipAesSaltLength(strength);
  const int64_t start = Stream->Position();
  // Holds the longest salt: the strength is masked to 0..3, giving at most 3 * 4 + 4 = 16 bytes.
  uint8_t salt[16] = {};
  Stream->Read(salt, static_cast<int64_t>(salt_length));
  if (!AESContext) AESContext = std::make_shared<TAESContext>();
  *AESContext = TAESContext{};
  uint8_t computed[ZIP_AES_VERIFIER_LENGTH];
  const int status = ZipAesBegin(strength, reinterpret_cast<const uint8_t*>(APassword.data()),
                                 APassword.size(), salt, computed, *AESContext);
  uint8_t stored[ZIP_AES_VERIFIER_LENGTH] = {};
  const int64_t got = Stream->Read(stored, ZIP_AES_VERIFIER_LENGTH);
  // The status is tested first because ZipAesBegin leaves the computed verifier unset when it
  // refuses the mode or password length.
  if (status != ZIP_AES_OK || got != static_cast<int64_t>(ZIP_AES_VERIFIER_LENGTH) ||
      std::memcmp(computed, stored, ZIP_AES_VERIFIER_LENGTH) != 0) {
    Stream->Seek(start, rtl::soBeginning);
    return false;
  }
  // Leaves only the encrypted data: at strength 3, 16 + 2 + 10 = 28 bytes go, so 128 becomes 100.
  // The trailing code is subtracted here but not yet read.
  WorkEntry->SetCompressedSize(
      WorkEntry->CompressedSize() -
      static_cast<int64_t>(salt_length + ZIP_AES_VERIFIER_LENGTH + ZIP_AES_MAC_LENGTH));
  return true;
}

}  // namespace archive
