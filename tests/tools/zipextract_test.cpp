// The zipextract check program: its lines, verdicts, count and exit status.
#include <gtest/gtest.h>

#include <string>

#include "support/fixtures.h"

namespace {

using testsupport::Fixture;
using testsupport::TempDir;

// Runs the built zipextract program through the shell and compares its exit status and
// tab-separated output with fixed texts. Each test quotes its paths, joins them with the options
// into one string and passes that to a helper, which drops standard error so that only standard
// output is compared. Files are extracted into temporary folders, which some tests then read to
// confirm what the printed verdicts say.
struct Result {
  int status;
  std::string out;
};

// Quoting is done word by word before joining, because ZipExtract hands its string to the shell
// unchanged and quoting it whole would merge the arguments into one.
std::string Arg(const std::string& s) { return testsupport::ShellQuote(s); }

// Runs the built zipextract with Args (each already passed through Arg).
Result ZipExtract(const std::string& args) {
  Result r;
#ifdef _WIN32
  const std::string line = Arg(ZIPEXTRACT_PATH) + " " + args + " 2>nul";
#else
  const std::string line = Arg(ZIPEXTRACT_PATH) + " " + args + " 2>/dev/null";
#endif
  r.status = testsupport::RunCommand(line, &r.out);
  return r;
}

TEST(ZipExtract, OneLinePerSelectedEntryThenTheCount) {
  REQUIRE_FIXTURES();
  TempDir out;
  const Result r = ZipExtract("--password 41260375 " + Arg(Fixture("zip/izip-zipcrypto-deflate.zip")) + " " +
                              Arg(out.path()));
  EXPECT_EQ(r.status, 0);
  // The fields are name, method (0 stored, 8 deflate), packed size, full size, CRC and verdict.
  // ZipCrypto puts 12 bytes before the data, so the stored hello.txt packs to 14 + 12 = 26 and the
  // empty file to 12.
  EXPECT_EQ(r.out,
            "hello.txt\t0\t26\t14\t7b55a718\textracted\n"
            "lorem.txt\t8\t13159\t40000\t1f29a752\textracted\n"
            "random.bin\t0\t8204\t8192\t18c3093e\textracted\n"
            "empty.txt\t0\t12\t0\t00000000\textracted\n"
            "count\t4\n");
}

TEST(ZipExtract, VerdictsOfFailedEntries) {
  REQUIRE_FIXTURES();
  TempDir out;
  const Result bad = ZipExtract("--password 41260375 " + Arg(Fixture("zip/izip-zipcrypto-otherpw.zip")) +
                                " " + Arg(out.path()));
  // Skipped entries still get their lines, but the count covers only extracted ones.
  EXPECT_EQ(bad.out,
            "hello.txt\t0\t26\t14\t7b55a718\tskipped:srBadPassword\n"
            "lorem.txt\t8\t13159\t40000\t1f29a752\tskipped:srBadPassword\n"
            "count\t0\n");
  const Result crc =
      ZipExtract(Arg(Fixture("zip/badcrc-stored-byteflip.zip")) + " " + Arg(out.path()) + " lorem.txt");
  // The CRC shown is the one recorded in the archive, the same as for the intact lorem.txt, and
  // the altered data no longer matches it.
  EXPECT_EQ(crc.out, "lorem.txt\t0\t40000\t40000\t1f29a752\tbadcrc\ncount\t0\n");
  // AES entries show their inner method.
  const Result aes = ZipExtract("--password 41260375 " + Arg(Fixture("zip/7z-aes256-deflate.zip")) + " " +
                                Arg(out.path()) + " lorem.txt");
  // The zero CRC is the recorded value here too, and it does not stop the entry from being
  // extracted.
  EXPECT_EQ(aes.out, "lorem.txt\t8\t12494\t40000\t00000000\textracted\ncount\t1\n");
}

TEST(ZipExtract, OverwriteModes) {
  REQUIRE_FIXTURES();
  TempDir out;
  testsupport::WriteFileBytes(out / "hello.txt", "old");
  const std::string args = Arg(Fixture("zip/izip-deflate9.zip")) + " " + Arg(out.path()) + " hello.txt";
  // Refusing outright and answering no to the prompt must give the same verdict and leave the old
  // file untouched.
  for (const char* mode : {"never", "prompt-no"}) {
    const Result r = ZipExtract(std::string("--overwrite ") + mode + " " + args);
    EXPECT_EQ(r.out, "hello.txt\t0\t14\t14\t7b55a718\tskipped:srNoOverwrite\ncount\t0\n") << mode;
    EXPECT_EQ(testsupport::ReadFileBytes(out / "hello.txt"), "old");
  }
  EXPECT_EQ(ZipExtract("--overwrite always " + args).out,
            "hello.txt\t0\t14\t14\t7b55a718\textracted\ncount\t1\n");
  EXPECT_NE(testsupport::ReadFileBytes(out / "hello.txt"), "old");
}

TEST(ZipExtract, RaisedRunExitsWithOne) {
  REQUIRE_FIXTURES();
  TempDir out;
  const Result r = ZipExtract(Arg(Fixture("zip/not-a-zip.zip")) + " " + Arg(out.path()));
  EXPECT_EQ(r.status, 1);
  // A run that fails on the archive reports on standard output and exits with 1, while a bad
  // option exits with 2.
  EXPECT_EQ(r.out, "error\tIncomplete Zip File\n");
  EXPECT_EQ(ZipExtract("--bogus").status, 2);
}

TEST(ZipExtract, RecreateDirsKeepsFolders) {
  REQUIRE_FIXTURES();
  // Separate folders keep the flat run's files from satisfying the checks on the deep one.
  TempDir flat, deep;
  const std::string zip = Fixture("zip/izip-subdir-noextra.zip");
  // The quoted star reaches the program as a pattern instead of being expanded by the shell.
  const Result f = ZipExtract(Arg(zip) + " " + Arg(flat.path()) + " " + Arg("*"));
  EXPECT_EQ(f.out.find("sub/\t"), std::string::npos);  // folder entries only with --recreate-dirs
  EXPECT_TRUE(testsupport::ReadFileBytes(flat / "nested.txt").size() > 0);
  const Result d = ZipExtract("--recreate-dirs " + Arg(zip) + " " + Arg(deep.path()) + " " + Arg("*"));
  EXPECT_NE(d.out.find("sub/dir/\t"), std::string::npos);
  EXPECT_NE(d.out.find("count\t4\n"), std::string::npos);
  EXPECT_TRUE(testsupport::ReadFileBytes(deep / "sub/dir/nested.txt").size() > 0);
}

}  // namespace
