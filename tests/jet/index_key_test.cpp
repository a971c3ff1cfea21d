// Index key bytes, against entries Access wrote in the samples (the catalogue's
// name index of every Jet 4 sample, compIndexTestV2000's descending Long
// index, fixedTextTestV2000's text keys, testIndexCodesV1997's Jet 3 text keys).
#include "jet/index_key.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "jet/index_pages.h"
#include "support/fixtures.h"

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

std::string Key(jet::ColumnType type, bool ascending, const jet::Value& v,
                jet::KeyFormat format = jet::KeyFormat::Jet4) {
  std::string out, why;
  EXPECT_TRUE(jet::AppendKeyColumn(out, type, ascending, v, &why, format)) << why;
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

// Text with punctuation, as the samples hold it.
TEST(IndexKey, PunctuationAsAccessWroteIt) {
  using F = jet::KeyFormat;
  struct Case {
    F format;
    bool ascending;
    const char* text;
    const char* key;
  };
  const Case cases[] = {
      // fixedTextTestV2000, users.c_user_session: the hyphen moves behind the primary part.
      {F::Jet4, true, "-1", "7f 38 01 01 01 01 80 07 06 82 00"},
      // test2V2000, the catalogue's name index.
      {F::Jet4, true, "MSP_PROJECTS", "7f 60 6b 66 2b 03 66 69 64 5b 51 4d 6d 6b 01 00"},
      // testIndexCodesV1997: Jet 3 gives every ASCII character a plain code.
      {F::Jet3, true, "324n5h.gfnfd", "7f 59 58 5a 70 5b 69 1f 68 67 70 67 64 00"},
      {F::Jet3, false, "adsgf_+=-3fsghSDF", "80 9f 9b 89 97 98 d3 e3 db e1 a6 98 89 97 96 89 9b 98 ff"},
      {F::Jet3, true, "- -", "7f 1e 11 1e 00"},
      {F::Jet3, true, "AA-'AA", "7f 60 60 1e 18 60 60 00"},
      {F::Jet3, true, "AA\tAA", "7f 60 60 11 60 60 00"},
      {F::Jet3, true, "AA\nAA", "7f 60 60 10 60 60 00"},
      {F::Jet3, false,
       "a\x7f"
       "a",
       "80 9f ef 9f ff"},
      {F::Jet3, true, "!\"#$%&()*+,./", "7f 12 13 14 15 16 17 19 1a 1b 1c 1d 1f 20 00"},
      {F::Jet3, true, ":;<=>@[\\]^`{|}~", "7f 21 22 23 24 25 27 28 29 2a 2b 2d 2e 2f 30 31 00"},
      // Jet 3 accents: a nibble per letter behind the primary part.
      {F::Jet3, true, "-ÁA-Á", "7f 1e 60 60 1e 60 04 24 00"},
      {F::Jet3, true, "-\u00a0Á--Á\u00a0-", "7f 1e 11 60 1e 1e 60 11 1e 04 40"},
      {F::Jet3, false, "aäaaÓaaƒaaäaaÛa",
       "80 9f 9f 9f 9f 8d 9f 9f cd 9f 9f 9f 9f 9f 87 9f fd 9d db dd dd 9d da ff"},
      {F::Jet3, true, "aŠa", "7f 60 76 60 02 a0"},
      {F::Jet3, false, "aça", "80 9f 9d 9f fd 6f"},
      {F::Jet3, true, "AAßAA", "7f 60 60 76 76 60 60 00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Key(jet::ColumnType::Text, c.ascending, jet::Value::Text(c.text), c.format), c.key) << c.text;
}

// testIndexCodesV1997's Table1 holds a row "AA<c>AA" for each character c
// of code page 1252: every one but '?' and 0x1A (which the sample lacks) gets
// Access's key.
TEST(IndexKey, EveryCharacterOfTheJet3Sample) {
  REQUIRE_FIXTURES();
  auto db = jet::Database::Open(testsupport::Fixture("mdb/testIndexCodesV1997.mdb"), false);
  const jet::Table& t = db->GetTable("Table1");
  const int data = t.FindColumn("data");
  std::map<std::pair<uint32_t, uint16_t>, std::string> text;
  for (const jet::Row& r : db->ReadAll(t))
    if (!r.values[data].IsNull()) text[{r.id.page, r.id.row}] = r.values[data].AsText();
  std::string computed;
  for (const jet::RealIndex& ri : t.real_indexes) {
    if (ri.columns.size() != 1 || ri.columns[0].column != data) continue;
    std::set<std::string> seen;
    for (const jet::IndexPage& leaf : jet::ReadIndexTree(db->Pages(), ri.first_page).leaves)
      for (const jet::IndexEntry& e : leaf.entries) {
        auto it = text.find({e.row.page, e.row.row});
        if (it == text.end() || it->second.size() < 5 || it->second.substr(0, 2) != "AA" ||
            it->second.substr(it->second.size() - 2) != "AA")
          continue;
        const std::string c = it->second.substr(2, it->second.size() - 4);
        const unsigned char lead = static_cast<unsigned char>(c[0]);
        if (c.size() != (lead < 0x80 ? 1u : lead < 0xE0 ? 2u : 3u)) continue;  // one character
        seen.insert(c);
        computed.clear();
        const bool known = jet::AppendKeyColumn(computed, jet::ColumnType::Text, ri.columns[0].ascending,
                                                jet::Value::Text(it->second), nullptr, jet::KeyFormat::Jet3);
        if (c == "?") {  // also what the reader shows for bytes outside the code page
          EXPECT_FALSE(known);
        } else {
          ASSERT_TRUE(known) << c;
          EXPECT_EQ(Hex(computed), Hex(e.key)) << c;
        }
      }
    for (int c = 1; c < 0x80; ++c)
      EXPECT_TRUE(seen.count(std::string(1, static_cast<char>(c))) || c == 0x1A)
          << "no row for character " << c;
    EXPECT_GE(seen.size(), 126u + 96u);  // ASCII, and 0xA0..0xFF of code page 1252
  }
}

TEST(IndexKey, RefusesWhatItCannotCompute) {
  using T = jet::ColumnType;
  using F = jet::KeyFormat;
  struct Case {
    F format;
    T type;
    jet::Value value;
  };
  // Jet 4 has no sample of a hyphen but as the first of two characters, nor
  // of other punctuation than '_'.
  const Case refused[] = {
      {F::Jet4, T::Text, jet::Value::Text("星期一")}, {F::Jet4, T::Text, jet::Value::Text("-12")},
      {F::Jet4, T::Text, jet::Value::Text("a-b")},    {F::Jet4, T::Text, jet::Value::Text("1-")},
      {F::Jet4, T::Text, jet::Value::Text("-")},      {F::Jet4, T::Text, jet::Value::Text("--")},
      {F::Jet4, T::Text, jet::Value::Text("-_")},     {F::Jet4, T::Text, jet::Value::Text("a.b")},
      {F::Jet4, T::Text, jet::Value::Text("x!")},     {F::Jet4, T::Text, jet::Value::Text("a\tb")},
      {F::Jet4, T::Text, jet::Value::Text("café")},   {F::Jet4, T::Text, jet::Value::Text("")},
      {F::Jet4, T::Binary, jet::Value::Binary("x")},  {F::Jet3, T::Text, jet::Value::Text("a?")},
      {F::Jet3, T::Text, jet::Value::Text("a\x1a")},  {F::Jet3, T::Text, jet::Value::Text("2é")},
      {F::Jet3, T::Text, jet::Value::Text("a é")},    {F::Jet3, T::Text, jet::Value::Text("星")},
      {F::Jet3, T::Text, jet::Value::Text("")}};
  for (const Case& c : refused) {
    std::string key = "kept", why;
    EXPECT_FALSE(jet::AppendKeyColumn(key, c.type, true, c.value, &why, c.format)) << c.value.ToString();
    EXPECT_EQ(key, "kept") << "a refused key leaves the buffer as it was";
    EXPECT_FALSE(why.empty());
    // The writer's callers tell these from other failures by the words.
    if (c.type == T::Text && !c.value.AsText().empty()) {
      EXPECT_NE(why.find("cannot be computed"), std::string::npos) << why;
    }
  }
}

}  // namespace
