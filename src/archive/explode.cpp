// Explode. General-purpose flag bit 1 selects the 8 KB history (7 low
// distance bits, else 4 KB and 6), bit 2 the literal tree (shortest match 3,
// else literals are plain bytes and the shortest match 2). The data starts
// with the code-length lists of the literal tree (when present), the length
// tree and the distance tree: a count of groups less one, then per group a
// byte holding a length less one (low four bits) and a repeat count less one
// (high four bits). Then the bit stream, least significant bit first: a 1 bit
// and a literal, or a 0 bit and a match: the low distance bits as they stand,
// the distance code (the high six bits), the length code, and for the last
// length code 8 more bits. Codes are stored complemented.
//
// The decoding tables have two levels: a first level of 2^LookupBits slots
// indexed by the next bits, and for longer codes sub-tables linked from the
// slot of their first bits, as wide as the longest code below that slot.
#include "archive/explode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "archive/bit_reader.h"

namespace archive {
namespace {

constexpr unsigned kMaxCodeBits = 16;
constexpr unsigned kMaxSymbols = 288;
constexpr uint32_t kExplodeWindow = 32768;
constexpr uint8_t kLiteralEntry = 16;
constexpr unsigned kBigTreeInput = 200000;  // compressed bytes above which the distance lookup widens

uint32_t ReverseBits(uint32_t Code, unsigned Length) {
  uint32_t r = 0;
  for (unsigned i = 0; i < Length; ++i) {
    r = (r << 1) | (Code & 1);
    Code >>= 1;
  }
  return r;
}

}  // namespace

int BuildHuffTable(const uint16_t* Lengths, unsigned Count, unsigned PlainCount, const uint16_t* Base,
                   const uint8_t* Extra, THuffTable& Table, unsigned& LookupBits) {
  FreeHuffTable(Table);
  if (Count > kMaxSymbols) return kHuffOversubscribed;
  unsigned perLength[kMaxCodeBits + 1] = {};
  for (unsigned i = 0; i < Count; ++i) {
    if (Lengths[i] > kMaxCodeBits) return kHuffOversubscribed;
    ++perLength[Lengths[i]];
  }
  perLength[0] = 0;

  unsigned shortest = 0, longest = 0;
  for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
    if (perLength[len] == 0) continue;
    if (shortest == 0) shortest = len;
    longest = len;
  }
  if (longest == 0) shortest = longest = 1;  // no codes at all: one level of free slots

  // Codes still free at each length; below zero the lengths over-subscribe.
  int free = 1;
  for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
    free = free * 2 - static_cast<int>(perLength[len]);
    if (free < 0) return kHuffOversubscribed;
  }
  const bool incomplete = free > 0;

  const unsigned rootBits = std::clamp(LookupBits, shortest, longest);
  LookupBits = rootBits;
  const uint32_t rootSize = 1u << rootBits;

  // First code of each length, counted in reading order (first bit highest).
  uint32_t firstCode[kMaxCodeBits + 2] = {};
  for (unsigned len = 1; len <= kMaxCodeBits; ++len)
    firstCode[len] = (firstCode[len - 1] + perLength[len - 1]) << 1;

  // Width of the sub-table under each first-level slot.
  std::array<uint8_t, 1u << 9> subBits{};  // the widths Explode asks for; wider ones go to the heap
  std::vector<uint8_t> wideSubBits;
  uint8_t* subWidth = subBits.data();
  if (rootSize > subBits.size()) {
    wideSubBits.assign(rootSize, 0);
    subWidth = wideSubBits.data();
  }
  {
    uint32_t next[kMaxCodeBits + 1];
    std::copy(firstCode, firstCode + kMaxCodeBits + 1, next);
    for (unsigned i = 0; i < Count; ++i) {
      const unsigned len = Lengths[i];
      if (len <= rootBits) {
        if (len != 0) ++next[len];
        continue;
      }
      const uint32_t slot = ReverseBits(next[len]++, len) & (rootSize - 1);
      subWidth[slot] = std::max<uint8_t>(subWidth[slot], static_cast<uint8_t>(len - rootBits));
    }
  }
  uint32_t total = rootSize;
  for (uint32_t slot = 0; slot < rootSize; ++slot)
    if (subWidth[slot] != 0) total += 1u << subWidth[slot];
  if (total > 0x10000) return kHuffOversubscribed;  // cannot happen for 16-bit codes of 288 symbols

  try {
    // Slots no code reaches (an incomplete code) decode to no symbol.
    Table.assign(total, THuffEntry{kLiteralEntry, static_cast<uint8_t>(rootBits), 0xFFFF});
  } catch (const std::bad_alloc&) {
    FreeHuffTable(Table);
    return kHuffOutOfMemory;
  }
  uint32_t nextSub = rootSize;
  for (uint32_t slot = 0; slot < rootSize; ++slot) {
    if (subWidth[slot] == 0) continue;
    Table[slot] = THuffEntry{static_cast<uint8_t>(16 + subWidth[slot]), static_cast<uint8_t>(rootBits),
                             static_cast<uint16_t>(nextSub)};
    const THuffEntry unused{kLiteralEntry, subWidth[slot], 0xFFFF};
    std::fill(Table.begin() + nextSub, Table.begin() + nextSub + (1u << subWidth[slot]), unused);
    nextSub += 1u << subWidth[slot];
  }

  uint32_t next[kMaxCodeBits + 1];
  std::copy(firstCode, firstCode + kMaxCodeBits + 1, next);
  for (unsigned i = 0; i < Count; ++i) {
    const unsigned len = Lengths[i];
    if (len == 0) continue;
    THuffEntry entry;
    if (i < PlainCount) {
      entry.ExtraBits = kLiteralEntry;
      entry.Value = static_cast<uint16_t>(i);
    } else {
      entry.ExtraBits = Extra[i - PlainCount];
      entry.Value = Base[i - PlainCount];
    }
    const uint32_t reversed = ReverseBits(next[len]++, len);
    if (len <= rootBits) {
      entry.Bits = static_cast<uint8_t>(len);
      for (uint32_t at = reversed; at < rootSize; at += 1u << len) Table[at] = entry;
    } else {
      const THuffEntry& link = Table[reversed & (rootSize - 1)];
      const unsigned width = link.ExtraBits - 16u;
      entry.Bits = static_cast<uint8_t>(len - rootBits);
      for (uint32_t at = reversed >> rootBits; at < (1u << width); at += 1u << entry.Bits)
        Table[link.Value + at] = entry;
    }
  }
  return incomplete ? kHuffIncomplete : kHuffComplete;
}

void FreeHuffTable(THuffTable& Table) { THuffTable().swap(Table); }

int ReadCodeLengths(TExtractState& S, uint16_t* Lengths, unsigned Count) {
  // A list that runs past the end of the data is no list.
  if (NextInputByte(S, S.ByteScratch) == 0) return kBadCodeLengths;
  const unsigned groups = (S.ByteScratch & 0xFFu) + 1;
  unsigned stored = 0;
  for (unsigned g = 0; g < groups; ++g) {
    if (NextInputByte(S, S.ByteScratch) == 0) return kBadCodeLengths;
    const uint16_t length = (S.ByteScratch & 0x0Fu) + 1;
    const unsigned repeat = ((S.ByteScratch >> 4) & 0x0Fu) + 1;
    if (stored + repeat > Count) return kBadCodeLengths;
    std::fill(Lengths + stored, Lengths + stored + repeat, length);
    stored += repeat;
  }
  return stored == Count ? 0 : kBadCodeLengths;
}

namespace {

// The explode loops' bit reader, separate from the one of Unshrink/Unreduce.
// Past the end of the data ReadInputByte leaves ByteScratch as it was, so the
// last byte comes again; such bytes only ever sit above the real ones, and
// taking bits from them ends the decoding (well-formed data never needs them,
// and they would let an entry's stated size keep the loop going).
class TExplodeBits {
 public:
  explicit TExplodeBits(TExtractState& S) : s_(S) {}

  // At least N bits (at most 57) in the buffer; it is topped up to 57 or more
  // at once, which covers everything one literal or match needs.
  void NeedBits(unsigned N) {
    if (count_ >= N) return;
    while (count_ <= 56) {
      if (NextInputByte(s_, s_.ByteScratch) == 0) repeated_ += 8;
      buffer_ |= static_cast<uint64_t>(s_.ByteScratch & 0xFFu) << count_;
      count_ += 8;
    }
  }
  void DumpBits(unsigned N) {
    buffer_ >>= N;
    count_ -= N;
  }
  uint32_t Peek(unsigned N) const { return static_cast<uint32_t>(buffer_) & kMaskBits[N]; }
  uint32_t PeekInverted(unsigned N) const { return ~static_cast<uint32_t>(buffer_) & kMaskBits[N]; }
  // True once bits of a repeated byte were taken.
  bool PastTheEnd() const { return count_ < repeated_; }

 private:
  TExtractState& s_;
  uint64_t buffer_ = 0;
  unsigned count_ = 0;
  unsigned repeated_ = 0;  // the top bits of the buffer that no data byte gave
};

// Looks the next code up (complemented bits index the tables) and drops it.
inline const THuffEntry& Decode(TExplodeBits& Bits, const THuffEntry* Table, unsigned LookupBits) {
  Bits.NeedBits(LookupBits);
  const THuffEntry* e = &Table[Bits.PeekInverted(LookupBits)];
  while (e->ExtraBits > kLiteralEntry) {
    Bits.DumpBits(e->Bits);
    const unsigned width = e->ExtraBits - 16u;
    Bits.NeedBits(width);
    e = &Table[e->Value + Bits.PeekInverted(width)];
  }
  Bits.DumpBits(e->Bits);
  return *e;
}

struct TExplodeTrees {
  const THuffEntry* Literal = nullptr;
  unsigned LiteralBits = 0;
  const THuffEntry* Length = nullptr;
  unsigned LengthBits = 0;
  const THuffEntry* Distance = nullptr;
  unsigned DistanceBits = 0;
};

// Moves the first N bytes of the window into the output window, flushing it
// whenever it fills.
void CopyWindowBlock(TExtractState& S, const uint8_t* Window, uint32_t N) { PutOutput(S, Window, N); }

template <bool kLiteralTree>
void ExplodeLoop(TExtractState& S, unsigned Dictionary, const TExplodeTrees& T) {
  TSlidingWindow<kExplodeWindow, CopyWindowBlock> window(S, S.WorkArea.get());
  TExplodeBits bits(S);
  const unsigned lowBits = Dictionary == 8 ? 7 : 6;
  // The whole 64-bit size: a count of its low 32 bits would decode nothing
  // (or too little) for entries of 2 GiB and more.
  int64_t left = S.TargetSize;
  while (left > 0) {
    bits.NeedBits(1);
    const bool literal = bits.Peek(1) != 0;
    bits.DumpBits(1);
    if (literal) {
      uint8_t b;
      if constexpr (kLiteralTree) {
        b = static_cast<uint8_t>(Decode(bits, T.Literal, T.LiteralBits).Value);
      } else {
        bits.NeedBits(8);
        b = static_cast<uint8_t>(bits.Peek(8));
        bits.DumpBits(8);
      }
      if (bits.PastTheEnd()) break;
      --left;
      window.Literal(b);
    } else {
      bits.NeedBits(lowBits);
      const uint32_t low = bits.Peek(lowBits);
      bits.DumpBits(lowBits);
      const uint32_t distance = low + Decode(bits, T.Distance, T.DistanceBits).Value;
      const THuffEntry& lengthCode = Decode(bits, T.Length, T.LengthBits);
      uint32_t length = lengthCode.Value;
      if (lengthCode.ExtraBits != 0) {
        bits.NeedBits(8);
        length += bits.Peek(8);
        bits.DumpBits(8);
      }
      if (bits.PastTheEnd()) break;
      left -= length;  // the whole match is copied, even past the end
      window.Match(distance, length);
    }
  }
  window.Finish();
}

void ExplodeLiteral(TExtractState& S, unsigned Dictionary, const TExplodeTrees& T) {
  ExplodeLoop<true>(S, Dictionary, T);
}
void ExplodeNoLiteral(TExtractState& S, unsigned Dictionary, const TExplodeTrees& T) {
  ExplodeLoop<false>(S, Dictionary, T);
}

constexpr std::array<uint16_t, 64> MakeBases(unsigned First, unsigned Step) {
  std::array<uint16_t, 64> bases{};
  for (unsigned i = 0; i < 64; ++i) bases[i] = static_cast<uint16_t>(First + Step * i);
  return bases;
}
constexpr std::array<uint16_t, 64> kLengthBase2 = MakeBases(2, 1);
constexpr std::array<uint16_t, 64> kLengthBase3 = MakeBases(3, 1);
constexpr std::array<uint16_t, 64> kDistanceBase4K = MakeBases(1, 64);
constexpr std::array<uint16_t, 64> kDistanceBase8K = MakeBases(1, 128);
constexpr std::array<uint8_t, 64> kExtraBits = [] {
  std::array<uint8_t, 64> extra{};
  extra[63] = 8;
  return extra;
}();

// Reads one tree's code lengths and builds its table; false when the tree is
// unusable (an incomplete code counts as unusable).
bool ReadTree(TExtractState& S, unsigned Count, unsigned PlainCount, const uint16_t* Base, THuffTable& Table,
              unsigned& LookupBits) {
  uint16_t lengths[256];
  if (ReadCodeLengths(S, lengths, Count) != 0) return false;
  const int result = BuildHuffTable(lengths, Count, PlainCount, Base, kExtraBits.data(), Table, LookupBits);
  if (result == kHuffOutOfMemory) ReportDecoderOutOfMemory(S);
  return result == kHuffComplete;
}

}  // namespace

void Explode(TExtractState& S) {
  const uint16_t flags = EntryFlags(S);
  const unsigned dictionary = (flags & 0x0002) != 0 ? 8 : 4;
  const bool literalTree = (flags & 0x0004) != 0;
  TExplodeTrees trees;
  trees.LiteralBits = 9;
  trees.LengthBits = 7;
  trees.DistanceBits = S.CompressedLeft > kBigTreeInput ? 8 : 7;

  // Released on every way out, exceptions included.
  THuffTable literal, length, distance;
  if (literalTree && !ReadTree(S, 256, 256, nullptr, literal, trees.LiteralBits)) return;
  if (!ReadTree(S, 64, 0, literalTree ? kLengthBase3.data() : kLengthBase2.data(), length, trees.LengthBits))
    return;
  if (!ReadTree(S, 64, 0, dictionary == 8 ? kDistanceBase8K.data() : kDistanceBase4K.data(), distance,
                trees.DistanceBits))
    return;
  trees.Literal = literal.data();
  trees.Length = length.data();
  trees.Distance = distance.data();

  // Cleared first, so that nothing of an earlier entry can show through.
  std::memset(S.WorkArea.get(), 0, kWorkAreaSize);
  if (literalTree)
    ExplodeLiteral(S, dictionary, trees);
  else
    ExplodeNoLiteral(S, dictionary, trees);
  FreeHuffTable(distance);
  FreeHuffTable(length);
  FreeHuffTable(literal);
  FlushOutput(S);
}

}  // namespace archive
