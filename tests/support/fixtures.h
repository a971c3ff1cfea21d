// Test helpers: the shared fixtures folder and scratch folders.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// The shared fixtures folder (DBC_FIXTURES_DIR from the environment, else the
// build setting), or "" when it is absent.
std::string FixturesDir();
// Path of a fixture, e.g. Fixture("zip/izip-stored.zip"); "" when absent.
std::string Fixture(const std::string& relative);

// A fresh scratch folder, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }  // with a trailing separator
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Copies a fixture into Dir (tests never write into the shared folder).
std::string CopyFixture(const std::string& relative, const TempDir& dir, const std::string& name = "");

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Runs a shell command (cmd on Windows); returns its exit status and fills
// Output with stdout.
int RunCommand(const std::string& command, std::string* output = nullptr);
// One argument for that shell: single quotes for the POSIX shell, double
// quotes for cmd.
std::string ShellQuote(const std::string& s);
bool HaveCommand(const std::string& name);
// The file name of the project's program Name on this platform ("mdbdump.exe" on Windows).
std::string ProgramFile(const std::string& name);

// Windows build: the folder where the build machine's Tool ("unzip" or "7z")
// extracted the zip fixture Relative ("zip/x.zip") at build time, with a
// trailing '/'; "" when it did not (the tool is missing there). The tests'
// programs cannot start that tool themselves.
std::string BuildMachineExtraction(const std::string& tool, const std::string& relative);
// Windows build: a folder (Relative to the same place, with a trailing '/')
// that the build machine filled for the tests at build time; "" when it did not.
std::string BuildMachineFolder(const std::string& relative);

}  // namespace testsupport

// Skips the current test, saying why, when the shared fixtures are absent.
#define REQUIRE_FIXTURES()                                                              \
  do {                                                                                  \
    if (::testsupport::FixturesDir().empty())                                           \
      GTEST_SKIP() << "shared fixtures folder not found (set DBC_FIXTURES_DIR)";        \
  } while (0)

#ifdef _WIN32
// The build machine's tools are not Windows programs: only one of this system
// on the search path would do.
#define REQUIRE_COMMAND(name)                                                                         \
  do {                                                                                                \
    if (!::testsupport::HaveCommand(name))                                                            \
      GTEST_SKIP() << name << " is a program of the build machine, which does not run under Windows"; \
  } while (0)
#else
#define REQUIRE_COMMAND(name)                                                          \
  do {                                                                                 \
    if (!::testsupport::HaveCommand(name)) GTEST_SKIP() << "command not installed: " << name; \
  } while (0)
#endif
