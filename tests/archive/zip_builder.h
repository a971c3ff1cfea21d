// Hand-built zip records for the cases no tool writes.
#pragma once

#include <cstdint>
#include <string>

namespace zipbuild {

inline std::string U16(uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
inline std::string U64(uint64_t v) {
  return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32));
}
inline std::string Field(uint16_t id, const std::string& data) {
  return U16(id) + U16(static_cast<uint32_t>(data.size())) + data;
}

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

inline std::string End(uint16_t disk, uint16_t cd_disk, uint16_t here, uint16_t total, uint32_t cd_size,
                       uint32_t cd_offset, const std::string& comment = "") {
  return U32(0x06054B50) + U16(disk) + U16(cd_disk) + U16(here) + U16(total) + U32(cd_size) + U32(cd_offset) +
         U16(static_cast<uint32_t>(comment.size())) + comment;
}

inline std::string Locator(uint64_t zip64_end_offset, uint32_t disk = 0, uint32_t disks = 1) {
  return U32(0x07064B50) + U32(disk) + U64(zip64_end_offset) + U32(disks);
}

inline std::string Zip64End(uint64_t total, uint64_t cd_size, uint64_t cd_offset, uint32_t disk = 0) {
  return U32(0x06064B50) + U64(44) + U16(45) + U16(45) + U32(disk) + U32(disk) + U64(total) + U64(total) +
         U64(cd_size) + U64(cd_offset);
}

}  // namespace zipbuild
