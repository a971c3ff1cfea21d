// Fuzz target: the explode decoder over damaged and arbitrary entries. Errors
// the reader raises for bad data are fine; hangs, crashes and stray accesses
// are not.
#include <cstddef>
#include <cstdint>

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzzentry::DecodeEntry(Data, Size, 6, 6);
  return 0;
}
