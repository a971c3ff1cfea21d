// Working-set figures of the process on Windows. The system keeps the peak
// but cannot restart it.

#include "rtl/memory_usage.h"
#include "rtl/windows_win32.h"

#include <psapi.h>

namespace rtl {

namespace {
bool Counters(PROCESS_MEMORY_COUNTERS& pmc) {
  pmc.cb = sizeof pmc;
  return ::GetProcessMemoryInfo(::GetCurrentProcess(), &pmc, sizeof pmc) != 0;
}
}  // namespace

int64_t CurrentResidentBytes() {
  PROCESS_MEMORY_COUNTERS pmc;
  return Counters(pmc) ? static_cast<int64_t>(pmc.WorkingSetSize) : -1;
}

int64_t PeakResidentBytes() {
  PROCESS_MEMORY_COUNTERS pmc;
  return Counters(pmc) ? static_cast<int64_t>(pmc.PeakWorkingSetSize) : -1;
}

bool ResetPeakResident() { return false; }

}  // namespace rtl
