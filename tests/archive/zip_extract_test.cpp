// The extraction run on real archives: every fixture against what unzip or 7z
// extract (or the stored CRC-32 where no tool reads it), damaged and hostile
// archives, overwrite modes, read-only targets, masks, events and failures in
// the middle of an entry.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/zip_reader.h"
#include "rtl/dos_date.h"
#include "rtl/files.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "zip_builder.h"

namespace archive {
namespace {

namespace fs = std::filesystem;
using testsupport::Fixture;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// Extract hands this to the reader, and the reference commands pass the same string to unzip and
// 7z, so both sides decrypt alike. It goes into those commands without quotes, so a replacement
// must not contain characters that mean something to the shell.
const std::string kPassword = "41260375";

// P as the program writes paths: UTF-8 with '/' (string() is the ANSI page
// and '\' on Windows).
std::string ProgramPath(const fs::path& p) {
  const std::u8string utf8 = p.generic_u8string();
  return std::string(utf8.begin(), utf8.end());
}

// Every regular file below Root, by path relative to it.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> files;
  // Going through u8string makes the path be read as UTF-8 on Windows too, the counterpart of what
  // ProgramPath does on the way out.
  const fs::path base(std::u8string(root.begin(), root.end()));
  // A root that was never made counts as an empty tree, so a test can check an "out" folder
  // without knowing whether the run created it. The iterator below would throw on a missing path.
  if (!fs::exists(base)) return files;
  // Folders are left out, so an empty folder that is missing or extra does not show when two trees
  // are compared. The map keeps the paths in byte order, which the tests with a fixed list of
  // names rely on.
  for (const auto& e : fs::recursive_directory_iterator(base))
    if (e.is_regular_file())
      files[ProgramPath(fs::relative(e.path(), base))] = ReadFileBytes(ProgramPath(e.path()));
  return files;
}

// Drops the names and keeps the bytes. The tree is ordered by name, and names may differ between
// tools, so the contents are sorted again on their own. Two files with equal bytes stay two
// elements, so a lost duplicate is still noticed.
std::vector<std::string> Contents(const std::map<std::string, std::string>& tree) {
  std::vector<std::string> c;
  for (const auto& [name, bytes] : tree) c.push_back(bytes);
  std::sort(c.begin(), c.end());
  return c;
}

// Looks for ".part" anywhere in a name, at every depth, and also matches folders. The iterator
// throws when Root does not exist, so callers pass a folder that is there before the run, such as
// the TempDir itself rather than an "out" below it.
bool AnyTemporaryFile(const std::string& root) {
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().find(".part") != std::string::npos) return true;
  return false;
}

// What one run reported.
struct Outcome {
  // Stays -1 when an exception ends the run before UnZip returns, which keeps that apart from a
  // run that finished with 0 files.
  int count = -1;
  // The text of the exception that ended the run; empty when none was raised. A skipped or failed
  // entry alone does not fill it.
  std::string error;
  std::vector<std::string> events;
  int bad_crc = 0, bad_password_skips = 0, create_skips = 0, no_overwrite = 0;
};

// Turns each callback into one line of text, so a test can compare the order of a whole run with a
// plain list. The handlers leave the reference parameters alone, so recording does not stop a run,
// skip a file or rename a target. A test that needs its own handler assigns it after this call,
// which replaces the one set here.
void Record(TZipReader& z, Outcome& r) {
  // The number of selected entries and their total size: a.txt with 3 bytes and b.txt with 2 give
  // "info 2 5".
  z.OnStartUnZipInfo = [&r](TObject*, int n, int64_t bytes, bool&) {
    r.events.push_back("info " + std::to_string(n) + " " + std::to_string(bytes));
  };
  z.OnStartUnZip = [&r, &z](TObject*, int i, std::string&, bool&) {
    r.events.push_back("start " + z.GetFileName(i));
  };
  z.OnEndUnZip = [&r, &z](TObject*, int i, const std::string&) {
    r.events.push_back("end " + z.GetFileName(i));
  };
  z.OnBadCRC = [&r, &z](TObject*, int, int, int i) {
    ++r.bad_crc;
    r.events.push_back("badcrc " + z.GetFileName(i));
  };
  // Three reasons have a counter of their own. Any other reason shows up only in the event list,
  // as the number of its enum value.
  z.OnSkippingFile = [&r, &z](TObject*, TSkipReason why, const std::string&, int i, bool&) {
    if (why == srBadPassword) ++r.bad_password_skips;
    if (why == srCreateError) ++r.create_skips;
    if (why == srNoOverwrite) ++r.no_overwrite;
    r.events.push_back("skip " + std::to_string(static_cast<int>(why)) + " " + z.GetFileName(i));
  };
  z.OnUnZipComplete = [&r](TObject*, int n) { r.events.push_back("complete " + std::to_string(n)); };
}

// ZipName, Password, LoadDirectory, masks, DestDir, UnZip, as the conversion does.
Outcome Extract(TZipReader& z, const std::string& archive, const std::string& dest,
                const std::vector<std::string>& masks = {"*"}) {
  Outcome r;
  Record(z, r);
  // Covers opening and reading the directory as well as the run itself, so an archive that cannot
  // be read ends up in r.error just like a failure in the middle of an entry. A test that must see
  // the type of the exception calls the reader directly instead.
  try {
    z.SetZipName(archive);
    z.Password = kPassword;
    z.LoadDirectory();
    for (const std::string& m : masks) z.FilesList().Add(m);
    z.SetDestDir(dest);
    r.count = z.UnZip();
  } catch (const std::exception& e) {
    r.error = e.what();
  }
  return r;
}

// Uses a new reader for each call, so no masks or settings carry over. Always matters for the
// damage tests: an old file that survives was kept because the entry failed, not because the
// overwrite mode protected it.
Outcome ExtractAll(const std::string& archive, const std::string& dest, bool recreate = true) {
  TZipReader z;
  z.RecreateDirs = recreate;
  z.OverwriteMode = Always;
  return Extract(z, archive, dest);
}

// What a fixture is measured against. Unzip and SevenZip compare the whole extracted tree with
// that tool's; Crc compares each file with the checksum and size in the archive's own directory.
enum class Ref { Unzip, SevenZip, Crc };

struct FixtureCase {
  const char* name;
  Ref ref;
  // The value UnZip must return. Folder entries count too, since these runs recreate folders:
  // py-subfolders.zip has 4 here, but only 2 when SelectionSettings extracts it without
  // RecreateDirs.
  int extracted;
  bool names_comparable = true;  // names in other code pages come out differently in other tools
};

class EveryFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(EveryFixture, ExtractsWhatOtherReadersExtract) {
  REQUIRE_FIXTURES();
  const FixtureCase& c = GetParam();
  const std::string archive = Fixture(std::string("zip/") + c.name);
  TempDir tmp;
  // A subfolder, so that the reference tool can extract into a sibling and neither tree contains
  // files of the other.
  const std::string ours = tmp / "ours";
  testsupport::ScriptedUi ui;
  const Outcome r = ExtractAll(archive, ours);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.count, c.extracted);
  EXPECT_FALSE(AnyTemporaryFile(tmp.path()));
  const auto got = Tree(ours);
  if (c.ref == Ref::Crc) {
    // No other tool reads it: each file against its stored CRC-32.
    TZipReader z;
    // A second reader is needed because the one in ExtractAll is gone by now. It only loads the
    // directory to get at the stored checksums and sizes.
    z.SetZipName(archive);
    z.LoadDirectory();
    int checked = 0;
    for (int i = 0; i < z.EntryCount(); ++i) {
      const TZipHeaderInfo* e = z.SortedView->Entry(i);
      // An entry without a file name is a folder, and Tree holds only files, so there is nothing
      // to look up.
      if (e->FileName().empty()) continue;
      std::string rel = e->Directory() + e->FileName();
      // The reader's directory part uses backslashes while the keys of Tree use '/'. Without this,
      // every file in a subfolder would be reported as missing.
      std::replace(rel.begin(), rel.end(), '\\', '/');
      auto f = got.find(rel);
      ASSERT_NE(f, got.end()) << rel;
      EXPECT_EQ(
          crc32(0, reinterpret_cast<const Bytef*>(f->second.data()), static_cast<uInt>(f->second.size())),
          e->CRC32)
          << rel;
      EXPECT_EQ(static_cast<int64_t>(f->second.size()), e->UncompressedSize());
      ++checked;
    }
    // Keeps the test from passing on a directory that loaded with no file entries, where the loop
    // above would have checked nothing.
    EXPECT_GT(checked, 0);
    return;
  }
  const char* reader = c.ref == Ref::Unzip ? "unzip" : "7z";
#ifdef _WIN32
  // The reference readers cannot run here: what they extracted on the build machine.
  const std::string ref = testsupport::BuildMachineExtraction(reader, std::string("zip/") + c.name);
  // The checks on error, count and temporary files have already run at this point, so a skip gives
  // up only the comparison with the other tool.
  if (ref.empty()) GTEST_SKIP() << reader << " extracted nothing on the build machine (not installed there)";
#else
  const std::string ref = tmp / "ref";
  fs::create_directories(ref);
  // Both tools are told to answer their own overwrite questions (-o and -y), so a test cannot hang
  // waiting for input. For 7z the folder has to follow -o without a space, which is why the quote
  // opens before the switch.
  std::string cmd =
      c.ref == Ref::Unzip
          ? "unzip -qq -o -P " + kPassword + " '" + archive + "' -d '" + ref + "' >/dev/null 2>&1"
          : "7z x -y -p" + kPassword + " '-o" + ref + "' '" + archive + "' >/dev/null 2>&1";
  // A missing tool is a failure here, not a skip, so the comparison cannot silently drop out of a
  // test run.
  ASSERT_TRUE(testsupport::HaveCommand(reader));
  ASSERT_EQ(testsupport::RunCommand(cmd), 0) << cmd;
#endif
  const auto expected = Tree(ref);
  if (c.names_comparable)
    EXPECT_EQ(got, expected);
  else
    EXPECT_EQ(Contents(got), Contents(expected));
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameterized test, so
// "7z-aes128-deflate.zip" becomes "7z_aes128_deflate_zip". Two fixtures that differ only in
// punctuation would get the same name, which GoogleTest rejects. The cast is needed because
// isalnum is undefined for negative char values.
std::string CaseName(const ::testing::TestParamInfo<FixtureCase>& info) {
  std::string n = info.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// For a new row, name the fixture relative to zip/ and pick a tool that can read it: the AES rows
// go to 7z because unzip cannot decrypt AES, while traditional encryption works with unzip. Set
// the last field to false only when the tools disagree on the names, as with three of the GBK
// archives; py-gbk-upath7075.zip still compares them.
INSTANTIATE_TEST_SUITE_P(
    , EveryFixture,
    ::testing::Values(
        FixtureCase{"7z-aes128-deflate.zip", Ref::SevenZip, 5},
        FixtureCase{"7z-aes192-deflate.zip", Ref::SevenZip, 5},
        FixtureCase{"7z-aes256-deflate.zip", Ref::SevenZip, 5},
        FixtureCase{"7z-aes256-stored.zip", Ref::SevenZip, 3},
        FixtureCase{"7z-deflate-mx9.zip", Ref::Unzip, 5}, FixtureCase{"7z-stored.zip", Ref::Unzip, 4},
        FixtureCase{"7z-utf8-default.zip", Ref::Unzip, 3},
        FixtureCase{"7z-zipcrypto-deflate.zip", Ref::Unzip, 3},
        FixtureCase{"bsdtar-aes256-deflate.zip", Ref::SevenZip, 3},
        FixtureCase{"bsdtar-deflate.zip", Ref::Unzip, 7},
        FixtureCase{"bsdtar-gbk-hdrcharset.zip", Ref::Unzip, 3, false},
        FixtureCase{"bsdtar-stored.zip", Ref::Unzip, 3},
        FixtureCase{"bsdtar-stream-stdout.zip", Ref::Unzip, 2}, FixtureCase{"bsdtar-utf8.zip", Ref::Unzip, 3},
        FixtureCase{"bsdtar-zipcrypto-deflate.zip", Ref::Unzip, 2},
        FixtureCase{"cd-bad-signature.zip", Ref::Crc, 5}, FixtureCase{"cd-duplicate-record.zip", Ref::Crc, 3},
        FixtureCase{"fastjar-deflate.zip", Ref::Unzip, 5},
        FixtureCase{"hw-implode-4k-lit.zip", Ref::Unzip, 3},
        FixtureCase{"hw-implode-8k-nolit.zip", Ref::Unzip, 3}, FixtureCase{"hw-reduce1.zip", Ref::Crc, 4},
        FixtureCase{"hw-reduce3.zip", Ref::Crc, 4}, FixtureCase{"hw-shrink-comment.zip", Ref::Unzip, 1},
        FixtureCase{"hw-shrink.zip", Ref::Unzip, 6}, FixtureCase{"izip-comments.zip", Ref::Unzip, 2},
        FixtureCase{"izip-deflate9.zip", Ref::Unzip, 5},
        FixtureCase{"izip-gbk-raw.zip", Ref::Unzip, 3, false},
        FixtureCase{"izip-pipe-dd-zip64.zip", Ref::Unzip, 1}, FixtureCase{"izip-pipe-dd.zip", Ref::Unzip, 1},
        FixtureCase{"izip-split64k.zip", Ref::SevenZip, 4},
        FixtureCase{"izip-stdin-stream-nozip64.zip", Ref::Unzip, 1},
        FixtureCase{"izip-stdin-stream.zip", Ref::Unzip, 1},
        FixtureCase{"izip-stdout-stream.zip", Ref::Unzip, 3}, FixtureCase{"izip-stored.zip", Ref::Unzip, 4},
        FixtureCase{"izip-subdir-noextra.zip", Ref::Unzip, 4},
        FixtureCase{"izip-utf8-noflag.zip", Ref::Unzip, 3}, FixtureCase{"izip-zip64.zip", Ref::Unzip, 2},
        FixtureCase{"izip-zipcrypto-deflate.zip", Ref::Unzip, 4},
        FixtureCase{"izip-zipcrypto-stored.zip", Ref::Unzip, 2},
        FixtureCase{"libzip-aes128.zip", Ref::SevenZip, 3},
        FixtureCase{"libzip-aes256.zip", Ref::SevenZip, 3}, FixtureCase{"minizip-deflate.zip", Ref::Unzip, 3},
        FixtureCase{"minizip-stored.zip", Ref::Unzip, 2}, FixtureCase{"py-comments.zip", Ref::Unzip, 3},
        FixtureCase{"py-data-descriptor.zip", Ref::Unzip, 3},
        FixtureCase{"py-gbk-noflag.zip", Ref::Unzip, 2, false},
        FixtureCase{"py-gbk-upath7075.zip", Ref::Unzip, 2}, FixtureCase{"py-subfolders.zip", Ref::Unzip, 4},
        FixtureCase{"py-utf8-flag.zip", Ref::Unzip, 2}, FixtureCase{"py-zip64-all-fields.zip", Ref::Unzip, 2},
        FixtureCase{"py-zip64-force.zip", Ref::Unzip, 2},
        FixtureCase{"sfx-prefix-unadjusted.zip", Ref::Crc, 5},
        FixtureCase{"sidefile/sidecar.zip", Ref::Crc, 2}),
    CaseName);

// ---- damaged, hostile and unreadable archives

// A target that exists before the run and must be there unchanged afterwards.
struct OldFile {
  std::string path;
  // Writes the file anew each time, so a loop can build an OldFile on the same path to undo what
  // the previous round extracted. The text must differ from what the archive holds under that
  // name, or Intact could not tell a replacement from the original.
  explicit OldFile(std::string p) : path(std::move(p)) { WriteFileBytes(path, "old contents"); }
  bool Intact() const { return ReadFileBytes(path) == "old contents"; }
};

TEST(ExtractDamaged, BadCrcLeavesTheOldFileAndReportsTheEntry) {
  REQUIRE_FIXTURES();
  for (const char* name : {"zip/badcrc-stored-byteflip.zip", "zip/badcrc-deflate-crcfield.zip"}) {
    TempDir tmp;
    OldFile old(tmp / "lorem.txt");
    // Extracts straight into the folder with the old lorem.txt, so the damaged entry has a file it
    // could destroy. The hello.txt check at the end shows that one bad entry does not cost the
    // others.
    const Outcome r = ExtractAll(Fixture(name), tmp.path());
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.bad_crc, 1) << name;
    EXPECT_TRUE(old.Intact()) << name;
    EXPECT_FALSE(AnyTemporaryFile(tmp.path()));
    EXPECT_TRUE(fs::exists(tmp / "hello.txt"));
  }
}

TEST(ExtractDamaged, FlippedAesByteNeverReplacesTheFile) {
  REQUIRE_FIXTURES();
  for (const char* name : {"zip/badmac-aes256-byteflip.zip", "zip/badmac-ae1-aes256-byteflip.zip"}) {
    TempDir tmp;
    // Unlike a plain checksum error, a failed authentication code is reported as a skip with
    // srBadPassword, so r.bad_crc is not the counter to look at here.
    OldFile old(tmp / "lorem.txt");
    const Outcome r = ExtractAll(Fixture(name), tmp.path());
    // The code (and for AE-1 the CRC) fails the entry, or inflate stops on the damage first.
    EXPECT_TRUE(r.bad_password_skips == 1 || r.error == "error") << name << " " << r.error;
    EXPECT_TRUE(old.Intact()) << name;
    EXPECT_FALSE(AnyTemporaryFile(tmp.path()));
  }
}

TEST(ExtractDamaged, WrongPasswordCreatesNothing) {
  REQUIRE_FIXTURES();
  for (const char* name : {"zip/izip-zipcrypto-otherpw.zip", "zip/7z-aes256-otherpw.zip"}) {
    TempDir tmp;
    const Outcome r = ExtractAll(Fixture(name), tmp / "out");
    EXPECT_EQ(r.error, "");
    // Zero rather than -1: a wrong password skips both entries, but the run itself goes to its end
    // without an exception.
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.bad_password_skips, 2);
    EXPECT_TRUE(Tree(tmp / "out").empty());
  }
}

TEST(ExtractDamaged, UnknownMethodShowsItsMessageAndFails) {
  REQUIRE_FIXTURES();
  for (const char* name :
       {"zip/izip-bzip2-method12.zip", "zip/7z-lzma-method14.zip", "zip/7z-deflate64-method9.zip"}) {
    TempDir tmp;
    OldFile old(tmp / "lorem.txt");
    testsupport::ScriptedUi ui;
    const Outcome r = ExtractAll(Fixture(name), tmp.path());
    EXPECT_EQ(r.error, "");
    // A method the reader does not know is reported through OnBadCRC, in addition to the message
    // box. It raises nothing, so r.error stays empty.
    EXPECT_EQ(r.bad_crc, 1) << name;
    // Must be an ASSERT, since the next two lines read the first element of the list.
    ASSERT_EQ(ui.Calls(testsupport::UiCall::MessageBox).size(), 1u);
    EXPECT_EQ(ui.Calls(testsupport::UiCall::MessageBox)[0].text, "Unknown Compression Method");
    EXPECT_EQ(ui.Calls(testsupport::UiCall::MessageBox)[0].caption, "Zip Error");
    EXPECT_TRUE(old.Intact());
    EXPECT_FALSE(AnyTemporaryFile(tmp.path()));
  }
}

TEST(ExtractDamaged, NoZipArchiveRaisesBeforeAnyRun) {
  REQUIRE_FIXTURES();
  for (const char* name :
       {"zip/not-a-zip.zip", "zip/tiny-10-bytes.zip", "zip/trunc-half.zip", "zip/trunc-no-cd.zip"}) {
    TempDir tmp;
    const Outcome r = ExtractAll(Fixture(name), tmp / "out");
    // The exception comes out of opening the archive or loading its directory, so the destination
    // is still untouched.
    EXPECT_EQ(r.error, "Incomplete Zip File") << name;
    EXPECT_TRUE(Tree(tmp.path()).empty());
  }
  TempDir tmp;
  // The contrast to the cases above: an archive that is valid but has no entries is a normal run
  // with the result 0, not an error and not -1.
  EXPECT_EQ(ExtractAll(Fixture("zip/py-empty.zip"), tmp / "out").count, 0);
}

TEST(ExtractHostile, NothingLandsOutsideTheDestination) {
  REQUIRE_FIXTURES();
  for (bool recreate : {true, false}) {
    TempDir tmp;
    // Two levels deep, so that a name climbing one or two folders up would still land inside tmp,
    // where Tree(tmp.path()) finds it.
    const std::string dest = tmp / "a/b";
    fs::create_directories(dest);
    // The file may already be there for reasons of its own, so the test compares its presence
    // before and after instead of demanding that it be absent.
    const bool absolute_before = fs::exists("/tmp/evil-absolute.txt");
    const Outcome r = ExtractAll(Fixture("zip/py-path-traversal.zip"), dest, recreate);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.count, 6);
    // Everything is below a/b; what would climb out was dropped.
    for (const auto& [rel, bytes] : Tree(tmp.path())) EXPECT_EQ(rel.rfind("a/b/", 0), 0u) << rel;
    std::vector<std::string> names;
    for (const auto& [rel, bytes] : Tree(dest)) names.push_back(rel);
    // Listed in byte order, because the names come from the sorted map of Tree. With folders
    // recreated, the absolute path is kept as "tmp/" below the destination; without them only the
    // file name is left. The six names stay distinct either way, so the count is 6 in both rounds.
    const std::vector<std::string> expected =
        recreate ? std::vector<std::string>{"evil-backslash.txt", "evil-dotdot.txt", "evil-drive.txt",
                                            "evil-nested.txt",    "ok.txt",          "tmp/evil-absolute.txt"}
                 : std::vector<std::string>{"evil-absolute.txt", "evil-backslash.txt", "evil-dotdot.txt",
                                            "evil-drive.txt",    "evil-nested.txt",    "ok.txt"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(fs::exists("/tmp/evil-absolute.txt"), absolute_before);
  }
}

TEST(ExtractHostile, FoldersThatAreLinksInsideTheDestinationAreNotFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#else
  // Entries (name -> data; a name ending in '/' is a folder entry), made by hand.
  const auto archive = [](const std::vector<std::pair<std::string, std::string> >& entries) {
    // Local headers with their data, and the central directory, grow side by side and are joined
    // at the end. The CRC and sizes are correct and the method is stored, so the only reason to
    // refuse an entry is the link on its path.
    std::string locals, central;
    for (const auto& [name, data] : entries) {
      const auto crc = static_cast<uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
      // ZIP numbers are stored low byte first, and the casts drop the higher bits. So
      // u32(0x04034B50) gives 50 4B 03 04, which starts with "PK".
      const auto u16 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
      };
      const auto u32 = [&](uint32_t v) { return u16(v) + u16(v >> 16); };
      const auto size = static_cast<uint32_t>(data.size());
      const auto n = static_cast<uint32_t>(name.size());
      // Has to come before the local header is appended: locals.size() is at this moment the
      // offset where that header will start. The upper byte of 0x0314 marks the entry as made on
      // Unix, so the upper half of the attributes is a file mode: 0x41ED is a folder with 0755,
      // 0x81A4 a regular file with 0644. The name must not be empty because of name.back().
      central += u32(0x02014B50) + u16(0x0314) + u16(20) + u16(0) + u16(0) + u32(0x5A21BF7D) + u32(crc) +
                 u32(size) + u32(size) + u16(n) + u16(0) + u16(0) + u16(0) + u16(0) +
                 u32(name.back() == '/' ? 0x41ED0010u : 0x81A40020u) +
                 u32(static_cast<uint32_t>(locals.size())) + name;
      locals += u32(0x04034B50) + u16(20) + u16(0) + u16(0) + u32(0x5A21BF7D) + u32(crc) + u32(size) +
                u32(size) + u16(n) + u16(0) + name + data;
    }
    const auto u16 = [](uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
    const auto u32 = [&](uint32_t v) { return u16(v) + u16(v >> 16); };
    const auto count = static_cast<uint32_t>(entries.size());
    // The directory follows directly after the local part, so locals.size() is also its offset.
    // The number of entries appears twice, for this disk and in total, since the archive is not
    // split.
    return locals + central + u32(0x06054B50) + u16(0) + u16(0) + u16(count) + u16(count) +
           u32(static_cast<uint32_t>(central.size())) + u32(static_cast<uint32_t>(locals.size())) + u16(0);
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string> > entries;
    // A blocked entry counts as a create error and not as an exception, so the last case can
    // demand both: two files extracted and one skipped in the same run.
    int extracted, create_skips;
  } cases[] = {
      {"a file through the link", {{"sub/x.txt", "x"}}, 0, 1},
      {"a new folder through the link", {{"sub/deeper/x.txt", "x"}}, 0, 1},
      {"a folder entry through the link", {{"sub/made/", ""}}, 0, 1},
      {"a link deeper down", {{"real/inner/x.txt", "x"}}, 0, 1},
      {"beside the links", {{"ok/x.txt", "x"}, {"sub/x.txt", "x"}, {"y.txt", "y"}}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    const std::string dest = tmp / "dest", elsewhere = tmp / "elsewhere";
    fs::create_directories(dest + "/real");
    // The link target really exists. A dangling link would make the extraction fail by itself and
    // prove nothing; here a followed link would succeed and leave a trace in elsewhere.
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, dest + "/sub");
    // This link sits below the ordinary folder "real", so checking only the first folder of a path
    // would miss it.
    fs::create_directory_symlink(elsewhere, dest + "/real/inner");
    WriteFileBytes(tmp / "hostile.zip", archive(c.entries));
    const Outcome r = ExtractAll(tmp / "hostile.zip", dest);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.count, c.extracted);
    EXPECT_EQ(r.create_skips, c.create_skips);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(AnyTemporaryFile(dest));
  }
#endif
}

// ---- archives made here, with the tools

struct Made {
  // Holds both the "src" folder with the original files and the archive made from it.
  // ExtractAttributes goes back to src to change file modes and pack again.
  TempDir dir;
  std::string zip;
};

// The build machine's zip makes the archives; on Windows, where it does not
// run, the zip builder makes the same entries.
#ifdef _WIN32
#define REQUIRE_ZIP() (void)0
#else
#define REQUIRE_ZIP() REQUIRE_COMMAND("zip")
#endif

// Files (name -> bytes) packed by `zip` into one archive, with Options ("-0": stored).
std::unique_ptr<Made> MakeZip(const std::map<std::string, std::string>& files,
                              const std::string& options = "") {
  auto m = std::make_unique<Made>();
  const std::string src = m->dir / "src";
  for (const auto& [name, bytes] : files) {
    fs::create_directories(fs::path(src + "/" + name).parent_path());
    WriteFileBytes(src + "/" + name, bytes);
  }
  m->zip = m->dir / "made.zip";
#ifdef _WIN32
  std::vector<zipbuild::FileEntry> entries;
  for (const auto& [name, bytes] : files) {
    zipbuild::FileEntry e;
    e.name = name;
    e.data = bytes;
    // The only option understood on this side is exactly "-0"; anything else means deflate.
    e.deflate = options != "-0";
    entries.push_back(e);
  }
  zipbuild::WriteArchive(m->zip, entries);
#else
  std::string list;
  // Each file is named on the command line instead of packing the folder recursively, so the
  // archive gets no folder entries and the expected counts cover files only. The names are put in
  // single quotes and therefore must not contain one.
  for (const auto& [name, bytes] : files) list += " '" + name + "'";
  testsupport::RunCommand("cd '" + src + "' && zip -q -X " + options + " '" + m->zip + "'" + list);
#endif
  return m;
}

TEST(ExtractMasks, StarDotStarNeedsADotAnywhereInThePath) {
  REQUIRE_ZIP();
  // "*.*" picks info.dll and, because of the dot in its folder, dir.x/README. README and
  // plain/README have no dot anywhere and stay behind, hence the count of 2.
  auto m = MakeZip({{"README", "r"}, {"info.dll", "i"}, {"dir.x/README", "d"}, {"plain/README", "p"}});
  for (bool recreate : {true, false}) {
    TempDir out;
    TZipReader z;
    z.RecreateDirs = recreate;
    const Outcome r = Extract(z, m->zip, out.path(), {"*.*"});
    EXPECT_EQ(r.count, 2);
    std::map<std::string, std::string> expected = {{"info.dll", "i"}};
    expected[recreate ? "dir.x/README" : "README"] = "d";  // flattened without RecreateDirs
    EXPECT_EQ(Tree(out.path()), expected);
  }
  // A mask sees folder and name together; case does not matter.
  TempDir out;
  TZipReader z;
  // The mask needs a backslash before README, so it matches the copies in dir.x and plain but not
  // the one at the top. Together with info.dll, found despite the capitals, that makes 3.
  EXPECT_EQ(Extract(z, m->zip, out.path(), {"*\\README", "INFO.DLL"}).count, 3);
}

TEST(ExtractRuns, SecondRunNeedsNewMasksAndEventsComeInOrder) {
  REQUIRE_ZIP();
  auto m = MakeZip({{"a.txt", "aaa"}, {"b.txt", "bb"}});
  TempDir out;
  TZipReader z;
  const Outcome first = Extract(z, m->zip, out.path(), {"*.*"});
  EXPECT_EQ(first.count, 2);
  EXPECT_EQ(first.events, (std::vector<std::string>{"info 2 5", "start a.txt", "end a.txt", "start b.txt",
                                                    "end b.txt", "complete 2"}));
  EXPECT_EQ(z.FilesList().Count(), 0);
  // The masks held for one run: a second one extracts nothing.
  EXPECT_EQ(z.UnZip(), 0);
  z.FilesList().Add("b.txt");
  // b.txt is still there from the first run, so without this the entry would meet the overwrite
  // question instead of being extracted.
  z.OverwriteMode = Always;
  EXPECT_EQ(z.UnZip(), 1);
}

class Overwrite : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_ZIP();
    made_ = MakeZip({{"hello.txt", "new contents"}});
    TZipReader z;
    z.SetZipName(made_->zip);
    z.LoadDirectory();
    // Taken from the archive rather than from the clock, because a DOS time has steps of two
    // seconds. Only this way is an offset of 0 exactly the same time, which the cases of equal age
    // need.
    entry_time_ = rtl::DosDateTimeToUnix(z.SortedView->Entry(0)->DosDateTime);
  }
  // Runs with Mode against an existing hello.txt dated Offset seconds from the entry.
  std::string RunWith(TUZOverwriteMode mode, long offset, Outcome* run = nullptr) {
    OldFile old(out_ / "hello.txt");
    // Must come after the file has been written, since writing sets the modification time to now.
    rtl::FileSetModTime(old.path, entry_time_ + offset);
    TZipReader z;
    z.OverwriteMode = mode;
    const Outcome r = Extract(z, made_->zip, out_.path(), {"*.*"});
    if (run) *run = r;
    EXPECT_FALSE(AnyTemporaryFile(out_.path()));
    return ReadFileBytes(old.path);
  }
  std::unique_ptr<Made> made_;
  TempDir out_;
  std::time_t entry_time_ = 0;
};

TEST_F(Overwrite, PromptAsksYesOrNo) {
  for (int answer : {rtl::IDYES, rtl::IDNO}) {
    testsupport::ScriptedUi ui;
    // The scripted answer for the one box expected. Declining leaves the old file and is reported
    // as a skip with srNoOverwrite.
    ui.box_answers = {answer};
    Outcome r;
    EXPECT_EQ(RunWith(Prompt, 0, &r), answer == rtl::IDYES ? "new contents" : "old contents");
    const auto boxes = ui.Calls(testsupport::UiCall::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Replace existing file hello.txt?");
    EXPECT_EQ(boxes[0].caption, "File Exists Alert");
    EXPECT_EQ(boxes[0].flags, rtl::MB_YESNO);
    EXPECT_EQ(r.no_overwrite, answer == rtl::IDYES ? 0 : 1);
  }
}

TEST_F(Overwrite, AlwaysNeverNewerOlder) {
  struct Case {
    TUZOverwriteMode mode;
    long offset;  // file time minus entry time
    bool replaced;
  };
  // The offset is seen from the existing file: at -100 the file is older, so the entry is newer
  // and ifNewer replaces it, while ifOlder does not. With equal times neither of the two replaces
  // anything.
  const Case cases[] = {
      {Always, 0, true},     {Never, -100, false}, {ifNewer, 0, false},  {ifNewer, -100, true},
      {ifNewer, 100, false}, {ifOlder, 0, false},  {ifOlder, 100, true}, {ifOlder, -100, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunWith(c.mode, c.offset), c.replaced ? "new contents" : "old contents")
        << static_cast<int>(c.mode) << " " << c.offset;
}

TEST_F(Overwrite, ReadOnlyTargetNeedsReplaceReadOnly) {
  for (bool replace : {false, true}) {
    OldFile old(out_ / "hello.txt");
    ASSERT_TRUE(rtl::FileSetAttr(old.path, rtl::faReadOnly));
    TZipReader z;
    z.OverwriteMode = Always;
    z.ReplaceReadOnly = replace;
    const Outcome r = Extract(z, made_->zip, out_.path(), {"*.*"});
    EXPECT_EQ(r.count, replace ? 1 : 0);
    EXPECT_EQ(r.create_skips, replace ? 0 : 1);
    EXPECT_EQ(ReadFileBytes(old.path), replace ? "new contents" : "old contents");
    // Clears the attribute that the refused round leaves behind. Otherwise the next OldFile could
    // not write its contents to the same path.
    rtl::FileSetAttr(old.path, 0);
    EXPECT_FALSE(AnyTemporaryFile(out_.path()));
  }
}

TEST_F(Overwrite, FileInUseIsNotReplaced) {
  OldFile old(out_ / "hello.txt");
  // Taken after OldFile has written the file and held until the end of the test. Since the mode is
  // Always, the skip can come only from the file being in use.
  rtl::FileHold hold(old.path);
  TZipReader z;
  z.OverwriteMode = Always;
  const Outcome r = Extract(z, made_->zip, out_.path(), {"*.*"});
  EXPECT_EQ(r.create_skips, 1);
  EXPECT_TRUE(old.Intact());
}

TEST(ExtractFailures, FullDiskOrFailedRenameKeepsTheOldFileAndNoTemporary) {
  REQUIRE_ZIP();
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  auto m = MakeZip({{"big.bin", big}, {"small.txt", "s"}});
  struct Case {
    rtl::FileOp op;
    const char* pattern;
  };
  // The full disk shows when the file is sized, before any data; the rename comes after a good verdict.
  for (const Case& c : {Case{rtl::FileOp::Write, ".big.bin*"}, Case{rtl::FileOp::Rename, "big.bin"}}) {
    TempDir out;
    OldFile old(out / "big.bin");
    rtl::testing::InjectFault(c.op, c.pattern, 28 /* ENOSPC */, -1, 40000);
    TZipReader z;
    z.OverwriteMode = Always;
    const Outcome r = Extract(z, m->zip, out.path(), {"*.*"});
    // Removed right after the run, so that the checks and the next round work on files without
    // injected faults.
    rtl::testing::ClearFaults();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.count, 1);  // small.txt
    EXPECT_EQ(r.create_skips, 1);
    EXPECT_TRUE(old.Intact());
    EXPECT_FALSE(AnyTemporaryFile(out.path()));
  }
}

TEST(ExtractFailures, HandlerExceptionEndsTheRunCleanly) {
  REQUIRE_ZIP();
  auto m = MakeZip({{"big.bin", std::string(100000, 'x')}, {"small.txt", "s"}});
  TempDir out;
  OldFile old(out / "big.bin");
  TZipReader z;
  z.OverwriteMode = Always;
  Outcome r;
  Record(z, r);
  // Throws from the progress callback, while big.bin is being extracted. The steps of Extract are
  // repeated below because its catch would turn the exception into a string, and here it has to
  // leave UnZip with its type.
  z.OnFilePercentDone = [](TObject*, int) { throw rtl::Exception("stop"); };
  z.SetZipName(m->zip);
  z.LoadDirectory();
  z.FilesList().Add("*.*");
  z.SetDestDir(out.path());
  EXPECT_THROW(z.UnZip(), rtl::Exception);
  EXPECT_TRUE(old.Intact());
  EXPECT_FALSE(AnyTemporaryFile(out.path()));
  // The masks are dropped when a run fails, too, so a later run with the same reader does not pick
  // up leftovers.
  EXPECT_EQ(z.FilesList().Count(), 0);
  EXPECT_FALSE(z.ArchiveStream);  // closed also when the run raised
}

TEST(ExtractFailures, TruncatedStoredDataIsAPrematureEnd) {
  REQUIRE_ZIP();
  auto m = MakeZip({{"data.bin", std::string(100000, 'd')}}, "-0");
  // Keep the directory, drop the middle of the data: the stored entry runs out.
  std::string zip = ReadFileBytes(m->zip);
  // With a single entry, the last central signature is also the start of the directory, and the
  // data consists only of 'd', so it cannot contain the signature by chance.
  const size_t cd = zip.rfind(std::string("PK\x01\x02", 4));
  std::string cut = zip.substr(0, 50000) + zip.substr(cd);
  // The directory's offset field now points past the end; put it where it lies.
  const size_t eocd = cut.rfind(std::string("PK\x05\x06", 4));
  const uint32_t off = 50000;
  // The offset of the directory lies 16 bytes into the end record, low byte first: 50000 is 0xC350
  // and becomes 50 C3 00 00. The directory still declares 100000 bytes of data, far more than the
  // shortened file has, so reading runs into its end.
  for (int i = 0; i < 4; ++i) cut[eocd + 16 + i] = static_cast<char>(off >> (8 * i));
  WriteFileBytes(m->zip, cut);
  TempDir out;
  OldFile old(out / "data.bin");
  TZipReader z;
  z.OverwriteMode = Always;
  const Outcome r = Extract(z, m->zip, out.path(), {"*.*"});
  EXPECT_EQ(r.error, "Premature end of file reached");
  EXPECT_TRUE(old.Intact());
  EXPECT_FALSE(AnyTemporaryFile(out.path()));
}

TEST(ExtractAttributes, DateAndUnixModeApplied) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX file modes: Windows files have none";
#endif
  REQUIRE_COMMAND("zip");
  auto m = MakeZip({{"run.sh", "#!/bin/sh\n"}, {"ro.txt", "r"}});
  fs::permissions(m->dir / "src/run.sh", fs::perms(06755), fs::perm_options::replace);
  fs::permissions(m->dir / "src/ro.txt", fs::perms(0444), fs::perm_options::replace);
  // MakeZip packed the files before their modes were changed, so the archive is deleted and made
  // again from the same folder.
  testsupport::RunCommand("cd '" + m->dir / "src" + "' && rm -f '" + m->zip + "' && zip -q -X '" + m->zip +
                          "' run.sh ro.txt");
  TempDir out;
  TZipReader z;
  const Outcome r = Extract(z, m->zip, out.path(), {"*.*"});
  EXPECT_EQ(r.count, 2);
  const auto mode = fs::status(out / "run.sh").permissions();
  EXPECT_EQ(static_cast<unsigned>(mode), 0755u);  // set-user-id and friends are never applied
  EXPECT_TRUE(rtl::IsReadOnly(out / "ro.txt"));
  z.SetZipName(m->zip);
  z.LoadDirectory();
  EXPECT_EQ(rtl::FileModTime(out / "run.sh"), rtl::DosDateTimeToUnix(z.SortedView->Entry(0)->DosDateTime));
}

// ---- the rules of one entry

// Sets a 32-bit field (at Offset in the central record) of the entry Name.
std::string PatchCentral(std::string zip, const std::string& name, size_t offset, uint32_t value) {
  // Steps from one central signature to the next. The name length is at offset 28, low byte first,
  // and the name starts at 46; comparing that full length keeps a name from matching as a mere
  // prefix. Only the directory is changed and the local header keeps its true values, so the cases
  // show that the reader goes by the directory. If no entry has the name, the archive comes back
  // unchanged.
  for (size_t at = zip.find(std::string("PK\x01\x02", 4)); at != std::string::npos;
       at = zip.find(std::string("PK\x01\x02", 4), at + 4)) {
    const size_t nlen = static_cast<uint8_t>(zip[at + 28]) | (static_cast<uint8_t>(zip[at + 29]) << 8);
    if (zip.compare(at + 46, nlen, name) != 0) continue;
    for (int i = 0; i < 4; ++i) zip[at + offset + i] = static_cast<char>(value >> (8 * i));
  }
  return zip;
}

TEST(ExtractRules, WrongSizesAndZeroCrcFailTheVerdict) {
  REQUIRE_FIXTURES();
  struct Case {
    const char* fixture;
    const char* entry;
    size_t offset;  // 16 CRC-32, 20 compressed size, 24 uncompressed size
    uint32_t value;
  };
  // The two small sizes cannot hold even the encryption overhead. Traditional encryption puts 12
  // bytes in front of the data, so 5 is too few; AES-256 needs 16 bytes of salt, 2 of verifier and
  // 10 of code, so 20 is less than 28.
  const Case cases[] = {
      {"zip/izip-stored.zip", "lorem.txt", 16, 0},            // a zero CRC is no pass outside AE-2
      {"zip/bsdtar-aes256-deflate.zip", "lorem.txt", 16, 0},  // ... nor for an AE-1 entry
      {"zip/izip-stored.zip", "hello.txt", 24, 20},           // decodes to fewer bytes than declared
      {"zip/izip-zipcrypto-stored.zip", "hello.txt", 20, 5},  // smaller than its encryption header
      {"zip/7z-aes256-stored.zip", "hello.txt", 20, 20},      // smaller than salt, verifier and code
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const std::string zip = tmp / "patched.zip";
    WriteFileBytes(zip, PatchCentral(ReadFileBytes(Fixture(c.fixture)), c.entry, c.offset, c.value));
    const std::string out = tmp / "out";
    fs::create_directories(out);
    OldFile old(out + "/" + c.entry);
    const Outcome r = ExtractAll(zip, out);
    EXPECT_EQ(r.error, "") << c.fixture << " " << c.entry;
    // Depending on the encryption, the failure is reported as a bad CRC or as a bad password. The
    // sum accepts either one, but exactly once.
    EXPECT_EQ(r.bad_crc + r.bad_password_skips, 1) << c.fixture << " " << c.entry;
    EXPECT_TRUE(old.Intact()) << c.fixture << " " << c.entry;
    EXPECT_FALSE(AnyTemporaryFile(tmp.path()));
  }
}

TEST(ExtractRules, NewPasswordFromTheEventAtTheCheckAndAtTheVerdict) {
  REQUIRE_FIXTURES();
  for (const char* name : {"zip/izip-zipcrypto-deflate.zip", "zip/7z-aes256-deflate.zip"}) {
    TempDir tmp;
    TZipReader z;
    int asked = 0;
    Outcome r;
    Record(z, r);
    z.OnBadPassword = [&](TObject*, int, std::string& pw) {
      ++asked;
      // The handler answers through its reference parameter. The reader then takes the new
      // password over into z.Password, which the check after the run confirms.
      pw = kPassword;
    };
    z.SetZipName(Fixture(name));
    z.LoadDirectory();
    z.Password = "wrong";
    z.FilesList().Add("*");
    z.SetDestDir(tmp.path());
    const int n = z.UnZip();
    EXPECT_EQ(asked, 1) << name;  // once: the new password stays for the other entries
    EXPECT_EQ(z.Password, kPassword);
    // Compares the result with the files really on disk, so an entry that is counted but not
    // written would show.
    EXPECT_EQ(n, static_cast<int>(Tree(tmp.path()).size())) << name;
    EXPECT_GE(n, 4) << name;
  }
  // With Tag set the traditional check byte is not consulted: the CRC decides, and
  // a new password at the verdict runs the entry again from its start.
  TempDir tmp;
  TZipReader z;
  z.SetTag(1);
  Outcome r;
  Record(z, r);
  z.OnBadPassword = [](TObject*, int, std::string& pw) { pw = kPassword; };
  z.SetZipName(Fixture("zip/izip-zipcrypto-stored.zip"));
  z.LoadDirectory();
  z.Password = "wrong";
  z.FilesList().Add("hello.txt");
  z.SetDestDir(tmp.path());
  EXPECT_EQ(z.UnZip(), 1);
  // The second "start" is the repeated pass after the handler supplied the password. There is no
  // "badcrc" in between: the failed first pass is not reported when a new password is given. The
  // totals are announced only once.
  EXPECT_EQ(r.events, (std::vector<std::string>{"info 1 14", "start hello.txt", "start hello.txt",
                                                "end hello.txt", "complete 1"}));
  EXPECT_EQ(ReadFileBytes(tmp / "hello.txt").size(), 14u);
}

TEST(ExtractRules, SelectionSettings) {
  REQUIRE_FIXTURES();
  const std::string archive = Fixture("zip/py-subfolders.zip");
  struct Case {
    bool do_all, recreate, stop;
    std::vector<std::string> masks;
    int count;
  };
  const Case cases[] = {
      {false, true, false, {}, 0},    // no masks: nothing
      {true, false, false, {}, 2},    // DoAll: every file entry
      {true, true, false, {}, 4},     // ... and with RecreateDirs the folders too
      {false, true, true, {"*"}, 0},  // StopNow from OnStartUnZipInfo
  };
  for (const Case& c : cases) {
    TempDir tmp;
    TZipReader z;
    z.DoAll = c.do_all;
    z.RecreateDirs = c.recreate;
    Outcome r;
    Record(z, r);
    // Takes the place of the recording handler, so this case has no "info" line in its events.
    if (c.stop) z.OnStartUnZipInfo = [](TObject*, int, int64_t, bool& stop) { stop = true; };
    z.OnUnZipComplete = [&r](TObject*, int n) { r.events.push_back("complete " + std::to_string(n)); };
    z.SetZipName(archive);
    z.LoadDirectory();
    for (const auto& m : c.masks) z.FilesList().Add(m);
    z.SetDestDir(tmp / "new/deep");  // made with its parents
    EXPECT_EQ(z.UnZip(), c.count);
    // The completion event arrives last even if nothing was selected or the run was stopped at the
    // start, and the masks are cleared and the destination folder made in those cases as well.
    EXPECT_EQ(r.events.back(), "complete " + std::to_string(c.count));
    EXPECT_EQ(z.FilesList().Count(), 0);
    EXPECT_TRUE(fs::is_directory(tmp / "new/deep"));
  }
}

TEST(ExtractRules, EmptyDestDirIsTheCurrentFolder) {
  REQUIRE_FIXTURES();
  TempDir tmp;
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process. It is set back before the checks, and that
  // step is reached even when the run fails, because Extract keeps standard exceptions in r.error.
  fs::current_path(tmp.path());
  TZipReader z;
  const Outcome r = Extract(z, Fixture("zip/izip-deflate9.zip"), "", {"hello.txt"});
  fs::current_path(before);
  EXPECT_EQ(r.count, 1);
  EXPECT_TRUE(fs::exists(tmp / "hello.txt"));
}

TEST(ExtractRules, SplitArchiveInPhysicalOrderThenSortedAgain) {
  REQUIRE_FIXTURES();
  TempDir tmp;
  // The parts are found next to the .zip, so all three have to be copied into one folder.
  for (const char* part : {"izip-split64k.z01", "izip-split64k.z02", "izip-split64k.zip"})
    testsupport::CopyFixture(std::string("zip/") + part, tmp);
  TZipReader z;
  z.SetSortMode(ByName);
  const Outcome r = Extract(z, tmp / "izip-split64k.zip", tmp / "out");
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(z.SortMode(), ByName);
  // Looking entries up by index after the run shows that the sorting by name is really in force
  // again, and not just the value of SortMode.
  EXPECT_EQ(z.GetFileName(0), "big.txt");
  EXPECT_EQ(z.GetFileName(1), "lorem.txt");
}

TEST(ExtractRules, PromptHandlerMayRenameTheTarget) {
  REQUIRE_FIXTURES();
  for (bool folder_exists : {true, false}) {
    TempDir tmp;
    OldFile old(tmp / "hello.txt");
    if (folder_exists) fs::create_directories(tmp / "other");
    TZipReader z;
    Outcome r;
    Record(z, r);
    // Accepts the overwrite and at the same time points the entry to another path. The old
    // hello.txt must therefore stay intact in both rounds, although the answer was yes.
    z.OnPromptForOverwrite = [&](TObject*, bool& yes, int, std::string& name) {
      yes = true;
      name = tmp / "other/renamed.txt";
    };
    z.SetZipName(Fixture("zip/izip-deflate9.zip"));
    z.LoadDirectory();
    z.FilesList().Add("hello.txt");
    z.SetDestDir(tmp.path());
    EXPECT_EQ(z.UnZip(), folder_exists ? 1 : 0);
    EXPECT_TRUE(old.Intact());
    EXPECT_EQ(fs::exists(tmp / "other/renamed.txt"), folder_exists);
    EXPECT_EQ(r.create_skips, folder_exists ? 0 : 1);  // its folder is not made for it
  }
}

TEST(ExtractRules, LongestNamesStillGetATemporaryFile) {
  REQUIRE_ZIP();
  // A dot in front and ".part" behind would already make this 260 bytes, more than a file name may
  // have. The reader therefore has to shorten the temporary name while the final name stays whole.
  const std::string name = std::string(250, 'n') + ".txt";  // 254 bytes, near the limit of 255
  auto m = MakeZip({{name, "long"}});
  TempDir out;
  TZipReader z;
  EXPECT_EQ(Extract(z, m->zip, out.path(), {"*"}).count, 1);
  EXPECT_EQ(ReadFileBytes(out / name), "long");
}

}  // namespace
}  // namespace archive
