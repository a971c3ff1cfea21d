// The ways a pick or a save ends other than in a converted file, through the
// main window: the boxes shown in order, the cursor, the connection, the work
// files and the target left behind.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>

#include "program_run.h"
#include "tool/old_layout.h"

namespace e2e {
namespace {

using testsupport::L;
using testsupport::T;

class EdgeCases : public ProgramRun {
 protected:
  // Packs Database as the entry "info.dll" of Archive with Password.
  void Pack(const std::string& database, const std::string& archive,
            const std::string& password = tool::ArchivePassword()) {
    const std::string stage = outside / "stage/";
    ASSERT_TRUE(rtl::ForceDirectories(stage));
    ASSERT_TRUE(rtl::CopyFile(database, stage + "info.dll", false));
    ZipIn(stage, archive, {"info.dll"}, password);
    packed_[archive] = testsupport::ReadFileBytes(stage + "info.dll");
    rtl::DeleteFile(stage + "info.dll");
  }
  // The sample school's backup, under Name outside the program folder.
  std::string GoodBackup(const std::string& name = "good.lzt") {
    const std::string database = outside / "sample.mdb";
    if (!rtl::FileExists(database)) MakeSampleDatabase(database);
    Pack(database, outside / name);
    return outside / name;
  }
  // A one-class school in the old layout without table OmitTable, or whose
  // table OmitTable lacks the column OmitColumn.
  std::string BrokenSchoolBackup(const std::string& omit_table, const std::string& omit_column) {
    testsupport::OldSchool s;
    s.banji = {{L(1), L(1), T("高一"), T("高一(1)班")}};
    s.jieshu = {{L(5), L(4), L(4)}};
    s.kemu = {{L(1), L(1), T("化学"), T("化"), L(1), L(0), L(1), L(3)}};
    s.jiaoshi = {{L(1), T("赵敏"), T("赵")}};
    s.renke = {{L(1), L(1), L(1), L(3)}};
    s.gudin = {{L(1), T("升旗")}};
    s.kechenall = {{L(0), L(1), L(1), T("7:50"), T("")}};
    s.kechen = {{L(1), L(1), L(1), L(1), L(1)}};
    std::vector<testsupport::TestTable> kept;
    for (auto& t : testsupport::OldLayoutTables(s)) {
      if (t.spec.name == omit_table && omit_column.empty()) continue;
      for (size_t i = 0; i < t.spec.columns.size(); ++i)
        if (t.spec.name == omit_table && t.spec.columns[i].name == omit_column) {
          t.spec.columns.erase(t.spec.columns.begin() + static_cast<std::ptrdiff_t>(i));
          for (auto& row : t.rows) row.erase(row.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      kept.push_back(std::move(t));
    }
    const std::string database = outside / "broken.mdb";
    rtl::DeleteFile(database);
    testsupport::BuildDatabase(database, kept);
    Pack(database, outside / "broken.lzt");
    return outside / "broken.lzt";
  }
  // The entry "info.dll" of Archive, as unzip reads it (on Windows, where
  // it does not run: the bytes Pack put there).
  std::string EntryOf(const std::string& archive) {
#ifdef _WIN32
    return packed_[archive];
#else
    std::string bytes;
    testsupport::RunCommand("unzip -p -P " + tool::ArchivePassword() + " " + Quoted(archive) + " info.dll",
                            &bytes);
    return bytes;
#endif
  }
  // The template's work database as "Zel.ds" holds it.
  std::string FreshTemplate() { return BuiltArchiveEntry("Zel.ds", "Zel.tmp"); }
  // The message the default error box shows when the old database is missing.
  static std::string MissingFileError(const std::string& path) {
    try {
      jet::Database::Open(path, false);
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
    return "error: (none)";
  }

  std::map<std::string, std::string> packed_;  // archive -> its "info.dll"
};

TEST_F(EdgeCases, ACancelledPickForgetsTheEarlierOne) {
  const std::string backup = GoodBackup();
  Pick(backup);
  Pick("");
  EXPECT_EQ(tool::OldDbPath, "");
  EXPECT_EQ(form->edtFile->Text(), backup);  // the screen does not change
  EXPECT_EQ(form->con1->ConnectionString(), tool::JetConnectionString(Program("info.dll")));
  Save(outside / "never.hvn");
  EXPECT_EQ(Boxes(), Lines{"未选择老数据库"});
  EXPECT_EQ(ui.dialog_requests.size(), 2u);  // no save dialog
  EXPECT_FALSE(rtl::FileExists(outside / "never.hvn"));
}

TEST_F(EdgeCases, ACancelledSaveEndsWithoutAMessage) {
  Pick(GoodBackup());
  Save("");
  EXPECT_EQ(Boxes(), Lines{});
  EXPECT_EQ(Cursors(), std::vector<int>{});
  EXPECT_FALSE(rtl::FileExists(Program("Zel.tmp")));
  EXPECT_FALSE(form->con1->Connected());
}

TEST_F(EdgeCases, ATypedNameThatDoesNotExistEndsThePickSilently) {
  testsupport::WriteFileBytes(Program("info.dll"), "earlier database");
  const std::string typed = outside / "没有这个文件.lzt";
  Pick(typed);
  EXPECT_EQ(Boxes(), Lines{});
  EXPECT_EQ(form->edtFile->Text(), "");
  EXPECT_EQ(tool::OldDbPath, typed);
  EXPECT_EQ(testsupport::ReadFileBytes(Program("info.dll")), "earlier database");
  // The save's first check passes; the connection was never set, so the
  // listing of the old tables fails, before the hourglass.
  Save(outside / "x");
  const Lines boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "error: Invalid connection string: no Data Source");
  EXPECT_EQ(Cursors(), std::vector<int>{});
  EXPECT_EQ(testsupport::ReadFileBytes(Program("Zel.tmp")), FreshTemplate());
  EXPECT_FALSE(rtl::FileExists(outside / "x.hvn"));
}

TEST_F(EdgeCases, AFileThatIsNoZipShowsTheReadersMessage) {
  testsupport::WriteFileBytes(Program("info.dll"), "earlier database");
  const std::string picked = outside / "课表.lzt";
  testsupport::WriteFileBytes(picked, std::string(300, 'x'));
  Pick(picked);
  EXPECT_EQ(Boxes(), Lines{"error: Incomplete Zip File"});
  EXPECT_EQ(form->edtFile->Text(), picked);
  EXPECT_EQ(tool::OldDbPath, picked);
  EXPECT_FALSE(rtl::FileExists(Program("info.dll")));
  EXPECT_EQ(form->con1->ConnectionString(), "");
}

// Backups that yield no database: the pick says nothing, the save fails where
// the connection first opens the missing file, before the hourglass, with a
// fresh work database unpacked.
TEST_F(EdgeCases, BackupsWithoutTheDatabase) {
#ifdef _WIN32
  GTEST_SKIP() << "its backups are made by POSIX shell lines with the build machine's zip and 7z";
#endif
  struct Case {
    const char* name;
    const char* tool;
    const char* make;  // run in a folder holding "info.dll", "info.txt" and "other.dll"; makes "backup.lzt"
  };
  const Case cases[] = {
      {"an empty file", "true", ": > backup.lzt"},
      {"another password", "zip", "zip -q -X -P 00000000 backup.lzt info.dll"},
      {"another password, AES", "7z", "7z a -bd -tzip -p00000000 -mem=AES256 backup.lzt info.dll >/dev/null"},
      {"no info.dll entry", "zip", "zip -q -X -P %P backup.lzt info.txt other.dll"},
      {"info.dll as part of a longer name", "zip",
       "mv info.dll old-info.dll && zip -q -X -P %P backup.lzt old-info.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!testsupport::HaveCommand(c.tool)) continue;
    const std::string source = outside / "source/";
    RunIn(outside.path(), "rm -rf source && mkdir source");
    MakeSampleDatabase(source + "info.dll");
    testsupport::WriteFileBytes(source + "info.txt", "text");
    testsupport::WriteFileBytes(source + "other.dll", "library");
    std::string make = c.make;
    if (size_t at = make.find("%P"); at != std::string::npos) make.replace(at, 2, tool::ArchivePassword());
    RunIn(source, make);
    rtl::DeleteFile(Program("Zel.tmp"));
    ui.calls.clear();

    Pick(source + "backup.lzt");
    EXPECT_EQ(Boxes(), Lines{});
    EXPECT_EQ(FolderListing(), Lines{"Zel.ds"});
    EXPECT_EQ(tool::OldDbPath, Program("info.dll"));
    Save(outside / "x.hvn");
    EXPECT_EQ(Boxes(), Lines{MissingFileError(Program("info.dll"))});
    EXPECT_EQ(Cursors(), std::vector<int>{});
    EXPECT_EQ(testsupport::ReadFileBytes(Program("Zel.tmp")), FreshTemplate());
    EXPECT_FALSE(rtl::FileExists(outside / "x.hvn"));
    EXPECT_FALSE(form->con1->Connected());
  }
}

TEST_F(EdgeCases, PickingTheSameBackupAgainUnpacksItAgain) {
  const std::string backup = GoodBackup();
  Pick(backup);
  testsupport::WriteFileBytes(Program("info.dll"), "changed");
  Pick(backup);
  EXPECT_EQ(Boxes(), Lines{});
  EXPECT_EQ(testsupport::ReadFileBytes(Program("info.dll")), EntryOf(backup));
}

// Two entries named "info.dll", in any letter case, land on the same file:
// the second meets the reader's question, and "No" keeps the first.
TEST_F(EdgeCases, ASecondInfoDllMeetsTheOverwriteQuestion) {
  for (const char* second : {"old/info.dll", "old/INFO.DLL"}) {
    SCOPED_TRACE(second);
    ui.calls.clear();
    const std::string source = outside / "two/";
    FreshFolder(source);
    ASSERT_TRUE(rtl::ForceDirectories(source + "old"));
    MakeSampleDatabase(source + "info.dll");
    testsupport::WriteFileBytes(source + second, "an older copy");
    const std::string archive = outside / (std::string(second).substr(4) + ".lzt");
    ZipIn(source, archive, {"info.dll", second}, tool::ArchivePassword());
    ui.box_answers.push_back(rtl::IDNO);
    Pick(archive);
    const Lines boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "ask: Replace existing file " + std::string(second).substr(4) + "?");
    EXPECT_EQ(testsupport::ReadFileBytes(Program("info.dll")),
              testsupport::ReadFileBytes(source + "info.dll"));
    EXPECT_EQ(FolderListing(), (Lines{"Zel.ds", "info.dll"}));
  }
}

// An old database the pick cannot delete meets the reader's question.
TEST_F(EdgeCases, AnUndeletableOldDatabaseMeetsTheOverwriteQuestion) {
  const std::string backup = GoodBackup();
  for (const int answer : {rtl::IDNO, rtl::IDYES}) {
    SCOPED_TRACE(answer);
    ui.calls.clear();
    testsupport::WriteFileBytes(Program("info.dll"), "earlier database");
    rtl::testing::InjectFault(rtl::FileOp::Delete, "info.dll", EACCES, 1);
    ui.box_answers.push_back(answer);
    Pick(backup);
    const auto boxes = ui.Calls(testsupport::UiCall::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Replace existing file ", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("info.dll?"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "File Exists Alert");
    EXPECT_EQ(boxes[0].flags & rtl::MB_TYPEMASK, rtl::MB_YESNO);
    EXPECT_EQ(testsupport::ReadFileBytes(Program("info.dll")),
              answer == rtl::IDYES ? EntryOf(backup) : std::string("earlier database"));
    // The connection is set for the file all the same.
    EXPECT_EQ(form->con1->ConnectionString(), tool::JetConnectionString(Program("info.dll")));
  }
}

TEST_F(EdgeCases, AStaleWorkDatabaseThatCannotBeDeletedStopsTheSave) {
  Pick(GoodBackup());
  testsupport::WriteFileBytes(Program("Zel.tmp"), "stale work database");
  rtl::testing::InjectFault(rtl::FileOp::Delete, "Zel.tmp", EACCES);
  Save(outside / "x.hvn");
  EXPECT_EQ(Boxes(), Lines{"请手工清除原有缓冲文件Zel.tmp"});
  EXPECT_EQ(Cursors(), std::vector<int>{});
  EXPECT_EQ(testsupport::ReadFileBytes(Program("Zel.tmp")), "stale work database");
  EXPECT_FALSE(form->con1->Connected());
  EXPECT_FALSE(rtl::FileExists(outside / "x.hvn"));
}

TEST_F(EdgeCases, ATemplateThatYieldsNoWorkDatabase) {
#ifdef _WIN32
  GTEST_SKIP() << "its templates are made by POSIX shell lines with the build machine's zip";
#endif
  struct Case {
    const char* name;
    const char* make;  // run in the program folder, replacing "Zel.ds"; "Zel.tmp" is the good template
  };
  const Case cases[] = {
      {"no template", "rm Zel.ds"},
      {"not a zip archive", "printf 'garbage' > Zel.ds"},
      {"an empty file", ": > Zel.ds"},
      {"another password", "rm Zel.ds && zip -q -X -P 00000000 Zel.ds Zel.tmp"},
      {"no Zel.tmp entry",
       "mv Zel.tmp other.mdb && rm Zel.ds && zip -q -X -P %P Zel.ds other.mdb && rm other.mdb"},
  };
  const std::string good_template = outside / "Zel.ds";
  ASSERT_TRUE(rtl::CopyFile(Program("Zel.ds"), good_template, false));
  const std::string backup = GoodBackup();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.calls.clear();
    ASSERT_TRUE(rtl::CopyFile(good_template, Program("Zel.ds"), false));
    Pick(backup);
    testsupport::WriteFileBytes(Program("Zel.tmp"), FreshTemplate());
    std::string make = c.make;
    if (size_t at = make.find("%P"); at != std::string::npos) make.replace(at, 2, tool::ArchivePassword());
    RunIn(folder.path(), make + " && rm -f Zel.tmp");
    Save(outside / "x.hvn");
    EXPECT_EQ(Boxes(), Lines{"zel.ds有文件丢失或无法创建。"});
    EXPECT_EQ(Cursors(), std::vector<int>{});
    EXPECT_FALSE(rtl::FileExists(Program("Zel.tmp")));
    EXPECT_FALSE(form->con1->Connected());
    EXPECT_FALSE(rtl::FileExists(outside / "x.hvn"));
  }
}

// ".hvn" is appended unless the name typed ends in exactly ".hvn".
TEST_F(EdgeCases, TheHvnRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"课表", "课表.hvn"},
      {"课表.hvn", "课表.hvn"},
      {"课表.HVN", "课表.HVN.hvn"},
      {"课表.Hvn", "课表.Hvn.hvn"},
      {"新版备份数据库", "新版备份数据库.hvn"},
      {"a.hvn.bak", "a.hvn.bak.hvn"},
      {"结果hvn", "结果hvn.hvn"},
      {"hvn", "hvn.hvn"},
      {".hvn", ".hvn"},
  };
  const std::string backup = GoodBackup();
  for (const auto& [typed, saved] : cases) {
    SCOPED_TRACE(typed);
    const std::string out = outside / "out/";
    FreshFolder(out);
    ui.calls.clear();
    Pick(backup);  // a new pick releases the work database of the last save
    Save(out + typed);
    EXPECT_EQ(Boxes(), Lines{"成功转换为新版数据库"});
    EXPECT_EQ(Listing(out), Lines{saved});
  }
}

TEST_F(EdgeCases, AnExistingTargetIsReplaced) {
  testsupport::WriteFileBytes(outside / "课表.hvn", "an earlier backup");
  Pick(GoodBackup());
  Save(outside / "课表");  // the completed name exists: replaced without a question
  EXPECT_EQ(Boxes(), Lines{"成功转换为新版数据库"});
  EXPECT_EQ(testsupport::ReadFileBytes(outside / "课表.hvn"), testsupport::ReadFileBytes(Program("Zel.tmp")));
}

// The connection holds the work database after a save; only a new pick,
// which closes it, lets the next save replace it.
TEST_F(EdgeCases, ASecondSaveNeedsANewPick) {
  const std::string backup = GoodBackup();
  Pick(backup);
  Save(outside / "first");
  const std::string first = testsupport::ReadFileBytes(Program("Zel.tmp"));
  Save(outside / "second");
  EXPECT_EQ(Boxes(), (Lines{"成功转换为新版数据库", "请手工清除原有缓冲文件Zel.tmp"}));
  EXPECT_FALSE(rtl::FileExists(outside / "second.hvn"));
  EXPECT_EQ(testsupport::ReadFileBytes(Program("Zel.tmp")), first);
  EXPECT_TRUE(form->con1->Connected());

  Pick(backup);
  EXPECT_FALSE(form->con1->Connected());
  Save(outside / "second");
  EXPECT_EQ(Boxes(),
            (Lines{"成功转换为新版数据库", "请手工清除原有缓冲文件Zel.tmp", "成功转换为新版数据库"}));
  EXPECT_EQ(testsupport::ReadFileBytes(outside / "second.hvn"),
            testsupport::ReadFileBytes(outside / "first.hvn"));
}

// A missing old table or field ends the read phase: the error box, the
// normal cursor back, the connection left on the old database, a fresh
// work database and no target.
TEST_F(EdgeCases, AMissingOldTableOrField) {
  struct Case {
    const char* table;
    const char* column;
    const char* message_end;  // how the error box's text ends
  };
  const Case cases[] = {
      {"GuDin", "", "no table named \"GuDin\""},
      {"kechen", "", "no table named \"kechen\""},
      {"5Jiaoshi", "Name_Jian", "qry1: Field 'Name_Jian' not found"},
      {"4Kemu", "XiaoMaxJie", "qry1: Field 'XiaoMaxJie' not found"},
      {"kechen", "KeMuId",
       "qry1: Unknown field 'kemuid' in the criteria of: select * from kechen where kemuid>=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.column);
    Restart();  // the last case left the old database open
    ui.calls.clear();
    Pick(BrokenSchoolBackup(c.table, c.column));
    Save(outside / "x.hvn");
    const Lines boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("error: ", 0), 0u) << boxes[0];
    const std::string ending = c.message_end;
    EXPECT_TRUE(boxes[0].size() >= ending.size() && boxes[0].ends_with(ending)) << boxes[0];
    EXPECT_EQ(Cursors(), (std::vector<int>{rtl::crHourGlass, rtl::crDefault}));
    EXPECT_TRUE(form->con1->Connected());
    EXPECT_EQ(form->con1->ConnectionString(), tool::JetConnectionString(Program("info.dll")));
    EXPECT_EQ(testsupport::ReadFileBytes(Program("Zel.tmp")), FreshTemplate());
    EXPECT_FALSE(rtl::FileExists(outside / "x.hvn"));
  }
}

// While a failed save holds the old database open, a new pick cannot replace
// it: the reader asks, cannot create the file, and the old one stays; that
// pick closes the connection, so the next pick replaces it.
TEST_F(EdgeCases, APickAfterASaveThatFailedOnTheOpenOldDatabase) {
  const std::string broken = BrokenSchoolBackup("5Jiaoshi", "Name_Jian");
  const std::string good = GoodBackup();
  Pick(broken);
  Save(outside / "x.hvn");
  ASSERT_TRUE(form->con1->Connected());
  const std::string held = testsupport::ReadFileBytes(Program("info.dll"));

  ui.box_answers.push_back(rtl::IDYES);
  Pick(good);
  Lines boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].rfind("ask: Replace existing file ", 0), 0u) << boxes[1];
  EXPECT_EQ(testsupport::ReadFileBytes(Program("info.dll")), held);
  EXPECT_FALSE(form->con1->Connected());

  Pick(good);
  EXPECT_EQ(Boxes().size(), 2u);  // no question this time
  EXPECT_EQ(testsupport::ReadFileBytes(Program("info.dll")), EntryOf(good));
  Save(outside / "x.hvn");
  EXPECT_EQ(Boxes().back(), "成功转换为新版数据库");
}

// A copy that fails leaves the earlier target as it was and no temporary
// file beside it, and says so.
TEST_F(EdgeCases, AFailedCopyLeavesTheTargetIntact) {
  struct Case {
    const char* name;
    rtl::FileOp op;
    const char* pattern;
    int error_code;
    int64_t after_bytes;
    bool read_only_target = false;  // instead of a fault: the earlier file is read-only
  };
  const Case cases[] = {
      {"earlier target read-only", rtl::FileOp::Write, "", 0, 0, true},
      {"disk full in the middle", rtl::FileOp::Write, ".课表.hvn*", ENOSPC, 64 * 1024},
      {"disk full at once", rtl::FileOp::Write, ".课表.hvn*", ENOSPC, 0},
      {"temporary file not creatable", rtl::FileOp::Create, "课表.hvn", EACCES, 0},
      {"rename refused", rtl::FileOp::Rename, "课表.hvn", EACCES, 0},
  };
  const std::string backup = GoodBackup();
  const std::string out = outside / "out/";
  ASSERT_TRUE(rtl::ForceDirectories(out));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.calls.clear();
    testsupport::WriteFileBytes(out + "课表.hvn", "an earlier backup");
    Pick(backup);
    if (c.read_only_target)
      ASSERT_TRUE(rtl::FileSetAttr(out + "课表.hvn", rtl::faReadOnly));
    else
      rtl::testing::InjectFault(c.op, c.pattern, c.error_code, -1, c.after_bytes);
    Save(out + "课表");
    rtl::testing::ClearFaults();
    ASSERT_TRUE(rtl::FileSetAttr(out + "课表.hvn", 0));
    EXPECT_EQ(Boxes(), Lines{"转换数据时出错，可能是数据库正打开着。"});
    EXPECT_EQ(Cursors(), (std::vector<int>{rtl::crHourGlass, rtl::crDefault}));
    EXPECT_EQ(testsupport::ReadFileBytes(out + "课表.hvn"), "an earlier backup");
    EXPECT_EQ(Listing(out), Lines{"课表.hvn"});
    EXPECT_TRUE(form->con1->Connected());
    EXPECT_EQ(form->con1->ConnectionString(), tool::JetConnectionString(Program("Zel.tmp")));
  }
}

// No cap where the address space cannot be capped (Windows, where these
// tests skip) or is mostly reserved by the address sanitizer.
#if defined(_WIN32) || defined(__SANITIZE_ADDRESS__)
#define DBC_NO_ADDRESS_CAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DBC_NO_ADDRESS_CAP 1
#endif
#endif

#ifndef DBC_NO_ADDRESS_CAP
// The size of the process's address space (Linux); 0 when unknown.
int64_t AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::atoll(line.c_str() + 7) * 1024;
  return 0;
}
#endif

// Caps the address space at its present size plus Extra bytes while it
// lives, so a phase that keeps something per row runs out of memory instead
// of growing. A no-op where there is no cap (see above).
#ifndef DBC_NO_ADDRESS_CAP
class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(int64_t extra) {
    const int64_t now = AddressSpaceBytes();
    if (now == 0 || getrlimit(RLIMIT_AS, &saved_) != 0) return;
    rlimit cap = saved_;
    cap.rlim_cur = static_cast<rlim_t>(now + extra);
    if (saved_.rlim_max != RLIM_INFINITY && cap.rlim_cur > saved_.rlim_max) return;
    set_ = setrlimit(RLIMIT_AS, &cap) == 0;
  }
  ~AddressSpaceCap() {
    if (set_) setrlimit(RLIMIT_AS, &saved_);
  }
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

 private:
  rlimit saved_{};
  bool set_ = false;
};
#else
class AddressSpaceCap {
 public:
  explicit AddressSpaceCap(int64_t) {}
};
#endif

// The database size limit for as long as it lives.
class SizeLimit {
 public:
  explicit SizeLimit(uint64_t bytes) : saved_(jet::SetDatabaseSizeLimit(bytes)) {}
  ~SizeLimit() { jet::SetDatabaseSizeLimit(saved_); }
  SizeLimit(const SizeLimit&) = delete;
  SizeLimit& operator=(const SizeLimit&) = delete;

 private:
  uint64_t saved_;
};

// An old database that claims 2^31-1 school days a week: the save writes a
// day row for each until the database is full, then ends with the engine's
// error, the work database sound and no target written. The memory it takes
// does not grow with the rows: keeping each row's values would take more
// than the cap. (The limit is lowered so the test need not write 2 GB; under
// the address sanitizer the cap is left out and the limit is lower still.)
TEST_F(EdgeCases, AWeekTooLongForTheDatabaseEndsWithItsError) {
#ifdef DBC_NO_ADDRESS_CAP
  const SizeLimit limit(2 << 20);
#else
  const SizeLimit limit(16 << 20);
#endif
  testsupport::OldSchool s;
  s.banji = {{L(1), L(1), T("高一"), T("高一(1)班")}};
  s.jieshu = {{L(INT32_MAX), L(4), L(4)}};
  s.kemu = {{L(1), L(1), T("化学"), T("化"), L(1), L(0), L(1), L(3)}};
  s.jiaoshi = {{L(1), T("赵敏"), T("赵")}};
  s.kechenall = {{L(1), L(3), L(2), T(""), T("升旗")}};
  const std::string stage = outside / "week/";
  ASSERT_TRUE(rtl::ForceDirectories(stage));
  testsupport::BuildOldDatabase(stage + "info.dll", s);
  ZipIn(stage, stage + "week.lzt", {"info.dll"}, tool::ArchivePassword());
  Pick(stage + "week.lzt");
  {
    const AddressSpaceCap cap(48 << 20);
    Save(outside / "week.hvn");
  }
  const Lines boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("error: ", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("the database is full"), std::string::npos) << boxes[0];
  EXPECT_EQ(Cursors(), (std::vector<int>{rtl::crHourGlass, rtl::crDefault}));
  EXPECT_FALSE(rtl::FileExists(outside / "week.hvn"));
  form->con1->Close();
  EXPECT_EQ(jet::Check(Program("Zel.tmp")), std::vector<std::string>{});
  const Lines day_rows = TableLines(Program("Zel.tmp"), "daybd");
  ASSERT_GT(day_rows.size(), 50000u);
  EXPECT_EQ(day_rows.back(), std::to_string(day_rows.size()) + "|星期日");
}

TEST_F(EdgeCases, ATargetInAFolderThatDoesNotExist) {
  Pick(GoodBackup());
  Save(outside / "没有的文件夹/课表");
  EXPECT_EQ(Boxes(), Lines{"转换数据时出错，可能是数据库正打开着。"});
  EXPECT_FALSE(rtl::DirectoryExists(outside / "没有的文件夹"));
}

}  // namespace
}  // namespace e2e
