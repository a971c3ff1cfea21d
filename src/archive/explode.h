// Decoder of zip compression method 6, imploded: a 4 KB or 8 KB history,
// matches coded by a length tree and a distance tree, literals by a third
// tree or as plain bytes. The trees travel at the start of the data as
// run-length coded lists of code lengths.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/extract_state.h"

namespace archive {

// One slot of a decoding table.
struct THuffEntry {
  // 16: a literal; 0 or 8: the extra bits after a length or distance code;
  // 16 + j: a link to a sub-table that decodes j more bits.
  uint8_t ExtraBits = 0;
  // Bits of the code taken at this table level.
  uint8_t Bits = 0;
  // The literal, the length or distance base, or the sub-table's first slot.
  uint16_t Value = 0;
};

// A first-level table of 2^LookupBits slots followed by its sub-tables.
using THuffTable = std::vector<THuffEntry>;

// Results of BuildHuffTable and ReadCodeLengths.
constexpr int kHuffComplete = 0;
constexpr int kHuffIncomplete = 1;      // tables built all the same
constexpr int kHuffOversubscribed = 2;  // nothing built
constexpr int kHuffOutOfMemory = 3;     // nothing kept
constexpr int kBadCodeLengths = 4;

// Builds the table of the canonical code given by Lengths (1 to 16, 0 for an
// unused symbol; at most 288 symbols): shorter codes first, codes of one
// length in symbol order, read least significant bit first. Symbols below
// PlainCount decode to themselves, the others to Base/Extra of symbol minus
// PlainCount. LookupBits (the first level's width) is clamped to the range
// of the code lengths and handed back.
int BuildHuffTable(const uint16_t* Lengths, unsigned Count, unsigned PlainCount, const uint16_t* Base,
                   const uint8_t* Extra, THuffTable& Table, unsigned& LookupBits);
void FreeHuffTable(THuffTable& Table);

// Reads a run-length coded list of Count code lengths; kBadCodeLengths when
// the groups do not describe exactly Count of them or the data ends first.
int ReadCodeLengths(TExtractState& S, uint16_t* Lengths, unsigned Count);

// Decodes the entry until its uncompressed size has been produced or its data
// ends. A bad tree ends it before any output; the entry's CRC check then
// rejects it.
void Explode(TExtractState& S);

}  // namespace archive
