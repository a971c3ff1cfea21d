// extract_floor plain|zipcrypto|aes PASSWORD ARCHIVE DEST
//
// The floor of an extraction: for every entry of a single-part archive without
// Zip64 (what bench/extract_bench.sh makes), read its data, decrypt it with our
// cipher kernel (traditional or AES with its code), inflate it with zlib,
// compute the CRC-32 and write the file. No events, checks of names, temporary
// files or dates: what remains is what no extractor can avoid.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/zip_aes.h"
#include "archive/zip_crypt.h"
#include "rtl/file_handle.h"

namespace {

// The program loads the archive's tail, finds the end record there, loads the central directory
// and walks its entries in order. Sizes, methods and checksums come from the directory; the local
// header only tells where an entry's data starts. The chunk and output buffers serve all entries,
// while cipher state, inflate state and CRC register start afresh for each. A failed check ends
// the run with exit code 1.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The high half is widened before the shift: a uint16_t would promote to int, and 0x8000 or more
// shifted by 16 does not fit there.
uint32_t U32(const uint8_t* p) { return U16(p) | (uint32_t{U16(p + 2)} << 16); }

int Fail(const char* what) {
  std::fprintf(stderr, "extract_floor: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail("usage: extract_floor plain|zipcrypto|aes PASSWORD ARCHIVE DEST");
  const std::string mode = argv[1], password = argv[2], dest = std::string(argv[4]) + "/";
  rtl::FileHandle in = rtl::FileHandle::Open(argv[3], rtl::OpenMode::Read);
  // The end record and the directory in memory; the data streamed in refills.
  const int64_t file_size = in.Size();
  // The end record is 22 bytes plus a comment of up to 65,535, so it starts within the last 65,557
  // bytes.
  const int64_t tail_at = file_size > 65557 ? file_size - 65557 : 0;
  std::vector<uint8_t> tail(static_cast<size_t>(file_size - tail_at));
  if (in.PRead(tail.data(), tail.size(), tail_at) != static_cast<int64_t>(tail.size()))
    return Fail("short read");
  size_t eocd = tail.size() - 22;
  while (eocd > 0 && U32(&tail[eocd]) != 0x06054B50) --eocd;
  const unsigned count = U16(&tail[eocd + 10]);
  std::vector<uint8_t> cd(U32(&tail[eocd + 12]));
  if (in.PRead(cd.data(), cd.size(), U32(&tail[eocd + 16])) != static_cast<int64_t>(cd.size()))
    return Fail("short read");
  size_t at = 0;
  constexpr size_t kChunk = 32768;
  std::vector<uint8_t> chunk(kChunk), out(4 * kChunk);
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t* c = &cd[at];
    const uint16_t method = U16(c + 10), nlen = U16(c + 28), xlen = U16(c + 30), clen = U16(c + 32);
    const uint32_t crc = U32(c + 16), csize = U32(c + 20);
    std::string name(reinterpret_cast<const char*>(c + 46), nlen);
    uint16_t inner = method;
    int strength = 0;
    // Each extra record is a 2-byte id, a 2-byte length and its payload. Record 0x9901 marks AES
    // and holds the key strength and the real compression method, which the header's own method
    // field does not give.
    for (const uint8_t* x = c + 46 + nlen; x + 4 <= c + 46 + nlen + xlen; x += 4 + U16(x + 2))
      if (U16(x) == 0x9901) {
        strength = x[8];
        inner = U16(x + 9);
      }
    // This comes before the folder test, so that a skipped entry still moves on to the next
    // header.
    at += 46 + nlen + xlen + clen;
    if (name.empty() || name.back() == '/') continue;
    uint8_t local[30];
    const int64_t local_at = U32(c + 42);
    if (in.PRead(local, sizeof local, local_at) != 30) return Fail("short read");
    // The local name and extra lengths are read afresh because the local extra field can differ
    // from the directory's.
    int64_t pos = local_at + 30 + U16(local + 26) + U16(local + 28);
    size_t left = csize;
    archive::TZipCryptKeys keys;
    archive::TAESContext aes;
    if (mode == "zipcrypto") {
      uint8_t header[12];
      in.PRead(header, sizeof header, pos);
      // The keys change with every byte, so the 12-byte header must pass through them before the
      // data does.
      archive::ZipCryptDecryptHeader(keys, password, header);
      pos += 12;
      left -= 12;
    } else if (mode == "aes") {
      uint8_t salt[18];
      const size_t head = archive::ZipAesSaltLength(strength) + 2;
      in.PRead(salt, head, pos);
      uint8_t verifier[2];
      archive::ZipAesBegin(strength, reinterpret_cast<const uint8_t*>(password.data()), password.size(), salt,
                           verifier, aes);
      pos += static_cast<int64_t>(head);
      // The compressed size also counts salt, verifier and authentication code. Taking them off
      // stops the loop below right at the code, where pos then points for the final read.
      left -= head + archive::ZIP_AES_MAC_LENGTH;
    }
    rtl::FileHandle file = rtl::FileHandle::Create(dest + name);
    z_stream z{};
    // Negative window bits select raw deflate, as zip entries carry no zlib header or trailer.
    if (inner == 8) inflateInit2(&z, -15);
    uint32_t reg = 0xFFFFFFFF;
    while (left > 0) {
      const size_t n = left < kChunk ? left : kChunk;
      if (in.PRead(chunk.data(), n, pos) != static_cast<int64_t>(n)) return Fail("short read");
      pos += static_cast<int64_t>(n);
      left -= n;
      if (mode == "zipcrypto") archive::ZipCryptDecrypt(keys, chunk.data(), n);
      if (mode == "aes") archive::ZipAesDecrypt(chunk.data(), n, aes);
      if (inner != 8) {
        reg = archive::Crc32Update(reg, chunk.data(), n);
        file.Write(chunk.data(), n);
        continue;
      }
      z.next_in = chunk.data();
      z.avail_in = static_cast<uInt>(n);
      // A full output buffer means inflate may hold more, so it runs again on the same input. A
      // chunk that grows to 300,000 bytes takes three passes: 131,072, 131,072 and 37,856.
      do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        if (inflate(&z, Z_NO_FLUSH) < 0) return Fail("inflate");
        const size_t made = out.size() - z.avail_out;
        reg = archive::Crc32Update(reg, out.data(), made);
        file.Write(out.data(), made);
      } while (z.avail_out == 0);
    }
    if (inner == 8) inflateEnd(&z);
    if (mode == "aes") {
      uint8_t code[archive::ZIP_AES_MAC_LENGTH];
      archive::ZipAesEnd(code, aes);
      uint8_t stored[archive::ZIP_AES_MAC_LENGTH];
      in.PRead(stored, sizeof stored, pos);
      if (std::memcmp(code, stored, sizeof code) != 0) return Fail("authentication code");
    }
    // AES entries may store a CRC of 0 and rely on the authentication code alone, so 0 is not
    // compared. The register is inverted only here, after the last chunk.
    if (crc != 0 && ~reg != crc) return Fail("crc");
    file.Close();
  }
  return 0;
}
