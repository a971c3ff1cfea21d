// Support routines of the archive reader.
#include "archive/zip_support.h"

#include <gtest/gtest.h>

#include "rtl/exception.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"

using namespace archive;

// The high word holds the date (7 bits of years since 1980, 4 of month, 5 of day), the low word
// the time (5 bits of hour, 6 of minute, 5 of seconds halved). Each field is clamped on its own: a
// zero month and day become 1 and 1, giving 0x0021, and year field 127 becomes 119, which is 2099.
TEST(ZipSupport, FixDosDateTime) {
  struct Case {
    uint32_t in, out;
  } cases[] = {
      {0x00000000, 0x00210000},           // 1 January 1980, 00:00:00
      {0xFFFFFFFF, 0xEF9FBF7D},           // 31 December 2099, 23:59:58
      {0x5A21BF7E, 0x5A21BF7D},           // seconds field 30 clamps to 59, stored as 29
      {0x5A21BF7D, 0x5A21BF7D},           // valid: unchanged
      {0x005E0000 | 0x0000, 0x005E0000},  // 30 February 1980 is not checked against the month
  };
  for (const auto& c : cases) EXPECT_EQ(FixDosDateTime(c.in), c.out) << std::hex << c.in;
}

// 1 of 8 is 12.5 and goes to 12, while 3 of 8 is 37.5 and goes to 38. A zero or negative total
// gives 0 instead of dividing, and a part larger than the total is not capped at 100.
TEST(ZipSupport, PercentRoundsHalvesToEven) {
  struct Case {
    int64_t total, part;
    int32_t out;
  } cases[] = {{8, 1, 12}, {8, 3, 38},      {3, 2, 67},          {0, 5, 0},
               {-1, 5, 0}, {100, 250, 100}, {5000000000LL, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(Percent(c.total, c.part), c.out) << c.total << "," << c.part;
}

// A count beyond the length returns the whole string; zero or a negative count returns "".
TEST(ZipSupport, ByteSubstrings) {
  EXPECT_EQ(RightStr("abcdef", 2), "ef");
  EXPECT_EQ(RightStr("ab", 5), "ab");
  EXPECT_EQ(RightStr("abc", 0), "");
  EXPECT_EQ(LeftStr("abc", 5), "abc");
  EXPECT_EQ(LeftStr("abc", -1), "");
  // Bytes, not characters: a two-byte character can be cut.
  EXPECT_EQ(LeftStr("\xe4\xb8\xad", 1), "\xe4");
}

TEST(ZipSupport, NameParts) {
  EXPECT_EQ(UExtractFilePath("dir\\sub\\a.txt"), "dir\\sub\\");
  EXPECT_EQ(UExtractFilePath("a.txt"), "");
  EXPECT_EQ(UExtractFileDir("dir\\sub\\a.txt"), "dir\\sub");
  // The separator is dropped from a folder but kept for a drive root, where "C:" alone would mean
  // the drive's current folder.
  EXPECT_EQ(UExtractFileDir("C:\\a.txt"), "C:\\");
  EXPECT_EQ(UExtractFileDir("C:a.txt"), "C:");
  EXPECT_EQ(UExtractFileDir("a.txt"), "");
  EXPECT_EQ(UExtractFileName("dir\\sub\\a.txt"), "a.txt");
  // A dot counts only after the last separator, and then the last one decides. Changing the
  // extension of such a name therefore appends.
  EXPECT_EQ(UExtractFileExt("dir.x\\arc"), "");
  EXPECT_EQ(UExtractFileExt("dir\\arc.tar.gz"), ".gz");
  EXPECT_EQ(UChangeFileExt("dir\\arc.zip", ".zfc"), "dir\\arc.zfc");
  EXPECT_EQ(UChangeFileExt("dir.x\\arc", ".zfc"), "dir.x\\arc.zfc");
  EXPECT_EQ(ForwardToBackslash(std::string("a/b/c")), "a\\b\\c");
#ifdef _WIN32
  EXPECT_EQ(ToSystemPath("a\\b"), "a\\b");  // the system's own separator
#else
  EXPECT_EQ(ToSystemPath("a\\b"), "a/b");
#endif
}

TEST(ZipSupport, CompareTextFoldsOnlyAsciiLetters) {
  EXPECT_LT(UCompareText("abc", "ABD"), 0);
  // Shows that folding goes to upper case: '_' sorts after 'Z' but before 'z', so folding to lower
  // case would reverse this result.
  EXPECT_GT(UCompareText("a_b", "AZB"), 0);
  EXPECT_EQ(UCompareText("ab", "AB"), 0);
  EXPECT_LT(UCompareText("ab", "abc"), 0);
  EXPECT_NE(UCompareText("\xc3\xa4", "\xc3\x84"), 0);  // ä and Ä stay apart
  EXPECT_EQ(UAnsiLowerCase("ABC\xc3\x84"), "abc\xc3\x84");
}

TEST(ZipSupport, Utf8Decoding) {
  EXPECT_EQ(Utf8ToAnsiString("\xe4\xb8\xad.txt"), "\xe4\xb8\xad.txt");
  // One broken sequence empties the whole result; no readable part is kept.
  EXPECT_EQ(Utf8ToAnsiString("\xe4\xb8"), "");  // truncated sequence
  EXPECT_EQ(Utf8ToAnsiString(""), "");
}

TEST(ZipSupport, NoDrivesOnThisPlatform) {
  EXPECT_FALSE(IsRemovableDrive("A:\\"));
  EXPECT_EQ(GetVolumeLabel("A:\\"), "");
}

TEST(ZipSupport, FolderExistsLeavesTheCurrentFolder) {
  testsupport::TempDir dir;
  // Taken first because the check must leave the current folder alone for both a found and a
  // missing folder.
  const std::string before = GetDirectory(0);
  EXPECT_TRUE(FolderExists(dir.path()));
  EXPECT_FALSE(FolderExists(dir / "missing"));
  EXPECT_EQ(GetDirectory(0), before);
}

TEST(ZipSupport, FileWrappersConvertSeparators) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "f.txt", "x");
  // The wrappers take names with backslashes, so system paths are converted before each call.
  const std::string name = FromSystemPath(dir / "f.txt");
  EXPECT_TRUE(UFileExists(name));
  EXPECT_GT(UFileAge(name), 0);
  EXPECT_EQ(UFileAge(FromSystemPath(dir / "none")), -1);
  EXPECT_TRUE(UForceDirectories(FromSystemPath(dir / "a/b/c")));
  EXPECT_TRUE(UDirectoryExists(FromSystemPath(dir / "a/b")));
  // An empty name throws, where a caller might expect false.
  EXPECT_THROW(UForceDirectories(""), rtl::EInOutError);
  EXPECT_TRUE(UDeleteFile(name));
}

TEST(ZipSupport, PumpMessagesPassesAQuitRequestOn) {
  testsupport::ScriptedUi ui;
  EXPECT_FALSE(PumpMessages());
  // Starts at -1 so that a hook that never ran cannot pass for a depth. Inside the pump the depth
  // is 1, and it must return to 0 even when a quit is requested.
  int depth_inside = -1;
  ui.on_pump = [&] { depth_inside = PumpDepth(); };
  ui.quit_requested = true;
  EXPECT_TRUE(PumpMessages());
  EXPECT_EQ(depth_inside, 1);
  EXPECT_EQ(PumpDepth(), 0);
  EXPECT_EQ(ui.Calls(testsupport::UiCall::ProcessMessages).size(), 2u);
}
