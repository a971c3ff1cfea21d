/*
 * Converts text, paths and error codes between the program's UTF-8 and errno conventions and those
 * of the Windows API. Several Win32 errors share one errno code, so ErrnoFromWin32 records the
 * last pair per thread and Win32ErrorFor uses it to recover the exact error. That works on the
 * same thread and before another error is translated; otherwise a fixed representative is
 * returned.
 */
#include "rtl/windows_win32.h"

#include <cerrno>

namespace rtl::win32 {

std::wstring Wide(const std::string& text) {
  const std::u16string u = Utf8ToUtf16(text);
  // wchar_t is 16 bits on Windows, so units copy one to one and surrogate pairs stay intact.
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(const wchar_t* text, size_t length) {
  return Utf16ToUtf8(std::u16string(text, text + length));
}

std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

std::wstring WidePath(const std::string& path) {
  std::wstring w = Wide(path);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

std::string FromSystemPath(const std::wstring& path) { return Narrow(path); }

namespace {

int Translate(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    // Another handle keeps the file: the same answer as a held file.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK: return EINVAL;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_INVALID_FUNCTION: return EOPNOTSUPP;
    // Errors without an entry become EIO; the recorded pair still keeps the original number for
    // the message.
    default: return EIO;
  }
}

struct Translation {
  int code = 0;
  DWORD error = ERROR_SUCCESS;
};
// Per thread, so a failure on one thread cannot change the message another is about to build.
thread_local Translation t_last_translation;

}  // namespace

int ErrnoFromWin32(DWORD error) {
  const int code = Translate(error);
  t_last_translation = Translation{code, error};
  return code;
}

DWORD Win32ErrorFor(int code) {
  // After ERROR_PATH_NOT_FOUND became ENOENT, ENOENT gives that error back instead of
  // ERROR_FILE_NOT_FOUND from the table below. Code 0 is excluded because it means success and is
  // also the initial value.
  if (code != 0 && t_last_translation.code == code) return t_last_translation.error;
  // Codes set without a system call (a refused write to a read-only file, an
  // injected fault, the C library): the error a system call would have given.
  switch (code) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOTDIR: return ERROR_DIRECTORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EIO: return ERROR_IO_DEVICE;
    default: return ERROR_SUCCESS;
  }
}

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, so it must be released with LocalFree. IGNORE_INSERTS leaves placeholders such as %1
  // as they are, since no arguments are supplied.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return {};
  std::wstring message(text, n);
  ::LocalFree(text);
  // System messages usually end in a line break, which would split a sentence they are embedded
  // in.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
    message.pop_back();
  return Narrow(message);
}

}  // namespace rtl::win32
