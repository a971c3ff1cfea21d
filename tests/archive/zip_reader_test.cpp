// The archive reader component: defaults, property setters, Assign, index
// errors, the message hook and the multi-part prompts.
#include "archive/zip_reader.h"

#include <gtest/gtest.h>

#include "archive/zip_support.h"
#include "rtl/exception.h"
#include "rtl/strings.h"
#include "rtl/ui_services.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"

using namespace archive;

namespace {

// Runs f and folds the outcome into one string, "ClassName: message", so that a single EXPECT_EQ
// checks both the type and the text of an error. A call that throws nothing gives "", which fails
// against an expected error. Only rtl::Exception and its descendants are caught; anything else
// leaves the helper and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const rtl::Exception& e) {
    return std::string(e.ClassName()) + ": " + e.what();
  }
  return "";
}

}  // namespace

TEST(ZipReader, DefaultsAfterConstruction) {
  TZipReader r;
  EXPECT_EQ(r.ZipName(), "");
  EXPECT_EQ(r.DestDir(), "");
  EXPECT_EQ(r.SortMode(), ByNone);
  EXPECT_FALSE(r.RecreateDirs);
  EXPECT_EQ(r.OverwriteMode, Prompt);
  EXPECT_EQ(r.FilesList().Count(), 0);
  EXPECT_FALSE(r.DoAll);
  EXPECT_EQ(r.Password, "");
  EXPECT_EQ(r.IncompleteZipMode, izAssumeMulti);
  EXPECT_FALSE(r.KeepZipOpen);
  EXPECT_TRUE(r.DoProcessMessages);
  EXPECT_EQ(r.NumberOfParts, 1);
  EXPECT_TRUE(r.RetainAttributes);
  EXPECT_EQ(r.ThisVersion(), 451);
  EXPECT_EQ(r.ThisBuild(), 1);
  EXPECT_EQ(r.ThisReleaseLevel(), "Release");
  EXPECT_FALSE(r.ReplaceReadOnly);
  EXPECT_EQ(r.OEMConvert, oemAlways);
  EXPECT_EQ(r.BlockMode, bmStandard);
  EXPECT_EQ(r.RootDir(), "");
  EXPECT_FALSE(r.FlushFilesOnClose);
  EXPECT_EQ(r.StreamBufferSize, 8192);
  EXPECT_TRUE(r.GetCheckVolumeLabels());
  EXPECT_EQ(r.GetMultiPartMode(), mpNone);
  // ASSERT rather than EXPECT: the next line dereferences WorkEntry, so the test must stop here
  // when it is null.
  ASSERT_NE(r.WorkEntry, nullptr);
  EXPECT_EQ(r.WorkEntry->OEMConvert, oemAlways);
  EXPECT_EQ(r.EntryList, nullptr);
  EXPECT_EQ(r.SortedView, nullptr);
  EXPECT_EQ(r.ArchiveStream, nullptr);
  EXPECT_EQ(r.CurrentPart, 0);
  EXPECT_FALSE(r.OnStartUnZip);
  EXPECT_EQ(r.EntryCount(), 0);
}

TEST(ZipReader, VersionPropertiesIgnoreWhatIsGiven) {
  rtl::TComponent form;
  // There is no delete in this test because the form frees its components. The ComponentCount
  // check at the end confirms that the reader registered itself with its owner.
  auto* r = new TZipReader(&form);  // owned by the form
  r->SetThisVersion(500);
  r->SetThisBuild(7);
  r->SetThisReleaseLevel("Beta");
  EXPECT_EQ(r->ThisVersion(), 451);
  EXPECT_EQ(r->ThisBuild(), 1);
  EXPECT_EQ(r->ThisReleaseLevel(), "Release");
  r->OEMConvert = oemNever;
  // OEMConvert is a plain field on the reader, while WorkEntry has one of its own. After Loaded()
  // the entry must carry the reader's value, so the call has to follow the assignment.
  r->Loaded();
  EXPECT_EQ(r->WorkEntry->OEMConvert, oemNever);
  EXPECT_EQ(form.ComponentCount(), 1);
}

// The base name ends at the first dot after the last separator, not at the last dot: "arc.old.zip"
// gives "arc". Dots in folder names do not count, so "my.dir" stays whole, and both '\\' and '/'
// end a folder. The split part names are built on this kind of stem.
TEST(ZipReader, ZipNameSetsTheBaseName) {
  struct Case {
    const char* name;
    const char* base;
  } cases[] = {
      {"C:\\data\\arc.zip", "C:\\data\\arc"},
      {"C:\\data\\arc.tar.gz", "C:\\data\\arc"},
      {"C:\\data\\arc", "C:\\data\\arc"},
      {"arc.zip", "arc"},
      {"C:\\my.dir\\arc.old.zip", "C:\\my.dir\\arc"},
      {"/home/u/my.dir/arc.zip", "/home/u/my.dir/arc"},
  };
  for (const auto& c : cases) {
    TZipReader r;
    r.SetZipName(c.name);
    EXPECT_EQ(r.BaseName, c.base) << c.name;
    EXPECT_EQ(r.ZipName(), c.name);
  }
}

// The two fixtures hold 4 and 3 entries, so EntryCount tells which directory is loaded. The names
// differ only in letter case, which must be enough to count as a change of archive.
TEST(ZipReader, ZipNameIsCaseSensitiveAndResetsTheArchive) {
#ifdef _WIN32
  GTEST_SKIP() << "a.lzt and A.lzt name one file on Windows";
#endif
  REQUIRE_FIXTURES();
  testsupport::TempDir dir;
  testsupport::CopyFixture("zip/izip-stored.zip", dir, "a.lzt");
  testsupport::CopyFixture("zip/py-comments.zip", dir, "A.lzt");
  TZipReader r;
  r.SetZipName(dir / "a.lzt");
  r.LoadDirectory();
  EXPECT_EQ(r.EntryCount(), 4);
  // A reset would drop the count to 0, so the 4 that follows proves that the loaded directory was
  // kept.
  r.SetZipName(dir / "a.lzt");  // the same name: nothing happens
  EXPECT_EQ(r.EntryCount(), 4);
  r.SetZipName(dir / "A.lzt");  // another file here
  // The new name only discards the old entries and clears the end record. Nothing of the new
  // archive is known until LoadDirectory runs.
  EXPECT_EQ(r.EntryCount(), 0);
  EXPECT_EQ(r.EndCentral->TotalEntries(), 0);
  r.LoadDirectory();
  EXPECT_EQ(r.EntryCount(), 3);
}

// A '?' in a name that matches no existing file asks for the archive through the open dialog. The
// scripted dialog counts as cancelled while no answer is queued, which is why the first attempt
// needs no setup and the second pushes one.
TEST(ZipReader, ZipNameDialog) {
  testsupport::ScriptedUi ui;
  testsupport::TempDir dir;
  TZipReader r;
  r.SetZipName(dir / "first.zip");
  // Cancelled: EUserCanceled, nothing changes.
  EXPECT_EQ(ErrorOf([&] { r.SetZipName(dir / "pick?"); }),
            "EUserCanceled: User canceled setting zip file name.");
  EXPECT_EQ(r.ZipName(), dir / "first.zip");
  // Stops the test when no dialog was recorded, since the lines below index the first request.
  ASSERT_EQ(ui.dialog_requests.size(), 1u);
  EXPECT_EQ(ui.dialog_requests[0].title, "Open a Zip File");
  EXPECT_EQ(ui.dialog_requests[0].filter,
            "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*");
  EXPECT_EQ(ui.dialog_requests[0].initial_dir, dir.path());
  EXPECT_FALSE(ui.dialog_requests[0].save);
  // Confirmed: the chosen file is the new name.
  ui.dialog_answers.push_back(dir / "chosen.zip");
  r.SetZipName(dir / "pick?");
  EXPECT_EQ(r.ZipName(), dir / "chosen.zip");
  EXPECT_EQ(r.BaseName, dir / "chosen");
}

TEST(ZipReader, ZipNameOfAnExistingFileWithAQuestionMarkAsksNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "'?' cannot stand in a Windows file name";
#endif
  // The scripted UI is here to count dialogs: the existence of the file has to be tested before
  // the '?' is taken as a request to choose one.
  testsupport::ScriptedUi ui;
  testsupport::TempDir dir;
  TZipReader r;
  // '?' is a legal file-name character: an existing file of that name is taken as it is.
  testsupport::WriteFileBytes(dir / "what?", "");
  r.SetZipName(dir / "what?");
  EXPECT_EQ(r.ZipName(), dir / "what?");
  EXPECT_EQ(ui.dialog_requests.size(), 0u);
}

TEST(ZipReader, DestDirAndRootDir) {
  struct Case {
    const char* in;
    // One trailing separator is dropped, even from "C:\\", which becomes "C:". A lone "/" stays,
    // because stripping it would leave an empty name.
    const char* out;
  } dest[] = {{"C:\\out\\", "C:\\out"},  {"C:\\", "C:"}, {"C:\\out", "C:\\out"},
              {"/tmp/out/", "/tmp/out"}, {"/", "/"},     {"", ""}};
  for (const auto& c : dest) {
    TZipReader r;
    r.SetDestDir(c.in);
    EXPECT_EQ(r.DestDir(), c.out) << c.in;
  }
  testsupport::ScriptedUi ui;
  TZipReader r;
  r.SetDestDir("keep");
  // For the destination a bare "?" opens the folder picker. With no answer queued it is cancelled,
  // and the earlier value "keep" has to survive the exception.
  EXPECT_EQ(ErrorOf([&] { r.SetDestDir("?"); }), "EUserCanceled: User canceled Set Desination Directory");
  EXPECT_EQ(r.DestDir(), "keep");
  ui.folder_answers.push_back("/tmp/picked");
  r.SetDestDir("?");
  EXPECT_EQ(r.DestDir(), "/tmp/picked");

  // The setter adds the closing backslash and mirrors the result in the first entry of
  // RelativePathList, which the stripping below depends on.
  r.SetRootDir("data");
  EXPECT_EQ(r.RootDir(), "data\\");
  ASSERT_EQ(r.RelativePathList().Count(), 1);
  EXPECT_EQ(r.RelativePathList()[0], "data\\");
  std::string dir = "DATA\\sub\\";
  // The prefix is compared without regard to letter case: "DATA\\sub\\" loses "data\\" and leaves
  // "sub\\".
  EXPECT_EQ(r.StripRelativePath(dir), "sub\\");
  r.SetRootDir("");
  EXPECT_EQ(r.RootDir(), "");
  // Clearing the root replaces the entry instead of removing it, so the list still has one item.
  // That empty item matches no real prefix, and the path below comes back whole.
  ASSERT_EQ(r.RelativePathList().Count(), 1);
  EXPECT_EQ(r.RelativePathList()[0], "");
  std::string kept = "data\\sub\\";
  EXPECT_EQ(r.StripRelativePath(kept), "data\\sub\\");
}

// The source is given values that differ from the defaults, so both a setting that fails to arrive
// and one that should not arrive show up. OEMConvert and BlockMode belong to the second group: the
// target keeps oemAlways and bmStandard.
TEST(ZipReader, AssignCopiesSettingsButNotPasswordHandlersOrArchive) {
  TZipReader src;
  src.SetZipName("src.zip");
  src.SetDestDir("out");
  src.SetRootDir("root");
  src.SetSortMode(ByDate);
  src.RecreateDirs = true;
  src.OverwriteMode = Always;
  src.FilesList().Add("*.txt");
  src.DoAll = true;
  src.KeepZipOpen = true;
  src.DoProcessMessages = false;
  src.Password = "secret";
  src.OEMConvert = oemNever;
  src.BlockMode = bmClassic;
  // The handler captures this counter by reference. Calling the copy held by dst must raise it,
  // which proves that the handler itself was copied and not just a set flag.
  int started = 0;
  src.OnStartUnZip = [&](TObject*, int, std::string&, bool&) { ++started; };
  src.OnDecrypt = [](TObject*, uint8_t*, int, const std::string&) {};
  src.OnHandleMessage = [](TObject*, int, const std::string&, const std::string&, uint32_t, int&) {};

  TZipReader dst;
  dst.Password = "mine";
  dst.Assign(&src);
  EXPECT_EQ(dst.ZipName(), "src.zip");
  EXPECT_EQ(dst.BaseName, "");  // stored value: no setter ran
  EXPECT_EQ(dst.DestDir(), "out");
  EXPECT_EQ(dst.RootDir(), "root\\");
  EXPECT_EQ(dst.RelativePathList()[0], "root\\");
  EXPECT_EQ(dst.SortMode(), ByDate);
  EXPECT_TRUE(dst.RecreateDirs);
  EXPECT_EQ(dst.OverwriteMode, Always);
  // Text() ends each item with a line feed, hence the newline after the only mask.
  EXPECT_EQ(dst.FilesList().Text(), "*.txt\n");
  EXPECT_TRUE(dst.DoAll);
  EXPECT_TRUE(dst.KeepZipOpen);
  EXPECT_FALSE(dst.DoProcessMessages);
  EXPECT_EQ(dst.Password, "mine");
  EXPECT_EQ(dst.OEMConvert, oemAlways);
  EXPECT_EQ(dst.BlockMode, bmStandard);
  EXPECT_FALSE(dst.OnDecrypt);
  EXPECT_FALSE(dst.OnHandleMessage);
  // Calling an unset handler would throw, so the test stops here if it was not copied.
  ASSERT_TRUE(dst.OnStartUnZip);
  std::string name;
  bool skip = false;
  dst.OnStartUnZip(&dst, 0, name, skip);
  EXPECT_EQ(started, 1);
  // A component that is not a reader has nothing to copy from, and Assign reports that with
  // EConvertError instead of ignoring it.
  rtl::TComponent other;
  EXPECT_THROW(dst.Assign(&other), rtl::EConvertError);
}

TEST(ZipReader, IndexErrors) {
  TZipReader r;
  // With no archive loaded even index 0 is invalid; -1 and 3 cover both sides. The getters and the
  // setter must reject them with the same text.
  for (int i : {-1, 0, 3}) {
    EXPECT_EQ(ErrorOf([&] { r.GetFileName(i); }),
              "EListError: Index " + std::to_string(i) + " is out of range");
    EXPECT_EQ(ErrorOf([&] { r.GetFileComment(i); }),
              "EListError: Index " + std::to_string(i) + " is out of range");
    EXPECT_EQ(ErrorOf([&] { r.SetFileComment(i, "x"); }),
              "EListError: Index " + std::to_string(i) + " is out of range");
  }
  // A plain return, not a skip: the checks above need no fixture and should still count as passed.
  if (testsupport::FixturesDir().empty()) return;
  r.SetZipName(testsupport::Fixture("zip/izip-stored.zip"));
  r.LoadDirectory();
  // The archive has 4 entries, so 3 is the last valid index and 4 the first one refused.
  EXPECT_EQ(r.GetFileName(3), "empty.txt");
  EXPECT_EQ(ErrorOf([&] { r.GetFileName(4); }), "EListError: Index 4 is out of range");
}

// The comment lives in the end record, which exists even without an archive. Setting it must also
// raise Modified there.
TEST(ZipReader, ZipCommentSetterMarksTheRecord) {
  TZipReader r;
  EXPECT_EQ(r.GetZipComment(), "");
  r.SetZipComment("note");
  EXPECT_TRUE(r.EndCentral->Modified);
  EXPECT_EQ(r.GetZipComment(), "note");
}

// Without a handler the message goes to a message box and the button pressed is the result. With
// one, the handler's last parameter becomes the result and no box appears. The id reaches the
// handler only; the box calls record text, caption and flags.
TEST(ZipReader, DoMessageWithAndWithoutAHandler) {
  testsupport::ScriptedUi ui;
  TZipReader r;
  ui.box_answers.push_back(rtl::IDNO);
  EXPECT_EQ(r.DoMessage(196, "Replace existing file x?", "File Exists Alert", rtl::MB_YESNO), rtl::IDNO);
  ASSERT_EQ(ui.Calls(testsupport::UiCall::MessageBox).size(), 1u);
  EXPECT_EQ(ui.calls.back().text, "Replace existing file x?");
  EXPECT_EQ(ui.calls.back().caption, "File Exists Alert");
  EXPECT_EQ(ui.calls.back().flags, rtl::MB_YESNO);
  int seen_id = 0;
  r.OnHandleMessage = [&](TObject* sender, int id, const std::string& m1, const std::string&, uint32_t flags,
                          int& ret) {
    EXPECT_EQ(sender, &r);
    EXPECT_EQ(m1, "text");
    EXPECT_EQ(flags, rtl::MB_OKCANCEL);
    seen_id = id;
    // No box answer is queued any more, so 42 can only have come from the handler.
    ret = 42;
  };
  EXPECT_EQ(r.DoMessage(184, "text", "", rtl::MB_OKCANCEL), 42);
  EXPECT_EQ(seen_id, 184);
  EXPECT_EQ(ui.Calls(testsupport::UiCall::MessageBox).size(), 1u);  // nothing shown
}

// In standard mode parts are ".z" plus at least two digits, and the last is ".zip" whatever its
// number. Classic mode uses at least three digits for every part, the last included. The width is
// a minimum: 100 gives ".z100" and 1000 gives ".1000".
TEST(ZipReader, SplitPartNames) {
  struct Case {
    TBlockMode mode;
    int part;
    TSplitPartType type;
    const char* name;
  } cases[] = {
      {bmStandard, 1, spFirst, "C:\\data\\arc.z01"},     {bmStandard, 2, spMiddle, "C:\\data\\arc.z02"},
      {bmStandard, 3, spLast, "C:\\data\\arc.zip"},      {bmStandard, 100, spMiddle, "C:\\data\\arc.z100"},
      {bmClassic, 1, spFirst, "C:\\data\\arc.001"},      {bmClassic, 3, spLast, "C:\\data\\arc.003"},
      {bmClassic, 1000, spMiddle, "C:\\data\\arc.1000"},
  };
  for (const auto& c : cases) {
    TZipReader r;
    r.BlockMode = c.mode;
    std::string name = "C:\\data\\arc";
    r.GetSplitPartName(name, c.part, c.type);
    EXPECT_EQ(name, c.name);
  }
  TZipReader h;
  // A handler replaces the built-in naming altogether: it edits the name in place, and no
  // extension is added after it.
  h.OnFileNameForSplitPart = [](TObject*, std::string& fname, int part, TSplitPartType type) {
    fname += "-part" + std::to_string(part) + (type == spLast ? "-last" : "");
  };
  std::string name = "base";
  h.GetSplitPartName(name, 4, spLast);
  EXPECT_EQ(name, "base-part4-last");
}

// OpenPart counts parts from 1 while CurrentPart counts from 0, so OpenPart(3) leaves CurrentPart
// at 2.
TEST(ZipReader, OpenPartNamesTheLastPartOnlyWhileReading) {
  REQUIRE_FIXTURES();
  testsupport::TempDir dir;
  for (const char* part : {"z01", "z02", "zip"})
    testsupport::CopyFixture(std::string("zip/izip-split64k.") + part, dir);
  TZipReader r;
  r.SetZipName(dir / "izip-split64k.zip");
  r.LoadDirectory();
  r.OpenPart(2);
  EXPECT_EQ(r.ZipName(), dir / "izip-split64k.z02");
  EXPECT_EQ(ErrorOf([&] { r.OpenPart(3); }).rfind("EFOpenError", 0), 0u);  // named .z03 outside a read
  // Reading is what lets part 3, the last, resolve to the ".zip" file. The same call just failed
  // without it.
  r.Reading = true;
  r.OpenPart(3);
  EXPECT_EQ(r.ZipName(), dir / "izip-split64k.zip");
  EXPECT_EQ(r.CurrentPart, 2);
  // The next-part callback of the record reader.
  r.OpenPart(1);
  rtl::TStream* s = r.ArchiveStream.get();
  // The stream pointer is passed by reference. Moving from part 1 to part 2 may replace the
  // stream, so afterwards it must equal the one the reader now holds.
  r.NextPartStream(nullptr, s);
  EXPECT_EQ(s, r.ArchiveStream.get());
  EXPECT_EQ(r.CurrentPart, 1);
}

TEST(ZipReader, DiskPromptOfSpannedArchives) {
  REQUIRE_FIXTURES();
  testsupport::ScriptedUi ui;
  // Set to something other than the default so that the check after the prompt can tell a restored
  // cursor from a reset one.
  ui.SetCursor(rtl::crHourGlass);
  testsupport::TempDir dir;
  const std::string disk = testsupport::CopyFixture("zip/izip-stored.zip", dir, "arc.zip");
  TZipReader r;
  r.SetZipName(disk);
  r.SetMultiPartMode(mpSpannedDisks);  // only a host can set it here
  r.SetCheckVolumeLabels(false);
  ui.box_answers.push_back(rtl::IDCANCEL);
  EXPECT_EQ(ErrorOf([&] { r.OpenPart(2); }), "EUserCanceled: User canceled loading new disk.");
  EXPECT_EQ(r.ArchiveStream, nullptr);
  const auto boxes = ui.Calls(testsupport::UiCall::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Please insert disk 2 of the multi-disk set.");
  EXPECT_EQ(boxes[0].caption, "");
  EXPECT_EQ(boxes[0].flags, rtl::MB_OKCANCEL);
  EXPECT_EQ(ui.Cursor(), rtl::crHourGlass);  // put back after the prompt
  // OK with the file present: the part opens under that name.
  ui.box_answers.push_back(rtl::IDOK);
  // Each disk of a spanned set carries the same file name, so the one file here can stand for disk
  // 2 and ZipName does not change.
  r.OpenPart(2);
  EXPECT_EQ(r.CurrentPart, 1);
  EXPECT_EQ(r.ZipName(), disk);
  // With label checks on, no label can be read here: the prompt returns until cancelled.
  r.SetCheckVolumeLabels(true);
  ui.box_answers = {rtl::IDOK, rtl::IDOK, rtl::IDCANCEL};
  EXPECT_EQ(ErrorOf([&] { r.OpenPart(2); }), "EUserCanceled: User canceled loading new disk.");
  // One box from the cancelled call, one from the accepted call and three from this one make five.
  EXPECT_EQ(ui.Calls(testsupport::UiCall::MessageBox).size(), 5u);
  // A host's handler answers instead of the prompt.
  r.SetCheckVolumeLabels(false);
  // The handler receives the part number counted from 1 and supplies the file name through its
  // reference parameter.
  r.OnGetNextDisk = [&](TObject*, int next, std::string& fname) {
    EXPECT_EQ(next, 3);
    fname = disk;
  };
  r.OpenPart(3);
  EXPECT_EQ(r.CurrentPart, 2);
}

// The multi-part mode stays at its default, mpNone, unlike in the spanned test, so there is no
// disk to wait for. The file is never created.
TEST(ZipReader, OpenPartOfASingleArchiveReportsAMissingFile) {
  testsupport::TempDir dir;
  TZipReader r;
  r.SetZipName(dir / "gone.zip");
  // No prompt and no handler: the open error, not an endless wait.
  EXPECT_EQ(ErrorOf([&] { r.OpenPart(2); }).rfind("EFOpenError", 0), 0u);
}
