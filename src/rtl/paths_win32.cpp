// The system calls of paths.h on Windows; the name parts are in paths.cpp.
#include <vector>

#include "rtl/paths.h"
#include "rtl/windows_win32.h"

namespace rtl {

std::string ExpandFileName(const std::string& path) {
  // An empty path stands for the current folder.
  const std::wstring in = win32::WidePath(path.empty() ? std::string(".") : path);
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetFullPathNameW(in.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) return path;
    if (n < buf.size()) return win32::FromSystemPath(std::wstring(buf.data(), n));
    // When the buffer is too small, n is the size needed, so the next round normally fits.
    buf.resize(n + 1);
  }
}

namespace detail {
std::string RunningProgramFolder() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "./";
    if (n < buf.size()) return ExtractFilePath(win32::FromSystemPath(std::wstring(buf.data(), n)));
    // This call cuts the name short and returns the buffer size without telling the length needed,
    // hence the doubling.
    buf.resize(buf.size() * 2);
  }
}
}  // namespace detail

}  // namespace rtl
