// Index key bytes, against entries Access wrote in the samples (the catalogue's
// name index of every Jet 4 sample, compIndexTestV2000's descending Long
// index, fixedTextTestV2000's text keys).
#include "jet/index_key.h"

#include <gtest/gtest.h>

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Key(jet::ColumnType type, bool ascending, const jet::Value& v) {
  std::string out, why;
  EXPECT_TRUE(jet::AppendKeyColumn(out, type, ascending, v, &why)) << why;
  return Hex(out);
}

TEST(IndexKey, AsAccessWroteThem) {
  using T = jet::ColumnType;
  struct Case {
    T type;
    bool ascending;
    jet::Value value;
    const char* key;
  };
  const Case cases[] = {
      {T::Long, true, jet::Value::Long(2), "7f 80 00 00 02"},
      {T::Long, true, jet::Value::Long(0x0F000001), "7f 8f 00 00 01"},
      {T::Long, true, jet::Value::Long(-1), "7f 7f ff ff ff"},
      {T::Long, false, jet::Value::Long(19), "80 7f ff ff ec"},
      {T::Long, false, jet::Value(), "ff"},
      {T::Long, true, jet::Value(), "00"},
      {T::Integer, true, jet::Value::Integer(1), "7f 80 01"},
      {T::Byte, true, jet::Value::Byte(5), "7f 05"},
      {T::Boolean, true, jet::Value::Boolean(true), "7f 00"},
      {T::Boolean, true, jet::Value::Boolean(false), "7f ff"},
      {T::Double, true, jet::Value::Double(1.0), "7f bf f0 00 00 00 00 00 00"},
      {T::Double, true, jet::Value::Double(-1.0), "7f 40 0f ff ff ff ff ff ff"},
      {T::Text, true, jet::Value::Text("MSysObjects"), "7f 60 6b 76 6b 64 4c 5b 51 4d 6d 6b 01 00"},
      {T::Text, true, jet::Value::Text("Relationships"), "7f 69 51 5e 4a 6d 59 64 62 6b 57 59 66 6b 01 00"},
      {T::Text, true, jet::Value::Text("UserDefined"), "7f 6f 6b 51 69 4f 51 53 59 62 51 4f 01 00"},
      {T::Text, true, jet::Value::Text("Table3"), "7f 6d 4a 4c 5e 51 3c 01 00"},
      {T::Text, true, jet::Value::Text("CORE USER"), "7f 4d 64 69 51 07 6f 6b 51 69 01 00"},
      {T::Text, true, jet::Value::Text("AccessLayout"), "7f 4a 4d 4d 51 6b 6b 5e 4a 76 64 6f 6d 01 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Key(c.type, c.ascending, c.value), c.key) << c.value.ToString();
}

TEST(IndexKey, KeysSortAsValues) {
  using T = jet::ColumnType;
  const std::vector<jet::Value> longs = {jet::Value(),         jet::Value::Long(INT32_MIN),
                                         jet::Value::Long(-5), jet::Value::Long(0),
                                         jet::Value::Long(7),  jet::Value::Long(INT32_MAX)};
  const std::vector<jet::Value> dates = {jet::Value(),
                                         jet::Value::DateTime(-700.25),
                                         jet::Value::DateTime(-1.5),
                                         jet::Value::DateTime(0),
                                         jet::Value::DateTime(36526.5),
                                         jet::Value::DateTime(50000)};
  const std::vector<jet::Value> texts = {
      jet::Value(),           jet::Value::Text("A"),   jet::Value::Text("a b"),
      jet::Value::Text("ab"), jet::Value::Text("abc"), jet::Value::Text("b1"),
      jet::Value::Text("kz"), jet::Value::Text("w")};
  for (auto [type, values] :
       {std::pair{T::Long, longs}, std::pair{T::DateTime, dates}, std::pair{T::Text, texts}})
    for (bool ascending : {true, false})
      for (size_t i = 1; i < values.size(); ++i) {
        std::string a, b;
        ASSERT_TRUE(jet::AppendKeyColumn(a, type, ascending, values[i - 1], nullptr));
        ASSERT_TRUE(jet::AppendKeyColumn(b, type, ascending, values[i], nullptr));
        if (ascending)
          EXPECT_LT(a, b) << values[i - 1].ToString() << " / " << values[i].ToString();
        else
          EXPECT_GT(a, b) << values[i - 1].ToString() << " / " << values[i].ToString();
      }
}

TEST(IndexKey, RefusesWhatItCannotCompute) {
  using T = jet::ColumnType;
  const std::vector<std::pair<T, jet::Value>> refused = {
      {T::Text, jet::Value::Text("星期一")}, {T::Text, jet::Value::Text("-1")},
      {T::Text, jet::Value::Text("a_b")},    {T::Text, jet::Value::Text("café")},
      {T::Text, jet::Value::Text("")},       {T::Binary, jet::Value::Binary("x")}};
  for (const auto& [type, value] : refused) {
    std::string key = "kept", why;
    EXPECT_FALSE(jet::AppendKeyColumn(key, type, true, value, &why)) << value.ToString();
    EXPECT_EQ(key, "kept") << "a refused key leaves the buffer as it was";
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
