// File handles over the wide-character API. The descriptor is a C runtime
// descriptor wrapping the system handle, so callers may key on it as they do
// on POSIX.
//
// Sharing: a file opened only for reading (an archive, say) stays readable by
// others but not writable while it is open. A file opened for writing (a
// database) stays readable and writable by others, so that it can be checked
// or copied while it is open; a reader that comes to a file already open for
// writing therefore reads alongside the writer. Within this program the rule
// gives way, as POSIX has none: when the program itself opens for writing a
// file that one of its readers keeps from writers, that reader's handle is
// exchanged for one that lets writers in. No handle lets another delete or
// rename the file.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <mutex>
#include <vector>

#include "rtl/file_handle.h"
#include "rtl/file_handle_detail.h"
#include "rtl/files.h"
#include "rtl/windows_win32.h"

namespace rtl {

using detail::Failed;
using detail::ThrowOpen;

namespace {

int64_t FailedFromSystem() { return Failed(win32::ErrnoFromWin32(::GetLastError())); }

constexpr DWORD kReaderShare = FILE_SHARE_READ;
constexpr DWORD kWriterShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Hands the system handle to the C runtime; -1 (handle closed) on failure.
int Adopt(HANDLE h, int flags) {
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

HANDLE SystemHandle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The program's own readers that keep writers out, by full path.
struct Reader {
  std::wstring path;
  int fd;
};
std::mutex g_readers_mutex;
std::vector<Reader> g_readers;

std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) return path;
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(n + 1);
  }
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

void AddReader(const std::wstring& path, int fd) {
  std::lock_guard lock(g_readers_mutex);
  g_readers.push_back(Reader{FullPath(path), fd});
}

void ForgetReader(int fd) {
  std::lock_guard lock(g_readers_mutex);
  for (auto it = g_readers.begin(); it != g_readers.end(); ++it)
    if (it->fd == fd) {
      g_readers.erase(it);
      return;
    }
}

// Lets writers into Path past the program's own readers: each such reader's
// handle is replaced, at the same position, by one that shares writing.
// True when any reader gave way.
bool OpenReadersToWriters(const std::wstring& path) {
  const std::wstring full = FullPath(path);
  std::lock_guard lock(g_readers_mutex);
  bool any = false;
  for (auto it = g_readers.begin(); it != g_readers.end();) {
    if (!SamePath(it->path, full)) {
      ++it;
      continue;
    }
    LARGE_INTEGER zero{}, pos{};
    ::SetFilePointerEx(SystemHandle(it->fd), zero, &pos, FILE_CURRENT);
    const HANDLE h = ::CreateFileW(full.c_str(), GENERIC_READ, kWriterShare, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      ++it;
      continue;
    }
    ::SetFilePointerEx(h, pos, nullptr, FILE_BEGIN);
    const int shared = Adopt(h, _O_RDONLY);
    if (shared < 0 || ::_dup2(shared, it->fd) != 0) {
      if (shared >= 0) ::_close(shared);
      ++it;
      continue;
    }
    ::_close(shared);
    it = g_readers.erase(it);
    any = true;
  }
  return any;
}

// CreateFileW for a writer, past the program's own readers when they are in the way.
HANDLE OpenForWriting(const std::wstring& path, DWORD access, DWORD disposition) {
  HANDLE h = ::CreateFileW(path.c_str(), access, kWriterShare, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION && OpenReadersToWriters(path))
    h = ::CreateFileW(path.c_str(), access, kWriterShare, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h;
}

// One system call moves at most this much.
constexpr size_t kMaxChunk = 1u << 30;

bool SetPointer(HANDLE h, int64_t offset, DWORD method, int64_t* result) {
  LARGE_INTEGER distance, now;
  distance.QuadPart = offset;
  if (!::SetFilePointerEx(h, distance, &now, method)) return false;
  if (result != nullptr) *result = now.QuadPart;
  return true;
}

// Positioned transfers set the file pointer and move bytes from there: one
// system call more than an OVERLAPPED offset, but an OVERLAPPED transfer
// also reports its completion, which under wine is a round trip to its
// server on every call (the database writer makes one per page written).
// Where sequential access left the pointer is kept in Saved and put back
// only when sequential access comes again, so runs of positioned transfers
// cost no more pointer calls.
bool PositionAt(HANDLE h, int64_t offset, int64_t& saved) {
  if (saved < 0 && !SetPointer(h, 0, FILE_CURRENT, &saved)) return false;
  return SetPointer(h, offset, FILE_BEGIN, nullptr);
}

bool BackToSequential(HANDLE h, int64_t& saved) {
  if (saved < 0) return true;
  if (!SetPointer(h, saved, FILE_BEGIN, nullptr)) return false;
  saved = -1;
  return true;
}

}  // namespace

namespace detail {
void CloseDescriptor(int fd) {
  ForgetReader(fd);
  ::_close(fd);
}
}  // namespace detail

FileHandle FileHandle::Open(const std::string& path, OpenMode mode) {
  if (int code = detail::CheckFault(FileOp::Open, path)) ThrowOpen(path, code);
  DWORD access = GENERIC_READ;
  DWORD share = kReaderShare;
  int flags = _O_RDONLY;
  switch (mode) {
    case OpenMode::Read: break;
    case OpenMode::Write:
      access = GENERIC_WRITE;
      share = kWriterShare;
      flags = _O_WRONLY;
      break;
    case OpenMode::ReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      share = kWriterShare;
      flags = _O_RDWR;
      break;
  }
  if (DirectoryExists(path)) ThrowOpen(path, EISDIR);
  if (mode != OpenMode::Read && IsReadOnly(path)) ThrowOpen(path, EACCES);
  const std::wstring wpath = win32::WidePath(path);
  HANDLE h = INVALID_HANDLE_VALUE;
  bool keeps_writers_out = false;
  if (mode == OpenMode::Read) {
    h = ::CreateFileW(wpath.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    keeps_writers_out = h != INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION)
      h = ::CreateFileW(wpath.c_str(), access, kWriterShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  } else {
    h = OpenForWriting(wpath, access, OPEN_EXISTING);
  }
  if (h == INVALID_HANDLE_VALUE) ThrowOpen(path, win32::ErrnoFromWin32(::GetLastError()));
  const int fd = Adopt(h, flags);
  if (fd < 0) ThrowOpen(path, EMFILE);
  if (keeps_writers_out) AddReader(wpath, fd);
  return FileHandle(fd, path);
}

namespace detail {

int CreateOrTruncate(const std::string& path, int& error) {
  const HANDLE h = OpenForWriting(win32::WidePath(path), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) {
    error = win32::ErrnoFromWin32(::GetLastError());
    return -1;
  }
  const int fd = Adopt(h, _O_RDWR);
  if (fd < 0) error = EMFILE;
  return fd;
}

int CreateNew(const std::string& path, int& error) {
  const HANDLE h = ::CreateFileW(win32::WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kWriterShare, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    error = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST : win32::ErrnoFromWin32(code);
    return -1;
  }
  const int fd = Adopt(h, _O_RDWR);
  if (fd < 0) error = EMFILE;
  return fd;
}

}  // namespace detail

int64_t FileHandle::Read(void* buffer, size_t count) {
  const HANDLE h = SystemHandle(fd_);
  if (!BackToSequential(h, sequential_pointer_)) return FailedFromSystem();
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min(count - done, kMaxChunk));
    if (!::ReadFile(h, p + done, want, &n, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return FailedFromSystem();
    }
    if (n == 0) break;
    done += n;
  }
  return static_cast<int64_t>(done);
}

int64_t FileHandle::Write(const void* buffer, size_t count) {
  if (int code = detail::CheckFault(FileOp::Write, path_, written_, static_cast<int64_t>(count)))
    return Failed(code);
  const HANDLE h = SystemHandle(fd_);
  if (!BackToSequential(h, sequential_pointer_)) return FailedFromSystem();
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min(count - done, kMaxChunk));
    if (!::WriteFile(h, p + done, want, &n, nullptr)) return FailedFromSystem();
    if (n == 0) return Failed(ENOSPC);
    done += n;
  }
  written_ += static_cast<int64_t>(done);
  return static_cast<int64_t>(done);
}

// Positioned transfers leave Read and Write undisturbed (PositionAt).
int64_t FileHandle::PRead(void* buffer, size_t count, int64_t offset) const {
  const HANDLE h = SystemHandle(fd_);
  if (!PositionAt(h, offset, sequential_pointer_)) return FailedFromSystem();
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min(count - done, kMaxChunk));
    if (!::ReadFile(h, p + done, want, &n, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return FailedFromSystem();
    }
    if (n == 0) break;
    done += n;
  }
  return static_cast<int64_t>(done);
}

int64_t FileHandle::PWrite(const void* buffer, size_t count, int64_t offset) {
  if (int code = detail::CheckFault(FileOp::Write, path_, written_, static_cast<int64_t>(count)))
    return Failed(code);
  const HANDLE h = SystemHandle(fd_);
  if (!PositionAt(h, offset, sequential_pointer_)) return FailedFromSystem();
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min(count - done, kMaxChunk));
    if (!::WriteFile(h, p + done, want, &n, nullptr)) return FailedFromSystem();
    if (n == 0) return Failed(ENOSPC);
    done += n;
  }
  written_ += static_cast<int64_t>(done);
  return static_cast<int64_t>(done);
}

int64_t FileHandle::Seek(int64_t offset, int whence) {
  const DWORD method = whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : FILE_BEGIN;
  int64_t now = 0;
  const HANDLE h = SystemHandle(fd_);
  if (!BackToSequential(h, sequential_pointer_) || !SetPointer(h, offset, method, &now))
    return FailedFromSystem();
  return now;
}

int64_t FileHandle::Position() const {
  if (sequential_pointer_ >= 0) return sequential_pointer_;
  int64_t now = 0;
  return SetPointer(SystemHandle(fd_), 0, FILE_CURRENT, &now) ? now : -1;
}

int64_t FileHandle::Size() const {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(SystemHandle(fd_), &size)) return FailedFromSystem();
  return size.QuadPart;
}

bool FileHandle::Truncate(int64_t size) {
  if (int code = detail::CheckFault(FileOp::Write, path_, written_, 0)) return Failed(code) == 0;
  FILE_END_OF_FILE_INFO info;
  info.EndOfFile.QuadPart = size;
  if (!::SetFileInformationByHandle(SystemHandle(fd_), FileEndOfFileInfo, &info, sizeof info))
    return FailedFromSystem() == 0;
  return true;
}

bool FileHandle::Allocate(int64_t size) {
  if (size <= 0) return true;
  if (int code = detail::CheckFault(FileOp::Write, path_, written_, size)) return Failed(code) == 0;
  const HANDLE h = SystemHandle(fd_);
  if (Size() >= size) return true;
  FILE_ALLOCATION_INFO alloc;
  alloc.AllocationSize.QuadPart = size;
  if (!::SetFileInformationByHandle(h, FileAllocationInfo, &alloc, sizeof alloc)) {
    const DWORD error = ::GetLastError();
    // No reservation on this file system: setting the size is the best we can do.
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION &&
        error != ERROR_CALL_NOT_IMPLEMENTED)
      return Failed(win32::ErrnoFromWin32(error)) == 0;
  }
  FILE_END_OF_FILE_INFO eof;
  eof.EndOfFile.QuadPart = size;
  if (!::SetFileInformationByHandle(h, FileEndOfFileInfo, &eof, sizeof eof)) return FailedFromSystem() == 0;
  return true;
}

// Reserving costs no more than setting the size here: the blocks are not cleared
// before the data reaches them.
bool FileHandle::GrowIfRoom(int64_t size) { return Allocate(size); }

bool FileHandle::Sync() {
  if (!::FlushFileBuffers(SystemHandle(fd_))) {
    const DWORD error = ::GetLastError();
    // Consoles and pipes have nothing to flush.
    if (error != ERROR_INVALID_HANDLE && error != ERROR_INVALID_FUNCTION) return Failed(win32::ErrnoFromWin32(error)) == 0;
  }
  return true;
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  ForgetReader(fd_);
  const int r = ::_close(fd_);
  fd_ = -1;
  if (r != 0) return Failed(errno) == 0;
  return true;
}

}  // namespace rtl
