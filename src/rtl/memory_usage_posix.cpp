// Linux keeps the figures in /proc/self/status (VmRSS, VmHWM); writing "5" to
// /proc/self/clear_refs restarts the peak.
#include <cstdlib>
#include <cstring>
#include <string>

#include "rtl/file_handle.h"
#include "rtl/memory_usage.h"

namespace rtl {

namespace {

// Returns the figure in bytes, or -1 when the file cannot be read or lacks the key. The colon
// keeps a key from matching a longer name.
int64_t StatusKilobytes(const char* key) {
  try {
    FileHandle f = FileHandle::Open("/proc/self/status", OpenMode::Read);
    std::string text;
    char buffer[4096];
    for (int64_t n; (n = f.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    const size_t at = text.find(std::string(key) + ":");
    if (at == std::string::npos) return -1;
    // strtoll skips the blanks after the colon and stops at the unit: "VmRSS:   2048 kB" gives
    // 2048 * 1024 = 2097152.
    return std::strtoll(text.c_str() + at + std::strlen(key) + 1, nullptr, 10) * 1024;
  } catch (...) {
    return -1;
  }
}

}  // namespace

int64_t CurrentResidentBytes() { return StatusKilobytes("VmRSS"); }
int64_t PeakResidentBytes() { return StatusKilobytes("VmHWM"); }

bool ResetPeakResident() {
  try {
    FileHandle f = FileHandle::Open("/proc/self/clear_refs", OpenMode::Write);
    // Success means the single byte was accepted.
    return f.Write("5", 1) == 1;
  } catch (...) {
    return false;
  }
}

}  // namespace rtl
