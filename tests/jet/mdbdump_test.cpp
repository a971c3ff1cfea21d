// The mdbdump tool: its rows are mdb-json's, byte for byte, on every sample
// table (with the two differences mdbtools forces, each shown below); its
// table list is mdb-tables'; --check tells a sound file from a damaged one.
#include <gtest/gtest.h>

#include <algorithm>

#include "access_samples.h"
#include "cross_readers.h"
#include "rtl/files.h"
#include "rtl/paths.h"
#include "support/fixtures.h"

namespace {

using accesssamples::kSamples;
using crossread::Quote;
using crossread::Split;
using testsupport::Fixture;
using testsupport::RunCommand;

// This test runs from <build>/tests/jet/; the tool is built into <build>/bin/.
std::string Mdbdump() {
  const std::string exe =
      rtl::ExpandFileName(rtl::ProgramFolder() + "../../bin/" + testsupport::ProgramFile("mdbdump"));
  return rtl::FileExists(exe) ? exe : std::string();
}

#define REQUIRE_MDBDUMP()                \
  const std::string mdbdump = Mdbdump(); \
  if (mdbdump.empty()) GTEST_SKIP() << "mdbdump is not built"

TEST(Mdbdump, RowsAreMdbJsonsByteForByte) {
  REQUIRE_FIXTURES();
  REQUIRE_COMMAND("mdb-json");
  REQUIRE_MDBDUMP();
  int tables = 0;
  for (const char* name : kSamples) {
    const std::string path = Fixture(std::string("mdb/") + name);
    std::string listed_ours, listed_theirs;
    ASSERT_EQ(RunCommand(Quote(mdbdump) + " " + Quote(path), &listed_ours), 0) << name;
    ASSERT_EQ(RunCommand("mdb-tables -1 " + Quote(path), &listed_theirs), 0);
    std::vector<std::string> ours = Split(listed_ours), theirs = Split(listed_theirs);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    ASSERT_EQ(ours, theirs) << name;
    for (const std::string& table : ours) {
      for (const char* options : {"", " -T '%Y-%m-%d %H:%M:%S'"}) {
        std::string a, b;
        ASSERT_EQ(
            RunCommand("LC_ALL=C " + Quote(mdbdump) + options + " " + Quote(path) + " " + Quote(table), &a),
            0);
        ASSERT_EQ(RunCommand("LC_ALL=C mdb-json" + std::string(options) + " " + Quote(path) + " " +
                                 Quote(table) + " 2>/dev/null",
                             &b),
                  0);
        const std::string where = std::string(name) + " " + table + options;
        if (std::string(name) == "testIndexCodesV1997.mdb" && (table == "Table6" || table == "Table6_desc")) {
          // Dates before 1899-12-30: mdbtools prints a zeroed date for them; we print the date.
          std::vector<std::string> la = Split(a), lb = Split(b);
          ASSERT_EQ(la.size(), lb.size()) << where;
          int differ = 0;
          for (size_t i = 0; i < la.size(); ++i)
            if (la[i] != lb[i]) {
              ++differ;
              EXPECT_TRUE(lb[i].find("1900-01-00 00:00:00") != std::string::npos ||
                          lb[i].find("01/00/00 00:00:00") != std::string::npos)
                  << where << "\n"
                  << lb[i];
            }
          EXPECT_GT(differ, 0);
        } else if (std::string(name) == "overflowTestV2000.mdb") {
          // mdbtools lists a moved row where its body lies, we where its stub lies: same rows.
          std::vector<std::string> la = Split(a), lb = Split(b);
          std::sort(la.begin(), la.end());
          std::sort(lb.begin(), lb.end());
          EXPECT_EQ(la, lb) << where;
          EXPECT_NE(a, b) << where << ": the sample should hold overflow rows";
        } else {
          EXPECT_EQ(a, b) << where;
        }
        ++tables;
      }
    }
  }
  EXPECT_GT(tables, 60);
}

TEST(Mdbdump, CheckAndErrors) {
  REQUIRE_FIXTURES();
  REQUIRE_MDBDUMP();
  std::string out;
  EXPECT_EQ(RunCommand(Quote(mdbdump) + " --check " + Quote(Fixture("mdb/compIndexTestV2000.mdb")), &out), 0)
      << out;
  EXPECT_NE(out.find("ok"), std::string::npos);
  // What Access leaves until it compacts is shown apart and fails nothing.
  EXPECT_EQ(RunCommand(Quote(mdbdump) + " --check " + Quote(Fixture("mdb/queryTestV2000.mdb")), &out), 0)
      << out;
  EXPECT_NE(out.find("leftover: table \"MSysQueries\" records 82 rows but holds 90\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\nok\n"), std::string::npos) << out;

  testsupport::TempDir dir;
  std::string bytes = testsupport::ReadFileBytes(Fixture("mdb/indexTestV2000.mdb"));
  bytes[2 * 4096 + 16] ^= 1;  // MSysObjects' stored row count
  testsupport::WriteFileBytes(dir / "bad.mdb", bytes);
  EXPECT_EQ(RunCommand(Quote(mdbdump) + " --check " + Quote(dir / "bad.mdb"), &out), 1);
  EXPECT_NE(out.find("MSysObjects\" records"), std::string::npos) << out;

  testsupport::WriteFileBytes(dir / "text.mdb", "hello");
  EXPECT_EQ(RunCommand(Quote(mdbdump) + " " + Quote(dir / "text.mdb") + " 2>&1", &out), 2);
  EXPECT_NE(out.find("not an Access database"), std::string::npos) << out;
  EXPECT_EQ(RunCommand(Quote(mdbdump) + " " + Quote(Fixture("mdb/testV1997.mdb")) + " nosuch 2>&1", &out), 2);
  EXPECT_NE(out.find("no table named \"nosuch\""), std::string::npos) << out;
  EXPECT_EQ(RunCommand(Quote(mdbdump) + " 2>&1", &out), 2);
  EXPECT_NE(out.find("usage"), std::string::npos);
}

}  // namespace
