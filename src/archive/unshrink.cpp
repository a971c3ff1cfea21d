// Unshrink. The stream is a sequence of codes, least significant bit first,
// CodeSize bits each (9 at the start). Codes 0-255 are single bytes; code 256
// escapes a subcode (1: widen all later codes by a bit, 2: free every code
// that no other code extends); codes from 257 name strings defined on the fly,
// each being the previous code's string plus the first byte of the current
// one. A code that is not defined yet is the string being defined.
//
// Tables, laid into the work area: PrefixOf (the code a string extends, 0xFFFF
// for a free code), SuffixOf (its last byte) and DecodeStack, onto which a
// string is pushed backwards. A well-formed stream keeps CodeSize at 13 or
// below and every string shorter than the stack; data that breaks either rule
// ends the decoding.
#include "archive/unshrink.h"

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

struct TShrinkTables {
  uint16_t PrefixOf[kCodeLimit + 1];
  uint8_t SuffixOf[kCodeLimit + 1];
  uint8_t DecodeStack[kStackSize];
};
static_assert(sizeof(TShrinkTables) <= kWorkAreaSize);

// Frees every code that no other code extends; FreeCode drops to the lowest
// free code.
void PartialClear(TShrinkTables& T, unsigned& FreeCode) {
  for (unsigned c = kFirstString; c < FreeCode; ++c) T.PrefixOf[c] |= kClearMark;
  for (unsigned c = kFirstString; c < FreeCode; ++c) {
    const uint16_t entry = T.PrefixOf[c];
    if (entry == kFreeCode) continue;
    const unsigned p = entry & ~kClearMark;
    // A free prefix (possible only in corrupt data) keeps its free mark.
    if (p >= kFirstString && T.PrefixOf[p] != kFreeCode) T.PrefixOf[p] &= ~kClearMark;
  }
  for (unsigned c = kFirstString; c < FreeCode; ++c)
    if (T.PrefixOf[c] & kClearMark) T.PrefixOf[c] = kFreeCode;
  FreeCode = kFirstString;
  while (FreeCode < kCodeLimit && T.PrefixOf[FreeCode] != kFreeCode) ++FreeCode;
}

}  // namespace

void Unshrink(TExtractState& S) {
  // Cleared first, so that nothing of an earlier entry can show through.
  std::memset(S.WorkArea.get(), 0, kWorkAreaSize);
  TShrinkTables& T = *reinterpret_cast<TShrinkTables*>(S.WorkArea.get());
  for (unsigned c = kControlCode; c <= kCodeLimit; ++c) T.PrefixOf[c] = kFreeCode;
  for (unsigned c = 0; c < kControlCode; ++c) T.SuffixOf[c] = static_cast<uint8_t>(c);

  TBitReader bits(S);
  unsigned codeSize = kFirstCodeSize;
  unsigned freeCode = kFirstString;
  unsigned oldCode = bits.ReadBits(codeSize);
  if (bits.InputEnded()) {
    FlushOutput(S);
    return;
  }
  uint8_t finChar = static_cast<uint8_t>(oldCode);
  OutputByte(S, finChar);

  for (;;) {
    unsigned code = bits.ReadBits(codeSize);
    if (bits.InputEnded()) break;
    bool stop = false;  // end of the input, or data no encoder writes
    while (code == kControlCode) {
      const unsigned subcode = bits.ReadBits(codeSize);
      if (subcode == 1) {
        if (codeSize == kLastCodeSize) {
          stop = true;
          break;
        }
        ++codeSize;
      } else if (subcode == 2) {
        PartialClear(T, freeCode);
      }
      code = bits.ReadBits(codeSize);
      if (bits.InputEnded()) {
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
      if (T.PrefixOf[code] == kFreeCode) {
        T.DecodeStack[--sp] = finChar;
        code = oldCode;
      } else {
        T.DecodeStack[--sp] = T.SuffixOf[code];
        code = T.PrefixOf[code];
      }
    }
    if (stop || sp == 0) break;
    finChar = T.SuffixOf[code];
    T.DecodeStack[--sp] = finChar;
    PutOutput(S, T.DecodeStack + sp, kStackSize - sp);

    if (freeCode < kCodeLimit) {
      T.PrefixOf[freeCode] = static_cast<uint16_t>(oldCode);
      T.SuffixOf[freeCode] = finChar;
      do ++freeCode;
      while (freeCode < kCodeLimit && T.PrefixOf[freeCode] != kFreeCode);
    }
    oldCode = inCode;
  }
  FlushOutput(S);
}

}  // namespace archive
