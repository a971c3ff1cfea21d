// The mask matcher: the result code for each kind of mask and text: stars,
// literals, '?', one-character classes, stars with a set, a star's set that
// would swallow what the rest of the mask needs, and masks that end inside a
// set or with a star.
#include "archive/wild_match.h"

#include <gtest/gtest.h>

namespace archive {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  int32_t code;
};

TEST(WildMatch, ResultCodes) {
  const Case cases[] = {
      // A lone star and the tool's "*.*".
      {"*", "", 1},
      {"*", "any\\path.x", 1},
      {"*.*", "info.dll", 1},
      {"*.*", "dir\\sub.x\\readme", 1},
      {"*.*", "readme", 5},
      {"*.*", "Zel.tmp", 1},
      // Literals, '?', lengths, case.
      {"INFO.DLL", "info.dll", 1},
      {"info.dll", "INFO.DLL", 1},
      {"a?c", "abcd", 2},
      {"abcd", "abc", 3},
      {"abd", "abc", 5},
      {"", "", 1},
      {"", "a", 2},
      {"a*", "a", 1},
      {"*.dll", "sub\\info.dll", 1},
      {"info.dll", "sub\\info.dll", 5},
      // One-character classes.
      {"<a-c>x", "bx", 1},
      {"<!a-c>x", "bx", 4},
      {"<^a-c>x", "dx", 1},
      {"<abc", "a", 6},
      {"<>", "a", 6},
      {"<a->", "a", 6},
      {"<z-a>", "m", 4},
      {"<", "a", 6},
      {"<!", "a", 6},
      {"<a-", "a", 6},
      {"<*?<>", "?", 1},  // inside a class '*', '?' and '<' are members
      // Stars with a set.
      {"*<0-9>.txt", "123.txt", 1},
      {"*<0-9>.txt", "12a.txt", 3},
      {"*<0-9>.txt", ".txt", 1},
      {"a*<b>", "abb", 1},
      {"a*<b>", "abc", 3},
      {"a*<!b>", "ax", 1},
      {"*<>", "x", 3},
      {"*<0-9>a", "1ab2a", 3},
      // A star's set that takes the whole text leaves the literal after it unmatched.
      {"*<a>b", "a", 3},
      {"*<a>b", "aa", 3},
      {"*<a>bc", "aa", 3},
      {"*<a-z>.txt", "abc", 3},
      {"x*<a>b", "xa", 3},
      {"*<a>b", "ab", 1},
      {"*<a>b", "aab", 1},
      // A set cut off by the end of the mask is empty and matches nothing.
      {"*<a-", "a", 3},
      {"*<a", "a", 3},
      {"*<", "a", 3},
      {"*<!", "a", 3},
      {"*<a-b", "a", 3},
      // More mask after a star than the rest of the text can supply: the text ended first.
      {"a**", "a", 3},
      {"a*<b>", "a", 3},
      {"*<b>", "", 3},
      {"*?", "a", 3},
      {"*?", "ab", 1},
      {"*b", "a", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(Match(c.pattern, c.text), c.code) << c.pattern << " / " << c.text;
}

TEST(WildMatch, IsMatchIsCodeOne) {
  EXPECT_TRUE(IsMatch("*.*", "info.dll"));
  EXPECT_FALSE(IsMatch("*.*", "README"));
  EXPECT_FALSE(IsMatch("<abc", "a"));
  EXPECT_TRUE(IsMatch("*", "课程表\\中文文件.txt"));
  EXPECT_TRUE(IsMatch("课程表\\*", "课程表\\中文文件.txt"));
}

TEST(WildMatch, BuildCharSetExpandsRangesInOrder) {
  TCharSet set;
  size_t pos = 0;
  BuildCharSet("*<!a-cx-z>q", pos, set);
  EXPECT_TRUE(set.Negated);
  EXPECT_EQ(set.Chars, "abcxyz");
  EXPECT_EQ(pos, 10u);
  pos = 0;
  BuildCharSet("*<c-a>", pos, set);  // reversed: nothing
  EXPECT_EQ(set.Chars, "");
  EXPECT_TRUE(InCharSet('b', TCharSet{"abc", false}));
  EXPECT_FALSE(InCharSet('d', TCharSet{"abc", false}));
}

}  // namespace
}  // namespace archive
