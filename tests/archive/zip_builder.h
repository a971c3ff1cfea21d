// Hand-built zip records for the cases no tool writes, and whole archives
// of stored, deflated and traditionally encrypted entries where the build
// machine's zip cannot run (the Windows build's tests).
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zipbuild {

// Low byte first, as zip stores numbers. Bits above the low sixteen are dropped, so 0x12345 gives
// the bytes 45 23.
inline std::string U16(uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
inline std::string U64(uint64_t v) {
  return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32));
}
// One extra field record: id, data length, data. The length has sixteen bits, so data must stay
// below 65536 bytes.
inline std::string Field(uint16_t id, const std::string& data) {
  return U16(id) + U16(static_cast<uint32_t>(data.size())) + data;
}

// A central directory record of 46 fixed bytes followed by name, extra and comment. The three
// string lengths are computed, while sizes, CRC and offset are written as given, so a test can
// make them disagree with the archive.
struct Central {
  uint16_t made = 0x0314, needed = 20, flags = 0, method = 8;
  uint32_t dos = 0x5A21BF7D, crc = 0x12345678, csize = 10, usize = 20;
  std::string name = "a.txt", extra, comment;
  uint16_t disk = 0, internal = 0;
  uint32_t external = 0x20, offset = 0;
  std::string Bytes() const {
    return U32(0x02014B50) + U16(made) + U16(needed) + U16(flags) + U16(method) + U32(dos) + U32(crc) +
           U32(csize) + U32(usize) + U16(static_cast<uint32_t>(name.size())) +
           U16(static_cast<uint32_t>(extra.size())) + U16(static_cast<uint32_t>(comment.size())) + U16(disk) +
           U16(internal) + U32(external) + U32(offset) + name + extra + comment;
  }
};

// A local header of 30 fixed bytes, then name, extra and the entry's data. Nothing ties csize or
// crc to data; the caller sets them to match or not.
struct Local {
  uint16_t needed = 20, flags = 0, method = 0;
  uint32_t dos = 0x5A21BF7D, crc = 0, csize = 0, usize = 0;
  std::string name = "a.txt", extra, data;
  std::string Bytes() const {
    return U32(0x04034B50) + U16(needed) + U16(flags) + U16(method) + U32(dos) + U32(crc) + U32(csize) +
           U32(usize) + U16(static_cast<uint32_t>(name.size())) + U16(static_cast<uint32_t>(extra.size())) +
           name + extra + data;
  }
};

// The end record, 22 bytes plus the comment. Both entry counts and both disk numbers are separate
// arguments so that they can contradict each other.
inline std::string End(uint16_t disk, uint16_t cd_disk, uint16_t here, uint16_t total, uint32_t cd_size,
                       uint32_t cd_offset, const std::string& comment = "") {
  return U32(0x06054B50) + U16(disk) + U16(cd_disk) + U16(here) + U16(total) + U32(cd_size) + U32(cd_offset) +
         U16(static_cast<uint32_t>(comment.size())) + comment;
}

inline std::string Locator(uint64_t zip64_end_offset, uint32_t disk = 0, uint32_t disks = 1) {
  return U32(0x07064B50) + U32(disk) + U64(zip64_end_offset) + U32(disks);
}

inline std::string Zip64End(uint64_t total, uint64_t cd_size, uint64_t cd_offset, uint32_t disk = 0) {
  // The 44 counts the bytes after the size field itself: 2 + 2 + 4 + 4 + 8 + 8 + 8 + 8. Disk and
  // total each fill two fields, so these always agree.
  return U32(0x06064B50) + U64(44) + U16(45) + U16(45) + U32(disk) + U32(disk) + U64(total) + U64(total) +
         U64(cd_size) + U64(cd_offset);
}

// ---- whole archives

struct FileEntry {
  std::string name, data;
  bool deflate = true;
  std::string password;  // traditional encryption when set
  uint32_t dos = 0x5A21BF7D;
  uint16_t made = 0x0314;          // Unix, as Info-ZIP on the build machine
  uint32_t external = 0x81A40000;  // -rw-r--r--
};

// The traditional cipher's three keys, stepped by each plain byte.
class TraditionalKeys {
 public:
  explicit TraditionalKeys(const std::string& password) {
    for (char c : password) Update(static_cast<uint8_t>(c));
  }
  // The mask comes from the keys as they were before this byte, and the keys then step on the
  // plain byte, so a decrypter can follow once it has recovered that byte. With the initial keys t
  // is 0x7892, t * (t ^ 1) ends in 0xABD6 and the mask is 0xAB. The product of two 16-bit values
  // fits in 32 bits.
  uint8_t Encrypt(uint8_t plain) {
    const uint32_t t = (k2_ | 2) & 0xFFFF;
    const uint8_t cipher = plain ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8);
    Update(plain);
    return cipher;
  }

 private:
  // A bare CRC step without the inversions that zlib's crc32 applies before and after, which is
  // the form the cipher needs. The table is built on the first call.
  static uint32_t CrcByte(uint32_t crc, uint8_t b) {
    static const std::array<uint32_t, 256> table = [] {
      std::array<uint32_t, 256> t{};
      for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
      }
      return t;
    }();
    return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  // The order matters: the new k0_ feeds k1_, and the top byte of the new k1_ feeds k2_. The
  // multiplication wraps modulo 2^32 by design of the cipher.
  void Update(uint8_t b) {
    k0_ = CrcByte(k0_, b);
    k1_ = (k1_ + (k0_ & 0xFF)) * 134775813u + 1;
    k2_ = CrcByte(k2_, static_cast<uint8_t>(k1_ >> 24));
  }
  uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

inline std::string RawDeflate(const std::string& data, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives enough room for the single Z_FINISH call to complete, and the string is
  // then cut to the bytes produced. Empty data still yields a two-byte stream.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The bytes of an archive holding Entries in order.
inline std::string Archive(const std::vector<FileEntry>& entries) {
  std::string out, directory;
  for (const FileEntry& e : entries) {
    // Taken over the plain data, before compression and encryption.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    std::string packed = e.deflate ? RawDeflate(e.data) : e.data;
    if (!e.password.empty()) {
      // Twelve header bytes, the last one the check byte (the CRC's top byte).
      TraditionalKeys keys(e.password);
      std::string sealed;
      // Fixed filler instead of random bytes makes the archive the same on every run: 11, 48, 85
      // and so on, with the last value, 381, cut to 125.
      for (int i = 0; i < 11; ++i)
        sealed += static_cast<char>(keys.Encrypt(static_cast<uint8_t>(i * 37 + 11)));
      sealed += static_cast<char>(keys.Encrypt(static_cast<uint8_t>(crc >> 24)));
      // The keys run on from the header into the data without a reset.
      for (char c : packed) sealed += static_cast<char>(keys.Encrypt(static_cast<uint8_t>(c)));
      packed = sealed;
    }
    // Bit 0 marks encryption. Bit 3 stays clear, so no data descriptor follows and the check byte
    // is the CRC's.
    const uint16_t flags = e.password.empty() ? 0 : 1;
    const uint16_t method = e.deflate ? 8 : 0;
    const uint16_t needed = e.deflate || !e.password.empty() ? 20 : 10;
    // Measured after encryption, so it includes the twelve header bytes; usize stays the plain
    // length.
    const auto csize = static_cast<uint32_t>(packed.size());
    const auto usize = static_cast<uint32_t>(e.data.size());
    // out.size() is the offset of this entry's local header only while that header has not yet
    // been appended. After a first entry "a.txt" with 3 stored bytes, the second gets 30 + 5 + 3 =
    // 38.
    Central c{e.made, needed, flags, method,     e.dos,
              crc,    csize,  usize, e.name,     "",
              "",     0,      0,     e.external, static_cast<uint32_t>(out.size())};
    Local l{needed, flags, method, e.dos, crc, csize, usize, e.name, "", packed};
    out += l.Bytes();
    directory += c.Bytes();
  }
  const auto n = static_cast<uint16_t>(entries.size());
  const auto offset = static_cast<uint32_t>(out.size());
  return out + directory + End(0, 0, n, n, static_cast<uint32_t>(directory.size()), offset);
}

inline bool WriteArchive(const std::string& path, const std::vector<FileEntry>& entries) {
  const std::string bytes = Archive(entries);
  // The path is taken as UTF-8, so names outside ASCII also work on Windows. Binary mode keeps
  // line-end translation out of the archive.
  std::ofstream f(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing first brings out write errors still held in the buffer. A file that could not be
  // opened also gives false.
  return static_cast<bool>(f.flush());
}

}  // namespace zipbuild
