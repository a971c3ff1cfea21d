// File-name parts and the program folder's override, shared by both
// platforms; the system calls (the current folder, the running program's
// file) are in paths_posix.cpp and paths_win32.cpp.
#include <mutex>
#include <string_view>

#include "rtl/paths.h"

namespace rtl {

namespace {

std::mutex g_override_mutex;
std::string g_override;

// On Windows '\' is the separator, '/' is taken as one too, and the drive
// colon ends a folder part.
#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
constexpr char kFolderEnds[] = "/\\:";
#else
constexpr std::string_view kSeparators = "/";
constexpr char kFolderEnds[] = "/";
#endif

bool IsSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

}  // namespace

std::string ExtractFilePath(const std::string& path) {
  const size_t slash = path.find_last_of(kFolderEnds);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
  const size_t slash = path.find_last_of(kFolderEnds);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const size_t slash = path.find_last_of(kFolderEnds);
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (!path.empty() && IsSeparator(path.back())) return path;
  return path + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  if (path.size() > 1 && IsSeparator(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

std::string ProgramFolder() {
  {
    std::lock_guard lock(g_override_mutex);
    if (!g_override.empty()) return IncludeTrailingPathDelimiter(g_override);
  }
  return detail::RunningProgramFolder();
}

void SetProgramFolderOverride(const std::string& folder) {
  std::lock_guard lock(g_override_mutex);
  g_override = folder;
}

}  // namespace rtl
