#include "rtl/files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "rtl/exception.h"
#include "rtl/file_handle.h"
#include "support/fixtures.h"

namespace {

using testsupport::TempDir;

TEST(Files, ReadOnlyFileCannotBeDeletedOrOpenedForWriting) {
  TempDir dir;
  const std::string f = dir / "ro.txt";
  testsupport::WriteFileBytes(f, "x");
  ASSERT_TRUE(rtl::FileSetAttr(f, rtl::faReadOnly));
  EXPECT_TRUE(rtl::FileGetAttr(f) & rtl::faReadOnly);
  EXPECT_FALSE(rtl::DeleteFile(f));
  EXPECT_EQ(rtl::LastFileError(), EACCES);
  EXPECT_THROW(rtl::FileHandle::Open(f, rtl::OpenMode::ReadWrite), rtl::EFOpenError);
  EXPECT_THROW(rtl::FileHandle::Create(f), rtl::EFCreateError);
  ASSERT_TRUE(rtl::FileSetAttr(f, 0));
  EXPECT_TRUE(rtl::DeleteFile(f));
}

TEST(Files, HeldFileCannotBeDeletedReplacedOrCreatedOver) {
  TempDir dir;
  const std::string f = dir / "held.db";
  const std::string other = dir / "other";
  testsupport::WriteFileBytes(f, "db");
  testsupport::WriteFileBytes(other, "new");
  {
    rtl::FileHold hold(f);
    EXPECT_TRUE(rtl::IsFileHeld(dir.path() + "./held.db"));
    EXPECT_FALSE(rtl::DeleteFile(f));
    EXPECT_FALSE(rtl::ReplaceFile(other, f));
    EXPECT_FALSE(rtl::CopyFile(other, f, false));
    EXPECT_THROW(rtl::FileHandle::Create(f), rtl::EFCreateError);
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
  rtl::testing::InjectFault(rtl::FileOp::Write, "a.bin", ENOSPC, -1, 4);
  auto h = rtl::FileHandle::Create(f);
  EXPECT_EQ(h.Write("1234", 4), 4);
  EXPECT_EQ(h.Write("5", 1), -1);
  EXPECT_EQ(rtl::LastFileError(), ENOSPC);
  h.Close();
  EXPECT_FALSE(rtl::DeleteFile(f));
  EXPECT_EQ(rtl::LastFileError(), EIO);
  rtl::testing::ClearFaults();
  EXPECT_TRUE(rtl::DeleteFile(f));
}

TEST(Files, RenameRefusesAnExistingTargetAndCopyHonoursFailIfExists) {
  TempDir dir;
  testsupport::WriteFileBytes(dir / "a", "A");
  testsupport::WriteFileBytes(dir / "b", "B");
  EXPECT_FALSE(rtl::RenameFile(dir / "a", dir / "b"));
  EXPECT_FALSE(rtl::CopyFile(dir / "a", dir / "b", true));
  EXPECT_TRUE(rtl::CopyFile(dir / "a", dir / "b", false));
  EXPECT_EQ(testsupport::ReadFileBytes(dir / "b"), "A");
  EXPECT_TRUE(rtl::ForceDirectories(dir / "x/y/z"));
  EXPECT_TRUE(rtl::DirectoryExists(dir / "x/y/z"));
}

}  // namespace
