/*
 * Compares fixed inputs with exact results for text conversion, formatting, string lists, paths,
 * DOS timestamps and component ownership. A conversion that can fail returns an optional, and
 * value_or("") turns a failure into a text mismatch instead of a crash. The tests stand apart from
 * one another except for the program folder override, which the paths test sets and clears again
 * before it ends.
 */
#include <gtest/gtest.h>

#include "rtl/codepage.h"
#include "rtl/dos_date.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/paths.h"
#include "rtl/persistent.h"
#include "rtl/strings.h"

namespace {

TEST(CodePage, GbkRoundTripsThroughUtf8) {
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // 中文
  auto utf8 = rtl::ConvertCodePage(gbk, 936, rtl::CP_UTF8);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(*utf8, "中文");
  EXPECT_EQ(rtl::Utf8ToOem("中文").value_or(""), gbk);
  EXPECT_FALSE(rtl::ConvertCodePage("\xFF", 936, rtl::CP_UTF8));
  // The literal is split because a hex escape takes in every hex digit after it, so "\xFFb" would
  // be one oversized escape. The lossy form puts '_' for the bad byte and goes on.
  EXPECT_EQ(rtl::ConvertCodePageLossy("a\xFF" "b", 936, rtl::CP_UTF8), "a_b");
  EXPECT_EQ(rtl::Utf16ToUtf8(rtl::Utf8ToUtf16("课程表 x")), "课程表 x");
  EXPECT_FALSE(rtl::IsValidUtf8("\xC0\x80"));
}

TEST(CodePage, GbkUserDefinedAreasAreNotText) {
  // UTF-8 bytes that pair up as GBK user-defined codes: rejected, so a UTF-8
  // name stored without its flag is never read as GBK.
  EXPECT_FALSE(rtl::ConvertCodePage("\xE4\xB8\xAD\xE6\x96\x87", 936, rtl::CP_UTF8));
  for (const char* bytes : {"\xAA\xA1", "\xFE\xFE", "\xA1\x40"})
    EXPECT_FALSE(rtl::ConvertCodePage(bytes, 936, rtl::CP_UTF8)) << bytes;
  EXPECT_FALSE(rtl::Utf8ToOem("\xEE\x80\x80"));  // U+E000
  EXPECT_EQ(rtl::ConvertCodePage("\x80", 936, rtl::CP_UTF8).value_or(""), "€");
  EXPECT_EQ(rtl::ConvertCodePage("\xB1\xB8\xB7\xDD", 936, rtl::CP_UTF8).value_or(""), "备份");
}

TEST(Format, SizesAndWideIntegersFormatAsC99Says) {
  // 2.25 is exact in binary, so one decimal is a true tie and rounds to the even digit, 2.2; zeros
  // pad it to width 5. 1LL << 40 needs more than 32 bits, so a lost length modifier would show.
  EXPECT_EQ(rtl::Format("%zu of %lld in \"%s\" %05.1f", size_t{3}, 1LL << 40, "课程表", 2.25),
            "3 of 1099511627776 in \"课程表\" 002.2");
}

// Bytes a Windows ANSI page leaves unassigned are no characters on either
// platform (Jet 3 text and zip names decode alike everywhere).
TEST(CodePage, UnassignedAnsiBytesAreRejected) {
  EXPECT_EQ(rtl::ConvertCodePage("\x80", 1252, rtl::CP_UTF8).value_or(""), "€");
  for (const char* b : {"\x81", "\x8D", "\x8F", "\x90", "\x9D"})
    EXPECT_FALSE(rtl::ConvertCodePage(b, 1252, rtl::CP_UTF8)) << static_cast<int>(static_cast<unsigned char>(*b));
  EXPECT_FALSE(rtl::ConvertCodePage("\xC2\x81", rtl::CP_UTF8, 1252));
}

TEST(Strings, ListOperationsAndAsciiOnlyFolding) {
  rtl::TStringList list{"b", "A"};
  // The stored item is "A", so finding it at index 1 shows that the search ignores ASCII case.
  EXPECT_EQ(list.IndexOf("a"), 1);
  EXPECT_THROW(list.Get(2), rtl::EListError);
  list.SetSorted(true);
  EXPECT_EQ(list[0], "A");
  list.SetText("x\r\ny\nz");
  EXPECT_EQ(list.Count(), 3);
  // Each item is followed by one \n, the last included, whichever line break the input used.
  EXPECT_EQ(list.Text(), "x\ny\nz\n");
  EXPECT_EQ(rtl::AsciiLower("ABC中文Z"), "abc中文z");
}

TEST(Paths, FileNameParts) {
  EXPECT_EQ(rtl::ExtractFilePath("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(rtl::ExtractFileName("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(rtl::ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(rtl::ChangeFileExt("/a/c.txt", ".hvn"), "/a/c.hvn");
#ifdef _WIN32
  // Paths are in Windows' own form, '\'; '/' is taken too.
  EXPECT_EQ(rtl::ExpandFileName("C:/a/./b/../c"), "C:\\a\\c");
  EXPECT_EQ(rtl::ExtractFileName("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(rtl::ExtractFilePath("C:\\a\\b.txt"), "C:\\a\\");
  EXPECT_EQ(rtl::ProgramFolder().back(), '\\');
  EXPECT_EQ(rtl::ProgramFolder().find('/'), std::string::npos) << rtl::ProgramFolder();
  rtl::SetProgramFolderOverride("C:\\x");
  EXPECT_EQ(rtl::ProgramFolder(), "C:\\x\\");
#else
  EXPECT_EQ(rtl::ExpandFileName("/a/./b/../c"), "/a/c");
  EXPECT_EQ(rtl::ProgramFolder().back(), '/');
  rtl::SetProgramFolderOverride("/tmp/x");
  EXPECT_EQ(rtl::ProgramFolder(), "/tmp/x/");
#endif
  rtl::SetProgramFolderOverride("");
}

TEST(DosDate, RoundTripAndValidity) {
  // The fields are years since 1980, month, day, hour, minute and seconds halved: 44 is 2024 and 5
  // is 10 seconds. Odd seconds cannot be stored, so a round trip needs an even value.
  const uint32_t dos = (44u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 5u;  // 2024-01-02 03:04:10
  EXPECT_EQ(rtl::UnixToDosDateTime(rtl::DosDateTimeToUnix(dos)), dos);
  // Zero has month 0 and day 0, which is no date.
  EXPECT_EQ(rtl::DosDateTimeToUnix(0), -1);
}

class Thing : public rtl::TComponent {
 public:
  using TComponent::TComponent;
  explicit Thing(rtl::TComponent* owner, bool* destroyed) : TComponent(owner), destroyed_(destroyed) {}
  // The flag is written during destruction, so it must outlive the component.
  ~Thing() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }
  const char* ClassName() const override { return "TThing"; }

 private:
  bool* destroyed_ = nullptr;
};

TEST(Component, OwnerFreesItsComponentsAndForeignAssignRaises) {
  bool destroyed = false;
  {
    rtl::TComponent owner;
    // The owner's destructor at the end of the block deletes this, so no delete follows.
    new Thing(&owner, &destroyed);
    EXPECT_EQ(owner.ComponentCount(), 1);
  }
  EXPECT_TRUE(destroyed);
  Thing a(nullptr), b(nullptr);
  try {
    a.Assign(&b);
    FAIL();
  } catch (const rtl::EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TThing to a TThing");
  }
}

}  // namespace
