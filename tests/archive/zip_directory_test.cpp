// Reading the directory of real archives: plain, Zip64, SFX, split sets, the
// side file, truncated and damaged archives, cross-checked against 7-Zip.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "archive/zip_reader.h"
#include "archive/zip_support.h"
#include "rtl/exception.h"
#include "rtl/files.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "zip_builder.h"

using namespace archive;

namespace {

// One directory entry as plain values, so that a test can compare results without touching the
// reader's entry objects again. The path is the directory and the file name joined.
struct Row {
  std::string path;
  // The offset counts from the start of the part named by disk, so in a split set the two values
  // belong together.
  int64_t size, packed, offset;
  uint32_t disk;
};

// Reads through SortedView, so row i follows the reader's sort mode. With no sort mode set this is
// the order of the archive, which the comparison with 7-Zip relies on when it pairs entries by
// index.
std::vector<Row> Rows(TZipReader& r) {
  std::vector<Row> rows;
  for (int i = 0; i < r.EntryCount(); ++i) {
    const TZipHeaderInfo* e = r.SortedView->Entry(i);
    rows.push_back({e->Directory() + e->FileName(), e->UncompressedSize(), e->CompressedSize(),
                    e->RelativeOffset(), e->DiskStart()});
  }
  return rows;
}

// Keeps the order of Rows, so comparing the result with a list checks the order of the entries as
// well as their names.
std::vector<std::string> Names(TZipReader& r) {
  std::vector<std::string> out;
  for (const Row& row : Rows(r)) out.push_back(row.path);
  return out;
}

// 7-Zip's technical listing of the fixture Name, one map per entry (on
// Windows, where 7z does not run, as it listed it on the build machine).
std::vector<std::map<std::string, std::string>> SevenZipList(const std::string& name) {
  // Stays empty when the listing cannot be had: the command's exit status is not looked at, and
  // its error text is dropped. The caller notices through the differing number of entries.
  std::string out;
#ifdef _WIN32
  out = testsupport::ReadFileBytes(testsupport::BuildMachineFolder("7z-list") + name + ".txt");
#else
  const std::string path = testsupport::Fixture("zip/" + name);
  testsupport::RunCommand("7z l -slt -ba '" + path + "' 2>/dev/null", &out);
#endif
  std::vector<std::map<std::string, std::string>> entries;
  std::istringstream in(out);
  std::string line;
  std::map<std::string, std::string> cur;
  while (std::getline(in, line)) {
    // A blank line closes an entry. Testing cur first keeps leading or repeated blank lines from
    // adding empty entries.
    if (line.empty()) {
      if (!cur.empty()) entries.push_back(cur);
      cur.clear();
      continue;
    }
    // Splits at the first " = ", so a value may contain the same characters: "Comment = a = b"
    // gives the key "Comment" and the value "a = b". Lines without the separator are passed over.
    const size_t eq = line.find(" = ");
    if (eq != std::string::npos) cur[line.substr(0, eq)] = line.substr(eq + 3);
  }
  // The last entry has to be stored here when the listing ends without a blank line after it.
  if (!cur.empty()) entries.push_back(cur);
  return entries;
}

// Runs f and turns a thrown std::exception into "ClassName: message", with "std" as the class for
// those not derived from rtl::Exception. An empty result means that f returned normally. The class
// is part of the text because different errors share a message: "Not a valid zip file!" comes with
// both ENotAZipFile and EBadZipFile. Tests that care about the class alone compare the start of
// the text with rfind(prefix, 0) == 0.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    const auto* rtl_error = dynamic_cast<const rtl::Exception*>(&e);
    return std::string(rtl_error != nullptr ? rtl_error->ClassName() : "std") + ": " + e.what();
  }
  return "";
}

using V = std::vector<std::string>;

// Removes one trailing separator of either kind, "/tmp/out/" becoming "/tmp/out". A path of a
// single character is kept, so the root "/" does not turn into an empty string.
std::string ExcludeTrailing(std::string s) {
  if (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

}  // namespace

// Each archive is read twice, by the reader and by 7-Zip, and the two lists are compared entry by
// entry at the same index. A difference in order therefore shows up as differing paths, sizes and
// offsets.
TEST(ZipDirectory, AgreesWithSevenZipOnRealArchives) {
  REQUIRE_FIXTURES();
#ifdef _WIN32
  if (testsupport::BuildMachineFolder("7z-list").empty())
    GTEST_SKIP() << "7z listed nothing on the build machine (not installed there)";
#else
  REQUIRE_COMMAND("7z");
#endif
  const char* names[] = {
      "izip-stored.zip",
      "izip-deflate9.zip",
      "izip-zipcrypto-deflate.zip",
      "izip-zip64.zip",
      "izip-subdir-noextra.zip",
      "izip-stdin-stream.zip",
      "izip-stdout-stream.zip",
      "izip-pipe-dd-zip64.zip",
      "izip-comments.zip",
      "7z-aes256-deflate.zip",
      "7z-stored.zip",
      "7z-utf8-default.zip",
      "bsdtar-deflate.zip",
      "bsdtar-stream-stdout.zip",
      "bsdtar-utf8.zip",
      "libzip-aes128.zip",
      "minizip-deflate.zip",
      "fastjar-deflate.zip",
      "hw-shrink.zip",
      "py-comments.zip",
      "py-data-descriptor.zip",
      "py-zip64-all-fields.zip",
      "py-zip64-force.zip",
      "py-subfolders.zip",
      "py-utf8-flag.zip",
      "py-gbk-upath7075.zip",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string path = testsupport::Fixture(std::string("zip/") + name);
    TZipReader r;
    r.SetZipName(path);
    r.LoadDirectory();
    const auto seven = SevenZipList(name);
    const auto rows = Rows(r);
    // Has to be an ASSERT: the loop below indexes seven with the positions of rows and would run
    // past its end if 7-Zip had listed fewer entries.
    ASSERT_EQ(rows.size(), seven.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& s = seven[i];
      std::string ours = ToSystemPath(rows[i].path);
      std::replace(ours.begin(), ours.end(), '\\', '/');  // 7-Zip's separator on the build machine
      // A folder entry's path ends in a separator in the archive but not in the listing: "sub/"
      // has to become "sub" before the two can match.
      if (!ours.empty() && ours.back() == '/') ours.pop_back();
      EXPECT_EQ(ours, s.at("Path")) << i;
      EXPECT_EQ(std::to_string(rows[i].size), s.at("Size")) << i;
      // The packed size is compared for files alone; folder entries are left out of this one
      // check.
      if (s.at("Folder") != "+") {
        EXPECT_EQ(std::to_string(rows[i].packed), s.at("Packed Size")) << i;
      }
      EXPECT_EQ(std::to_string(rows[i].offset), s.at("Offset")) << i;
      // An entry without a "Comment" line in the listing must have an empty comment. The count()
      // test is needed because at() would throw for the missing key.
      EXPECT_EQ(r.GetFileComment(static_cast<int>(i)), s.count("Comment") ? s.at("Comment") : "") << i;
    }
  }
}

TEST(ZipDirectory, EntryDetailsOfAPlainArchive) {
  REQUIRE_FIXTURES();
  TZipReader r;
  r.SetZipName(testsupport::Fixture("zip/izip-deflate9.zip"));
  r.LoadDirectory();
  EXPECT_EQ(Names(r), (V{"hello.txt", "lorem.txt", "random.bin", "empty.txt", "zeros.bin"}));
  const TZipHeaderInfo* lorem = r.SortedView->Entry(1);
  EXPECT_EQ(lorem->CompressionMethod, 8);
  EXPECT_EQ(lorem->Flags, 0x0002);
  EXPECT_EQ(lorem->CRC32, 0x1F29A752u);
  EXPECT_EQ(r.GetMultiPartMode(), mpNone);
  EXPECT_EQ(r.NumberOfParts, 1);
  EXPECT_EQ(r.ArchiveStream, nullptr);  // closed after reading
  EXPECT_NE(r.ArchiveDate, 0u);
  EXPECT_FALSE(r.Reading);
}

TEST(ZipDirectory, SfxPrefixWithAndWithoutAdjustedOffsets) {
  REQUIRE_FIXTURES();
  // Offsets not adjusted: the central records point 20480 bytes too early,
  // so the entries are rebuilt from the local headers.
  TZipReader r;
  r.SetZipName(testsupport::Fixture("zip/sfx-prefix-unadjusted.zip"));
  r.LoadDirectory();
  EXPECT_TRUE(r.RecoveryTried);
  ASSERT_EQ(r.EntryCount(), 5);
  // The rebuilt entry carries the real position of its local header in the file, prefix included,
  // and not the value from the central record, which is 20480 too small.
  EXPECT_EQ(r.SortedView->Entry(0)->RelativeOffset(), 20480);
  EXPECT_EQ(r.SortedView->Entry(4)->FileName(), "zeros.bin");

  REQUIRE_COMMAND("zip");
  testsupport::TempDir dir;
  // zip -A rewrites the offsets inside the file itself, so it is given a copy and the fixture
  // stays as it is for other tests.
  const std::string copy = testsupport::CopyFixture("zip/sfx-prefix-unadjusted.zip", dir, "sfx.zip");
  ASSERT_EQ(testsupport::RunCommand("zip -q -A '" + copy + "'"), 0);
  TZipReader a;
  a.SetZipName(copy);
  a.LoadDirectory();
  // With corrected offsets the central directory can be used as it stands. Both ways must lead to
  // the same position for the first entry.
  EXPECT_FALSE(a.RecoveryTried);
  ASSERT_EQ(a.EntryCount(), 5);
  EXPECT_EQ(a.SortedView->Entry(0)->RelativeOffset(), 20480);
  // The first entry's local header, name, extra field and data take 81 bytes together, so the
  // second one begins at 20480 + 81 = 20561.
  EXPECT_EQ(a.SortedView->Entry(1)->RelativeOffset(), 20480 + 81);
  // A position other than 0 shows that the entry came from a central record. Entries known from
  // their local header alone have 0 here.
  EXPECT_NE(a.SortedView->Entry(1)->CentralPosition, 0);
}

TEST(ZipDirectory, SplitSetStandardAndClassicNames) {
  REQUIRE_FIXTURES();
  testsupport::TempDir dir;
  // The three files in the order of the set: the last part carries the name .zip, and it is the
  // one opened, since the end record lies there.
  for (const char* part : {"z01", "z02", "zip"})
    testsupport::CopyFixture(std::string("zip/izip-split64k.") + part, dir);
  TZipReader r;
  r.SetZipName(dir / "izip-split64k.zip");
  r.LoadDirectory();
  EXPECT_EQ(r.GetMultiPartMode(), mpSplitFiles);
  EXPECT_EQ(r.NumberOfParts, 3);
  // CurrentPart and the disk numbers count from 0, while NumberOfParts is a count and OpenPart
  // takes numbers from 1. So the third of three parts is CurrentPart 2 here, and OpenPart(1) below
  // leaves CurrentPart at 0.
  EXPECT_EQ(r.CurrentPart, 2);
  EXPECT_EQ(r.EndCentral->ThisDisk(), 2u);
  EXPECT_EQ(Names(r), (V{"big.txt", "records.bin", "random.bin", "lorem.txt"}));
  EXPECT_EQ(r.SortedView->Entry(0)->DiskStart(), 0u);
  EXPECT_EQ(r.SortedView->Entry(0)->RelativeOffset(), 4);  // after the split marker
  EXPECT_EQ(r.SortedView->Entry(1)->DiskStart(), 1u);
  // The first part of the set, opened by number, begins with the split marker.
  rtl::TStream* part1 = r.OpenPart(1);
  uint8_t sig[4];
  part1->ReadBuffer(sig, 4);
  EXPECT_EQ(GetU32(sig), 0x08074B50u);
  // Opening a part also changes ZipName to the file of that part, so after OpenPart it is no
  // longer the name that was set.
  EXPECT_EQ(r.ZipName(), dir / "izip-split64k.z01");
  EXPECT_EQ(r.CurrentPart, 0);

  // The same set under the classic names arc.001, arc.002, arc.003.
  testsupport::TempDir classic;
  // Numbers the copies in the order of the set: z01 becomes arc.001, z02 arc.002 and zip, the part
  // with the end record, arc.003.
  int n = 1;
  for (const char* part : {"z01", "z02", "zip"})
    testsupport::CopyFixture(std::string("zip/izip-split64k.") + part, classic,
                             "arc.00" + std::to_string(n++));
  TZipReader c;
  c.BlockMode = bmClassic;
  c.SetZipName(classic / "arc.003");
  c.LoadDirectory();
  EXPECT_EQ(c.EntryCount(), 4);
  EXPECT_EQ(c.BaseName, classic / "arc");
  c.OpenPart(2);
  EXPECT_EQ(c.ZipName(), classic / "arc.002");
  // A missing part is the file stream's open error; no stream remains.
  EXPECT_EQ(ErrorOf([&] { c.OpenPart(7); }).rfind("EFOpenError", 0), 0u);
  // The failed open must not leave the stream of part 2, opened just before, behind as if it
  // belonged to part 7.
  EXPECT_EQ(c.ArchiveStream, nullptr);
}

TEST(ZipDirectory, SideFileSuppliesTheDirectoryAndComments) {
  REQUIRE_FIXTURES();
  testsupport::TempDir dir;
  testsupport::CopyFixture("zip/sidefile/sidecar.zip", dir);
  testsupport::CopyFixture("zip/sidefile/sidecar.zfc", dir);
  TZipReader r;
  r.SetZipName(dir / "sidecar.zip");
  r.LoadDirectory();
  EXPECT_EQ(Names(r), (V{"hello.txt", "lorem.txt"}));
  EXPECT_EQ(r.CurrentPart, 0);
  EXPECT_EQ(r.GetZipComment(), "Archive comment: made by Info-ZIP zip 3.0");
  EXPECT_EQ(r.GetFileComment(0), "entry comment for hello.txt");
  EXPECT_EQ(r.GetFileComment(1), "entry comment for lorem.txt");
  // Fetching the comments for display is not a change to the archive, so the flag has to stay
  // clear.
  EXPECT_FALSE(r.EndCentral->Modified);
  EXPECT_EQ(r.SortedView->Entry(1)->RelativeOffset(), 81);
  // Without the side file the archive has no end record.
  rtl::DeleteFile(dir / "sidecar.zfc");
  // A new reader is used because r still holds the directory it took from the side file. In the
  // default mode the lack of an end record raises nothing and gives an empty directory.
  TZipReader bare;
  bare.SetZipName(dir / "sidecar.zip");
  bare.LoadDirectory();
  EXPECT_EQ(bare.EntryCount(), 0);
}

TEST(ZipDirectory, IncompleteArchiveModes) {
  REQUIRE_FIXTURES();
  const std::string trunc = testsupport::Fixture("zip/trunc-half.zip");
  {
    TZipReader r;  // default izAssumeMulti, no handler: no entries, no error
    r.SetZipName(trunc);
    r.LoadDirectory();
    EXPECT_EQ(r.EntryCount(), 0);
    // In this mode the archive name survives an incomplete archive, which lets a later OpenZipFile
    // or UnZip report the problem. The modes that reject the file clear the name, as the next
    // block shows.
    EXPECT_EQ(r.ZipName(), trunc);
    EXPECT_EQ(ErrorOf([&] { r.OpenZipFile(); }), "EIncompleteZip: Incomplete Zip File");
  }
  {
    TZipReader r;
    r.IncompleteZipMode = izAssumeNotAZip;
    r.SetZipName(trunc);
    EXPECT_EQ(ErrorOf([&] { r.LoadDirectory(); }), "ENotAZipFile: Not a valid zip file!");
    EXPECT_EQ(r.ZipName(), "");
    EXPECT_EQ(r.EntryCount(), 0);
  }
  {
    TZipReader r;  // the handler decides on the second call
    int calls = 0;
    // Leaving mode unchanged on the first call makes the reader ask a second time. The answer
    // izAssumeBad then starts the rebuild from the local headers, and no third question follows.
    r.OnInCompleteZip = [&](TObject* sender, TIncompleteZipMode& mode) {
      EXPECT_EQ(sender, &r);
      if (++calls == 2) mode = izAssumeBad;
    };
    r.SetZipName(trunc);
    r.LoadDirectory();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(r.RecoveryTried);
    EXPECT_EQ(Names(r), (V{"hello.txt", "lorem.txt"}));
    // The truncated file has no usable end record, so this count belongs to the one the rebuild
    // fills in and has to match the entries found.
    EXPECT_EQ(r.EndCentral->TotalEntries(), 2);
  }
  {
    TZipReader r;
    r.IncompleteZipMode = izAssumeBad;
    r.SetZipName(testsupport::Fixture("zip/trunc-no-cd.zip"));
    r.LoadDirectory();
    EXPECT_EQ(Names(r), (V{"hello.txt", "lorem.txt", "random.bin", "empty.txt", "zeros.bin"}));
    EXPECT_EQ(r.SortedView->Entry(4)->CompressedSize(), 78);
    EXPECT_EQ(r.EndCentral->CentralOffset(), 21576);
  }
  {
    TZipReader r;  // nothing that looks like a local header
    r.IncompleteZipMode = izAssumeBad;
    r.SetZipName(testsupport::Fixture("zip/not-a-zip.zip"));
    // The message is the same as for izAssumeNotAZip, but the class differs: here a rebuild was
    // tried and found nothing to work with.
    EXPECT_EQ(ErrorOf([&] { r.LoadDirectory(); }), "EBadZipFile: Not a valid zip file!");
    EXPECT_EQ(r.ZipName(), "");
  }
}

TEST(ZipDirectory, RebuildCompletesEntriesFromTheCentralRecordsThatFollow) {
  REQUIRE_FIXTURES();
  testsupport::TempDir dir;
  // izip-comments without its end record (the last 22 + 41 bytes).
  std::string bytes = testsupport::ReadFileBytes(testsupport::Fixture("zip/izip-comments.zip"));
  // 22 bytes is the fixed part of an end record, and 41 is the length of the archive comment
  // "Archive comment: made by Info-ZIP zip 3.0" that follows it. The central records before them
  // stay whole.
  bytes.resize(bytes.size() - 22 - 41);
  testsupport::WriteFileBytes(dir / "lost-end.zip", bytes);
  TZipReader r;
  r.IncompleteZipMode = izAssumeBad;
  r.SetZipName(dir / "lost-end.zip");
  r.LoadDirectory();
  ASSERT_EQ(r.EntryCount(), 2);
  const TZipHeaderInfo* hello = r.SortedView->Entry(0);
  EXPECT_NE(hello->CentralPosition, 0);  // matched with its central record
  // Local headers have no such field, so a value other than 0 must have been taken over from the
  // central record. The same holds for the file comment checked below.
  EXPECT_NE(hello->VersionMadeBy, 0);
  EXPECT_EQ(hello->RelativeOffset(), 0);
  EXPECT_EQ(r.GetFileComment(1), "entry comment for lorem.txt");
}

TEST(ZipDirectory, RebuiltEntryWithDeferredSizesIsMarked) {
  REQUIRE_FIXTURES();
  testsupport::TempDir dir;
  // A streamed archive (sizes in data descriptors) cut before its central directory.
  std::string bytes = testsupport::ReadFileBytes(testsupport::Fixture("zip/izip-stdout-stream.zip"));
  const size_t cd = bytes.find(std::string("PK\x01\x02", 4));
  // Needed before the resize: with npos as the new size the string would throw instead of being
  // cut.
  ASSERT_NE(cd, std::string::npos);
  bytes.resize(cd);
  testsupport::WriteFileBytes(dir / "stream.zip", bytes);
  TZipReader r;
  r.IncompleteZipMode = izAssumeBad;
  r.SetZipName(dir / "stream.zip");
  r.LoadDirectory();
  ASSERT_GE(r.EntryCount(), 1);
  const TZipHeaderInfo* first = r.SortedView->Entry(0);
  EXPECT_EQ(first->FileName(), "hello.txt");
  EXPECT_TRUE(first->HasDataDescriptor());
  // The local header leaves its sizes to the descriptor behind the data, so the rebuild finds 0
  // there. SizesUnknown is what tells this entry from one that is really empty.
  EXPECT_EQ(first->CompressedSize(), 0);
  EXPECT_TRUE(first->SizesUnknown);
  EXPECT_NE(first->CRC32, 0u);  // no empty output can pass the check
}

TEST(ZipDirectory, DamagedCentralDirectories) {
  REQUIRE_FIXTURES();
  TZipReader bad;
  bad.SetZipName(testsupport::Fixture("zip/cd-bad-signature.zip"));
  bad.LoadDirectory();
  // No IncompleteZipMode is set: the end record is intact here, and a central directory that fails
  // while being read leads to the rebuild without any question.
  EXPECT_TRUE(bad.RecoveryTried);
  EXPECT_EQ(Names(bad), (V{"hello.txt", "lorem.txt", "random.bin", "empty.txt", "zeros.bin"}));
  EXPECT_NE(bad.SortedView->Entry(0)->CentralPosition, 0);  // record 0 was readable
  EXPECT_EQ(bad.SortedView->Entry(1)->CentralPosition, 0);  // the pass stopped at record 1

  TZipReader dup;
  dup.SetZipName(testsupport::Fixture("zip/cd-duplicate-record.zip"));
  dup.LoadDirectory();
  EXPECT_TRUE(dup.RecoveryTried);
  // The repeated record must not appear as an extra entry; the rebuild lists each local header
  // once.
  EXPECT_EQ(Names(dup), (V{"hello.txt", "lorem.txt", "nocomment.txt"}));
  EXPECT_EQ(dup.SortedView->Entry(1)->RelativeOffset(), 53);
}

TEST(ZipDirectory, EmptyTinyAndMissingFiles) {
  REQUIRE_FIXTURES();
  // An empty error means that LoadDirectory has to return normally. Whether a file without entries
  // is an error depends on the mode as much as on the file, which is why the ten-byte file appears
  // once for each of the three modes.
  struct Case {
    const char* fixture;
    TIncompleteZipMode mode;
    const char* error;
  } cases[] = {
      {"py-empty.zip", izAssumeMulti, ""},
      {"zero-bytes.zip", izAssumeMulti, ""},
      {"tiny-10-bytes.zip", izAssumeMulti, ""},
      {"tiny-10-bytes.zip", izAssumeNotAZip, "ENotAZipFile: Not a valid zip file!"},
      {"tiny-10-bytes.zip", izAssumeBad, ""},  // its signature counts as a local header
      {"not-a-zip.zip", izAssumeMulti, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    TZipReader r;
    r.IncompleteZipMode = c.mode;
    r.SetZipName(testsupport::Fixture(std::string("zip/") + c.fixture));
    EXPECT_EQ(ErrorOf([&] { r.LoadDirectory(); }), c.error);
    EXPECT_EQ(r.EntryCount(), 0);
    EXPECT_EQ(r.GetMultiPartMode(), mpNone);
  }
  testsupport::TempDir dir;
  TZipReader r;
  r.SetZipName(dir / "missing.zip");
  // A file that cannot be opened is an error even in the default mode, unlike one that opens but
  // holds no archive. Just the class is compared, since the rest of the message can differ between
  // systems.
  EXPECT_EQ(ErrorOf([&] { r.LoadDirectory(); }).rfind("EFOpenError", 0), 0u);
  EXPECT_EQ(r.ZipName(), "");
}

TEST(ZipDirectory, KeepZipOpenAndReReadWhenTheFileChanges) {
  REQUIRE_FIXTURES();
  testsupport::TempDir dir;
  const std::string path = testsupport::CopyFixture("zip/izip-comments.zip", dir, "a.zip");
  TZipReader r;
  // Has to be set before the read, which would otherwise close the stream when it ends.
  r.KeepZipOpen = true;
  r.SetZipName(path);
  r.LoadDirectory();
  EXPECT_NE(r.ArchiveStream, nullptr);
  // Both steps are needed: the flag is cleared so that later reads close the file again, as
  // ArchiveStream shows further down, and the stream that is still open is closed before the file
  // is replaced.
  r.KeepZipOpen = false;
  r.CloseZipFile();
  // Another archive under the same name with a new date: the next open reads
  // it again, and the comment loader finds its entry anew.
  testsupport::CopyFixture("zip/py-comments.zip", dir, "a.zip");
  // One hour is far more than the two-second steps of a DOS date, so the new file is certain to
  // have a different one.
  rtl::FileSetModTime(path, rtl::FileModTime(path) + 3600);
  // The index now refers to the new archive. Asking for a comment opens the file, which notices
  // the change and reads the directory again; the three entries in place of two confirm it.
  EXPECT_EQ(r.GetFileComment(0), "entry comment: stored hello");
  EXPECT_EQ(r.EntryCount(), 3);
  EXPECT_EQ(r.ArchiveStream, nullptr);
  // Rewritten again within the same second: the DOS date cannot tell, the
  // file's size and exact time do.
  const std::time_t same = rtl::FileModTime(path);
  testsupport::CopyFixture("zip/izip-comments.zip", dir, "a.zip");
  // Puts the earlier time back after the copy, so that the date stays equal and the change has to
  // be found by other means.
  rtl::FileSetModTime(path, same);
  r.LoadDirectory();
  EXPECT_EQ(r.EntryCount(), 2);

  TZipReader incomplete;
  incomplete.KeepZipOpen = true;
  incomplete.SetZipName(testsupport::Fixture("zip/trunc-half.zip"));
  incomplete.LoadDirectory();
  EXPECT_EQ(incomplete.ArchiveStream, nullptr);  // always closed after an incomplete archive
  // Closing the stream is a one-time step and does not change the caller's setting.
  EXPECT_TRUE(incomplete.KeepZipOpen);
}

TEST(ZipDirectory, CommentsLoadOnDemandAndOnce) {
  REQUIRE_FIXTURES();
  testsupport::TempDir dir;
  const std::string path = testsupport::CopyFixture("zip/izip-comments.zip", dir);
  TZipReader r;
  r.SetZipName(path);
  r.LoadDirectory();
  EXPECT_EQ(r.GetFileComment(0), "entry comment for hello.txt");
  EXPECT_EQ(r.GetZipComment(), "Archive comment: made by Info-ZIP zip 3.0");
  EXPECT_FALSE(r.EndCentral->Modified);
  // With the file gone, a comment can come from memory or not at all, which separates the loaded
  // ones from those not yet read.
  rtl::DeleteFile(path);
  // Loaded once: no archive needed the second time; the other comment needs it.
  EXPECT_EQ(r.GetFileComment(0), "entry comment for hello.txt");
  EXPECT_EQ(r.GetZipComment(), "Archive comment: made by Info-ZIP zip 3.0");
  // Comment 1 was never asked for, so the reader has to open the archive and fails.
  EXPECT_EQ(ErrorOf([&] { r.GetFileComment(1); }).rfind("EFOpenError", 0), 0u);
  // Setting a comment works without the archive: the new text is kept in memory and counts as
  // loaded, so the read below needs no file. It also marks the end record as modified.
  r.SetFileComment(1, "set");
  EXPECT_TRUE(r.EndCentral->Modified);
  EXPECT_EQ(r.GetFileComment(1), "set");
}

TEST(ZipDirectory, SortedViewFollowsSortMode) {
  REQUIRE_FIXTURES();
  TZipReader r;
  // Set before anything is loaded, the mode takes effect when LoadDirectory fills the list.
  r.SetSortMode(ByName);
  r.SetZipName(testsupport::Fixture("zip/izip-deflate9.zip"));
  r.LoadDirectory();
  EXPECT_EQ(Names(r), (V{"empty.txt", "hello.txt", "lorem.txt", "random.bin", "zeros.bin"}));
  // A sorted view is a list of its own beside EntryList, which can so keep the order of the
  // archive. Without sorting, SortedView points to EntryList itself, as the end of the test
  // checks.
  EXPECT_NE(r.SortedView, r.EntryList.get());
  EXPECT_EQ(r.GetFileName(0), "empty.txt");
  // Sorts the entries already loaded; no second LoadDirectory is needed for the view and the
  // indexes to follow.
  r.SortFiles(ByUnCompressedSize);
  EXPECT_EQ(r.GetFileName(0), "zeros.bin");
  EXPECT_EQ(r.SortMode(), ByUnCompressedSize);
  r.SortFiles(ByNone);
  EXPECT_EQ(r.SortedView, r.EntryList.get());
}

TEST(ZipDirectory, ReEntryFromAWindowHandlerIsRefused) {
  REQUIRE_FIXTURES();
  // Stands in for the user interface, so that on_pump runs wherever the reader lets window
  // messages through in the middle of its work.
  testsupport::ScriptedUi ui;
  TZipReader r;
  r.SetZipName(testsupport::Fixture("zip/izip-deflate9.zip"));
  std::vector<std::string> refused;
  bool once = false;
  ui.on_pump = [&] {
    if (once) return;
    // Set before the attempts are made, so that a pump caused by one of them returns at once
    // instead of starting the whole list again.
    once = true;
    const std::function<void()> attempts[] = {
        [&] { r.SetZipName("other.zip"); }, [&] { r.SetDestDir("/tmp"); }, [&] { r.FilesList().Add("*.*"); },
        [&] { r.SetSortMode(ByName); }, [&] { r.LoadDirectory(); }};
    // ErrorOf catches each refusal inside the handler. An exception that left on_pump would break
    // off the very read being tested.
    for (const auto& a : attempts) refused.push_back(ErrorOf(a));
  };
  r.LoadDirectory();
  // Also fails with 0 when the reader never pumped, in which case the checks below would prove
  // nothing.
  ASSERT_EQ(refused.size(), 5u);
  EXPECT_EQ(
      refused[0],
      "EZipException: ZipName cannot be used while the archive reader is reading or extracting an archive");
  for (const auto& e : refused) EXPECT_EQ(e.rfind("EZipException: ", 0), 0u) << e;
  // The refused calls must have left no trace: the read completes, the name is the old one and no
  // mask was added.
  EXPECT_EQ(r.EntryCount(), 5);
  EXPECT_EQ(r.ZipName(), testsupport::Fixture("zip/izip-deflate9.zip"));
  EXPECT_EQ(r.FilesList().Count(), 0);
  // Once the read is over the same changes are allowed.
  r.FilesList().Add("*.*");
  r.SetSortMode(ByName);
  EXPECT_EQ(r.FilesList().Count(), 1);
  // Without DoProcessMessages nothing is pumped.
  TZipReader quiet;
  quiet.DoProcessMessages = false;
  // Counted before the quiet reader starts, because the earlier read has already pumped through
  // the same ui.
  const size_t pumps = ui.Calls(testsupport::UiCall::ProcessMessages).size();
  quiet.SetZipName(testsupport::Fixture("zip/izip-deflate9.zip"));
  quiet.LoadDirectory();
  EXPECT_EQ(ui.Calls(testsupport::UiCall::ProcessMessages).size(), pumps);
}

TEST(ZipDirectory, ReEntryFromTheReadersOwnEventsIsRefused) {
  REQUIRE_FIXTURES();
  testsupport::TempDir out;
  const std::string good = testsupport::Fixture("zip/izip-deflate9.zip");
  const std::string trunc = testsupport::Fixture("zip/trunc-half.zip");
  // Every call that would replace what the running read or extraction still
  // uses, made from inside one of the reader's events.
  const auto attempts = [&](TZipReader& r) {
    const std::function<void()> calls[] = {[&] { r.SetZipName(trunc + ".other"); },
                                           [&] { r.LoadDirectory(); },
                                           [&] { r.UnZip(); },
                                           [&] { r.SetDestDir("/tmp"); },
                                           [&] { r.FilesList().Add("x"); },
                                           [&] { r.SetSortMode(ByName); },
                                           [&] { r.SetRootDir("x"); },
                                           [&] {
                                             TZipReader other;
                                             r.Assign(&other);
                                           }};
    std::vector<std::string> refused;
    for (const auto& c : calls) refused.push_back(ErrorOf(c));
    return refused;
  };
  // An ASSERT inside a lambda leaves just the lambda, so the checks that follow the call still
  // run. The eight results stand for the eight calls above; an empty list would mean that the
  // event never fired.
  const auto expect_refused = [](const std::vector<std::string>& refused) {
    ASSERT_EQ(refused.size(), 8u);
    for (const auto& e : refused) EXPECT_EQ(e.rfind("EZipException: ", 0), 0u) << e;
  };
  {
    TZipReader r;  // the incomplete-archive question during LoadDirectory
    r.DoProcessMessages = false;
    r.SetZipName(trunc);
    std::vector<std::string> refused;
    r.OnInCompleteZip = [&](TObject*, TIncompleteZipMode& mode) {
      // The event may come more than once in one run, and one round of attempts is enough.
      if (refused.empty()) refused = attempts(r);
      // Lets the interrupted read go on to a rebuild, so that the names below can show it was not
      // disturbed.
      mode = izAssumeBad;
    };
    r.LoadDirectory();
    expect_refused(refused);
    EXPECT_EQ(r.ZipName(), trunc);
    EXPECT_EQ(Names(r), (V{"hello.txt", "lorem.txt"}));
  }
  // Each event gets a reader of its own. OnUnZipComplete belongs to the list because the reader
  // still counts as busy while that handler runs.
  for (const char* event : {"OnStartUnZip", "OnEndUnZip", "OnUnZipComplete"}) {
    SCOPED_TRACE(event);
    TZipReader r;
    // No window messages are pumped, so the refusals can come from nowhere but the events.
    r.DoProcessMessages = false;
    // The three rounds extract into the same folder, so from the second on every file is already
    // there and would otherwise bring up the overwrite question.
    r.OverwriteMode = Always;
    r.SetZipName(good);
    r.LoadDirectory();
    r.FilesList().Add("*.*");
    r.SetDestDir(out.path());
    std::vector<std::string> refused;
    const auto once = [&] {
      if (refused.empty()) refused = attempts(r);
    };
    if (std::string(event) == "OnStartUnZip")
      r.OnStartUnZip = [&](TObject*, int, std::string&, bool&) { once(); };
    else if (std::string(event) == "OnEndUnZip")
      r.OnEndUnZip = [&](TObject*, int, const std::string&) { once(); };
    else
      r.OnUnZipComplete = [&](TObject*, int) { once(); };
    // All five entries still come out, so neither the masks nor the folder or the directory were
    // changed by the attempts.
    EXPECT_EQ(r.UnZip(), 5);
    expect_refused(refused);
    EXPECT_EQ(r.ZipName(), good);
    EXPECT_FALSE(r.Busy());
    // Once the run is over the same calls are allowed.
    r.SetSortMode(ByName);
    r.LoadDirectory();
    EXPECT_EQ(r.EntryCount(), 5);
  }
}

TEST(ZipDirectory, TheToolsSequenceOnAProtectedArchive) {
  REQUIRE_FIXTURES();
  testsupport::TempDir out;
  TZipReader r;
  r.SetZipName(testsupport::Fixture("zip/izip-zipcrypto-deflate.zip"));
  r.Password = "41260375";
  r.LoadDirectory();
  r.FilesList().Add("*.*");
  r.SetDestDir(out.path());
  EXPECT_EQ(r.UnZip(), 4);
  EXPECT_EQ(testsupport::ReadFileBytes(out / "hello.txt").size(), 14u);
  EXPECT_EQ(r.FilesList().Count(), 0);  // the run clears the masks
  EXPECT_FALSE(r.Busy());
}

TEST(ZipDirectory, UnZipOfAnIncompleteArchiveRaises) {
  REQUIRE_FIXTURES();
  testsupport::TempDir out;
  TZipReader r;
  r.SetZipName(testsupport::Fixture("zip/trunc-half.zip"));
  // Loading is tolerant in the default mode and gives an empty directory; the extraction is where
  // the missing part becomes an error.
  r.LoadDirectory();
  EXPECT_EQ(r.EntryCount(), 0);
  r.FilesList().Add("*.*");
  r.SetDestDir(out.path());
  EXPECT_EQ(ErrorOf([&] { r.UnZip(); }), "EIncompleteZip: Incomplete Zip File");
}

TEST(ZipDirectory, RebuiltEntryWithoutItsSizesIsNotExtractedAsGood) {
  REQUIRE_FIXTURES();
  testsupport::TempDir dir;
  std::string bytes = testsupport::ReadFileBytes(testsupport::Fixture("zip/izip-stdout-stream.zip"));
  bytes.resize(bytes.find(std::string("PK\x01\x02", 4)));
  testsupport::WriteFileBytes(dir / "stream.zip", bytes);
  TZipReader r;
  r.IncompleteZipMode = izAssumeBad;
  r.SetZipName(dir / "stream.zip");
  // LoadDirectory is not called in this test: UnZip reads the directory itself when it has not
  // been loaded.
  r.FilesList().Add("*.*");
  r.SetDestDir(dir / "out");
  // Starts at -1 so that a value never assigned cannot pass for the expected 0.
  int extracted = -1;
  try {
    extracted = r.UnZip();
  } catch (const rtl::Exception&) {
    extracted = 0;  // a decoder that refuses the empty data is no success either
  }
  EXPECT_EQ(extracted, 0);
}

TEST(ZipDirectory, ReEntryDuringUnZipIsRefused) {
  REQUIRE_FIXTURES();
  testsupport::ScriptedUi ui;
  testsupport::TempDir out;
  TZipReader r;
  r.SetZipName(testsupport::Fixture("zip/izip-stored.zip"));
  // Masks and folder have to be in place before UnZip, since they cannot be changed once it runs.
  r.FilesList().Add("*.*");
  r.SetDestDir(out.path());
  std::vector<std::string> refused;
  ui.on_pump = [&] {
    if (!refused.empty()) return;
    refused.push_back(ErrorOf([&] { r.SetDestDir("/elsewhere"); }));
    refused.push_back(ErrorOf([&] { r.UnZip(); }));
    refused.push_back(ErrorOf([&] { r.FilesList().Clear(); }));
  };
  // Had the Clear or the new folder got through, this count or the DestDir check below would show
  // it.
  EXPECT_EQ(r.UnZip(), 4);
  ASSERT_EQ(refused.size(), 3u);
  for (const auto& e : refused) EXPECT_EQ(e.rfind("EZipException: ", 0), 0u) << e;
  // DestDir gives the folder without its trailing separator, so the expected path is trimmed in
  // the same way.
  EXPECT_EQ(r.DestDir(), ExcludeTrailing(out.path()));
}

namespace {

// A two-entry stored archive made by hand, so single fields can be bent.
struct HandMade {
  zipbuild::Local l1, l2;
  zipbuild::Central c1, c2;
  std::string prefix;
  HandMade() {
    l1.name = c1.name = "one.txt";
    l2.name = c2.name = "two.txt";
    l1.data = "11111";
    l2.data = "22";
    // The sizes repeat the lengths of the data and have to be changed together with it. No
    // checksum is set, as these archives are listed and not extracted.
    l1.csize = l1.usize = c1.csize = c1.usize = 5;
    l2.csize = l2.usize = c2.csize = c2.usize = 2;
    c1.method = c2.method = 0;
  }
  // Works the offsets out anew on each call, so names, data and prefix may be changed beforehand,
  // while a value put into c1.offset or c2.offset is overwritten. Without a prefix the second
  // entry starts at 30 + 7 + 5 = 42: fixed header, name and data of the first. The arguments are
  // the end record's own disk and the disk where the directory starts.
  std::string Bytes(uint16_t end_disk = 0, uint16_t end_cd_disk = 0) {
    const std::string locals = prefix + l1.Bytes();
    c1.offset = static_cast<uint32_t>(prefix.size());
    c2.offset = static_cast<uint32_t>(locals.size());
    const std::string all_locals = locals + l2.Bytes();
    const std::string cd = c1.Bytes() + c2.Bytes();
    return all_locals + cd +
           zipbuild::End(end_disk, end_cd_disk, 2, 2, static_cast<uint32_t>(cd.size()),
                         static_cast<uint32_t>(all_locals.size()));
  }
};

}  // namespace

TEST(ZipDirectory, HandMadeLayouts) {
  testsupport::TempDir dir;
  // Returns the reader by pointer so that it outlives the call. An error from LoadDirectory is not
  // caught here and would fail the test.
  const auto load = [&](const std::string& name, const std::string& bytes,
                        TIncompleteZipMode mode = izAssumeMulti) {
    testsupport::WriteFileBytes(dir / name, bytes);
    auto r = std::make_unique<TZipReader>();
    r->IncompleteZipMode = mode;
    r->SetZipName(dir / name);
    r->LoadDirectory();
    return r;
  };
  {
    // A record that declares an extra field which is not there.
    HandMade h;
    const std::string good = h.Bytes();
    std::string bytes = good;
    const size_t c1 = bytes.find(std::string("PK\x01\x02", 4));
    // Byte 30 of a central record is the low byte of its extra length. The four bytes it lays
    // claim to are really the signature of the second record, so taking them as extra data would
    // lose "two.txt". The reader must drop the claim and go on at the next record.
    bytes[c1 + 30] = 4;  // extra length 4, no extra bytes follow
    auto r = load("extra.zip", bytes);
    EXPECT_EQ(Names(*r), (V{"one.txt", "two.txt"}));
    EXPECT_EQ(r->SortedView->Entry(0)->ExtraLength, 0);
    EXPECT_FALSE(r->RecoveryTried);
  }
  {
    // The end record's central-directory disk lies after its own disk: no end record.
    HandMade h;
    auto r = load("disk.zip", h.Bytes(0, 1));
    EXPECT_EQ(r->EntryCount(), 0);
  }
  {
    // The scan skips a candidate with version high byte >= 10 and finds
    // "PK\3\4" that starts at the second byte of "PPK\3\4".
    HandMade h;
    // Seven bytes: a false signature whose version has the high byte 0x0A, which is 10, and then a
    // lone "P" right before the first real header. The scan must step over the first and must not
    // skip the "P" that begins the true signature at offset 7.
    h.prefix = std::string("PK\x03\x04\x14\x0A", 6) + "P";
    std::string bytes = h.Bytes();
    bytes.resize(bytes.find(std::string("PK\x01\x02", 4)));  // no central directory, no end
    auto r = load("scan.zip", bytes, izAssumeBad);
    EXPECT_EQ(Names(*r), (V{"one.txt", "two.txt"}));
    EXPECT_EQ(r->SortedView->Entry(0)->RelativeOffset(), 7);
  }
  // The cases above are built by hand and run everywhere; without fixtures the test ends here as
  // passed, not as skipped.
  if (testsupport::FixturesDir().empty()) return;
  {
    // A damaged ".EXE" is scanned from offset 14000 on.
    const std::string bytes = testsupport::ReadFileBytes(testsupport::Fixture("zip/trunc-no-cd.zip"));
    auto r = load("setup.EXE", bytes, izAssumeBad);
    // The same bytes give five entries under a .zip name. Here the first three local headers lie
    // before the start of the scan and are not found; the upper-case extension is recognised too.
    EXPECT_EQ(Names(*r), (V{"empty.txt", "zeros.bin"}));
  }
}

TEST(ZipDirectory, DiskNumbersBeyondAnyRealSetAreDamage) {
  testsupport::TempDir dir;
  // One stored entry "a.txt" of `size` bytes (only 5 of them present) on disk
  // `entry_disk` of a set whose end record says it is disk `end_disk`.
  const auto archive = [](uint32_t end_disk, uint32_t entry_disk, uint32_t size = 5) {
    zipbuild::Local l;
    l.csize = l.usize = size;
    l.data = "hello";
    zipbuild::Central c;
    c.method = 0;
    c.csize = c.usize = size;
    // All bits set means that the real disk number is in the Zip64 extra field. Sizes and offset
    // are given directly in the record, so the field holds nothing but these four bytes.
    c.disk = 0xFFFF;
    c.extra = zipbuild::Field(0x0001, zipbuild::U32(entry_disk));
    const std::string locals = l.Bytes();
    const std::string cd = c.Bytes();
    const std::string z64 = zipbuild::Zip64End(1, cd.size(), locals.size(), end_disk);
    const auto at = static_cast<uint32_t>(locals.size() + cd.size());
    // Disks count from 0, so the locator states end_disk + 1 disks in total. For end_disk
    // 0xFFFFFFFF the 32-bit sum wraps round to 0. The plain end record after it has all its fields
    // set to the values that defer to the Zip64 record.
    return locals + cd + z64 + zipbuild::Locator(at, end_disk, end_disk + 1) +
           zipbuild::End(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  };
  const std::string bad = "EBadZipFile: Not a valid zip file!";
  // load and unzip are the errors expected from the two steps. An end record with an impossible
  // disk number is refused while loading; a bad disk in a single entry is found when that entry is
  // extracted. In archive(1, 2) the set has the disks 0 and 1, so the entry claims a third one. In
  // the last case the disk exists, but 5 of the 100000 bytes are there.
  struct Case {
    const char* what;
    std::string bytes;
    std::string load, unzip;
  } cases[] = {
      {"end record on disk 2^31 - 1", archive(0x7FFFFFFF, 0x7FFFFFFF), bad, ""},
      {"end record on disk 2^32 - 1", archive(0xFFFFFFFF, 0xFFFFFFFF), bad, ""},
      {"data runs on from disk 2^31 - 2", archive(0x7FFFFFFE, 0x7FFFFFFE, 100000), bad, ""},
      {"entry on disk 2^31 - 1 of two", archive(1, 0x7FFFFFFF), "", bad},
      {"entry on disk 2^32 - 1 of two", archive(1, 0xFFFFFFFF), "", bad},
      {"entry on disk 3 of two", archive(1, 2), "", bad},
      {"data runs on past the last disk", archive(1, 1, 100000), "",
       "EFatalUnzipError: Premature end of file reached"},
  };
  std::filesystem::create_directories(dir / "out");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / ("disk" + std::to_string(n++) + ".zip");
    testsupport::WriteFileBytes(path, c.bytes);
    TZipReader r;
    r.DoProcessMessages = false;
    r.SetZipName(path);
    EXPECT_EQ(ErrorOf([&] { r.LoadDirectory(); }), c.load);
    // After an expected load error there is no directory to extract from, so the unzip column is
    // not looked at.
    if (!c.load.empty()) continue;
    EXPECT_EQ(r.EntryCount(), 1);
    r.FilesList().Add("*");
    r.SetDestDir(dir / "out");
    EXPECT_EQ(ErrorOf([&] { r.UnZip(); }), c.unzip);
  }
}
