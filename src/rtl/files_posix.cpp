#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "rtl/file_handle.h"
#include "rtl/files.h"
#include "rtl/paths.h"

namespace rtl {

namespace {

thread_local int t_last_error = 0;

bool Fail(int code) {
  t_last_error = code;
  errno = code;
  return false;
}

struct FaultRule {
  FileOp op;
  std::string pattern;
  int error_code;
  int count;
  int64_t after_bytes;
};

std::mutex g_mutex;  // guards the holds and the fault rules
std::map<std::string, int> g_holds;
std::vector<FaultRule> g_faults;

bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool ModeReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

namespace detail {
// A pattern ending in '*' matches every name (or full path) it begins;
// others match exactly. Temporary files have unpredictable names.
static bool FaultPatternMatches(const std::string& pattern, const std::string& name, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*') {
    const std::string prefix = pattern.substr(0, pattern.size() - 1);
    return name.compare(0, prefix.size(), prefix) == 0 || path.compare(0, prefix.size(), prefix) == 0;
  }
  return pattern == name || pattern == path;
}

int CheckFault(FileOp op, const std::string& path, int64_t bytes_so_far, int64_t bytes_now) {
  std::lock_guard lock(g_mutex);
  if (g_faults.empty()) return 0;
  const std::string name = ExtractFileName(path);
  for (auto it = g_faults.begin(); it != g_faults.end(); ++it) {
    if (it->op != op || !FaultPatternMatches(it->pattern, name, path)) continue;
    if (op == FileOp::Write && bytes_so_far + bytes_now <= it->after_bytes) continue;
    const int code = it->error_code;
    if (it->count > 0 && --it->count == 0) g_faults.erase(it);
    return code;
  }
  return 0;
}
}  // namespace detail

namespace testing {
void InjectFault(FileOp op, const std::string& pattern, int error_code, int count, int64_t after_bytes) {
  std::lock_guard lock(g_mutex);
  g_faults.push_back(FaultRule{op, pattern, error_code, count, after_bytes});
}
void ClearFaults() {
  std::lock_guard lock(g_mutex);
  g_faults.clear();
}
}  // namespace testing

std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
  if (ec) return ExpandFileName(path);
  return p.string();
}

FileHold::FileHold(const std::string& path) : key_(CanonicalPath(path)) {
  std::lock_guard lock(g_mutex);
  ++g_holds[key_];
}

FileHold::~FileHold() { Release(); }

FileHold::FileHold(FileHold&& other) noexcept : key_(std::move(other.key_)) { other.key_.clear(); }

FileHold& FileHold::operator=(FileHold&& other) noexcept {
  if (this != &other) {
    Release();
    key_ = std::move(other.key_);
    other.key_.clear();
  }
  return *this;
}

void FileHold::Release() {
  if (key_.empty()) return;
  std::lock_guard lock(g_mutex);
  auto it = g_holds.find(key_);
  if (it != g_holds.end() && --it->second == 0) g_holds.erase(it);
  key_.clear();
}

bool IsFileHeld(const std::string& path) {
  const std::string key = CanonicalPath(path);
  std::lock_guard lock(g_mutex);
  return g_holds.count(key) != 0;
}

int LastFileError() { return t_last_error; }

std::string SysErrorMessage(int code) { return std::strerror(code); }

bool FileExists(const std::string& path) {
  struct stat st {};
  return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& path) {
  if (int code = detail::CheckFault(FileOp::CreateDir, path)) return Fail(code);
  if (::mkdir(path.c_str(), 0777) != 0) return Fail(errno);
  return true;
}

bool ForceDirectories(const std::string& path) {
  std::string dir = ExcludeTrailingPathDelimiter(path);
  if (dir.empty() || DirectoryExists(dir)) return true;
  const std::string parent = ExtractFilePath(dir);
  if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
  return CreateDir(dir) || DirectoryExists(dir);
}

bool DeleteFile(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, st)) return Fail(errno);
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (ModeReadOnly(st)) return Fail(EACCES);
  if (IsFileHeld(path)) return Fail(EBUSY);
  if (int code = detail::CheckFault(FileOp::Delete, path)) return Fail(code);
  if (::unlink(path.c_str()) != 0) return Fail(errno);
  return true;
}

namespace {
bool CanReplaceTarget(const std::string& to) {
  struct stat st {};
  if (!StatPath(to, st)) return true;
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (ModeReadOnly(st)) return Fail(EACCES);
  if (IsFileHeld(to)) return Fail(EBUSY);
  return true;
}
}  // namespace

bool RenameFile(const std::string& from, const std::string& to) {
  struct stat st {};
  if (StatPath(to, st)) return Fail(EEXIST);
  if (IsFileHeld(from)) return Fail(EBUSY);
  if (int code = detail::CheckFault(FileOp::Rename, to)) return Fail(code);
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(errno);
  return true;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  if (!CanReplaceTarget(to)) return false;
  if (IsFileHeld(from)) return Fail(EBUSY);
  if (int code = detail::CheckFault(FileOp::Rename, to)) return Fail(code);
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(errno);
  return true;
}

bool CopyFile(const std::string& source, const std::string& dest, bool fail_if_exists) {
  if (fail_if_exists && (FileExists(dest) || DirectoryExists(dest))) return Fail(EEXIST);
  if (!CanReplaceTarget(dest)) return false;
  if (int code = detail::CheckFault(FileOp::Copy, dest)) return Fail(code);
  try {
    FileHandle in = FileHandle::Open(source, OpenMode::Read);
    FileHandle out = FileHandle::Create(dest);
    std::vector<char> buf(1 << 20);
    for (;;) {
      const int64_t n = in.Read(buf.data(), buf.size());
      if (n < 0) return Fail(errno);
      if (n == 0) break;
      if (out.Write(buf.data(), static_cast<size_t>(n)) != n) return Fail(LastFileError());
    }
    if (!out.Close()) return Fail(LastFileError());
  } catch (...) {
    return Fail(t_last_error != 0 ? t_last_error : EIO);
  }
  return true;
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, st)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int FileGetAttr(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, st)) {
    t_last_error = errno;
    return -1;
  }
  int attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= faDirectory;
  else attr |= faArchive;
  if (ModeReadOnly(st)) attr |= faReadOnly;
  const std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(path));
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= faHidden;
  return attr;
}

bool FileSetAttr(const std::string& path, int attr) {
  struct stat st {};
  if (!StatPath(path, st)) return Fail(errno);
  if (int code = detail::CheckFault(FileOp::SetAttr, path)) return Fail(code);
  mode_t mode = st.st_mode & 07777;
  if (attr & faReadOnly) {
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  } else if (ModeReadOnly(st)) {
    mode |= S_IWUSR;  // clearing read-only gives the owner back write access
  }
  if (::chmod(path.c_str(), mode) != 0) return Fail(errno);
  return true;
}

bool IsReadOnly(const std::string& path) {
  struct stat st {};
  return StatPath(path, st) && ModeReadOnly(st);
}

std::time_t FileModTime(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, st)) return -1;
  return st.st_mtime;
}

bool FileSetModTime(const std::string& path, std::time_t t) {
  if (int code = detail::CheckFault(FileOp::SetDate, path)) return Fail(code);
  struct timespec times[2];
  times[0].tv_sec = t;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return Fail(errno);
  return true;
}

namespace detail {
void SetLastFileError(int code) { t_last_error = code; }
}  // namespace detail

}  // namespace rtl
