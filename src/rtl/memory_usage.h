// The process's resident memory, for benchmarks that report peak memory.
#pragma once

#include <cstdint>

namespace rtl {

// Resident set size now and its peak so far, in bytes; -1 when unknown.
int64_t CurrentResidentBytes();
int64_t PeakResidentBytes();
// Starts a new peak from the current size; false where the system cannot.
bool ResetPeakResident();

}  // namespace rtl
