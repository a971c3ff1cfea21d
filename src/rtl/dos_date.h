// DOS date-time (the packed 32-bit form zip records carry: date in the high
// word, time in the low word, two-second resolution, local time).
#pragma once

#include <cstdint>
#include <ctime>

namespace rtl {

// -1 when the packed value names no valid date or time.
std::time_t DosDateTimeToUnix(uint32_t dos);
// Times before 1980 clamp to 1980-01-01 00:00:00.
uint32_t UnixToDosDateTime(std::time_t t);
bool IsValidDosDateTime(uint32_t dos);

}  // namespace rtl
