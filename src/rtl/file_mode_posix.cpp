/*
 * Applies permission bits with chmod, which follows a symbolic link to its target, unless
 * CheckFault injects a failure.
 */
#include <sys/stat.h>

#include <cerrno>

#include "rtl/file_mode.h"
#include "rtl/files.h"

namespace rtl {

bool FileSetPermissions(const std::string& path, unsigned mode) {
  if (detail::CheckFault(FileOp::SetAttr, path) != 0) return false;
  return ::chmod(path.c_str(), static_cast<mode_t>(mode & kPermissionBits)) == 0;
}

}  // namespace rtl
