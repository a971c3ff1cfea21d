// Appending, deleting and updating rows in databases the engine created:
// afterwards our reader, mdb-json, mdb-count and mdb-reader read the same rows,
// and the integrity check passes.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "cross_readers.h"
#include "jet/database.h"
#include "jet/index_pages.h"
#include "jet/page_file.h"
#include "jet/page_writer.h"
#include "jet/table_writer.h"
#include "rtl/files.h"
#include "support/fixtures.h"
#include "table_specs.h"

namespace {

using crossread::ExpectReadersAgree;
using crossread::Lines;
using tablespecs::Kechen;
using tablespecs::Mixed;
using testsupport::TempDir;
using T = jet::ColumnType;

// The message a refused call gives ("" when it was not refused).
std::string Refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const jet::JetError& e) {
    return e.what();
  }
  return "";
}

std::string Line(std::initializer_list<std::string> values) {
  std::string out;
  for (const std::string& v : values) out += (out.empty() ? "" : "\t") + v;
  return out;
}

TEST(Append, MixedColumnsNullsAutonumberAndMemo) {
  TempDir dir;
  const std::string path = dir / "t.mdb";
  jet::CreateDatabase(path);
  Lines expected;
  {
    auto db = jet::Database::Open(path, true);
    jet::CreateTable(*db, Mixed());
    const jet::Table& t = db->GetTable("mixed");
    const std::string long_note(1500, 'x');
    db->AppendRow(t, {{1, jet::Value::Integer(-7)},
                      {2, jet::Value::Byte(200)},
                      {3, jet::Value::Text("Alpha")},
                      {4, jet::Value::Memo("short memo")}});
    db->AppendRow(
        t, {{3, jet::Value::Text("Beta")}, {4, jet::Value::Memo(long_note)}, {5, jet::Value::Long(-1)}});
    db->AppendRow(t, {{0, jet::Value::Long(10)},
                      {3, jet::Value::Text("Gamma")},
                      {4, jet::Value::Memo("星期一")},
                      {1, jet::Value::Integer(32767)}});
    db->AppendRow(t, {{3, jet::Value::Text("ab")}});
    expected = {Line({"1", "-7", "200", "Alpha", "short memo", "\\N"}),
                Line({"2", "\\N", "\\N", "Beta", long_note, "-1"}),
                Line({"10", "32767", "\\N", "Gamma", "星期一", "\\N"}),
                Line({"11", "\\N", "\\N", "ab", "\\N", "\\N"})};
    EXPECT_EQ(t.autonumber, 11u);
  }
  ExpectReadersAgree(path, "mixed", expected);
}

// A table past 512 pages: its owned-pages map, the free-space map and the
// global map can no longer be inline from page 0 and become reference maps.
TEST(Append, MapsGrowIntoReferenceMaps) {
  TempDir dir;
  const std::string path = dir / "big.mdb";
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, Kechen("kechenbd"));
  const jet::Table& t = db->GetTable("kechenbd");
  const int n = 70000;
  Lines expected;
  for (int i = 0; i < n; ++i) {
    db->AppendRow(t, {{0, jet::Value::Long(i)}, {1, jet::Value::Long(i % 7)}, {6, jet::Value::Long(0)}});
    expected.push_back(std::to_string(i) + "\t" + std::to_string(i % 7) + "\t\\N\t\\N\t\\N\t\\N\t0");
  }
  EXPECT_GT(db->Pages().PageCount(), 600u);
  ExpectReadersAgree(path, "kechenbd", expected);
  // Emptied and refilled, the pages are used again rather than the file growing.
  const uint32_t pages = db->Pages().PageCount();
  db->DeleteAllRows(t);
  for (int i = 0; i < 1000; ++i)
    db->AppendRow(t, {{0, jet::Value::Long(i)}, {1, jet::Value::Long(i % 7)}, {6, jet::Value::Long(0)}});
  EXPECT_EQ(db->Pages().PageCount(), pages);
  expected.resize(1000);
  ExpectReadersAgree(path, "kechenbd", expected);
}

// A file growing by thousands of pages: the writer's page copies stay bounded,
// and what it reads again after letting them go is what it wrote.
TEST(Append, PageCopiesStayBoundedAsTheFileGrows) {
  TempDir dir;
  const std::string path = dir / "grow.mdb";
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, Mixed());
  const jet::Table& t = db->GetTable("mixed");
  const int n = 3000;
  size_t most = 0;
  for (int i = 0; i < n; ++i) {
    db->AppendRow(t, {{3, jet::Value::Text("row" + std::to_string(i))},
                      {4, jet::Value::Memo(std::string(3000, static_cast<char>('a' + i % 26)))}});
    most = std::max(most, db->Writes().writer().WorkingCopies());
  }
  EXPECT_GT(db->Pages().PageCount(), 2 * jet::WriteState::kWorkingCopiesKept);
  EXPECT_LE(most, jet::WriteState::kWorkingCopiesKept + 16);
  db.reset();
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
  auto again = jet::Database::Open(path);
  const std::vector<jet::Row> rows = again->ReadAll(again->GetTable("mixed"));
  ASSERT_EQ(rows.size(), static_cast<size_t>(n));
  EXPECT_EQ(rows[n - 1].values[4].AsText(), std::string(3000, static_cast<char>('a' + (n - 1) % 26)));
}

// Rows small enough for more than 255 on a page: row pointers keep the row in
// one byte, so a page takes no more.
TEST(Append, TinyRowsStopAt255APage) {
  TempDir dir;
  const std::string path = dir / "tiny.mdb";
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, {"t", {{"b", T::Byte, 0, true}}, {{"PrimaryKey", {"b"}, true, false}}});
  const jet::Table& t = db->GetTable("t");
  Lines expected;
  for (int i = 0; i < 256; ++i) {
    const jet::RowId id = db->AppendRow(t, {{0, jet::Value::Byte(static_cast<uint8_t>(i))}});
    EXPECT_LT(id.row, 255) << i;
    expected.push_back(std::to_string(i));
  }
  ExpectReadersAgree(path, "t", expected);
}

// A copy taken after every post, while the database is open, is a complete
// database: appends to two keyed tables, key renumbering, an emptied table.
TEST(WriteThrough, CopyAfterEveryPostPassesTheCheck) {
  TempDir dir;
  const std::string path = dir / "live.mdb";
  const std::string copy = dir / "copy.mdb";
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, Kechen("kechenbd"));
  jet::CreateTable(*db, {"teabd",
                         {{"teaid", T::Long}, {"teaname", T::Text, 50}, {"islock", T::Long}},
                         {{"PrimaryKey", {"teaid"}, true, false}}});
  const jet::Table& k = db->GetTable("kechenbd");
  const jet::Table& tea = db->GetTable("teabd");
  int posts = 0;
  auto post = [&](const std::function<void()>& write) {
    write();
    ++posts;
    ASSERT_TRUE(rtl::CopyFile(path, copy, false));
    ASSERT_EQ(jet::Check(copy), std::vector<std::string>{}) << "copy after post " << posts;
  };
  for (int i = 0; i < 60; ++i)
    post([&] {
      db->AppendRow(tea,
                    {{0, jet::Value::Long(3 * i + 5)}, {1, jet::Value::Text("教师" + std::to_string(i))}});
    });
  for (int i = 0; i < 250; ++i)
    post([&] {
      db->AppendRow(k, {{0, jet::Value::Long(i)}, {3, jet::Value::Long(i % 9)}, {6, jet::Value::Long(0)}});
    });
  std::vector<jet::Row> teachers = db->ReadAll(tea);
  int32_t counter = 0;
  for (const jet::Row& r : teachers)
    post([&] { db->UpdateRow(tea, r.id, {{0, jet::Value::Long(++counter)}}); });
  post([&] { db->DeleteAllRows(k); });
  for (int i = 0; i < 20; ++i) post([&] { db->AppendRow(k, {{0, jet::Value::Long(1000 + i)}}); });
  EXPECT_EQ(posts, 60 + 250 + 60 + 1 + 20);
}

// Empty texts are values, not Nulls, for every reader.
TEST(Append, EmptyTextIsNotNull) {
  TempDir dir;
  const std::string path = dir / "empty.mdb";
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, {"t", {{"id", T::Long}, {"s", T::Text, 10}, {"m", T::Memo}}, {}});
  const jet::Table& t = db->GetTable("t");
  db->AppendRow(t, {{0, jet::Value::Long(1)}, {1, jet::Value::Text("")}, {2, jet::Value::Memo("")}});
  db->AppendRow(t, {{0, jet::Value::Long(2)}});
  EXPECT_THROW(db->AppendRow(t, {{0, jet::Value::Text("x")}}), jet::JetError);
  EXPECT_THROW(db->AppendRow(t, {{1, jet::Value::Long(5)}}), jet::JetError);
  const Lines json = {"1\t\\N\t\\N", "2\t\\N\t\\N"};
  ExpectReadersAgree(path, "t", {"1\t\t", "2\t\\N\t\\N"}, &json);
}

// Text values changed in place: the row is packed again in its slot, its
// index entries move; a change the page has no room for is refused.
TEST(Update, TextInPlace) {
  TempDir dir;
  const std::string path = dir / "text.mdb";
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, {"t",
                         {{"id", T::Long}, {"name", T::Text, 20}, {"note", T::Text, 255}},
                         {{"PrimaryKey", {"id"}, true, false}, {"byname", {"name"}, false, true}}});
  const jet::Table& t = db->GetTable("t");
  Lines expected;
  std::vector<jet::RowId> ids;
  for (int i = 0; i < 20; ++i) {
    const std::string note = i == 0 ? "x" : std::string(180, static_cast<char>('a' + i % 26));
    ids.push_back(db->AppendRow(t, {{0, jet::Value::Long(i)},
                                    {1, jet::Value::Text("name" + std::to_string(i))},
                                    {2, jet::Value::Text(note)}}));
    expected.push_back(std::to_string(i) + "\tname" + std::to_string(i) + "\t" + note);
  }
  db->UpdateRow(t, ids[3], {{1, jet::Value::Text("renamed")}});
  expected[3] = "3\trenamed\t" + std::string(180, 'd');
  EXPECT_NE(Refusal([&] {
              db->UpdateRow(t, ids[4], {{1, jet::Value::Text("RENAMED")}});
            }).find("duplicate a key of the unique index \"byname\"; the row was not changed"),
            std::string::npos);
  const std::string before = testsupport::ReadFileBytes(path);
  ASSERT_EQ(ids[0].page, ids[19].page) << "the rows should share one page";
  const uint8_t* page = db->Pages().Get(ids[0].page)->data();
  ASSERT_LT(page[2] | page[3] << 8, 250) << "the page should be nearly full";
  // Grown past the page's room, the row is refused, saying so.
  const std::string refused = Refusal([&] {
    db->UpdateRow(t, ids[0], {{2, jet::Value::Text(std::string(255, 'z'))}});
  });
  EXPECT_NE(refused.find("was not changed: with the new values it takes"), std::string::npos) << refused;
  EXPECT_NE(refused.find("no longer fits its page"), std::string::npos) << refused;
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
  ExpectReadersAgree(path, "t", expected);
}

// Memos too long for their row go to long-value pages: one row, or a chain.
TEST(Append, LongMemosLeaveTheRow) {
  TempDir dir;
  const std::string path = dir / "memo.mdb";
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, {"notes", {{"id", T::Long}, {"a", T::Memo}, {"b", T::Memo}}, {}});
  const jet::Table& t = db->GetTable("notes");
  const std::string one(1500, 'y'), two(1600, 'z'), chained(9000, 'w'),
      cjk = "课程表" + std::string(3000, 'v');
  db->AppendRow(t, {{0, jet::Value::Long(1)}, {1, jet::Value::Memo(one)}, {2, jet::Value::Memo(two)}});
  db->AppendRow(t, {{0, jet::Value::Long(2)}, {1, jet::Value::Memo(chained)}});
  db->AppendRow(t, {{0, jet::Value::Long(3)}, {2, jet::Value::Memo(cjk)}, {1, jet::Value::Memo("short")}});
  ExpectReadersAgree(path, "notes",
                     {"1\t" + one + "\t" + two, "2\t" + chained + "\t\\N", "3\tshort\t" + cjk});
  db->DeleteAllRows(t);
  ExpectReadersAgree(path, "notes", {});
  db->AppendRow(t, {{0, jet::Value::Long(4)}, {1, jet::Value::Memo(chained)}});
  ExpectReadersAgree(path, "notes", {"4\t" + chained + "\t\\N"});
}

// Memos longer than a row can hold (32,767 characters and more, alone or
// several in one row) go to long-value pages whole: every reader reads them
// back character for character (mdb-json prints no more than 199,999
// characters of a memo, the size of its value buffer).
TEST(Append, MemosOfAnyLength) {
  TempDir dir;
  const std::string path = dir / "long.mdb";
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, {"notes",
                         {{"id", T::Long, 0, true}, {"a", T::Memo}, {"b", T::Memo}, {"c", T::Memo}},
                         {{"pk", {"id"}, true, false}}});
  const jet::Table& t = db->GetTable("notes");
  auto text = [](size_t n, int seed) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) s.push_back(static_cast<char>('a' + (i * 7 + seed) % 26));
    return s;
  };
  const struct {
    size_t a, b, c;
  } rows[] = {
      {32768, 0, 0}, {100000, 0, 0}, {1000000, 0, 0}, {17000, 17000, 0}, {60000, 32800, 5}, {40000, 1, 40000},
  };
  Lines expected, mdb_json;
  int id = 0;
  for (const auto& r : rows) {
    std::vector<std::pair<int, jet::Value>> values = {{0, jet::Value::Long(++id)}};
    std::string line = std::to_string(id), json_line = line;
    for (const auto& [column, n] : {std::pair{1, r.a}, std::pair{2, r.b}, std::pair{3, r.c}}) {
      if (n == 0) {
        line += "\t\\N";
        json_line += "\t\\N";
        continue;
      }
      const std::string memo = text(n, id * 3 + column);
      values.emplace_back(column, jet::Value::Memo(memo));
      line += "\t" + memo;
      json_line += "\t" + memo.substr(0, 199999);
    }
    db->AppendRow(t, values);
    expected.push_back(line);
    mdb_json.push_back(json_line);
  }
  ExpectReadersAgree(path, "notes", expected, &mdb_json);
}

// Enough rows for new data pages, a second index level and a tail leaf; then
// refusals that must leave the file as it was; then delete all and renumber.
TEST(Append, ManyRowsRefusalsDeleteAndRenumber) {
  TempDir dir;
  const std::string path = dir / "k.mdb";
  jet::CreateDatabase(path);
  const int n = 3000;
  Lines expected;
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, Kechen("kechenbd"));
  jet::TableSpec names{"names",
                       {{"id", T::Long, 0, true}, {"name", T::Text, 20, true}},
                       {{"PrimaryKey", {"id"}, true, false}, {"byname", {"name"}, false, true}}};
  jet::CreateTable(*db, names);
  const jet::Table& k = db->GetTable("kechenbd");
  for (int i = 0; i < n; ++i) {
    std::vector<std::pair<int, jet::Value>> v;
    for (int c = 0; c < 7; ++c) v.emplace_back(c, jet::Value::Long(c == 0 ? i : (i * 7 + c) % 50));
    db->AppendRow(k, v);
    std::string line = std::to_string(i);
    for (int c = 1; c < 7; ++c) line += "\t" + std::to_string((i * 7 + c) % 50);
    expected.push_back(line);
    if (i % 997 == 0) {
      EXPECT_EQ(jet::Check(path), std::vector<std::string>{}) << "after row " << i;
    }
  }
  ExpectReadersAgree(path, "kechenbd", expected);

  const std::string before = testsupport::ReadFileBytes(path);
  const jet::Table& t = db->GetTable("names");
  db->AppendRow(t, {{0, jet::Value::Long(1)}, {1, jet::Value::Text("One")}});
  const std::string with_one = testsupport::ReadFileBytes(path);
  struct Refused {
    const char* why;
    std::vector<std::pair<int, jet::Value>> values;
  };
  const std::vector<Refused> refused = {
      {"duplicate primary key", {{0, jet::Value::Long(1)}, {1, jet::Value::Text("Two")}}},
      {"duplicate unique text", {{0, jet::Value::Long(2)}, {1, jet::Value::Text("ONE")}}},
      {"duplicate unique text in full width", {{0, jet::Value::Long(3)}, {1, jet::Value::Text("ｏｎｅ")}}},
      {"required column left Null", {{1, jet::Value::Text("Four")}}},
      {"text too long", {{0, jet::Value::Long(5)}, {1, jet::Value::Text(std::string(21, 'a'))}}},
      {"no such column", {{0, jet::Value::Long(6)}, {9, jet::Value::Long(1)}}},
  };
  for (const Refused& r : refused) {
    EXPECT_THROW(db->AppendRow(t, r.values), jet::JetError) << r.why;
    EXPECT_EQ(testsupport::ReadFileBytes(path), with_one) << r.why << ": the file changed";
  }
  EXPECT_NE(before, with_one);
  ExpectReadersAgree(path, "names", {"1\tOne"});

  // Renumber a tenth of the keys far away, as a key renumbering does, then delete everything.
  std::vector<jet::Row> rows = db->ReadAll(k);
  for (size_t i = 0; i < rows.size(); i += 10) {
    db->UpdateRow(k, rows[i].id, {{0, jet::Value::Long(static_cast<int32_t>(100000 + i))}});
    expected[i] = std::to_string(100000 + i) + expected[i].substr(expected[i].find('\t'));
  }
  EXPECT_THROW(db->UpdateRow(k, rows[1].id, {{0, jet::Value::Long(100000)}}), jet::JetError);
  ExpectReadersAgree(path, "kechenbd", expected);
  db->DeleteAllRows(k);
  ExpectReadersAgree(path, "kechenbd", {});
  db->AppendRow(k, {{0, jet::Value::Long(5)}});
  ExpectReadersAgree(path, "kechenbd", {"5\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N"});
}

// Long text keys in random order: leaves split in the middle, the tree grows a
// third level, and keys moved away empty whole leaves. A copy of the file
// taken between posts, with the database still open, must pass the check.
TEST(Append, DeepTextIndexInRandomOrderAndCopiesBetweenPosts) {
  TempDir dir;
  const std::string path = dir / "deep.mdb";
  const std::string copy = dir / "copy.mdb";
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, {"words",
                         {{"id", T::Long, 0, true}, {"word", T::Text, 200, true}},
                         {{"PrimaryKey", {"id"}, true, false}, {"byword", {"word"}, false, true}}});
  const jet::Table& t = db->GetTable("words");
  auto word = [](uint32_t n) {
    std::string w;
    for (int i = 0; i < 6; ++i, n /= 26) w.push_back(static_cast<char>('a' + n % 26));
    return w + std::string(180, 'q') + std::to_string(n);
  };
  const int n = 600;
  std::vector<uint32_t> keys;
  uint32_t x = 12345;
  for (int i = 0; i < n; ++i) keys.push_back(x = x * 1103515245u + 12345u);
  std::map<int, std::string> rows;
  for (int i = 0; i < n; ++i) {
    db->AppendRow(t, {{0, jet::Value::Long(i)}, {1, jet::Value::Text(word(keys[i] >> 8))}});
    rows[i] = word(keys[i] >> 8);
    if (i % 53 == 0) {
      ASSERT_TRUE(rtl::CopyFile(path, copy, false));
      EXPECT_EQ(jet::Check(copy), std::vector<std::string>{}) << "copy after post " << i;
    }
  }
  auto expected = [&] {
    Lines lines;
    for (const jet::Row& r : db->ReadAll(t))
      lines.push_back(std::to_string(r.values[0].AsInt64()) + "\t" +
                      rows[static_cast<int>(r.values[0].AsInt64())]);
    return lines;
  };
  ExpectReadersAgree(path, "words", expected());
  {
    const jet::IndexTree tree = jet::ReadIndexTree(db->Pages(), t.real_indexes[1].first_page);
    EXPECT_GT(tree.intermediate.size(), 2u) << "the text index should have three levels";
    EXPECT_TRUE(tree.problems.empty());
  }
  // Move the first half of the ids past the others: the leaves they sat on empty out.
  const std::vector<jet::Row> all = db->ReadAll(t);
  for (const jet::Row& r : all) {
    const int id = static_cast<int>(r.values[0].AsInt64());
    if (id >= n / 2) continue;
    db->UpdateRow(t, r.id, {{0, jet::Value::Long(id + 10 * n)}});
    rows[id + 10 * n] = rows[id];
    rows.erase(id);
    if (id % 41 == 0) {
      ASSERT_TRUE(rtl::CopyFile(path, copy, false));
      EXPECT_EQ(jet::Check(copy), std::vector<std::string>{}) << "copy after update of " << id;
    }
  }
  ExpectReadersAgree(path, "words", expected());
}

}  // namespace
