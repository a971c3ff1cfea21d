// An owned operating-system file handle: the one place the program reads and
// writes file bytes. Write-through: Write/PWrite hand bytes to the OS before
// returning; Sync flushes them to the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rtl {

enum class OpenMode { Read, Write, ReadWrite };

class FileHandle {
 public:
  FileHandle() = default;
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Raise EFOpenError 'Cannot open file "%s". %s' / EFCreateError
  // 'Cannot create file "%s". %s' on failure.
  static FileHandle Open(const std::string& path, OpenMode mode);
  static FileHandle Create(const std::string& path);  // create or truncate, read/write
  // A new file beside Target with a unique name (for write-then-rename).
  static FileHandle CreateTempBeside(const std::string& target, std::string& temp_path);

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  int Descriptor() const { return fd_; }

  // Return bytes moved, or -1 with errno set (LastFileError). Short counts only at end of file.
  // A handle is used by one thread at a time.
  int64_t Read(void* buffer, size_t count);
  int64_t Write(const void* buffer, size_t count);
  int64_t PRead(void* buffer, size_t count, int64_t offset) const;
  int64_t PWrite(const void* buffer, size_t count, int64_t offset);
  int64_t Seek(int64_t offset, int whence);  // SEEK_SET/CUR/END; -1 on error
  int64_t Position() const;
  int64_t Size() const;
  bool Truncate(int64_t size);
  // Reserves real space for Size bytes where the file system can (else sets the size).
  bool Allocate(int64_t size);
  // Grows the file to Size bytes (never shrinks it) when its volume has room
  // for the growth, else fails with ENOSPC: a full disk shows here, before any
  // data. The room is not held: no block is handed out (or cleared) before a
  // write fills it, so a disk filled meanwhile still fails a later write.
  bool GrowIfRoom(int64_t size);
  bool Sync();
  // Closes; false (errno set) when the close reported an error.
  bool Close();

 private:
  FileHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
  int64_t written_ = 0;  // for write faults that let some bytes through
  // Windows: where Read, Write and Seek left the file pointer, while
  // positioned transfers have moved it (-1: it is still there).
  mutable int64_t sequential_pointer_ = -1;
};

}  // namespace rtl
