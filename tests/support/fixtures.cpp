#include "support/fixtures.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace testsupport {

namespace fs = std::filesystem;

namespace {
// Paths in the program are UTF-8, whatever the system's narrow code page.
fs::path Utf8Path(const std::string& path) { return fs::path(std::u8string(path.begin(), path.end())); }
}  // namespace

std::string FixturesDir() {
  const char* env = std::getenv("DBC_FIXTURES_DIR");
  std::string dir = (env != nullptr && *env != '\0') ? env : DBC_FIXTURES_DEFAULT;
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) return {};
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string Fixture(const std::string& relative) {
  const std::string dir = FixturesDir();
  if (dir.empty()) return {};
  std::error_code ec;
  const std::string path = dir + relative;
  return fs::exists(path, ec) ? path : std::string();
}

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp here: a random name, created only if it is new.
  std::random_device rd;
  for (int attempt = 0;; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "dbc-test-%08x", rd());
    const fs::path dir = fs::temp_directory_path() / name;
    std::error_code ec;
    if (fs::create_directory(dir, ec)) {
      const std::u8string utf8 = dir.u8string();  // the program's paths are UTF-8 in the system's form
      path_ = std::string(utf8.begin(), utf8.end()) + "\\";
      break;
    }
    if (attempt == 100) throw std::runtime_error("cannot create a scratch folder");
  }
#else
  std::string tmpl = (fs::temp_directory_path() / "dbc-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl + "/";
#endif
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string CopyFixture(const std::string& relative, const TempDir& dir, const std::string& name) {
  const std::string src = Fixture(relative);
  if (src.empty()) return {};
  const std::string dest = dir / (name.empty() ? fs::path(relative).filename().string() : name);
  fs::copy_file(src, dest, fs::copy_options::overwrite_existing);
  fs::permissions(dest, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  return dest;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int RunCommand(const std::string& command, std::string* output) {
#ifdef _WIN32
  // cmd /c drops the first and the last quote of a line that starts with
  // one: the whole line is quoted once more, so the command's own stay.
  FILE* p = popen(("\"" + command + "\"").c_str(), "r");
#else
  FILE* p = popen(command.c_str(), "r");
#endif
  if (p == nullptr) return -1;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (output != nullptr) output->append(buf, n);
  const int status = pclose(p);
#ifdef _WIN32
  return status;
#else
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

std::string BuildMachineExtraction(const std::string& tool, const std::string& relative) {
  const std::string base = DBC_REFERENCE_DIR;
  if (base.empty() || relative.rfind("zip/", 0) != 0) return {};
  const std::string dir = base + "/" + tool + "/" + relative.substr(4) + "/";
  std::error_code ec;
  return fs::is_directory(Utf8Path(dir), ec) ? dir : std::string();
}

std::string ShellQuote(const std::string& s) {
#ifdef _WIN32
  // A backslash before the closing quote is doubled, so it stays a backslash.
  std::string a = s;
  if (!a.empty() && a.back() == '\\') a += '\\';
  return "\"" + a + "\"";
#else
  return "'" + s + "'";
#endif
}

std::string ProgramFile(const std::string& name) {
#ifdef _WIN32
  return name + ".exe";
#else
  return name;
#endif
}

std::string BuildMachineFolder(const std::string& relative) {
  const std::string base = DBC_REFERENCE_DIR;
  if (base.empty()) return {};
  const std::string dir = base + "/" + relative + "/";
  std::error_code ec;
  return fs::is_directory(Utf8Path(dir), ec) ? dir : std::string();
}

bool HaveCommand(const std::string& name) {
#ifdef _WIN32
  // A program of this system on the search path (the build machine's tools are not).
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(';', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    std::error_code ec;
    for (const char* ext : {".exe", ".com", ".bat", ".cmd"})
      if (!dir.empty() && fs::exists(fs::path(dir) / (name + ext), ec)) return true;
    start = end + 1;
  }
  return false;
#else
  return RunCommand("command -v '" + name + "' >/dev/null 2>&1") == 0;
#endif
}

}  // namespace testsupport
