// Unreduce. The data starts with 256 follower sets, from byte value 255 down
// to 0: a 6-bit count, then that many 8-bit bytes. Each symbol after them is
// coded against the set of the symbol before it (LastChar, 0 at the start):
// with an empty set it is 8 plain bits; otherwise a 1 bit is followed by 8
// plain bits and a 0 bit by the index of the symbol in the set, as wide as the
// set needs. The symbols then expand: 144 escapes a match (144 0 is a literal
// 144), whose first byte holds the length in its low bits and the high part
// of the distance above them, an all-ones length taking one more length byte,
// and whose last byte is the low part of the distance.
#include "archive/unreduce.h"

#include <cstring>

#include "archive/bit_reader.h"

namespace archive {
namespace {

constexpr uint32_t kHistorySize = 16384;
constexpr uint8_t kEscape = 144;
constexpr unsigned kSetRows = 256;
constexpr unsigned kSetWidth = 64;

struct TReduceArea {
  uint8_t Window[kHistorySize];
  uint8_t FollowerSets[kSetRows][kSetWidth];
};
static_assert(sizeof(TReduceArea) <= kWorkAreaSize);

struct TFactorCodes {
  uint8_t LengthMask;
  uint8_t DistanceShift;
  uint8_t DistanceMask;
};
// By compression factor 1 to 4 (methods 2 to 5).
constexpr TFactorCodes kFactorCodes[5] = {{0, 0, 0}, {127, 7, 1}, {63, 6, 3}, {31, 5, 7}, {15, 4, 15}};

// Bits of an index into a set of n followers: 1 for one or two, then the
// smallest b with 2^b >= n.
constexpr uint8_t IndexWidth(unsigned n) {
  uint8_t b = 1;
  while ((1u << b) < n) ++b;
  return b;
}

// The size of a follower set and the width of an index into it.
struct TFollowerRow {
  uint8_t Count;
  uint8_t IndexBits;
};

void LoadFollowers(TBitReader& Bits, TReduceArea& A, TFollowerRow* Rows) {
  for (int x = kSetRows - 1; x >= 0; --x) {
    const uint8_t count = Bits.ReadBitsByte(6);
    Rows[x] = TFollowerRow{count, IndexWidth(count)};
    for (unsigned i = 0; i < count; ++i) A.FollowerSets[x][i] = Bits.ReadBitsByte(8);
  }
}

// Moves the first N bytes of the history into the output window, flushing
// it whenever it fills.
void CopyReduceBlock(TExtractState& S, const uint8_t* Window, uint32_t N) { PutOutput(S, Window, N); }

}  // namespace

void Unreduce(TExtractState& S) {
  const unsigned factor = EntryMethod(S) - 1u;
  if (factor < 1 || factor > 4) return;
  const TFactorCodes codes = kFactorCodes[factor];

  // Cleared first, so that nothing of an earlier entry can show through.
  std::memset(S.WorkArea.get(), 0, kWorkAreaSize);
  TReduceArea& A = *reinterpret_cast<TReduceArea*>(S.WorkArea.get());
  TFollowerRow rows[kSetRows];

  TBitReader bits(S);
  LoadFollowers(bits, A, rows);

  TSlidingWindow<kHistorySize, CopyReduceBlock> window(S, A.Window);
  // The whole 64-bit size: a count of its low 32 bits would decode nothing
  // (or too little) for entries of 2 GiB and more.
  int64_t left = S.TargetSize;
  unsigned state = 0;
  uint8_t v = 0;
  unsigned length = 0;
  uint8_t lastChar = 0;
  while (left > 0) {
    // One look at the next 9 bits decodes the symbol: 8 plain bits after an
    // empty set, else a flag bit and 8 plain bits or an index into the set.
    bits.NeedBits(9);
    const uint32_t ahead = bits.PeekBits();
    const TFollowerRow row = rows[lastChar];
    uint8_t symbol;
    if (row.Count == 0) {
      symbol = static_cast<uint8_t>(ahead);
      bits.DropBits(8);
    } else if ((ahead & 1) != 0) {
      symbol = static_cast<uint8_t>(ahead >> 1);
      bits.DropBits(9);
    } else {
      const unsigned index = (ahead >> 1) & kMaskBits[row.IndexBits];
      if (index >= row.Count) break;  // no encoder points past a set
      symbol = A.FollowerSets[lastChar][index];
      bits.DropBits(1u + row.IndexBits);
    }
    if (bits.PastTheEnd()) break;  // the data ends before the entry does
    switch (state) {
      case 0:
        if (symbol != kEscape) {
          --left;
          window.Literal(symbol);
        } else {
          state = 1;
        }
        break;
      case 1:
        if (symbol == 0) {
          --left;
          window.Literal(kEscape);
          state = 0;
        } else {
          v = symbol;
          length = v & codes.LengthMask;
          state = length == codes.LengthMask ? 2 : 3;
        }
        break;
      case 2:
        length += symbol;
        state = 3;
        break;
      default: {
        const unsigned matchLength = length + 3;
        const unsigned distance = ((v >> codes.DistanceShift) & codes.DistanceMask) * 256u + symbol + 1u;
        left -= matchLength;  // the whole match is copied, even past the end
        window.Match(distance, matchLength);
        state = 0;
        break;
      }
    }
    lastChar = symbol;
  }
  window.Finish();
  FlushOutput(S);
}

}  // namespace archive
