/*
 * Opens, reads, writes, sizes, flushes and closes files through POSIX descriptor calls. Open, the
 * writes and the size changes ask CheckFault first, so an injected failure takes the same way out
 * as a real one: Failed records the code and returns -1, while Open throws. Transfers loop until
 * the whole count has moved, which hides short system calls and signals from callers. Sequential
 * calls share the descriptor's file position; positioned ones carry their own offset and leave it
 * alone. Both kinds of write add to written_, which CheckFault compares with a rule's byte limit.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "rtl/file_handle.h"
#include "rtl/file_handle_detail.h"
#include "rtl/files.h"

namespace rtl {

using detail::Failed;
using detail::ThrowOpen;

namespace detail {
void CloseDescriptor(int fd) { ::close(fd); }
}  // namespace detail

FileHandle FileHandle::Open(const std::string& path, OpenMode mode) {
  if (int code = detail::CheckFault(FileOp::Open, path)) ThrowOpen(path, code);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::Write: flags |= O_WRONLY; break;
    case OpenMode::ReadWrite: flags |= O_RDWR; break;
  }
  // Root can open a file that has no write bits, so open() alone would not refuse it.
  if (mode != OpenMode::Read && IsReadOnly(path)) ThrowOpen(path, EACCES);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) ThrowOpen(path, errno);
  struct stat st {};
  // open() accepts a directory for reading, so it is turned away here. No FileHandle owns fd yet,
  // hence the close before the throw.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    ThrowOpen(path, EISDIR);
  }
  return FileHandle(fd, path);
}

namespace detail {

int CreateOrTruncate(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) error = errno;
  return fd;
}

int CreateNew(const std::string& path, int& error) {
  // O_EXCL makes the existence test and the creation one step, so two callers racing for a name
  // cannot both get it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) error = errno;
  return fd;
}

}  // namespace detail

int64_t FileHandle::Read(void* buffer, size_t count) {
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t FileHandle::Write(const void* buffer, size_t count) {
  // The whole request is judged before a byte moves: with a limit of 100 and 80 already written,
  // 20 more pass, but 30 fail with nothing written.
  if (int code = detail::CheckFault(FileOp::Write, path_, written_, static_cast<int64_t>(count)))
    return Failed(code);
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(errno);
    }
    done += static_cast<size_t>(n);
  }
  written_ += static_cast<int64_t>(done);
  return static_cast<int64_t>(done);
}

int64_t FileHandle::PRead(void* buffer, size_t count, int64_t offset) const {
  auto* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, p + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t FileHandle::PWrite(const void* buffer, size_t count, int64_t offset) {
  if (int code = detail::CheckFault(FileOp::Write, path_, written_, static_cast<int64_t>(count)))
    return Failed(code);
  const auto* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, p + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(errno);
    }
    done += static_cast<size_t>(n);
  }
  written_ += static_cast<int64_t>(done);
  return static_cast<int64_t>(done);
}

int64_t FileHandle::Seek(int64_t offset, int whence) {
  const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0) return Failed(errno);
  return static_cast<int64_t>(r);
}

int64_t FileHandle::Position() const {
  const off_t r = ::lseek(fd_, 0, SEEK_CUR);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t FileHandle::Size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Failed(errno);
  return static_cast<int64_t>(st.st_size);
}

bool FileHandle::Truncate(int64_t size) {
  // No new bytes are counted, so a Write rule trips here only if written_ is already past its
  // limit. Failed returns -1, so the comparison with 0 yields false.
  if (int code = detail::CheckFault(FileOp::Write, path_, written_, 0)) return Failed(code) == 0;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Failed(errno) == 0;
  return true;
}

bool FileHandle::Allocate(int64_t size) {
  if (size <= 0) return true;
  if (int code = detail::CheckFault(FileOp::Write, path_, written_, size)) return Failed(code) == 0;
  // posix_fallocate returns its error code instead of setting errno, and never shortens a longer
  // file.
  const int r = ::posix_fallocate(fd_, 0, static_cast<off_t>(size));
  if (r == 0) return true;
  if (r != EOPNOTSUPP && r != EINVAL) return Failed(r) == 0;
  // No reservation on this file system: setting the size is the best we can do.
  if (Size() < size && ::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Failed(errno) == 0;
  return true;
}

bool FileHandle::GrowIfRoom(int64_t size) {
  if (size <= 0) return true;
  if (int code = detail::CheckFault(FileOp::Write, path_, written_, size)) return Failed(code) == 0;
  const int64_t current = Size();
  if (current < 0) return false;
  if (size <= current) return true;
  struct statvfs vfs {};
  // A file system that reports no figures is not judged: the writes will tell.
  // The superuser may also fill the blocks kept back for it.
  if (::fstatvfs(fd_, &vfs) == 0 && vfs.f_frsize > 0) {
    const uint64_t free_blocks = ::geteuid() == 0 ? vfs.f_bfree : vfs.f_bavail;
    // Rounds the growth up to whole blocks: 5000 more bytes at a block size of 4096 need (5000 +
    // 4095) / 4096 = 2.
    if ((static_cast<uint64_t>(size - current) + vfs.f_frsize - 1) / vfs.f_frsize > free_blocks)
      return Failed(ENOSPC) == 0;
  }
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Failed(errno) == 0;
  return true;
}

bool FileHandle::Sync() {
  // EINVAL and EROFS mean the descriptor does not support syncing, as with a pipe, and count as
  // success.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Failed(errno) == 0;
  return true;
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  const int r = ::close(fd_);
  // Cleared whatever close() returned, since the number may soon belong to another file; a second
  // Close then does nothing.
  fd_ = -1;
  if (r != 0 && errno != EINTR) return Failed(errno) == 0;
  return true;
}

}  // namespace rtl
