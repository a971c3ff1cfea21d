#include "support/fixtures.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace fs = std::filesystem;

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
  std::string tmpl = (fs::temp_directory_path() / "dbc-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl + "/";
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
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (output != nullptr) output->append(buf, n);
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveCommand(const std::string& name) {
  return RunCommand("command -v '" + name + "' >/dev/null 2>&1") == 0;
}

}  // namespace testsupport
