// File and folder routines with the Windows semantics the program relies on:
//  - a read-only file (no write permission bits) cannot be written, truncated,
//    renamed over or deleted through these routines, even by root;
//  - a file registered as held open (see FileHold) cannot be deleted, created
//    over, truncated or renamed onto;
//  - tests can make a named operation fail (see testing::InjectFault), since
//    file modes cannot stage failures when the tests run as root.
// Failing routines set errno-style codes readable through LastFileError().
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace rtl {

// Attribute bits, with the platform's values.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;

bool FileExists(const std::string& path);  // a file, not a folder
bool DirectoryExists(const std::string& path);
bool CreateDir(const std::string& path);
bool ForceDirectories(const std::string& path);  // creates every missing level
// True when Path itself (not what it points to) is a symbolic link; on
// Windows any reparse point (symbolic link, junction, mount point).
bool IsLink(const std::string& path);
bool DeleteFile(const std::string& path);
// Renames From to To; fails when To exists (the platform's RenameFile).
bool RenameFile(const std::string& from, const std::string& to);
// Renames From onto To, replacing an existing To (refused when To is read-only or held).
bool ReplaceFile(const std::string& from, const std::string& to);
// Copies Source to Dest; with FailIfExists an existing Dest is an error.
bool CopyFile(const std::string& source, const std::string& dest, bool fail_if_exists);
int64_t FileSize(const std::string& path);  // -1 when missing

int FileGetAttr(const std::string& path);  // -1 when missing
bool FileSetAttr(const std::string& path, int attr);
bool IsReadOnly(const std::string& path);

// Modification time as seconds since the epoch (-1 when missing) and setting it.
std::time_t FileModTime(const std::string& path);
bool FileSetModTime(const std::string& path, std::time_t t);

// Size and modification time at the file system's full resolution: what tells a
// rewritten file from the one read before, where a DOS date (2 seconds) cannot.
struct FileStamp {
  int64_t size = -1;  // -1 when missing
  int64_t mtime = 0;  // in the platform's finest unit
  bool operator==(const FileStamp&) const = default;
};
FileStamp GetFileStamp(const std::string& path);

int LastFileError();  // errno of the last failing routine on this thread
// The system's words for Code: strerror on POSIX; on Windows the system's
// message (in the user's language) for the Win32 error that Code came from.
std::string SysErrorMessage(int code);

// Registers a file as held open for the holder's lifetime (a database
// connection holds its file). Copying and moving transfer the hold.
class FileHold {
 public:
  FileHold() = default;
  explicit FileHold(const std::string& path);
  ~FileHold();
  FileHold(FileHold&& other) noexcept;
  FileHold& operator=(FileHold&& other) noexcept;
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;
  void Release();
  bool Holding() const { return !key_.empty(); }

 private:
  std::string key_;
};
bool IsFileHeld(const std::string& path);

// The key under which a path is registered: absolute, with "." and ".." folded.
std::string CanonicalPath(const std::string& path);

enum class FileOp { Delete, Create, Open, Rename, Write, Copy, SetAttr, SetDate, CreateDir };

namespace testing {
// Makes the next Count operations Op on a path whose name (or full path) is
// Pattern (or, for a Pattern ending in '*', begins with what precedes it) fail with Errno. For Write, AfterBytes lets that many bytes through
// first (so ENOSPC can hit in the middle of a file). Count -1 = always.
void InjectFault(FileOp op, const std::string& pattern, int error_code, int count = -1,
                 int64_t after_bytes = 0);
void ClearFaults();
}  // namespace testing

namespace detail {
// Consulted by the routines above and by FileHandle: 0 = go on, else the errno.
int CheckFault(FileOp op, const std::string& path, int64_t bytes_so_far = 0, int64_t bytes_now = 0);
// Sets what LastFileError() reads on this thread.
void SetLastFileError(int code);
// Sets LastFileError() and errno to Code; returns false, for "return Fail(code);".
bool Fail(int code);
// The order of held paths: the platform's file system tells names apart
// by case on POSIX, not on Windows.
bool FileNameLess(const std::string& a, const std::string& b);
}  // namespace detail

}  // namespace rtl
