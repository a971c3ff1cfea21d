// Index key bytes, against entries Access wrote in the samples (the catalogue's
// name index of every Jet 4 sample, compIndexTestV2000's descending Long
// index, fixedTextTestV2000's text keys, testIndexCodesV1997's Jet 3 text keys).
#include "jet/index_key.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "jet/index_pages.h"
#include "jet/text_key_codes.h"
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

// Jet 4 text in the General order, every kind of unit: the inline codes,
// the extra (accent) section, unprintable units at any position, kana flags,
// combining marks, surrogates, the empty text, trailing spaces and the
// 255-unit cut; each ascending and, where given, descending.
TEST(IndexKey, Jet4TextOfEveryKind) {
  struct Case {
    std::string text;
    const char* ascending;
    const char* descending;  // nullptr: not listed
  };
  const std::string a300(300, 'a'), a255 = std::string(254, 'a') + " " + std::string(10, 'b');
  auto repeat = [](const char* hex, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += std::string(i ? " " : "") + hex;
    return out;
  };
  const std::string a300_key = "7f " + repeat("4a", 255) + " 01 00";
  const std::string a255_key = "7f " + repeat("4a", 254) + " 01 00";
  const Case cases[] = {
      {"abc", "7f 4a 4c 4d 01 00", "80 b5 b3 b2 fe ff 00"},
      {"ABC", "7f 4a 4c 4d 01 00", "80 b5 b3 b2 fe ff 00"},
      {"a-b", "7f 4a 4c 01 01 01 01 80 0b 06 82 00", "80 b5 b3 fe fe fe fe 7f f4 f9 7d ff 00"},
      {"a.b", "7f 4a 1c 4c 01 00", "80 b5 e3 b3 fe ff 00"},
      {"café", "7f 4d 4a 53 51 01 02 02 02 0e 00", "80 b2 b5 ac ae fe fd fd fd f1 ff 00"},
      {"Мир", "7f 79 43 79 3b 79 48 01 00", "80 86 bc 86 c4 86 b7 fe ff 00"},
      {"漢字", "7f c0 b6 ac ac 01 00", "80 3f 49 53 53 fe ff 00"},
      {"-1", "7f 38 01 01 01 01 80 07 06 82 00", "80 c7 fe fe fe fe 7f f8 f9 7d ff 00"},
      {"_x", "7f 2b 03 75 01 00", "80 d4 fc 8a fe ff 00"},
      {"", "7f 01 00", "80 fe ff 00"},
      {"abc   ", "7f 4a 4c 4d 01 00", nullptr},
      {a300, a300_key.c_str(), nullptr},
      {a255, a255_key.c_str(), nullptr},
      {"ぁ", "7f 7f 02 01 01 01 a0 ff 02 80 ff 80 00", "80 80 fd fe fe fe 5f 00 fd 7f 00 7f ff 00"},
      {"かかかか", "7f 7f 0a 7f 0a 7f 0a 7f 0a 01 01 01 ff 02 80 ff 80 00", nullptr},
      {"ぁ-", "7f 7f 02 01 01 01 a0 ff 02 80 ff 80 ff 01 80 0b 06 82 00", nullptr},
      {"e\u0301", "7f 51 01 0e 00", nullptr},
      {"\u01C4-", "7f 4f 78 01 02 14 01 01 01 80 0f 06 82 00", nullptr},
      {"\U0001F600", "7f b0 3f b6 fc 01 3f 3f 00", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Key(jet::ColumnType::Text, true, jet::Value::Text(c.text)), c.ascending) << c.text;
    if (c.descending) {
      EXPECT_EQ(Key(jet::ColumnType::Text, false, jet::Value::Text(c.text)), c.descending) << c.text;
    }
  }
  // A Memo value is cut like a Text one.
  EXPECT_EQ(Key(jet::ColumnType::Memo, true, jet::Value::Text(a300)), a300_key);
}

// Values a unique index holds as one: case, width, ignored characters,
// trailing spaces, a combining accent against the precomposed letter.
TEST(IndexKey, Jet4KeyEqualTexts) {
  const std::vector<std::vector<std::string>> groups = {
      {"ab", "AB", "ａｂ", "Ａb", "a\u3400b", "ab  ", std::string("a\0b", 3)},
      {"é", "e\u0301", "É"},
      {"张三", "张三 "},
  };
  for (const auto& group : groups)
    for (const std::string& text : group) {
      EXPECT_EQ(Key(jet::ColumnType::Text, true, jet::Value::Text(text)),
                Key(jet::ColumnType::Text, true, jet::Value::Text(group[0])))
          << text;
    }
  EXPECT_NE(Key(jet::ColumnType::Text, true, jet::Value::Text("ab")),
            Key(jet::ColumnType::Text, true, jet::Value::Text("a-b")));
}

// Every UTF-16 unit has a code, of the kinds the files list, and the text of
// any one unit has a key.
TEST(IndexKey, EveryUnitHasACode) {
  std::map<jet::UnitKind, size_t> kinds;
  for (uint32_t u = 0; u < 0x10000; ++u) ++kinds[jet::GeneralUnitCode(static_cast<uint16_t>(u)).kind];
  using K = jet::UnitKind;
  EXPECT_EQ(kinds[K::Plain], 134u + 41641u);
  EXPECT_EQ(kinds[K::Accented], 59u + 1792u + 2048u);  // the surrogates' codes are computed
  EXPECT_EQ(kinds[K::Unprintable], 62u + 37u);
  EXPECT_EQ(kinds[K::Modifier], 306u);
  EXPECT_EQ(kinds[K::Kana], 276u);
  EXPECT_EQ(kinds[K::Ignored], 1u + 19180u);
  const jet::UnitCode z = jet::GeneralUnitCode(u'z');
  EXPECT_EQ(z.kind, K::Plain);
  ASSERT_EQ(z.inline_length, 1);
  EXPECT_EQ(z.bytes[0], 0x78);
}

// Keys of a multi-column index follow each other, a Null taking its flag only.
TEST(IndexKey, Jet4MultiColumnKeys) {
  jet::Table t;
  t.columns.resize(2);
  t.columns[0].type = jet::ColumnType::Long;
  t.columns[1].type = jet::ColumnType::Text;
  t.columns[1].sort_order = jet::kGeneralSortOrder;
  jet::RealIndex ri;
  ri.columns = {{0, true}, {1, true}};
  std::string key;
  ASSERT_TRUE(jet::TryIndexKey(t, ri, {jet::Value::Long(1), jet::Value::Text("abc")}, key, nullptr));
  EXPECT_EQ(Hex(key), "7f 80 00 00 01 7f 4a 4c 4d 01 00");
  ri.columns = {{1, false}, {0, true}};
  ASSERT_TRUE(jet::TryIndexKey(t, ri, {jet::Value::Long(2), jet::Value()}, key, nullptr));
  EXPECT_EQ(Hex(key), "ff 7f 80 00 00 02");
  // Another collation, or the newer General order, is refused by name.
  for (auto [order, version] : {std::pair{2052, 0}, std::pair{1033, 1}}) {
    t.columns[1].sort_order = static_cast<uint16_t>(order);
    t.columns[1].sort_version = static_cast<uint8_t>(version);
    std::string why;
    EXPECT_FALSE(jet::TryIndexKey(t, ri, {jet::Value::Long(2), jet::Value::Text("a")}, key, &why));
    EXPECT_NE(why.find("collation " + std::to_string(order) + " version " + std::to_string(version)),
              std::string::npos)
        << why;
  }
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
      jet::Value(),           jet::Value::Text(""),    jet::Value::Text("A"),   jet::Value::Text("a b"),
      jet::Value::Text("ab"), jet::Value::Text("abc"), jet::Value::Text("b1"),  jet::Value::Text("kz"),
      jet::Value::Text("w"),  jet::Value::Text("Мир"), jet::Value::Text("漢字")};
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
  // Jet 4 keys every character but needs valid UTF-8; Jet 3 has no code for
  // characters its sample lacks, nor for an empty text.
  const Case refused[] = {{F::Jet4, T::Text, jet::Value::Text("a\xFF")},
                          {F::Jet4, T::Text, jet::Value::Text("ab\xE6\xBC")},
                          {F::Jet4, T::Text, jet::Value::Text("\xF8\x88\x80\x80\x80")},
                          {F::Jet4, T::Binary, jet::Value::Binary("123456789")},
                          {F::Jet3, T::Text, jet::Value::Text("a?")},
                          {F::Jet3, T::Text, jet::Value::Text("a\x1a")},
                          {F::Jet3, T::Text, jet::Value::Text("2é")},
                          {F::Jet3, T::Text, jet::Value::Text("a é")},
                          {F::Jet3, T::Text, jet::Value::Text("星")},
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
