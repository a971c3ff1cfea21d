// What FileHandle does the same on both platforms: its errors, ownership of
// the descriptor, the rules checked before a file is created, and the
// temporary names beside a target.
#include <cerrno>
#include <random>

#include "rtl/exception.h"
#include "rtl/file_handle.h"
#include "rtl/file_handle_detail.h"
#include "rtl/files.h"
#include "rtl/format.h"
#include "rtl/paths.h"

namespace rtl {

namespace detail {

// Records the code in both errno and the last file error, then returns -1 so that a caller can
// fail in a single return statement.
int64_t Failed(int code) {
  errno = code;
  SetLastFileError(code);
  return -1;
}

void ThrowOpen(const std::string& path, int code) {
  SetLastFileError(code);
  throw EFOpenError(Format("Cannot open file \"%s\". %s", path.c_str(), SysErrorMessage(code).c_str()));
}

void ThrowCreate(const std::string& path, int code) {
  SetLastFileError(code);
  throw EFCreateError(Format("Cannot create file \"%s\". %s", path.c_str(), SysErrorMessage(code).c_str()));
}

}  // namespace detail

FileHandle::~FileHandle() {
  // A negative fd_ means the handle owns nothing, as after a move.
  if (fd_ >= 0) detail::CloseDescriptor(fd_);
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      written_(other.written_),
      sequential_pointer_(other.sequential_pointer_) {
  // Without this, both destructors would close the same descriptor.
  other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before it is overwritten, or it would leak. The
    // self-assignment test matters here, since moving a handle onto itself would otherwise close
    // the file it keeps.
    if (fd_ >= 0) detail::CloseDescriptor(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    written_ = other.written_;
    sequential_pointer_ = other.sequential_pointer_;
    other.fd_ = -1;
  }
  return *this;
}

FileHandle FileHandle::Create(const std::string& path) {
  // These checks must all precede CreateOrTruncate, because truncating would already have
  // destroyed the contents of an existing file.
  if (IsReadOnly(path)) detail::ThrowCreate(path, EACCES);
  if (IsFileHeld(path)) detail::ThrowCreate(path, EBUSY);
  if (int code = detail::CheckFault(FileOp::Create, path)) detail::ThrowCreate(path, code);
  int error = 0;
  const int fd = detail::CreateOrTruncate(path, error);
  if (fd < 0) detail::ThrowCreate(path, error);
  return FileHandle(fd, path);
}

FileHandle FileHandle::CreateTempBeside(const std::string& target, std::string& temp_path) {
  const std::string folder = ExtractFilePath(target);
  // Cut long names so that the temporary one still fits the file system's limit.
  const std::string base = ExtractFileName(target).substr(0, 200);
  // The fault check and the errors below name the target, the path the caller knows, not the
  // temporary one.
  if (int code = detail::CheckFault(FileOp::Create, target)) detail::ThrowCreate(target, code);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // With folder "data/", base "a.zip" and the random value 1f, the candidate is
    // "data/.a.zip.0000001f.part".
    const std::string candidate = folder + "." + base + Format(".%08x.part", rd());
    int error = 0;
    const int fd = detail::CreateNew(candidate, error);
    if (fd >= 0) {
      // Set only on success; when this function throws, the caller's string is untouched.
      temp_path = candidate;
      return FileHandle(fd, candidate);
    }
    // Only a name collision is worth another random name; any other error would recur, so it is
    // raised at once.
    if (error != EEXIST) detail::ThrowCreate(target, error);
  }
  // Reached after 100 collisions; ThrowCreate does not return, so no handle is needed here.
  detail::ThrowCreate(target, EEXIST);
}

}  // namespace rtl
