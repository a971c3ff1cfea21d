// Numeric (decimal) columns: read as mdb-json and mdb-reader read them
// (precision and scale from the column, sign byte, 16-byte magnitude), and
// written so that all three readers read the written value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cross_readers.h"
#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/row_codec.h"
#include "support/fixtures.h"

namespace {

using testsupport::CopyFixture;
using testsupport::ReadFileBytes;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The order matters: EditedCopy gives entry i of its cases to the column named here at i, and all
// readers' lines list their values in this order, so they can be compared as whole strings.
const std::vector<std::string> kColumns = {"col2", "col3", "col4", "col5", "col6", "col7"};

// Our values of the Numeric columns of table "test", one line per row.
crossread::Lines OurNumbers(const std::string& path) {
  auto db = jet::Database::Open(path, false);
  const jet::Table& t = db->GetTable("test");
  crossread::Lines lines;
  for (const jet::Row& r : db->ReadAll(t)) {
    std::string line;
    for (const std::string& c : kColumns) {
      const jet::Value& v = r.values[static_cast<size_t>(t.FindColumn(c))];
      // Null becomes \N rather than an empty string, so it shows up in a comparison and the line
      // is non-empty after the first column, which is what the tab test relies on.
      line += (line.empty() ? "" : "\t") + (v.IsNull() ? std::string("\\N") : v.AsText());
    }
    lines.push_back(line);
  }
  return lines;
}

// mdb-json's numbers as it prints them (JSON.parse would turn 12.50 into 12.5).
crossread::Lines MdbJsonNumbers(const std::string& path) {
  std::string out;
  EXPECT_EQ(RunCommand("LC_ALL=C mdb-json " + crossread::Quote(path) + " test", &out), 0);
  crossread::Lines lines;
  for (const std::string& json : crossread::Split(out)) {
    std::string line;
    for (const std::string& c : kColumns) {
      const size_t at = json.find("\"" + c + "\":");
      // mdb-json leaves a Null column out of its object, so a missing key is given the same \N
      // that OurNumbers writes.
      std::string value = "\\N";
      if (at != std::string::npos) {
        // The 3 skips the two quotes and the colon around the name: for {"col2":12.50} the key is
        // found at 1, and the value starts at 1 + 4 + 3 = 8. It then runs up to the next comma or
        // closing brace, which works because a number holds neither.
        const size_t from = at + c.size() + 3;
        value = json.substr(from, json.find_first_of(",}", from) - from);
      }
      line += (line.empty() ? "" : "\t") + value;
    }
    lines.push_back(line);
  }
  return lines;
}

// Our own reader is checked on every call; mdb-json and mdb-reader are compared only where they
// are installed, so a pass on a machine without them covers our reader alone.
void ExpectEveryReaderReads(const std::string& path, const crossread::Lines& expected) {
  EXPECT_EQ(OurNumbers(path), expected);
  if (testsupport::HaveCommand("mdb-json")) {
    EXPECT_EQ(MdbJsonNumbers(path), expected) << "mdb-json";
  }
  const std::string module = crossread::MdbReaderModule();
  if (!module.empty() && testsupport::HaveCommand("node")) {
    TempDir dir;
    EXPECT_EQ(crossread::MdbReaderRows(dir, module, path, "test", kColumns), expected) << "mdb-reader";
  }
}

// One Numeric column's scale and stored field, and the text every reader gives for it.
struct Stored {
  int scale;
  // 0x80 marks a negative value and 0x00 a positive one; the magnitude itself is unsigned.
  uint8_t sign;
  uint32_t words[4];  // the magnitude, most significant word first
  const char* text;
};

// A copy of fixedNumericTestV2000 whose six Numeric columns take the given
// precision and scales, and, when Fields is set, the stored fields of Cases.
std::string EditedCopy(const TempDir& dir, int precision, const std::vector<Stored>& cases, bool fields) {
  const std::string path = CopyFixture("mdb/fixedNumericTestV2000.mdb", dir);
  std::string bytes = ReadFileBytes(path);
  auto db = jet::Database::Open(path, false);
  const jet::Table& t = db->GetTable("test");
  const uint32_t page_size = db->Pages().PageSize();
  // Only the first row is edited, and its Null mask is left alone, so the new fields show only
  // because that row already holds a value in all six columns.
  const jet::Row row = db->ReadAll(t).at(0);
  const jet::PageRef page = db->Pages().Get(row.id.page);
  const jet::RowSlot slot = jet::DataRowSlot(db->Pages(), *page, row.id.page, row.id.row);
  auto* def = reinterpret_cast<uint8_t*>(&bytes[t.definition_page * page_size]);
  auto* data = reinterpret_cast<uint8_t*>(&bytes[row.id.page * page_size + slot.start]);
  // Offset of the first column block within the definition: past the fixed part and 12 bytes for
  // each real index. The blocks are 25 bytes each.
  const size_t blocks = 63 + 12 * t.real_indexes.size();
  for (size_t i = 0; i < cases.size(); ++i) {
    const jet::Column& c = t.columns[static_cast<size_t>(t.FindColumn(kColumns[i]))];
    uint8_t* block = def + blocks + 25 * static_cast<size_t>(c.number);
    EXPECT_EQ(block[0], 0x10);  // the Numeric type: blocks are in column-number order here
    block[11] = static_cast<uint8_t>(precision);
    block[12] = static_cast<uint8_t>(cases[i].scale);
    if (!fields) continue;
    // Fixed columns are counted from after the two-byte column count that opens a Jet 4 row.
    uint8_t* field = data + 2 + c.fixed_offset;
    field[0] = cases[i].sign;
    // The words go most significant first, but each is little-endian: 1250 in the last word puts
    // E2 04 00 00 at field + 13, the end of a 17-byte field.
    for (int w = 0; w < 4; ++w) jet::PutLe32(field + 1 + 4 * w, cases[i].words[w]);
  }
  db.reset();  // a file open for reading takes no writes on Windows
  WriteFileBytes(path, bytes);
  return path;
}

TEST(Numeric, AccessFileReadsAsMdbtoolsAndMdbReader) {
  REQUIRE_FIXTURES();
  const std::string path = testsupport::Fixture("mdb/fixedNumericTestV2000.mdb");
  auto db = jet::Database::Open(path, false);
  for (const std::string& name : kColumns) {
    const jet::Column* c = db->GetTable("test").FindColumnPtr(name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->precision, 18) << name;
    EXPECT_EQ(c->scale, 0) << name;
  }
  ExpectEveryReaderReads(path, {"1\t0\t0\t4\t-1\t1"});
}

// Scales, signs and magnitudes that reach every word of the field.
const std::vector<Stored> kStored = {
    {2, 0x00, {0, 0, 0, 1250}, "12.50"},
    {4, 0x00, {0, 0, 1, 5}, "429496.7301"},
    {3, 0x80, {0, 1, 0, 7}, "-18446744073709551.623"},
    {0, 0x00, {1, 0, 0, 0}, "79228162514264337593543950336"},
    {2, 0x00, {0, 0, 0, 5}, "0.05"},
    {1, 0x80, {0, 0, 0, 3}, "-0.3"},
};

// The second case has 1 in the third word and 5 in the last: 4294967296 + 5 = 4294967301, which
// scale 4 turns into 429496.7301. The fourth sets only the top word, 2^96, whose 29 digits exceed
// the precision of 28, so reading must not cut a value to the precision.
TEST(Numeric, ScaleSignAndEveryWordOfTheMagnitude) {
  REQUIRE_FIXTURES();
  TempDir dir;
  const std::string path = EditedCopy(dir, 28, kStored, true);
  std::string expected;
  for (const Stored& s : kStored) expected += (expected.empty() ? "" : "\t") + std::string(s.text);
  ExpectEveryReaderReads(path, {expected});
}

TEST(Numeric, WrittenValuesReadBackInEveryReader) {
  REQUIRE_FIXTURES();
  TempDir dir;
  // Only the scales count here: with fields false, EditedCopy ignores the sign, words and text.
  const std::vector<Stored> scales = {{2, 0, {}, ""}, {4, 0, {}, ""}, {3, 0, {}, ""},
                                      {0, 0, {}, ""}, {2, 0, {}, ""}, {1, 0, {}, ""}};
  const std::string path = EditedCopy(dir, 28, scales, false);
  {
    auto db = jet::Database::Open(path, true);
    const jet::Table& t = db->GetTable("test");
    auto col = [&](int i) { return t.FindColumn(kColumns[static_cast<size_t>(i)]); };
    db->DeleteAllRows(t);
    // Values are brought to the column's scale: 12.5 reads back as 12.50 and the Long -7 as -7.00,
    // while 0.30 fits scale 1 because its extra digit is zero. The nines fill the precision of 28
    // exactly.
    db->AppendRow(t, {{col(0), jet::Value::Numeric("12.5")},
                      {col(1), jet::Value::Numeric("-429496.7301")},
                      {col(2), jet::Value::Numeric("+18446744073709551.623")},
                      {col(3), jet::Value::Numeric("9999999999999999999999999999")},
                      {col(4), jet::Value::Long(-7)},
                      {col(5), jet::Value::Numeric("0.30")}});
    // Negative zero must lose its sign and 007 its leading zeros; the four columns not named
    // become Null.
    db->AppendRow(t, {{col(0), jet::Value::Numeric("-0")}, {col(3), jet::Value::Numeric("007")}});
    const std::string before = ReadFileBytes(path);
    // Refused, each leaving the file as it was.
    const struct {
      int column;
      jet::Value value;
      const char* words;
    } refused[] = {
        {0, jet::Value::Numeric("1.234"), "more decimal places than the column's 2"},
        {3, jet::Value::Numeric("12345678901234567890123456789"),
         "more digits than the column's precision 28"},
        {1, jet::Value::Numeric("12a"), "is not a decimal number"},
        {1, jet::Value::Numeric("."), "is not a decimal number"},
        {5, jet::Value::Double(1.5), "a decimal number is expected"},
    };
    for (const auto& r : refused) {
      try {
        db->AppendRow(t, {{col(r.column), r.value}});
        ADD_FAILURE() << "stored " << r.value.ToString();
      } catch (const jet::JetError& e) {
        EXPECT_NE(std::string(e.what()).find(r.words), std::string::npos) << e.what();
      }
    }
    // Comparing the whole file also catches a refused row that left a partial change behind, such
    // as a raised row count.
    EXPECT_EQ(ReadFileBytes(path), before);
  }
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
  ExpectEveryReaderReads(
      path, {"12.50\t-429496.7301\t18446744073709551.623\t9999999999999999999999999999\t-7.00\t0.3",
             "0.00\t\\N\t\\N\t7\t\\N\t\\N"});
}

}  // namespace
