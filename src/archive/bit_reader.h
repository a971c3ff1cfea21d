// Pieces shared by the legacy decoders: the bit reader of Unshrink and
// Unreduce, the mask table, the byte writer into the output window, and the
// sliding window of Unreduce and Explode.
//
// Compressed bytes enter the bit buffer at bit BitCount, least significant
// bit first; reads take bits from the low end. Past the end of the data the
// reader supplies zero bits, sets InputEnded, and notes that bits were taken
// that the data does not hold: the decoders stop there, since well-formed
// data never ends inside a code, and an entry whose stated size outruns its
// data could otherwise keep them decoding zeros for as long as it claims.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "archive/extract_state.h"

namespace archive {

// Entry n holds the n low bits set.
inline constexpr uint16_t kMaskBits[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F,
                                           0x003F, 0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF,
                                           0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

// Keeps BitBuffer and BitCount in locals while a decode loop runs (so that the
// stores into the window cannot force them back to memory) and puts them back
// into the state when it goes out of scope.
class TBitReader {
 public:
  explicit TBitReader(TExtractState& S) : s_(S), buffer_(S.BitBuffer), count_(S.BitCount) {}
  ~TBitReader() {
    s_.BitBuffer = buffer_;
    s_.BitCount = static_cast<uint16_t>(count_);
  }
  TBitReader(const TBitReader&) = delete;
  TBitReader& operator=(const TBitReader&) = delete;

  // Tops the buffer up to at least 25 bits as far as input remains.
  void FillBitBuffer() {
    s_.InputEnded = -1;
    if (count_ < 25 && s_.InCount >= 4 && s_.CompressedLeft >= 4) {
      // The same bytes the loop below would take, without a call per byte.
      const unsigned take = (32 - count_) / 8;
      for (unsigned i = 0; i < take; ++i) buffer_ |= static_cast<uint32_t>(s_.InPos[i]) << (count_ + 8 * i);
      s_.InPos += take;
      s_.InCount = static_cast<uint16_t>(s_.InCount - take);
      s_.CompressedLeft -= take;
      count_ += 8 * take;
      s_.InputEnded = 0;
      return;
    }
    uint16_t b;
    while (count_ < 25 && NextInputByte(s_, b) != 0) {
      buffer_ |= static_cast<uint32_t>(b) << count_;
      count_ += 8;
      s_.InputEnded = 0;
    }
  }

  // The next N bits (1 to 16), first bit in bit 0.
  uint16_t ReadBits(unsigned N) {
    if (N > count_) FillBitBuffer();
    const uint16_t value = static_cast<uint16_t>(buffer_) & kMaskBits[N];
    DropBits(N);
    return value;
  }
  uint8_t ReadBitsByte(unsigned N) { return static_cast<uint8_t>(ReadBits(N)); }

  // Looking ahead: at least N bits (at most 25) buffered unless the input
  // ends, then the low bits as they stand (zeros past the end), then dropped.
  void NeedBits(unsigned N) {
    if (N > count_) FillBitBuffer();
  }
  uint32_t PeekBits() const { return buffer_; }
  void DropBits(unsigned N) {
    buffer_ >>= N;
    if (N > count_) past_end_ = true;
    count_ = count_ > N ? count_ - N : 0;  // bits past the end read as zero
  }

  // True when the last fill found no compressed byte at all.
  bool InputEnded() const { return s_.InputEnded != 0; }
  // True once a read has taken bits beyond the end of the data.
  bool PastTheEnd() const { return past_end_; }

 private:
  TExtractState& s_;
  uint32_t buffer_;
  unsigned count_;
  bool past_end_ = false;
};

// Appends one byte to the output window, flushing it when it is full.
inline void OutputByte(TExtractState& S, uint8_t B) {
  *S.OutPos++ = B;
  if (++S.OutCount == kBlockSize) FlushOutput(S);
}

// Copies N bytes forwards from Src to Dst, one byte after the other as far as
// the result goes: a source that overlaps the destination from below repeats
// its pattern, done here in whole pattern-long blocks.
inline void CopyForward(uint8_t* Dst, const uint8_t* Src, uint32_t N) {
  if (Src >= Dst || static_cast<uint32_t>(Dst - Src) >= N) {
    std::memmove(Dst, Src, N);
    return;
  }
  const uint32_t period = static_cast<uint32_t>(Dst - Src);
  if (period == 1) {
    std::memset(Dst, *Src, N);
    return;
  }
  while (N > 0) {
    const uint32_t piece = std::min(period, N);
    std::memcpy(Dst, Src, piece);
    Dst += piece;
    Src += piece;
    N -= piece;
  }
}

// The history window of Unreduce (16 KB) and Explode (32 KB), laid into the
// work area apart from OutWindow and moved over whenever it is full. Until it
// has been emptied once, a match that reaches before the first byte of the
// output yields zero bytes for that part. CopyOut moves the first N bytes of
// the window to the output window.
template <uint32_t Size, void (*CopyOut)(TExtractState&, const uint8_t*, uint32_t)>
class TSlidingWindow {
 public:
  TSlidingWindow(TExtractState& S, uint8_t* Window) : s_(S), window_(Window) {}

  void Literal(uint8_t B) {
    window_[pos_++] = B;
    if (pos_ == Size) Wrap();
  }

  // Copies Length bytes from Distance bytes back (Distance 1 to Size).
  void Match(uint32_t Distance, uint32_t Length) {
    uint32_t from = (pos_ - Distance) & (Size - 1);
    while (Length > 0) {
      const uint32_t step = std::min(Size - std::max(from, pos_), Length);
      Length -= step;
      if (first_ && from >= pos_)
        std::memset(window_ + pos_, 0, step);
      else
        CopyForward(window_ + pos_, window_ + from, step);
      pos_ += step;
      from = (from + step) & (Size - 1);
      if (pos_ == Size) Wrap();
    }
  }

  // Moves what the window holds to the output window.
  void Finish() { CopyOut(s_, window_, pos_); }

 private:
  void Wrap() {
    CopyOut(s_, window_, Size);
    pos_ = 0;
    first_ = false;
  }

  TExtractState& s_;
  uint8_t* window_;
  uint32_t pos_ = 0;
  bool first_ = true;
};

}  // namespace archive
