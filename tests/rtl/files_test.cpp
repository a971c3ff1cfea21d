/*
 * Runs the file library against real files, mostly in a temporary directory made per test. A
 * typical test writes a file, acts on it by path or through a FileHandle, then reads the bytes
 * back by path to see what reached the disk. Failures arrive in two ways: path functions and
 * handle transfers return false or -1 and leave a code in LastFileError, while opening or creating
 * a handle throws. LastFileError is therefore read right after the call it belongs to. Branches on
 * _WIN32 cover sharing rules and message texts that POSIX lacks.
 */
#include "rtl/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "rtl/exception.h"
#include "rtl/file_handle.h"
#include "rtl/paths.h"
#include "support/fixtures.h"

#ifdef _WIN32
#include "rtl/windows_win32.h"
#endif

namespace {

using testsupport::TempDir;

#ifdef _WIN32
// The system's message for Error as a Windows program shows it: the user's
// language, no line break at the end.
std::string WindowsMessage(DWORD error) {
  wchar_t buf[512];
  // Inserts are ignored because no arguments are passed to fill placeholders in a message. A
  // language id of 0 leaves the choice of language to the system.
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                             buf, 512, nullptr);
  while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ')) --n;
  // Trimming only lowers n and leaves the buffer as it was, so the length has to be passed along.
  return rtl::win32::Narrow(buf, n);
}
#endif

// Gives the text of the EFOpenError raised by a read-write open. A successful open yields
// "(opened)", which then shows up in the failed comparison; other exception types pass through and
// fail the test.
std::string OpenFailure(const std::string& path) {
  try {
    rtl::FileHandle::Open(path, rtl::OpenMode::ReadWrite);
  } catch (const rtl::EFOpenError& e) {
    return e.what();
  }
  return "(opened)";
}

// The size test comes first because the unsigned subtraction would wrap for a tail longer than s,
// and compare would throw. An empty tail matches every string.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Files, FileErrorsAreWordedByTheSystem) {
  TempDir dir;
  const std::string missing = dir / "missing.lzt";
  const std::string message = OpenFailure(missing);
#ifdef _WIN32
  const std::string words = WindowsMessage(ERROR_FILE_NOT_FOUND);
#else
  const std::string words = std::strerror(ENOENT);
#endif
  // With empty words the EndsWith check below would pass for any message.
  ASSERT_FALSE(words.empty());
  // Only the ending is compared, which leaves the library free to put its own text in front of the
  // system's words.
  EXPECT_TRUE(EndsWith(message, words)) << message;
  EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
#ifdef _WIN32
  // Another program keeps the file open without sharing it: the system's
  // words for a sharing violation, not the C library's for EBUSY.
  const std::string held = dir / "held.lzt";
  testsupport::WriteFileBytes(held, "PK");
  // A share mode of 0 makes the system refuse further opens of the file until this handle is
  // closed.
  const HANDLE other = ::CreateFileW(rtl::win32::WidePath(held).c_str(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // The message is taken while the other handle is still open; the checks can wait until after it
  // is closed.
  const std::string refused = OpenFailure(held);
  ::CloseHandle(other);
  EXPECT_TRUE(EndsWith(refused, WindowsMessage(ERROR_SHARING_VIOLATION))) << refused;
  EXPECT_EQ(refused.find(std::strerror(EBUSY)), std::string::npos) << refused;
  // A code set without a system call is worded as the system would word it.
  EXPECT_EQ(rtl::SysErrorMessage(EACCES), WindowsMessage(ERROR_ACCESS_DENIED));
#endif
}

TEST(Files, ReadOnlyFileCannotBeDeletedOrOpenedForWriting) {
  TempDir dir;
  const std::string f = dir / "ro.txt";
  testsupport::WriteFileBytes(f, "x");
  // On POSIX, unlinking depends on the directory's permissions and not on the file's, so the
  // refusal to delete expected below has to come from the library there.
  ASSERT_TRUE(rtl::FileSetAttr(f, rtl::faReadOnly));
  EXPECT_TRUE(rtl::FileGetAttr(f) & rtl::faReadOnly);
  EXPECT_FALSE(rtl::DeleteFile(f));
  EXPECT_EQ(rtl::LastFileError(), EACCES);
  EXPECT_THROW(rtl::FileHandle::Open(f, rtl::OpenMode::ReadWrite), rtl::EFOpenError);
  EXPECT_THROW(rtl::FileHandle::Create(f), rtl::EFCreateError);
  // Clearing the attributes and deleting the same file shows that the read-only mark alone caused
  // the refusals.
  ASSERT_TRUE(rtl::FileSetAttr(f, 0));
  EXPECT_TRUE(rtl::DeleteFile(f));
}

// The inner block sets the life of the hold: operations that would destroy or overwrite the file
// fail inside it, and the same replace succeeds once it ends.
TEST(Files, HeldFileCannotBeDeletedReplacedOrCreatedOver) {
  TempDir dir;
  const std::string f = dir / "held.db";
  const std::string other = dir / "other";
  testsupport::WriteFileBytes(f, "db");
  testsupport::WriteFileBytes(other, "new");
  {
    rtl::FileHold hold(f);
    // The extra "./" spells the same file differently, so a hold looked up by comparing raw path
    // strings would be missed.
    EXPECT_TRUE(rtl::IsFileHeld(dir.path() + "./held.db"));
    EXPECT_FALSE(rtl::DeleteFile(f));
    EXPECT_FALSE(rtl::ReplaceFile(other, f));
    EXPECT_FALSE(rtl::CopyFile(other, f, false));
    EXPECT_THROW(rtl::FileHandle::Create(f), rtl::EFCreateError);
    // Create has to refuse before it truncates, or the content would already be gone here.
    EXPECT_EQ(testsupport::ReadFileBytes(f), "db");
  }
  EXPECT_FALSE(rtl::IsFileHeld(f));
  EXPECT_TRUE(rtl::ReplaceFile(other, f));
  EXPECT_EQ(testsupport::ReadFileBytes(f), "new");
}

TEST(Files, InjectedFaultsHitTheNamedOperationOnly) {
  TempDir dir;
  const std::string f = dir / "a.bin";
  rtl::testing::InjectFault(rtl::FileOp::Delete, "a.bin", EIO, 1);
  // The last argument lets four bytes through before the fault strikes: "1234" is written in full,
  // then "5" gets -1 and ENOSPC.
  rtl::testing::InjectFault(rtl::FileOp::Write, "a.bin", ENOSPC, -1, 4);
  auto h = rtl::FileHandle::Create(f);
  EXPECT_EQ(h.Write("1234", 4), 4);
  EXPECT_EQ(h.Write("5", 1), -1);
  EXPECT_EQ(rtl::LastFileError(), ENOSPC);
  h.Close();
  EXPECT_FALSE(rtl::DeleteFile(f));
  EXPECT_EQ(rtl::LastFileError(), EIO);
  // Faults are set through free functions and not on the handle, so closing the handle is no
  // substitute for clearing them.
  rtl::testing::ClearFaults();
  EXPECT_TRUE(rtl::DeleteFile(f));
}

TEST(Files, RenameRefusesAnExistingTargetAndCopyHonoursFailIfExists) {
  TempDir dir;
  testsupport::WriteFileBytes(dir / "a", "A");
  testsupport::WriteFileBytes(dir / "b", "B");
  // POSIX rename would silently replace the target, so the library has to check for an existing
  // one itself.
  EXPECT_FALSE(rtl::RenameFile(dir / "a", dir / "b"));
  EXPECT_FALSE(rtl::CopyFile(dir / "a", dir / "b", true));
  // The third argument decides: true fails on an existing target, false overwrites it, so "b" ends
  // up holding "A".
  EXPECT_TRUE(rtl::CopyFile(dir / "a", dir / "b", false));
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "b"), "A");
  EXPECT_TRUE(rtl::ForceDirectories(dir / "x/y/z"));
  EXPECT_TRUE(rtl::DirectoryExists(dir / "x/y/z"));
}

TEST(Files, ChineseNamesReachTheFileSystemUnchanged) {
  TempDir dir;
  const std::string old_name = dir / "课程表（旧）.lzt";
  const std::string new_name = dir / "新版数据库.hvn";
  {
    auto h = rtl::FileHandle::Create(old_name);
    EXPECT_EQ(h.Write("backup", 6), 6);
  }
  EXPECT_TRUE(rtl::FileExists(old_name));
  EXPECT_EQ(rtl::FileSize(old_name), 6);
  EXPECT_TRUE(rtl::CopyFile(old_name, new_name, true));
  // The names the system stored are the UTF-8 names we gave.
  std::vector<std::string> names;
  // Going through u8string makes the path constructor read the bytes as UTF-8; a plain string
  // would be taken in the local code page on Windows.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(std::u8string(dir.path().begin(), dir.path().end())))) {
    const std::u8string n = entry.path().filename().u8string();
    names.emplace_back(n.begin(), n.end());
  }
  // Directory iteration has no defined order. Sorting by bytes puts 新 (E6 96 B0) before 课 (E8 AF
  // BE).
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"新版数据库.hvn", "课程表（旧）.lzt"}));
  // The old name must be free first, since RenameFile refuses an existing target.
  EXPECT_TRUE(rtl::DeleteFile(old_name));
  EXPECT_TRUE(rtl::RenameFile(new_name, old_name));
  EXPECT_EQ(testsupport::ReadFileBytes(old_name), "backup");
}

TEST(Files, CopyOfAFileOpenForWritingHoldsEveryWrittenByte) {
  TempDir dir;
  const std::string db = dir / "Zel.tmp";
  auto h = rtl::FileHandle::Create(db);
  ASSERT_EQ(h.PWrite("page-one", 8, 0), 8);
  ASSERT_EQ(h.PWrite("page-two", 8, 4096), 8);
  // The handle is still open here, so the copy must include bytes that no close has flushed.
  ASSERT_TRUE(rtl::CopyFile(db, dir / "out.hvn", false));
  const std::string copy = testsupport::ReadFileBytes(dir / "out.hvn");
  // The second page starts at 4096 and has 8 bytes, hence 4104; the gap between the pages counts
  // towards the size.
  ASSERT_EQ(copy.size(), 4104u);
  EXPECT_EQ(copy.substr(0, 8), "page-one");
  EXPECT_EQ(copy.substr(4096), "page-two");
}

// The pointer stays at 2 through a PRead at 6 and a PWrite at 0, so the next plain Read returns
// "234". On Windows a read at an explicit offset moves the pointer of a synchronous handle, so
// this does not come for free.
TEST(Files, PositionedTransfersLeaveTheFilePointerAlone) {
  TempDir dir;
  auto h = rtl::FileHandle::Create(dir / "p.bin");
  ASSERT_EQ(h.Write("0123456789", 10), 10);
  ASSERT_EQ(h.Seek(2, SEEK_SET), 2);
  char buf[4] = {};
  EXPECT_EQ(h.PRead(buf, 4, 6), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(h.PWrite("xy", 2, 0), 2);
  EXPECT_EQ(h.Position(), 2);
  EXPECT_EQ(h.Read(buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "234");
  EXPECT_EQ(h.PRead(buf, 4, 8), 2);  // short only at the end of the file
  EXPECT_TRUE(h.Truncate(4));
  EXPECT_EQ(h.Size(), 4);
  h.Close();
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "p.bin"), "xy23");
}

TEST(Files, AllocateGrowsTheFileToTheSizeAskedForAndNeverShrinksIt) {
  TempDir dir;
  auto h = rtl::FileHandle::Create(dir / "grow.bin");
  ASSERT_EQ(h.Write("head", 4), 4);
  ASSERT_TRUE(h.Allocate(100000)) << rtl::SysErrorMessage(rtl::LastFileError());
  EXPECT_EQ(h.Size(), 100000);
  // Filled with ones so that the zeros expected below can only come from the file. The read covers
  // the last four bytes, 99996 to 99999.
  char tail[4] = {1, 1, 1, 1};
  EXPECT_EQ(h.PRead(tail, 4, 99996), 4);
  EXPECT_EQ(std::string(tail, 4), std::string(4, '\0'));
  // A size below the current one counts as success and changes nothing.
  EXPECT_TRUE(h.Allocate(10));
  EXPECT_EQ(h.Size(), 100000);
  char head[4];
  EXPECT_EQ(h.PRead(head, 4, 0), 4);
  EXPECT_EQ(std::string(head, 4), "head");
}

TEST(Files, GrowIfRoomGrowsWhereTheVolumeHasRoomAndNeverShrinks) {
  TempDir dir;
  auto h = rtl::FileHandle::Create(dir / "grow.bin");
  ASSERT_EQ(h.Write("head", 4), 4);
  ASSERT_TRUE(h.GrowIfRoom(100000)) << rtl::SysErrorMessage(rtl::LastFileError());
  EXPECT_EQ(h.Size(), 100000);
  char tail[4] = {1, 1, 1, 1};
  EXPECT_EQ(h.PRead(tail, 4, 99996), 4);
  EXPECT_EQ(std::string(tail, 4), std::string(4, '\0'));
  EXPECT_TRUE(h.GrowIfRoom(10));
  EXPECT_EQ(h.Size(), 100000);
#ifndef _WIN32  // there the file system's own reservation answers, as it models it
  // No volume holds an exbibyte: refused, and the file stays as it was.
  EXPECT_FALSE(h.GrowIfRoom(int64_t{1} << 60));
  EXPECT_EQ(rtl::LastFileError(), ENOSPC);
  EXPECT_EQ(h.Size(), 100000);
#endif
  char head[4];
  EXPECT_EQ(h.PRead(head, 4, 0), 4);
  EXPECT_EQ(std::string(head, 4), "head");
}

TEST(Files, ModificationTimeRoundTrips) {
  TempDir dir;
  const std::string f = dir / "dated";
  testsupport::WriteFileBytes(f, "x");
  // An even second also survives file systems that store times in two-second steps, as FAT does.
  const std::time_t t = 1704164650;  // 2024-01-02 03:04:10 UTC
  ASSERT_TRUE(rtl::FileSetModTime(f, t));
  EXPECT_EQ(rtl::FileModTime(f), t);
  EXPECT_EQ(rtl::FileModTime(dir / "missing"), -1);
}

TEST(Paths, ProgramFolderIsTheFolderOfTheRunningProgram) {
  const std::string folder = rtl::ProgramFolder();
#ifdef _WIN32
  const std::string self = "rtl_files_test.exe";
#else
  const std::string self = "rtl_files_test";
#endif
  // Folder and name are joined without a separator, so ProgramFolder must end in one. The name has
  // to match the test executable's.
  EXPECT_TRUE(rtl::FileExists(folder + self)) << folder;
}

TEST(Files, ReadersAndWritersOfTheProgramShareAFile) {
  TempDir dir;
  const std::string db = dir / "shared.mdb";
  testsupport::WriteFileBytes(db, "0123456789");
  // A reader first, then a writer: the reader goes on where it was and sees the change.
  auto reader = rtl::FileHandle::Open(db, rtl::OpenMode::Read);
  char buf[4];
  ASSERT_EQ(reader.Read(buf, 2), 2);
  auto writer = rtl::FileHandle::Open(db, rtl::OpenMode::ReadWrite);
  ASSERT_EQ(writer.PWrite("ab", 2, 2), 2);
  // The reader stands at 2 after its first read and must fetch "ab45" from the file; a private
  // read-ahead buffer would return the stale "2345".
  ASSERT_EQ(reader.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "ab45");
  // A writer first, then a reader (an integrity check while it is open).
  auto checker = rtl::FileHandle::Open(db, rtl::OpenMode::Read);
  EXPECT_EQ(checker.PRead(buf, 4, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "01ab");
}

TEST(Files, ArchiveOpenForReadingIsNotWritableByOtherPrograms) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no sharing modes: other programs are never refused";
#else
  TempDir dir;
  const std::string zip = dir / "old.lzt";
  testsupport::WriteFileBytes(zip, "PK");
  std::string windows_path = zip;
  std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
  // No space stands before >> because echo would write it to the file as well.
  const std::string append = "echo more>>\"" + windows_path + "\" 2>nul";
  {
    auto reader = rtl::FileHandle::Open(zip, rtl::OpenMode::Read);
    auto second = rtl::FileHandle::Open(zip, rtl::OpenMode::Read);  // readers are welcome
    char buf[2];
    EXPECT_EQ(second.Read(buf, 2), 2);
    testsupport::RunCommand(append);  // the shell's own status does not tell
    EXPECT_EQ(testsupport::ReadFileBytes(zip), "PK");
    EXPECT_FALSE(rtl::DeleteFile(zip));
  }
  // The same command now works, which shows that the open readers, not a faulty command, kept the
  // file unchanged before.
  testsupport::RunCommand(append);
  // Only six characters are compared because echo ends its output with a line break.
  EXPECT_EQ(testsupport::ReadFileBytes(zip).substr(0, 6), "PKmore");
#endif
}

}  // namespace
