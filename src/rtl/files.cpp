// The parts of files.h that need no system call, shared by both platforms:
// the last error, the injected faults and the registry of held files.
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "rtl/files.h"
#include "rtl/paths.h"

namespace rtl {

namespace {

thread_local int t_last_error = 0;

struct FaultRule {
  FileOp op;
  std::string pattern;
  int error_code;
  int count;
  int64_t after_bytes;
};

struct HeldNameLess {
  bool operator()(const std::string& a, const std::string& b) const { return detail::FileNameLess(a, b); }
};

std::mutex g_mutex;  // guards the holds and the fault rules
std::map<std::string, int, HeldNameLess> g_holds;
std::vector<FaultRule> g_faults;

// A pattern ending in '*' matches every name (or full path) it begins;
// others match exactly. Temporary files have unpredictable names.
bool FaultPatternMatches(const std::string& pattern, const std::string& name, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*') {
    const std::string prefix = pattern.substr(0, pattern.size() - 1);
    return name.compare(0, prefix.size(), prefix) == 0 || path.compare(0, prefix.size(), prefix) == 0;
  }
  return pattern == name || pattern == path;
}

}  // namespace

namespace detail {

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

void SetLastFileError(int code) { t_last_error = code; }

bool Fail(int code) {
  t_last_error = code;
  errno = code;
  return false;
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

#ifndef _WIN32
// The codes are errno values (see LastFileError), so the C library words them.
// (Windows words them from the system's own messages: files_win32.cpp.)
std::string SysErrorMessage(int code) { return std::strerror(code); }
#endif

}  // namespace rtl
