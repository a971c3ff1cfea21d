/*
 * Answers both folder questions through system calls and reports failure by an empty string or
 * false.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "rtl/current_dir.h"

namespace rtl {

std::string GetCurrentDir() {
  std::vector<char> buf(4096);
  if (::getcwd(buf.data(), buf.size()) == nullptr) return {};
  return buf.data();
}

bool CanEnterDirectory(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  // stat follows symbolic links, so a link to a folder passes.
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace rtl
