// Writes bit streams the way the legacy zip methods store them (least
// significant bit first), for hand-made test streams.
#pragma once

#include <cstdint>
#include <string>

namespace decodetest {

class TBitWriter {
 public:
  // The low Count bits of Value, first bit first.
  void Put(uint32_t Value, unsigned Count) {
    for (unsigned i = 0; i < Count; ++i) {
      acc_ |= ((Value >> i) & 1u) << used_;
      if (++used_ == 8) {
        out_ += static_cast<char>(acc_);
        acc_ = 0;
        used_ = 0;
      }
    }
  }
  // An implode code: canonical code Code of Length bits, stored complemented,
  // its highest bit first.
  void PutCode(uint32_t Code, unsigned Length) {
    for (unsigned b = Length; b-- > 0;) Put(~(Code >> b) & 1u, 1);
  }
  // The bytes so far, the last one padded with zero bits.
  std::string Bytes() const { return used_ == 0 ? out_ : out_ + static_cast<char>(acc_); }

 private:
  std::string out_;
  uint32_t acc_ = 0;
  unsigned used_ = 0;
};

}  // namespace decodetest
