// Fuzz target: deflated entries through Inflate, with the reader's refills,
// flushes and size check. Errors the reader raises for bad data are fine;
// crashes, leaks and stray accesses are not.
#include <cstddef>
#include <cstdint>

#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  fuzzentry::DecodeEntry(Data, Size, 8, 8);
  return 0;
}
