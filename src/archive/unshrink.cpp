// Unshrink. The stream is a sequence of codes, least significant bit first,
// CodeSize bits each (9 at the start). Codes 0-255 are single bytes; code 256
// escapes a subcode (1: widen all later codes by a bit, 2: free every code
// that no other code extends); codes from 257 name strings defined on the fly,
// each being the previous code's string plus the first byte of the current
// one. A code that is not defined yet is the string being defined.
//
// Tables: PrefixOf (the code a string extends, 0xFFFF for a free code) and
// SuffixOf (its last byte), laid into the work area, and the decode stack,
// onto which a string is pushed backwards. A well-formed stream keeps
// CodeSize at 13 or below and every string shorter than the stack; data that
// breaks either rule ends the decoding.
#include "archive/unshrink.h"

#include <array>
#include <bit>
#include <cstring>

#include "archive/bit_reader.h"

namespace archive {
namespace {

constexpr uint16_t kFreeCode = 0xFFFF;
constexpr uint16_t kClearMark = 0x8000;
constexpr unsigned kCodeLimit = 8192;  // codes 0..8191; entry 8192 stays free
constexpr unsigned kStackSize = 8192;
constexpr unsigned kFirstString = 257;
constexpr unsigned kFirstCodeSize = 9;
constexpr unsigned kLastCodeSize = 13;
constexpr unsigned kControlCode = 256;
constexpr unsigned kShortString = 16;

struct TShrinkTables {
  uint16_t PrefixOf[kCodeLimit + 1];
  uint8_t SuffixOf[kCodeLimit + 1];
};
static_assert(sizeof(TShrinkTables) <= kWorkAreaSize);

// The free codes as bits, kept beside PrefixOf so that the next free code is
// found a word at a time; bit kCodeLimit stays set and ends every search.
class TFreeCodes {
 public:
  TFreeCodes() { words_.fill(~uint64_t{0}); }
  void Take(unsigned Code) { words_[Code >> 6] &= ~(uint64_t{1} << (Code & 63)); }
  void Release(unsigned Code, bool Free) { words_[Code >> 6] |= uint64_t{Free} << (Code & 63); }
  // The lowest free code at or above Code (kCodeLimit when none is left).
  unsigned NextFrom(unsigned Code) const {
    unsigned w = Code >> 6;
    uint64_t bits = words_[w] & (~uint64_t{0} << (Code & 63));
    while (bits == 0) bits = words_[++w];
    return w * 64 + static_cast<unsigned>(std::countr_zero(bits));
  }

 private:
  std::array<uint64_t, kCodeLimit / 64 + 1> words_;
};

// Frees every code that no other code extends; FreeCode drops to the lowest
// free code.
void PartialClear(TShrinkTables& T, TFreeCodes& Free, unsigned& FreeCode) {
  // Written without branches on the table's contents: which codes are leaves
  // is as good as random. Entry kCodeLimit is always free and soaks up the
  // visits of free codes; codes below 257 are never marked.
  for (unsigned c = kFirstString; c < FreeCode; ++c) T.PrefixOf[c] |= kClearMark;
  for (unsigned c = kFirstString; c < FreeCode; ++c) {
    const uint16_t entry = T.PrefixOf[c];
    const unsigned p = entry == kFreeCode ? kCodeLimit : entry & ~kClearMark;
    // A free prefix (possible only in corrupt data) keeps its free mark.
    const uint16_t prefix = T.PrefixOf[p];
    T.PrefixOf[p] = prefix == kFreeCode ? prefix : static_cast<uint16_t>(prefix & ~kClearMark);
  }
  for (unsigned c = kFirstString; c < FreeCode; ++c) {
    const uint16_t entry = T.PrefixOf[c];
    const bool leaf = (entry & kClearMark) != 0;
    T.PrefixOf[c] = leaf ? kFreeCode : entry;
    Free.Release(c, leaf);
  }
  FreeCode = Free.NextFrom(kFirstString);
}

}  // namespace

void Unshrink(TExtractState& S) {
  // Cleared first, so that nothing of an earlier entry can show through.
  std::memset(S.WorkArea.get(), 0, kWorkAreaSize);
  TShrinkTables& T = *reinterpret_cast<TShrinkTables*>(S.WorkArea.get());
  for (unsigned c = kControlCode; c <= kCodeLimit; ++c) T.PrefixOf[c] = kFreeCode;
  for (unsigned c = 0; c < kControlCode; ++c) T.SuffixOf[c] = static_cast<uint8_t>(c);
  TFreeCodes free;
  // Strings are pushed from the end backwards; the slack behind the end lets
  // short strings leave in one fixed-size copy.
  uint8_t decodeStack[kStackSize + kShortString];
  std::memset(decodeStack + kStackSize, 0, kShortString);

  TBitReader bits(S);
  unsigned codeSize = kFirstCodeSize;
  unsigned freeCode = kFirstString;
  unsigned oldCode = bits.ReadBits(codeSize);
  // The end of the data: no more code (InputEnded), or only part of one.
  if (bits.InputEnded() || bits.PastTheEnd()) {
    FlushOutput(S);
    return;
  }
  uint8_t finChar = static_cast<uint8_t>(oldCode);
  OutputByte(S, finChar);

  for (;;) {
    unsigned code = bits.ReadBits(codeSize);
    if (bits.InputEnded() || bits.PastTheEnd()) break;
    bool stop = false;  // end of the input, or data no encoder writes
    while (code == kControlCode) {
      const unsigned subcode = bits.ReadBits(codeSize);
      if (bits.PastTheEnd()) {
        stop = true;
        break;
      }
      if (subcode == 1) {
        if (codeSize == kLastCodeSize) {
          stop = true;
          break;
        }
        ++codeSize;
      } else if (subcode == 2) {
        PartialClear(T, free, freeCode);
      }
      code = bits.ReadBits(codeSize);
      if (bits.InputEnded() || bits.PastTheEnd()) {
        stop = true;
        break;
      }
    }
    if (stop) break;

    // Walk the string back to its first byte, pushing bytes last first. A
    // free code stands for the previous string plus its first byte; a chain
    // longer than the stack can only come from corrupt data (it would cycle).
    const unsigned inCode = code;
    unsigned sp = kStackSize;
    while (code >= kFirstString) {
      if (sp == 0) {
        stop = true;
        break;
      }
      const uint16_t prefix = T.PrefixOf[code];
      if (prefix == kFreeCode) {
        decodeStack[--sp] = finChar;
        code = oldCode;
      } else {
        decodeStack[--sp] = T.SuffixOf[code];
        code = prefix;
      }
    }
    if (stop || sp == 0) break;
    finChar = T.SuffixOf[code];
    decodeStack[--sp] = finChar;
    const uint32_t length = kStackSize - sp;
    if (length <= kShortString && S.OutCount + kShortString < kBlockSize) {
      std::memcpy(S.OutPos, decodeStack + sp, kShortString);
      S.OutPos += length;
      S.OutCount = static_cast<uint16_t>(S.OutCount + length);
    } else {
      PutOutput(S, decodeStack + sp, length);
    }

    if (freeCode < kCodeLimit) {
      T.PrefixOf[freeCode] = static_cast<uint16_t>(oldCode);
      T.SuffixOf[freeCode] = finChar;
      free.Take(freeCode);
      freeCode = free.NextFrom(freeCode);
    }
    oldCode = inCode;
  }
  FlushOutput(S);
}

}  // namespace archive
