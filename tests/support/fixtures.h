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
  const std::string& path() const { return path_; }  // with a trailing '/'
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Copies a fixture into Dir (tests never write into the shared folder).
std::string CopyFixture(const std::string& relative, const TempDir& dir, const std::string& name = "");

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Runs a shell command; returns its exit status and fills Output with stdout.
int RunCommand(const std::string& command, std::string* output = nullptr);
bool HaveCommand(const std::string& name);

}  // namespace testsupport

// Skips the current test, saying why, when the shared fixtures are absent.
#define REQUIRE_FIXTURES()                                                              \
  do {                                                                                  \
    if (::testsupport::FixturesDir().empty())                                           \
      GTEST_SKIP() << "shared fixtures folder not found (set DBC_FIXTURES_DIR)";        \
  } while (0)

#define REQUIRE_COMMAND(name)                                                          \
  do {                                                                                 \
    if (!::testsupport::HaveCommand(name)) GTEST_SKIP() << "command not installed: " << name; \
  } while (0)
