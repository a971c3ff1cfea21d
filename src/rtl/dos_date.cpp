/*
 * Packs and unpacks DOS date-times by shifting and masking bit fields, using the C library for
 * local time.
 */
#include "rtl/dos_date.h"

namespace rtl {

bool IsValidDosDateTime(uint32_t dos) {
  // Seconds are stored halved, so the field values 30 and 31 would mean 60 and 62 and fail the
  // range test.
  const unsigned sec = (dos & 0x1F) * 2;
  const unsigned min = (dos >> 5) & 0x3F;
  const unsigned hour = (dos >> 11) & 0x1F;
  const unsigned day = (dos >> 16) & 0x1F;
  const unsigned mon = (dos >> 21) & 0x0F;
  return sec < 60 && min < 60 && hour < 24 && day >= 1 && day <= 31 && mon >= 1 && mon <= 12;
}

std::time_t DosDateTimeToUnix(uint32_t dos) {
  if (!IsValidDosDateTime(dos)) return -1;
  std::tm tm{};
  tm.tm_sec = static_cast<int>((dos & 0x1F) * 2);
  tm.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  tm.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  tm.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  tm.tm_mon = static_cast<int>(((dos >> 21) & 0x0F) - 1);
  // The field counts years from 1980 and tm_year from 1900, hence 80.
  tm.tm_year = static_cast<int>(((dos >> 25) & 0x7F) + 80);
  // A negative value lets mktime work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

uint32_t UnixToDosDateTime(std::time_t t) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) return (1u << 21) | (1u << 16);
  // Seven bits hold at most 127, and 207 - 80 = 127, so later years become 2107 while month, day
  // and time are kept.
  if (tm.tm_year > 207) tm.tm_year = 207;
  return (static_cast<uint32_t>(tm.tm_year - 80) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
         (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
}

}  // namespace rtl
