// Unix permission bits on Windows: the only one the system keeps is whether
// anyone may write, which is the read-only attribute (as files.h reads it on
// POSIX: no write bit at all).

#include "rtl/file_mode.h"
#include "rtl/files.h"
#include "rtl/windows_win32.h"

namespace rtl {

bool FileSetPermissions(const std::string& path, unsigned mode) {
  if (detail::CheckFault(FileOp::SetAttr, path) != 0) return false;
  const std::wstring w = win32::WidePath(path);
  const DWORD attr = ::GetFileAttributesW(w.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return false;
  const bool read_only = (mode & 0222u) == 0;
  DWORD value = read_only ? (attr | FILE_ATTRIBUTE_READONLY) : (attr & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  value &= ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
  if (value == 0) value = FILE_ATTRIBUTE_NORMAL;
  return value == attr || ::SetFileAttributesW(w.c_str(), value) != 0;
}

}  // namespace rtl
