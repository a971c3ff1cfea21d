// Whole conversions through the main window: pick an old backup, save the new
// database, then read the result with the engine and with mdbtools.
#include <gtest/gtest.h>

#include <algorithm>

#include "program_run.h"
#include "tool/old_layout.h"
#include "tool/template_schema.h"

namespace e2e {
namespace {

using testsupport::kNewTables;

// The twelve tables converted from the sample school (see tools/makesample.cpp).
const std::vector<std::pair<const char*, Lines>>& SampleTables() {
  static const std::vector<std::pair<const char*, Lines>> tables = {
      {"jibd", {"1|初一", "2|初二"}},
      {"banbd", {"1|初一(1)班|1|0", "2|初一(2)班|1|0", "3|初二(1)班|2|0", "4|初二(2)班|2|0"}},
      {"daybd", {"1|星期一", "2|星期二", "3|星期三", "4|星期四", "5|星期五"}},
      {"gudinbd", {"1|班会|5|7|1", "2|班会|5|7|2", "3|无课|3|7|3", "4|无课|3|7|4"}},
      {"jieshu", {"4|3|0"}},
      {"kemubd", {"1|语文|语|2|1", "2|数学|数|2|1", "3|英语|英|1|0", "4|物理|物|1|0"}},
      {"kemujieshu",
       {"1|1|6", "1|2|6", "1|3|5", "1|4|5", "2|1|5", "2|2|5", "2|3|5", "2|4|5", "3|1|4", "3|2|4", "3|3|4",
        "3|4|4", "4|3|3", "4|4|3"}},
      {"publictimebd", {"0|早读", "4|午休", "7|课外活动"}},
      {"teabd", {"1|王芳|王|0", "2|李强|李|0", "3|张伟|张|0", "4|刘洋|刘|0", "5|陈静|陈|0"}},
      {"timebd",
       {"1|08:00-08:45", "2|08:55-09:40", "3|10:00-10:45", "4|10:55-11:40", "5|14:00-14:45", "6|14:55-15:40",
        "7|15:50-16:35"}},
      {"renkebd",
       {"0|1|1|1|6|0", "1|1|2|1|6|0", "2|2|1|2|5|0", "3|2|2|2|5|0", "4|3|1|3|4|0", "5|3|2|3|4|0",
        "6|3|3|3|4|0", "7|3|4|3|4|0", "8|4|3|1|5|0", "9|4|4|1|5|0", "10|5|3|2|5|0", "11|5|4|2|5|0",
        "12|5|3|4|3|0", "13|5|4|4|3|0"}},
      {"kechenbd",
       {"0|1|1|1|1|1|0", "1|1|2|1|2|2|0", "2|1|3|1|3|3|0", "3|1|1|2|2|2|0", "4|1|2|2|1|1|0", "5|1|4|2|3|3|0",
        "6|1|1|3|4|1|0", "7|1|2|3|5|4|0", "8|1|1|4|5|2|0", "9|1|3|4|3|3|0", "10|2|1|1|2|2|0"}},
  };
  return tables;
}

class Conversion : public ProgramRun {
 protected:
  // The saved file holds the sample's tables, read alike by the engine and
  // by mdbtools, passes the integrity check and equals the work database.
  void ExpectSampleResult(const std::string& saved) {
    ASSERT_TRUE(rtl::FileExists(saved));
    EXPECT_EQ(jet::Check(saved), std::vector<std::string>{});
    for (const auto& [table, rows] : SampleTables()) {
      SCOPED_TRACE(table);
      EXPECT_EQ(TableLines(saved, table), rows);
    }
    if (testsupport::HaveCommand("mdb-json")) {
      for (const char* table : kNewTables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(testsupport::MdbJson(saved, table), testsupport::RenderJson(saved, table));
      }
    }
    EXPECT_EQ(testsupport::ReadFileBytes(saved), testsupport::ReadFileBytes(Program("Zel.tmp")));
  }
};

TEST_F(Conversion, TheSampleBackupConverts) {
  const std::string sample = BinDir() + "sample.lzt";
  if (!rtl::FileExists(sample)) GTEST_SKIP() << "the sample backup was not built";
  Pick(sample);
  EXPECT_EQ(form->edtFile->Text(), sample);
  EXPECT_EQ(tool::OldDbPath, Program("info.dll"));
  EXPECT_FALSE(form->con1->Connected());
  EXPECT_EQ(form->con1->ConnectionString(), tool::JetConnectionString(Program("info.dll")));
  EXPECT_TRUE(Boxes().empty());

  Save(outside / "新课表");
  EXPECT_EQ(Boxes(), Lines{"成功转换为新版数据库"});
  EXPECT_EQ(Cursors(), (std::vector<int>{rtl::crHourGlass, rtl::crDefault}));
  ExpectSampleResult(outside / "新课表.hvn");

  // The dialogs as the window asks them.
  ASSERT_EQ(ui.dialog_requests.size(), 2u);
  EXPECT_FALSE(ui.dialog_requests[0].save);
  EXPECT_EQ(ui.dialog_requests[0].filter, "老备份数据|*.lzt;*.dbs");
  EXPECT_EQ(ui.dialog_requests[0].file_name, "");
  EXPECT_EQ(ui.dialog_requests[0].options, rtl::ofHideReadOnly | rtl::ofEnableSizing);
  EXPECT_TRUE(ui.dialog_requests[1].save);
  EXPECT_EQ(ui.dialog_requests[1].filter, "新排课备份文件|*.hvn");
  EXPECT_EQ(ui.dialog_requests[1].file_name, "");
  EXPECT_EQ(ui.dialog_requests[1].default_ext, "");
  EXPECT_EQ(ui.dialog_requests[1].options,
            rtl::ofOverwritePrompt | rtl::ofHideReadOnly | rtl::ofEnableSizing);

  // The end state: the connection open on the work database, the work files
  // beside the program, the old database as the backup holds it.
  EXPECT_TRUE(form->con1->Connected());
  EXPECT_EQ(form->con1->ConnectionString(), tool::JetConnectionString(Program("Zel.tmp")));
  EXPECT_EQ(FolderListing(), (Lines{"Zel.ds", "Zel.tmp", "info.dll"}));
  const std::string entry = BuiltArchiveEntry("sample.lzt", "info.dll");
  ASSERT_FALSE(entry.empty());
  EXPECT_EQ(testsupport::ReadFileBytes(Program("info.dll")), entry);
}

// Old backups packed by other tools and in other shapes; Make runs in a
// folder that holds "info.dll" (and "docs/readme.txt", "plugin.so").
struct Packing {
  const char* name;
  const char* tool;
  const char* make;  // %P: the archive password; the archive is "backup.lzt"
  // On Windows, where the line cannot run, the same entries from the zip
  // builder: (name in the archive, file of the folder); none: not there.
  std::vector<std::pair<const char*, const char*>> built = {};
  bool stored = false;
};

const Packing kPackings[] = {
    {"TraditionalDeflated", "zip", "zip -q -X -P %P backup.lzt info.dll", {{"info.dll", "info.dll"}}},
    {"TraditionalStored", "zip", "zip -q -X -0 -P %P backup.lzt info.dll", {{"info.dll", "info.dll"}}, true},
    {"Aes256Deflated", "7z", "7z a -bd -tzip -p%P -mem=AES256 backup.lzt info.dll >/dev/null"},
    {"Aes256Stored", "7z", "7z a -bd -tzip -p%P -mem=AES256 -mx=0 backup.lzt info.dll >/dev/null"},
    {"LibarchiveAes", "bsdtar",
     "bsdtar --format zip --options zip:encryption=aes256 --passphrase %P -cf backup.lzt info.dll"},
    {"LibarchiveTraditionalStored", "bsdtar",
     "bsdtar --format zip --options zip:compression=store,zip:encryption=zipcrypt --passphrase %P -cf "
     "backup.lzt "
     "info.dll"},
    // The database inside a folder, beside files that must stay in the archive.
    {"InAFolderWithOtherEntries",
     "zip",
     "mkdir -p data/2024 docs && mv info.dll data/2024/ && zip -q -X -r -P %P backup.lzt docs/readme.txt "
     "plugin.so data/2024/info.dll",
     {{"docs/readme.txt", "docs/readme.txt"},
      {"plugin.so", "plugin.so"},
      {"data/2024/info.dll", "info.dll"}}},
    // Stored in another letter case: it still lands as "info.dll", the name the
    // connection opens.
    {"UpperCaseName",
     "zip",
     "mv info.dll INFO.DLL && zip -q -X -P %P backup.lzt INFO.DLL",
     {{"INFO.DLL", "info.dll"}}},
    {"MixedCaseInAFolder",
     "zip",
     "mkdir data && mv info.dll data/Info.Dll && zip -q -X -r -P %P backup.lzt plugin.so data/Info.Dll",
     {{"plugin.so", "plugin.so"}, {"data/Info.Dll", "info.dll"}}},
};

class PackedBackups : public Conversion, public ::testing::WithParamInterface<Packing> {};

TEST_P(PackedBackups, ConvertAsTheSampleDoes) {
  const Packing& p = GetParam();
#ifdef _WIN32
  if (p.built.empty()) GTEST_SKIP() << "packed by a POSIX shell line with the build machine's " << p.tool;
#else
  REQUIRE_COMMAND(p.tool);
#endif
  const std::string source = outside / "pack/";
  ASSERT_TRUE(rtl::ForceDirectories(source + "docs"));
  MakeSampleDatabase(source + "info.dll");
  testsupport::WriteFileBytes(source + "docs/readme.txt", "not for the program folder");
  testsupport::WriteFileBytes(source + "plugin.so", "not for the program folder");
#ifdef _WIN32
  std::vector<zipbuild::FileEntry> entries;
  for (const auto& [name, file] : p.built) {
    zipbuild::FileEntry e;
    e.name = name;
    e.data = testsupport::ReadFileBytes(source + file);
    e.deflate = !p.stored;
    e.password = tool::ArchivePassword();
    entries.push_back(e);
  }
  ASSERT_TRUE(zipbuild::WriteArchive(source + "backup.lzt", entries));
#else
  std::string make = p.make;
  for (size_t at; (at = make.find("%P")) != std::string::npos;) make.replace(at, 2, tool::ArchivePassword());
  RunIn(source, make);
#endif

  Pick(source + "backup.lzt");
  Save(outside / "result.hvn");
  EXPECT_EQ(Boxes(), Lines{"成功转换为新版数据库"});
  ExpectSampleResult(outside / "result.hvn");
  // Only the database came out of the archive, and it landed flat.
  EXPECT_EQ(FolderListing(), (Lines{"Zel.ds", "Zel.tmp", "info.dll"}));
}

INSTANTIATE_TEST_SUITE_P(Tools, PackedBackups, ::testing::ValuesIn(kPackings),
                         [](const ::testing::TestParamInfo<Packing>& info) { return info.param.name; });

// A program folder whose path holds ';' or quotes, which the connection
// string must carry whole.
TEST_F(Conversion, AProgramFolderWithSeparatorsAndQuotesInItsPath) {
  const std::string sample = BinDir() + "sample.lzt";
  if (!rtl::FileExists(sample)) GTEST_SKIP() << "the sample backup was not built";
#ifdef _WIN32
  // '"' is no file-name character here.
  const std::vector<const char*> names = {"课表;备份", "it's", "a;'b'c"};
#else
  const std::vector<const char*> names = {"课表;备份", "it's", "\"quoted\"", "a;'b\"c'"};
#endif
  for (const char* name : names) {
    SCOPED_TRACE(name);
    UseProgramFolder(folder / name + "/");
    Restart();
    ui.calls.clear();
    Pick(sample);
    Save(outside / "新课表");
    EXPECT_EQ(Boxes(), Lines{"成功转换为新版数据库"});
    ExpectSampleResult(outside / "新课表.hvn");
    EXPECT_EQ(FolderListing(), (Lines{"Zel.ds", "Zel.tmp", "info.dll"}));
  }
}

// A template that already holds a grade, a class of it, a subject and a
// teacher, and rows naming them: after the renumbering every reference, the
// template's own and the converted ones, names the row it named before.
TEST_F(Conversion, TemplateRowsKeepNamingTheirRowsAfterTheRenumbering) {
  using testsupport::L;
  using testsupport::T;
  const std::string sample = BinDir() + "sample.lzt";
  if (!rtl::FileExists(sample)) GTEST_SKIP() << "the sample backup was not built";
  const std::string stage = outside / "template/";
  ASSERT_TRUE(rtl::ForceDirectories(stage));
  testsupport::BuildTemplate(stage + "Zel.tmp");
  {
    auto db = jet::Database::Open(stage + "Zel.tmp", true);
    testsupport::AppendRows(*db, "jibd", {{L(10), T("模板级")}});
    testsupport::AppendRows(*db, "banbd", {{L(7), T("模板班"), L(10), L(0)}});
    testsupport::AppendRows(*db, "kemubd", {{L(9), T("模板课"), T("模"), L(1), L(0)}});
    testsupport::AppendRows(*db, "teabd", {{L(8), T("模板师"), T("模"), L(0)}});
    testsupport::AppendRows(*db, "kemujieshu", {{L(9), L(7), L(2)}, {L(1), L(1), L(3)}});
    testsupport::AppendRows(*db, "renkebd", {{L(100), L(8), L(7), L(9), L(3), L(0)}});
    testsupport::AppendRows(*db, "kechenbd", {{L(100), L(1), L(1), L(7), L(8), L(9), L(0)}});
  }
  ZipIn(stage, Program("Zel.ds"), {"Zel.tmp"}, tool::ArchivePassword());

  Pick(sample);
  Save(outside / "新课表");
  EXPECT_EQ(Boxes(), Lines{"成功转换为新版数据库"});
  const std::string saved = outside / "新课表.hvn";
  // Grade 10 follows the sample's grades 1..2, class 7 its classes 1..4,
  // subject 9 its subjects 1..4 and teacher 8 its teachers 1..5.
  EXPECT_EQ(TableLines(saved, "jibd"), (Lines{"3|模板级", "1|初一", "2|初二"}));
  EXPECT_EQ(TableLines(saved, "banbd").front(), "5|模板班|3|0");
  EXPECT_EQ(TableLines(saved, "kemubd").front(), "5|模板课|模|1|0");
  EXPECT_EQ(TableLines(saved, "teabd").front(), "6|模板师|模|0");
  const Lines lessons = TableLines(saved, "kemujieshu");
  EXPECT_EQ(Lines(lessons.begin(), lessons.begin() + 2), (Lines{"5|5|2", "1|1|3"}));
  EXPECT_EQ(TableLines(saved, "renkebd").front(), "100|6|5|5|3|0");
  EXPECT_EQ(TableLines(saved, "kechenbd").front(), "100|1|1|5|6|5|0");
  // The converted rows are as from the default template.
  for (const char* table : {"renkebd", "kechenbd"}) {
    SCOPED_TRACE(table);
    const Lines rows = TableLines(saved, table);
    const auto& sample_rows = std::find_if(SampleTables().begin(), SampleTables().end(), [&](const auto& t) {
                                return std::string(t.first) == table;
                              })->second;
    EXPECT_EQ(Lines(rows.begin() + 1, rows.end()), sample_rows);
  }
  EXPECT_EQ(jet::Check(saved), std::vector<std::string>{});
}

// A school built here: one subject with a class's own lesson count in the
// optional table, and an assignment row whose lesson count is no number.
// The optional table counts only when the old database spells it "bankejie".
TEST_F(Conversion, ASchoolWithItsOwnLessonCountsAndAnUnreadableAssignment) {
  using testsupport::L;
  using testsupport::T;
  for (const auto& [spelling, second_class_lessons] :
       {std::pair<const char*, const char*>{"bankejie", "1|2|3"}, {"BanKeJie", "1|2|2"}}) {
    SCOPED_TRACE(spelling);
    Restart();
    ui.calls.clear();
    testsupport::OldSchool school;
    school.banji = {{L(1), L(1), T("一年级"), T("一(1)")}, {L(2), L(1), T("一年级"), T("一(2)")}};
    school.jieshu = {{L(5), L(3), L(2)}};
    school.kemu = {{L(1), L(1), T("美术"), T("美"), L(1), L(0), L(1), L(2)}};
    school.jiaoshi = {{L(1), T("孙丽"), T("孙")}};
    school.renke_lessons_as_text = true;
    school.renke = {{L(1), L(1), L(1), T("2")}, {L(1), L(2), L(1), T("两节")}};
    school.gudin = {{L(2), T("眼保健操")}};
    school.kechenall = {{L(0), L(1), L(1), T("8:10"), T("")}};
    school.kechen = {{L(3), L(2), L(2), L(1), L(1)}};
    school.class_lessons_table = spelling;
    school.class_lessons = {{L(2), L(1), L(3)}};
    const std::string stage = outside / "school/";
    FreshFolder(stage);
    testsupport::BuildOldDatabase(stage + "info.dll", school);
    ZipIn(stage, stage + "school.dbs", {"info.dll"}, tool::ArchivePassword());

    Pick(stage + "school.dbs");
    Save(outside / "一年级");
    EXPECT_EQ(Boxes(), Lines{"成功转换为新版数据库"});
    const std::string saved = outside / "一年级.hvn";
    const std::vector<std::pair<const char*, Lines>> expected = {
        {"jibd", {"1|一年级"}},
        {"banbd", {"1|一(1)|1|0", "2|一(2)|1|0"}},
        {"daybd", {"1|星期一", "2|星期二", "3|星期三", "4|星期四", "5|星期五"}},
        {"gudinbd", {}},
        {"jieshu", {"3|2|0"}},
        {"kemubd", {"1|美术|美|1|0"}},
        {"kemujieshu", {"1|1|2", second_class_lessons}},
        {"publictimebd", {"1|眼保健操"}},
        {"teabd", {"1|孙丽|孙|0"}},
        {"timebd", {"1|8:10"}},
        {"renkebd", {"0|1|1|1|2|0"}},
        {"kechenbd", {"0|3|2|2|1|1|0"}},
    };
    for (const auto& [table, rows] : expected) {
      SCOPED_TRACE(table);
      EXPECT_EQ(TableLines(saved, table), rows);
      if (testsupport::HaveCommand("mdb-json")) {
        EXPECT_EQ(testsupport::MdbJson(saved, table), testsupport::RenderJson(saved, table));
      }
    }
    EXPECT_EQ(jet::Check(saved), std::vector<std::string>{});
    EXPECT_EQ(testsupport::ReadFileBytes(saved), testsupport::ReadFileBytes(Program("Zel.tmp")));
  }
}

// A template whose teacher and subject names carry unique text indexes: the
// sample school converts into it; a school that names two teachers alike
// stops at the second one with the unique index's duplicate-key error in the
// default error box, and no target is written.
TEST_F(Conversion, UniqueNameIndexesInTheTemplate) {
  using testsupport::L;
  using testsupport::T;
  const std::string sample = BinDir() + "sample.lzt";
  if (!rtl::FileExists(sample)) GTEST_SKIP() << "the sample backup was not built";
  const std::string stage = outside / "template/";
  ASSERT_TRUE(rtl::ForceDirectories(stage));
  std::vector<jet::TableSpec> tables = tool::ReadTemplateSchema(testsupport::ShippedSchemaPath());
  for (jet::TableSpec& t : tables) {
    if (t.name == "teabd") t.indexes.push_back({"byteaname", {"teaname"}, false, true});
    if (t.name == "kemubd") t.indexes.push_back({"bykemuname", {"kemuname"}, false, true});
  }
  tool::CreateTemplateDatabase(stage + "Zel.tmp", tables);
  ZipIn(stage, Program("Zel.ds"), {"Zel.tmp"}, tool::ArchivePassword());

  Pick(sample);
  Save(outside / "新课表");
  EXPECT_EQ(Boxes(), Lines{"成功转换为新版数据库"});
  ExpectSampleResult(outside / "新课表.hvn");

  testsupport::OldSchool s;
  s.banji = {{L(1), L(1), T("高一"), T("高一(1)班")}};
  s.jieshu = {{L(5), L(4), L(4)}};
  s.kemu = {{L(1), L(1), T("化学"), T("化"), L(1), L(0), L(1), L(3)}};
  s.jiaoshi = {{L(1), T("赵敏"), T("赵")}, {L(2), T("赵敏"), T("敏")}};
  s.renke = {{L(1), L(1), L(1), L(3)}};
  s.gudin = {{L(1), T("升旗")}};
  s.kechenall = {{L(0), L(1), L(1), T("7:50"), T("")}};
  s.kechen = {{L(1), L(1), L(1), L(1), L(1)}};
  const std::string pack = outside / "pack/";
  ASSERT_TRUE(rtl::ForceDirectories(pack));
  testsupport::BuildOldDatabase(pack + "info.dll", s);
  ZipIn(pack, pack + "twice.lzt", {"info.dll"}, tool::ArchivePassword());
  Restart();
  ui.calls.clear();
  Pick(pack + "twice.lzt");
  Save(outside / "twice");
  const Lines boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("error: ", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("duplicate a key of the unique index \"byteaname\""), std::string::npos)
      << boxes[0];
  EXPECT_FALSE(rtl::FileExists(outside / "twice.hvn"));
}

}  // namespace
}  // namespace e2e
