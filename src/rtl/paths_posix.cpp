#include <unistd.h>

#include <climits>
#include <mutex>
#include <vector>

#include "rtl/paths.h"

namespace rtl {

namespace {
std::mutex g_override_mutex;
std::string g_override;
}  // namespace

std::string ExtractFilePath(const std::string& path) {
  const size_t slash = path.rfind(PathDelim);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
  const size_t slash = path.rfind(PathDelim);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const size_t slash = path.rfind(PathDelim);
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (!path.empty() && path.back() == PathDelim) return path;
  return path + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  if (path.size() > 1 && path.back() == PathDelim) return path.substr(0, path.size() - 1);
  return path;
}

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
  if (full.back() == PathDelim && out.back() != PathDelim) out += PathDelim;
  return out;
}

std::string ProgramFolder() {
  {
    std::lock_guard lock(g_override_mutex);
    if (!g_override.empty()) return IncludeTrailingPathDelimiter(g_override);
  }
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  return ExtractFilePath(std::string(buf.data(), static_cast<size_t>(n)));
}

void SetProgramFolderOverride(const std::string& folder) {
  std::lock_guard lock(g_override_mutex);
  g_override = folder;
}

}  // namespace rtl
