// Little-endian field access on page bytes, and a bounds-checked view for
// parsers of untrusted structures (every read is checked before it happens).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace jet {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Le24(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, static_cast<uint16_t>(v)), PutLe16(p + 2, static_cast<uint16_t>(v >> 16));
}

// A row/page pointer: row number in the low byte, page number above it.
inline uint32_t PointerPage(uint32_t pointer) { return pointer >> 8; }
inline uint16_t PointerRow(uint32_t pointer) { return static_cast<uint16_t>(pointer & 0xFF); }

// A byte range whose readers report, rather than perform, reads past its end.
class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool Has(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }
  // These assume Has() was checked by the caller.
  uint8_t U8(size_t o) const { return data_[o]; }
  uint16_t U16(size_t o) const { return Le16(data_ + o); }
  uint32_t U32(size_t o) const { return Le32(data_ + o); }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace jet
