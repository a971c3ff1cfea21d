/*
 * Answers questions about files and folders and changes them through POSIX calls. Queries stat the
 * path, following links except in IsLink, and signal failure by their return value. Changes look
 * for an injected fault, most after their own checks on the target, and hand an errno code to Fail
 * when refused.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "rtl/file_handle.h"
#include "rtl/files.h"
#include "rtl/paths.h"

namespace rtl {

using detail::Fail;

namespace {

bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// Read-only means no write bit for anyone: 0444 counts, 0464 does not because the group may write.
// The caller's own access plays no part.
bool ModeReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

std::string CanonicalPath(const std::string& path) {
  std::error_code ec;
  // Resolves links in the part of the path that exists and folds the rest as text, so a file not
  // yet created also gets a name. An error falls back to the purely textual form.
  auto p = std::filesystem::weakly_canonical(std::filesystem::path(path), ec);
  if (ec) return ExpandFileName(path);
  return p.string();
}

namespace detail {
bool FileNameLess(const std::string& a, const std::string& b) { return a < b; }
}  // namespace detail

bool FileExists(const std::string& path) {
  struct stat st {};
  // Whatever is not a directory counts, devices included; a link whose target is gone counts as
  // missing.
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
  // For "/a/b" the parent is "/a/", which the next call strips to "/a". The recursion ends at an
  // existing folder, or at a relative name with no folder part.
  if (!parent.empty() && parent != dir && !ForceDirectories(parent)) return false;
  // The second test covers a folder that someone else made between the check above and mkdir.
  return CreateDir(dir) || DirectoryExists(dir);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool DeleteFile(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, st)) return Fail(errno);
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  // unlink asks for write access to the folder, not to the file, so without this test a read-only
  // file would go too.
  if (ModeReadOnly(st)) return Fail(EACCES);
  if (IsFileHeld(path)) return Fail(EBUSY);
  if (int code = detail::CheckFault(FileOp::Delete, path)) return Fail(code);
  if (::unlink(path.c_str()) != 0) return Fail(errno);
  return true;
}

namespace {
bool CanReplaceTarget(const std::string& to) {
  struct stat st {};
  // With nothing at the target there is nothing to protect; other stat failures also pass here and
  // are left to the later call to report.
  if (!StatPath(to, st)) return true;
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (ModeReadOnly(st)) return Fail(EACCES);
  if (IsFileHeld(to)) return Fail(EBUSY);
  return true;
}
}  // namespace

bool RenameFile(const std::string& from, const std::string& to) {
  struct stat st {};
  // rename() replaces an existing file without a word, so the target must be looked for first.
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
  // The name switches in one step, so others see the old file or the new one. Both paths must lie
  // on the same file system.
  if (::rename(from.c_str(), to.c_str()) != 0) return Fail(errno);
  return true;
}

bool CopyFile(const std::string& source, const std::string& dest, bool fail_if_exists) {
  if (fail_if_exists && (FileExists(dest) || DirectoryExists(dest))) return Fail(EEXIST);
  if (!CanReplaceTarget(dest)) return false;
  // Comes before Create, so an injected fault leaves the destination untouched.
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
    // Closed by hand because a late write error may only show here.
    if (!out.Close()) return Fail(LastFileError());
  } catch (...) {
    // Exceptions from opening, creating or allocating end as a false result, with EIO when no code
    // was recorded.
    return Fail(LastFileError() != 0 ? LastFileError() : EIO);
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
    detail::SetLastFileError(errno);
    return -1;
  }
  int attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= faDirectory;
  else attr |= faArchive;
  if (ModeReadOnly(st)) attr |= faReadOnly;
  // The trailing slash goes first: "/home/.cfg/" must yield ".cfg", not an empty name, to be seen
  // as hidden.
  const std::string name = ExtractFileName(ExcludeTrailingPathDelimiter(path));
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= faHidden;
  return attr;
}

// Only the read-only bit has an effect. With it 0644 becomes 0444; without it 0444 becomes 0644,
// while 0664 stays as it is.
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

FileStamp GetFileStamp(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, st)) return {};
  // Size and time in nanoseconds: 2 s and 5 ns give 2000000005. A path that cannot be read yields
  // a default stamp.
  return {static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool FileSetModTime(const std::string& path, std::time_t t) {
  if (int code = detail::CheckFault(FileOp::SetDate, path)) return Fail(code);
  struct timespec times[2];
  times[0].tv_sec = t;
  times[0].tv_nsec = 0;
  // The first entry is the access time, the second the modification time; both get t.
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return Fail(errno);
  return true;
}

}  // namespace rtl
