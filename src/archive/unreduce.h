// Decoder of zip compression methods 2 to 5, reduced with compression factors
// 1 to 4: follower sets and an escape byte over a 16 KB history.
#pragma once

#include "archive/extract_state.h"

namespace archive {

// Decodes the entry until its uncompressed size has been produced or its data
// ends. Corrupt data ends the decoding early; the entry's CRC check then
// rejects it.
void Unreduce(TExtractState& S);

}  // namespace archive
