// The current folder and the enter test on Windows.

#include <vector>

#include "rtl/current_dir.h"
#include "rtl/windows_win32.h"

namespace rtl {

std::string GetCurrentDir() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0) return {};
    if (n < buf.size()) {
      std::string dir = win32::FromSystemPath(std::wstring(buf.data(), n));
      // A drive's root keeps its separator ("C:\"), as "/" does on POSIX.
      if (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
      return dir;
    }
    buf.resize(n + 1);
  }
}

bool CanEnterDirectory(const std::string& path) {
  if (path.empty()) return false;
  const std::wstring w = win32::WidePath(path);
  const DWORD attr = ::GetFileAttributesW(w.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  // Entering needs traverse access, which a folder handle asks for without
  // touching the process's current folder.
  const HANDLE h = ::CreateFileW(w.c_str(), FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(h);
  return true;
}

}  // namespace rtl
