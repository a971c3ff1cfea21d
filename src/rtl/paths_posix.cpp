// The system calls of paths.h on POSIX; the name parts are in paths.cpp.
#include <unistd.h>

#include <climits>
#include <vector>

#include "rtl/paths.h"

namespace rtl {

// Works on text alone, without resolving links or needing the path to exist: "a/../b" in folder
// "/x" becomes "/x/b".
std::string ExpandFileName(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != PathDelim) {
    std::vector<char> cwd(PATH_MAX);
    if (getcwd(cwd.data(), cwd.size()) != nullptr) full = IncludeTrailingPathDelimiter(cwd.data()) + full;
  }
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find(PathDelim, i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      // At the root there is nothing to drop, so "/../a" is "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    out += PathDelim;
    out += p;
  }
  if (out.empty()) out = "/";
  // A trailing separator survives: "/a/./b/" gives "/a/b/".
  if (full.back() == PathDelim && out.back() != PathDelim) out += PathDelim;
  return out;
}

namespace detail {
std::string RunningProgramFolder() {
  std::vector<char> buf(PATH_MAX + 1);
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  return ExtractFilePath(std::string(buf.data(), static_cast<size_t>(n)));
}
}  // namespace detail

}  // namespace rtl
