// Stored text to UTF-8: Jet 4 UCS-2 (plain and compressed), Jet 3 code pages.
#include <gtest/gtest.h>

#include <string>

#include "jet/text_codec.h"

namespace {

std::string Jet4(const std::string& bytes) {
  std::string out;
  jet::DecodeJet4Text(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  return out;
}

std::string Jet3(const std::string& bytes, int code_page) {
  std::string out;
  jet::DecodeJet3Text(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), code_page, out);
  return out;
}

TEST(TextCodec, Jet4PlainAndCompressed) {
  const struct {
    std::string stored, utf8;
  } cases[] = {
      {std::string("a\0b\0", 4), "ab"},
      {std::string("\x2D\x4E\x87\x65", 4), "中文"},  // plain UCS-2
      {"\xFF\xFE" "abc", "abc"},                     // compressed: one byte a character
      {"\xFF\xFE" "\xE9t\xE9", "été"},               // one-byte characters are U+0000..U+00FF
      // 00 switches to two-byte characters and back.
      {std::string("\xFF\xFE" "ab\0\x2D\x4E\x87\x65\0" "cd", 12), "ab中文cd"},
      {std::string("\xFF\xFE\0\x2D\x4E", 5), "中"},
      {std::string("\xFF\xFE\0\x2D\x4E\x87", 6), "中"},  // a dangling half character is dropped
      {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},  // a surrogate pair: U+1F600
      {std::string("\x3D\xD8" "a\0", 4), "\xEF\xBF\xBD" "a"},      // a lone surrogate
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Jet4(c.stored), c.utf8) << c.utf8;
}

TEST(TextCodec, Jet3InTheDatabaseCodePage) {
  EXPECT_EQ(Jet3("plain", 1252), "plain");
  EXPECT_EQ(Jet3("\x80 caf\xE9", 1252), "€ café");
  EXPECT_EQ(Jet3("\xBF\xCE\xB3\xCC\xB1\xED" "1", 936), "课程表1");
  // Bytes that are no GBK text are replaced, not dropped silently and not passed through as bad UTF-8.
  const std::string broken = Jet3("a\xFF" "b", 936);
  EXPECT_EQ(broken.front(), 'a');
  EXPECT_EQ(broken.back(), 'b');
  EXPECT_NE(broken.find('?'), std::string::npos);
}

}  // namespace
