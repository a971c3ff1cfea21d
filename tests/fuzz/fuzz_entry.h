// Turns a fuzz input into one entry of the wanted compression methods and
// decodes it. A zip input (the seeds are the fixture archives) gives its first
// local entry of those methods, data and sizes as its header states them, so
// mutations land in real streams; any other input is the entry's data itself,
// its first byte choosing the flags and method.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "../archive/decode_driver.h"

namespace fuzzentry {

// Decoding never has to produce more than this per input.
constexpr int64_t kMaxOutput = 1 << 20;

inline uint32_t Get(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

inline void DecodeEntry(const uint8_t* Data, size_t Size, uint16_t FirstMethod, uint16_t LastMethod) {
  static decodetest::TMemoryDecoder decoder;  // one run's state for every input, as a run reuses it
  decodetest::TMemoryDecoder::TEntry entry;
  std::string bytes;
  bool found = false;
  for (size_t at = 0; at + 30 <= Size && Get(Data + at, 4) == 0x04034b50;) {
    const uint16_t method = static_cast<uint16_t>(Get(Data + at + 8, 2));
    const size_t csize = Get(Data + at + 18, 4);
    const size_t start = at + 30 + Get(Data + at + 26, 2) + Get(Data + at + 28, 2);
    if (start > Size) break;
    if (method >= FirstMethod && method <= LastMethod) {
      entry.Method = method;
      entry.Flags = static_cast<uint16_t>(Get(Data + at + 6, 2) & 0x0006);
      entry.CompressedSize = static_cast<int64_t>(csize);
      entry.UncompressedSize = std::min<int64_t>(Get(Data + at + 22, 4), kMaxOutput);
      bytes.assign(reinterpret_cast<const char*>(Data + start), std::min(csize, Size - start));
      found = true;
      break;
    }
    at = start + csize;
  }
  if (!found) {
    if (Size == 0) return;
    entry.Method = static_cast<uint16_t>(FirstMethod + (Data[0] >> 4) % (LastMethod - FirstMethod + 1));
    entry.Flags = static_cast<uint16_t>(Data[0] & 0x0006);
    bytes.assign(reinterpret_cast<const char*>(Data + 1), Size - 1);
    entry.UncompressedSize = std::min<int64_t>(static_cast<int64_t>(bytes.size()) * 8, kMaxOutput);
  }
  decoder.Decode(bytes, entry);
}

}  // namespace fuzzentry
