// Decoder of zip compression method 1, shrunk: LZW with code widths growing
// from 9 to 13 bits and partial clearing of the code table.
#pragma once

#include "archive/extract_state.h"

namespace archive {

// Decodes the entry to the end of its compressed data. Corrupt data ends the
// decoding early; the entry's CRC check then rejects it.
void Unshrink(TExtractState& S);

}  // namespace archive
