// The default template: the empty database the build makes from the schema
// file, and the archive Zel.ds it packs beside the program.
#include <gtest/gtest.h>

#include "old_layout.h"
#include "rtl/exception.h"
#include "rtl/files.h"
#include "rtl/paths.h"
#include "tool/settings.h"

namespace tool {
namespace {

// Builds or unpacks the default template, then compares what the engine reads back with the parsed
// schema file: table order, columns, primary key columns and row counts. The freshly built
// database and the one unpacked from the archive go through this same check, so both are held to
// one description. It expects zero rows, so it has to run before a test writes anything. The
// archive test afterwards converts a small old database into the unpacked template to show that it
// is usable.
void ExpectTheTwelveEmptyTables(const std::string& path) {
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
  auto db = jet::Database::Open(path, false);
  const std::vector<jet::TableSpec> schema = ReadTemplateSchema(testsupport::ShippedSchemaPath());
  std::vector<std::string> expected;
  for (const auto& t : schema) expected.push_back(t.name);
  EXPECT_EQ(db->TableNames(), expected);
  for (const auto& spec : schema) {
    SCOPED_TRACE(spec.name);
    const jet::Table& t = db->GetTable(spec.name);
    // The assertion stops a shorter table from being indexed past its end below. It leaves only
    // this helper, so the calling test carries on.
    ASSERT_EQ(t.columns.size(), spec.columns.size());
    for (size_t i = 0; i < spec.columns.size(); ++i) {
      EXPECT_EQ(t.columns[i].name, spec.columns[i].name);
      EXPECT_EQ(t.columns[i].type, spec.columns[i].type);
    }
    std::vector<std::string> keys;
    // A logical index gives the number of a real index, and that one holds column numbers, so
    // reaching the key's column names takes two lookups.
    for (const auto& index : t.indexes)
      if (index.primary())
        for (const auto& c : t.real_indexes[static_cast<size_t>(index.real_index)].columns)
          keys.push_back(t.columns[static_cast<size_t>(c.column)].name);
    std::vector<std::string> spec_keys;
    // Plain assignment is enough because the schema parser refuses a second key in a table. A
    // table without a key leaves the list empty, and the database must then have no primary index
    // either.
    for (const auto& index : spec.indexes) spec_keys = index.columns;
    EXPECT_EQ(keys, spec_keys);
    EXPECT_EQ(db->CountRows(t), 0u);
  }
}

TEST(TemplateArchive, TheTemplateHoldsTheTwelveTablesWithTheirKeys) {
  testsupport::TempDir dir;
  const std::string path = dir / "Zel.tmp";
  testsupport::BuildTemplate(path);
  ExpectTheTwelveEmptyTables(path);
  if (testsupport::HaveCommand("mdb-tables")) {
    std::string out;
    testsupport::RunCommand("mdb-tables -1 '" + path + "'", &out);
    EXPECT_EQ(out,
              "jibd\nbanbd\ndaybd\ngudinbd\njieshu\nkemubd\nkemujieshu\npublictimebd\nteabd\ntimebd\nrenkebd"
              "\nkechenbd\n");
    EXPECT_EQ(testsupport::MdbJson(path, "kechenbd"), "");
  }
  // The keys are enforced: a grade id cannot be written twice.
  auto db = jet::Database::Open(path, true);
  testsupport::AppendRows(*db, "jibd", {{testsupport::L(1), testsupport::T("初一")}});
  // The id repeats while the text differs, so the refusal can only come from the key. The count
  // below shows that the refused row was not kept.
  EXPECT_THROW(testsupport::AppendRows(*db, "jibd", {{testsupport::L(1), testsupport::T("again")}}),
               rtl::Exception);
  EXPECT_EQ(db->CountRows(db->GetTable("jibd")), 1u);
}

TEST(TemplateArchive, ReplacesAnExistingFile) {
  testsupport::TempDir dir;
  const std::string path = dir / "Zel.tmp";
  testsupport::WriteFileBytes(path, "not a database");
  testsupport::BuildTemplate(path);
  EXPECT_EQ(jet::Check(path), std::vector<std::string>{});
}

TEST(TemplateArchive, TheBuiltArchiveOpensWithTheArchivePasswordOnly) {
  REQUIRE_COMMAND("unzip");
  const std::string archive = rtl::ProgramFolder() + "../../bin/Zel.ds";
  if (!rtl::FileExists(archive)) GTEST_SKIP() << "the template archive was not built: " << archive;
  testsupport::TempDir dir;
  std::string out;
  // The -o option overwrites without asking, which keeps unzip from waiting for an answer. The
  // wrong password must both fail and leave no Zel.tmp behind.
  EXPECT_NE(
      testsupport::RunCommand("unzip -P 00000000 -o -d '" + dir.path() + "' '" + archive + "' 2>&1", &out),
      0);
  EXPECT_FALSE(rtl::FileExists(dir / "Zel.tmp"));
  ASSERT_EQ(testsupport::RunCommand(
                "unzip -P '" + ArchivePassword() + "' -o -d '" + dir.path() + "' '" + archive + "'", &out),
            0)
      << out;
  ExpectTheTwelveEmptyTables(dir / "Zel.tmp");

  // The extracted template takes a conversion.
  testsupport::OldSchool school;
  school.banji = {{testsupport::L(1), testsupport::L(1), testsupport::T("初一"), testsupport::T("初一(1)")}};
  school.jieshu = {{testsupport::L(5), testsupport::L(4), testsupport::L(3)}};
  testsupport::BuildOldDatabase(dir / "info.dll", school);
  testsupport::Components parts;
  const auto snapshot = testsupport::ReadOld(parts, dir / "info.dll");
  // The same connection now points at the new file; the old rows survive the switch because the
  // snapshot holds them in memory.
  testsupport::WriteNew(parts, dir / "Zel.tmp", *snapshot);
  // The connection is closed first so that the checks below open a file it no longer holds.
  parts.con1.Close();
  EXPECT_EQ(jet::Check(dir / "Zel.tmp"), std::vector<std::string>{});
  EXPECT_EQ(testsupport::ReadRows(dir / "Zel.tmp", "banbd").size(), 1u);
  EXPECT_EQ(testsupport::ReadRows(dir / "Zel.tmp", "daybd").size(), 5u);
}

}  // namespace
}  // namespace tool
