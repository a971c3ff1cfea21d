// File and folder routines over the wide-character API. The rules the header
// states (read-only files, held files, injected faults) are checked here
// before the system call, so both platforms answer with the same codes; the
// faults and the holds themselves are in files.cpp.
#include <cerrno>
#include <cstring>
#include <vector>

#include "rtl/file_handle.h"
#include "rtl/files.h"
#include "rtl/paths.h"
#include "rtl/windows_win32.h"

namespace rtl {

using detail::Fail;

namespace {

// Call it straight after the failing call, since another system call may overwrite the error it
// reads.
bool FailFromSystem() { return Fail(win32::ErrnoFromWin32(::GetLastError())); }

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(win32::WidePath(path).c_str()); }
bool Missing(DWORD attr) { return attr == INVALID_FILE_ATTRIBUTES; }
// The invalid value has every bit set, the folder bit too, so a missing path must be ruled out
// first.
bool IsFolder(DWORD attr) { return !Missing(attr) && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0; }

constexpr int64_t kEpochDifference = 116444736000000000LL;  // 1601-01-01 to 1970-01-01 in 100 ns
constexpr int64_t kTicksPerSecond = 10000000LL;

// Joins the two halves into 100 ns ticks and moves the origin to 1970: 116444736015000000 leaves
// 15000000 ticks, which is 1 second with the fraction dropped.
std::time_t UnixFromFileTime(const FILETIME& ft) {
  const int64_t ticks = (static_cast<int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<std::time_t>((ticks - kEpochDifference) / kTicksPerSecond);
}

// The reverse of UnixFromFileTime; 0 gives exactly kEpochDifference. A time taken through both
// keeps whole seconds only.
FILETIME FileTimeFromUnix(std::time_t t) {
  const int64_t ticks = static_cast<int64_t>(t) * kTicksPerSecond + kEpochDifference;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

}  // namespace

namespace detail {
// Names on Windows compare without regard to case.
bool FileNameLess(const std::string& a, const std::string& b) {
  const std::wstring wa = win32::Wide(a), wb = win32::Wide(b);
  // An ordinal comparison does not depend on the user's locale. Neither of "A.txt" and "a.txt" is
  // less than the other, so an ordered container using this treats them as one name.
  return ::CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_LESS_THAN;
}
}  // namespace detail

// Works on the text of the path; links are not resolved.
std::string CanonicalPath(const std::string& path) { return ExpandFileName(path); }

bool FileExists(const std::string& path) {
  const DWORD attr = Attributes(path);
  return !Missing(attr) && !IsFolder(attr);
}

bool DirectoryExists(const std::string& path) { return IsFolder(Attributes(path)); }

bool CreateDir(const std::string& path) {
  if (int code = detail::CheckFault(FileOp::CreateDir, path)) return Fail(code);
  if (!::CreateDirectoryW(win32::WidePath(path).c_str(), nullptr)) return FailFromSystem();
  return true;
}

bool ForceDirectories(const std::string& path) {
  std::string dir = ExcludeTrailingPathDelimiter(path);
  // A bare drive ends the recursion, as it cannot be created: "C:\a" has the parent "C:\", which
  // is stripped to "C:".
  if (dir.empty() || dir.back() == ':' || DirectoryExists(dir)) return true;
  const std::string parent = ExtractFilePath(dir);
  if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
  // CreateDir also fails when another process made the folder in the meantime; the second test
  // turns that into success.
  return CreateDir(dir) || DirectoryExists(dir);
}

bool IsLink(const std::string& path) {
  const DWORD attr = Attributes(path);
  // Reparse points cover junctions and other kinds as well as symbolic links.
  return !Missing(attr) && (attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool DeleteFile(const std::string& path) {
  const DWORD attr = Attributes(path);
  if (Missing(attr)) return FailFromSystem();
  if (IsFolder(attr)) return Fail(EISDIR);
  // Read-only and held files are turned down here, so the caller gets EACCES or EBUSY whatever the
  // system itself would report. The fault check comes last, reached only by a file that passed the
  // others.
  if (attr & FILE_ATTRIBUTE_READONLY) return Fail(EACCES);
  if (IsFileHeld(path)) return Fail(EBUSY);
  if (int code = detail::CheckFault(FileOp::Delete, path)) return Fail(code);
  if (!::DeleteFileW(win32::WidePath(path).c_str())) return FailFromSystem();
  return true;
}

namespace {
bool CanReplaceTarget(const std::string& to) {
  const DWORD attr = Attributes(to);
  // Attributes that cannot be read count as no target; if the cause is something else, the later
  // call reports it.
  if (Missing(attr)) return true;
  if (IsFolder(attr)) return Fail(EISDIR);
  if (attr & FILE_ATTRIBUTE_READONLY) return Fail(EACCES);
  if (IsFileHeld(to)) return Fail(EBUSY);
  return true;
}
}  // namespace

bool RenameFile(const std::string& from, const std::string& to) {
  if (!Missing(Attributes(to))) return Fail(EEXIST);
  if (IsFileHeld(from)) return Fail(EBUSY);
  if (int code = detail::CheckFault(FileOp::Rename, to)) return Fail(code);
  // With no flags the call refuses an existing target, so a file that appears after the check
  // above is still not overwritten.
  if (!::MoveFileExW(win32::WidePath(from).c_str(), win32::WidePath(to).c_str(), 0)) return FailFromSystem();
  return true;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  if (!CanReplaceTarget(to)) return false;
  if (IsFileHeld(from)) return Fail(EBUSY);
  if (int code = detail::CheckFault(FileOp::Rename, to)) return Fail(code);
  // Write-through makes the call return only once the move has reached the disk. Copying is not
  // allowed by the flags, so a move to another volume fails.
  if (!::MoveFileExW(win32::WidePath(from).c_str(), win32::WidePath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return FailFromSystem();
  return true;
}

bool CopyFile(const std::string& source, const std::string& dest, bool fail_if_exists) {
  // A folder at the destination also counts as existing. Without fail_if_exists, CanReplaceTarget
  // still refuses folders, read-only files and held files.
  if (fail_if_exists && !Missing(Attributes(dest))) return Fail(EEXIST);
  if (!CanReplaceTarget(dest)) return false;
  if (int code = detail::CheckFault(FileOp::Copy, dest)) return Fail(code);
  // The source may be open for writing elsewhere (a database copied while its
  // connection is open), so this reader lets writers be.
  const HANDLE in = ::CreateFileW(win32::WidePath(source).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return FailFromSystem();
  // Closes the source on every way out, exceptions included. It is built only after the handle
  // proved valid.
  struct Closer {
    HANDLE h;
    ~Closer() { ::CloseHandle(h); }
  } closer{in};
  try {
    FileHandle out = FileHandle::Create(dest);
    std::vector<char> buf(1 << 20);
    for (;;) {
      DWORD n = 0;
      if (!::ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) return FailFromSystem();
      // A successful read of zero bytes marks the end of the file.
      if (n == 0) break;
      if (out.Write(buf.data(), n) != static_cast<int64_t>(n)) return Fail(LastFileError());
    }
    // The explicit close lets a failure at this last step reach the caller.
    if (!out.Close()) return Fail(LastFileError());
  } catch (...) {
    // FileHandle and the buffer may throw; callers still get a plain false, with EIO if no code
    // was recorded.
    return Fail(LastFileError() != 0 ? LastFileError() : EIO);
  }
  return true;
}

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win32::WidePath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  // The high half counts units of 4 GiB: high 1 and low 0 give 4294967296.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int FileGetAttr(const std::string& path) {
  const DWORD attr = Attributes(path);
  if (Missing(attr)) {
    detail::SetLastFileError(win32::ErrnoFromWin32(::GetLastError()));
    return -1;
  }
  // The system's bits are returned unchanged, so more may be set than FileSetAttr accepts.
  return static_cast<int>(attr);
}

bool FileSetAttr(const std::string& path, int attr) {
  if (Missing(Attributes(path))) return FailFromSystem();
  if (int code = detail::CheckFault(FileOp::SetAttr, path)) return Fail(code);
  // Only these bits can be set; none of them means a plain file.
  DWORD value = static_cast<DWORD>(attr) & (faReadOnly | faHidden | faSysFile | faArchive);
  // A request for faDirectory alone, for example, is masked to 0 and ends up here.
  if (value == 0) value = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileAttributesW(win32::WidePath(path).c_str(), value)) return FailFromSystem();
  return true;
}

bool IsReadOnly(const std::string& path) {
  const DWORD attr = Attributes(path);
  return !Missing(attr) && (attr & FILE_ATTRIBUTE_READONLY) != 0;
}

std::time_t FileModTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win32::WidePath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return UnixFromFileTime(data.ftLastWriteTime);
}

// The time is the raw count of 100 ns ticks since 1601, not converted to the Unix origin, so
// compare it only with stamps made by this same function. An unreadable path yields a default
// stamp.
FileStamp GetFileStamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(win32::WidePath(path).c_str(), GetFileExInfoStandard, &data)) return {};
  const auto wide = [](DWORD high, DWORD low) { return static_cast<int64_t>((uint64_t{high} << 32) | low); };
  return {wide(data.nFileSizeHigh, data.nFileSizeLow),
          wide(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime)};
}

bool FileSetModTime(const std::string& path, std::time_t t) {
  if (int code = detail::CheckFault(FileOp::SetDate, path)) return Fail(code);
  // Attribute access only: works on read-only files and on folders.
  const HANDLE h = ::CreateFileW(win32::WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FailFromSystem();
  const FILETIME ft = FileTimeFromUnix(t);
  // The null leaves the creation time alone; access and write times both get t.
  const bool ok = ::SetFileTime(h, nullptr, &ft, &ft) != 0;
  // Read before CloseHandle, which may replace the error.
  const DWORD error = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) return Fail(win32::ErrnoFromWin32(error));
  return true;
}

// The system's own message for the Win32 error behind Code; the C library's
// words only for a code no Win32 error stands for.
std::string SysErrorMessage(int code) {
  if (const DWORD error = win32::Win32ErrorFor(code); error != ERROR_SUCCESS) {
    std::string text = win32::SystemMessage(error);
    // An empty system message falls through to strerror.
    if (!text.empty()) return text;
  }
  return std::strerror(code);
}

}  // namespace rtl
