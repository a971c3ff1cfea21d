// File-name parts on Windows: '/' is the program's separator, and '\' and the
// drive colon, which names from the system may carry, end a folder part too.
#include <mutex>
#include <vector>

#include "rtl/paths.h"
#include "rtl/windows_win32.h"

namespace rtl {

namespace {

std::mutex g_override_mutex;
std::string g_override;

constexpr char kDelimiters[] = "/\\:";

bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string ExtractFilePath(const std::string& path) {
  const size_t slash = path.find_last_of(kDelimiters);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
  const size_t slash = path.find_last_of(kDelimiters);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const size_t slash = path.find_last_of(kDelimiters);
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (!path.empty() && IsDelimiter(path.back())) return path;
  return path + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  if (path.size() > 1 && IsDelimiter(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

std::string ExpandFileName(const std::string& path) {
  const std::wstring in = win32::WidePath(path.empty() ? std::string(".") : path);
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetFullPathNameW(in.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) return path;
    if (n < buf.size()) return win32::FromSystemPath(std::wstring(buf.data(), n));
    buf.resize(n + 1);
  }
}

std::string ProgramFolder() {
  {
    std::lock_guard lock(g_override_mutex);
    if (!g_override.empty()) return IncludeTrailingPathDelimiter(g_override);
  }
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "./";
    if (n < buf.size()) return ExtractFilePath(win32::FromSystemPath(std::wstring(buf.data(), n)));
    buf.resize(buf.size() * 2);
  }
}

void SetProgramFolderOverride(const std::string& folder) {
  std::lock_guard lock(g_override_mutex);
  g_override = folder;
}

}  // namespace rtl
