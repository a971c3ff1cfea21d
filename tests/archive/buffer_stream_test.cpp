// Streams: the rtl streams and the archive reader's buffered streams over real files.
#include "archive/buffer_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "rtl/exception.h"
#include "rtl/files.h"
#include "support/fixtures.h"

using namespace archive;

namespace {

// A memory stream that counts the calls the buffer makes on it.
class CountingStream : public rtl::TMemoryStream {
 public:
  using rtl::TMemoryStream::TMemoryStream;
  int64_t Read(void* buffer, int64_t count) override {
    // The count delivered is recorded, not the count asked for, so a short block shows as such and
    // a read at the end shows as 0.
    reads.push_back(rtl::TMemoryStream::Read(buffer, count));
    return reads.back();
  }
  int64_t Write(const void* buffer, int64_t count) override {
    ++writes;
    if (fail_writes) return 0;
    return rtl::TMemoryStream::Write(buffer, count);
  }
  std::vector<int64_t> reads;
  int writes = 0;
  bool fail_writes = false;
};

// Byte i is i * 7 + 3 modulo 256: 3, 10, 17 and so on. Neighbouring bytes differ, so a copy
// shifted by a few places does not compare equal.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 3);
  return s;
}

}  // namespace

TEST(MemoryStream, ReadWriteSeekAndBufferErrors) {
  rtl::TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Size(), 6);
  m.SetPosition(2);
  char b[3] = {};
  m.ReadBuffer(b, 3);
  EXPECT_EQ(std::string(b, 3), "cde");
  // The position is 5 of 6, so one byte is left where three are wanted; ReadBuffer throws instead
  // of returning a short count.
  EXPECT_THROW(m.ReadBuffer(b, 3), rtl::EReadError);
  EXPECT_EQ(m.Seek(-2, rtl::soEnd), 4);
}

TEST(FileStream, OpenModesAndMissingFile) {
  testsupport::TempDir dir;
  {
    rtl::TFileStream out(dir / "f.bin", rtl::fmCreate);
    out.WriteBuffer("hello", 5);
  }
  rtl::TFileStream in(dir / "f.bin", rtl::fmOpenRead | rtl::fmShareDenyWrite);
  EXPECT_EQ(in.Size(), 5);
  EXPECT_TRUE(in.IsHandleStream());
  char b[5];
  in.ReadBuffer(b, 5);
  EXPECT_EQ(std::string(b, 5), "hello");
  // Read-only: a write moves nothing and WriteBuffer says so.
  EXPECT_THROW(in.WriteBuffer("x", 1), rtl::EWriteError);
  EXPECT_THROW(rtl::TFileStream(dir / "missing.bin", rtl::fmOpenRead), rtl::EFOpenError);
}

TEST(BufferStream, ReadFillsPerBlockAndStopsAtTheEnd) {
  CountingStream inner(Pattern(20000));
  TS_BufferStream s(&inner, 8192);
  std::string out(20000, '\0');
  EXPECT_EQ(s.Read(out.data(), 20000), 20000);
  EXPECT_EQ(out, Pattern(20000));
  // 20000 is 8192 + 8192 + 3616: even a large Read goes through the block and asks the wrapped
  // stream once per block.
  EXPECT_EQ(inner.reads, (std::vector<int64_t>{8192, 8192, 3616}));
  char c;
  EXPECT_EQ(s.Read(&c, 1), 0);
  // The end is not remembered: a further Read asks the wrapped stream again and gets 0.
  EXPECT_EQ(inner.reads.size(), 4u);
  EXPECT_EQ(inner.reads.back(), 0);
}

TEST(BufferStream, ReadThroughHandsOutTheSameBytesInFewerCalls) {
  const std::string all = Pattern(100000);
  CountingStream inner(all);
  TS_BufferStream s(&inner, 8192);
  std::string got(10, '\0');
  ASSERT_EQ(s.Read(got.data(), 10), 10);  // one block read ahead
  std::string big(32768, '\0');
  // The rest of the block, then the wrapped stream straight into the destination.
  EXPECT_EQ(s.ReadThrough(big.data(), 32768), 32768);
  EXPECT_EQ(big, all.substr(10, 32768));
  // 8182 bytes of the first block were still unread. The other 24586 come in one call that
  // bypasses the block.
  EXPECT_EQ(inner.reads, (std::vector<int64_t>{8192, 32768 - 8182}));
  EXPECT_EQ(s.Position(), 10 + 32768);
  // Less than a block still goes through the block, as Read does.
  EXPECT_EQ(s.ReadThrough(got.data(), 10), 10);
  EXPECT_EQ(got, all.substr(32778, 10));
  EXPECT_EQ(inner.reads.back(), 8192);
  // At the end: what is left, then nothing.
  big.assign(70000, '\0');
  // The position was 32778 + 10 = 32788, so 67212 bytes remain and the request is cut short to
  // that.
  EXPECT_EQ(s.ReadThrough(big.data(), 70000), 100000 - 32788);
  EXPECT_EQ(big.substr(0, 100000 - 32788), all.substr(32788));
  EXPECT_EQ(s.ReadThrough(big.data(), 70000), 0);
  EXPECT_EQ(s.Position(), 100000);
}

TEST(BufferStream, SeekFromTheEndTakesTheOffsetsMagnitude) {
  CountingStream inner(Pattern(100));
  TS_BufferStream s(&inner, 8192);
  EXPECT_EQ(s.Seek(-22, rtl::soEnd), 78);
  // The sign of the offset is ignored: both calls give 100 - 22 = 78, and a positive 22 does not
  // move past the end.
  EXPECT_EQ(s.Seek(22, rtl::soEnd), 78);
  EXPECT_EQ(s.Size(), 100);
  EXPECT_EQ(s.Position(), 78);
}

TEST(BufferStream, SeekToTheCurrentPositionKeepsTheBuffer) {
  CountingStream inner(Pattern(1000));
  TS_BufferStream s(&inner, 256);
  char b[10];
  s.Read(b, 10);
  ASSERT_EQ(inner.reads.size(), 1u);
  EXPECT_EQ(s.Seek(10, rtl::soBeginning), 10);
  EXPECT_EQ(s.Position(), 10);
  s.Read(b, 10);
  EXPECT_EQ(inner.reads.size(), 1u);  // served from the same block
  EXPECT_EQ(std::string(b, 10), Pattern(1000).substr(10, 10));
  // A move inside the buffered data still drops the buffer.
  s.Seek(5, rtl::soBeginning);
  s.Read(b, 1);
  EXPECT_EQ(inner.reads.size(), 2u);
  EXPECT_EQ(b[0], Pattern(1000)[5]);
}

TEST(BufferStream, PendingBytesCountTowardsPositionAndSize) {
  testsupport::TempDir dir;
  const std::string path = dir / "out.bin";
  {
    TLFNFileStream s(path, rtl::fmCreate, false, 8192);
    s.WriteBuffer("0123456789", 10);
    EXPECT_EQ(s.Position(), 10);
    EXPECT_EQ(s.Size(), 10);
    EXPECT_EQ(rtl::FileSize(path), 0);  // still in the buffer
  }
  // No Close was called: leaving the scope is what wrote the ten pending bytes.
  EXPECT_EQ(testsupport::ReadFileBytes(path), "0123456789");
}

TEST(BufferStream, WritingExactlyOneBlockFlushesOnce) {
  CountingStream inner;
  TS_BufferStream s(&inner, 64);
  const std::string data = Pattern(64);
  EXPECT_EQ(s.Write(data.data(), 64), 64);
  EXPECT_EQ(inner.writes, 1);
  // The block is written as soon as its last byte is filled, so no full buffer waits for the next
  // call.
  EXPECT_EQ(s.BufMode(), bufIdle);
  EXPECT_EQ(s.BufferOffset(), 0);
  EXPECT_EQ(inner.Bytes(), data);
}

TEST(BufferStream, PutBack) {
  CountingStream inner(Pattern(100));
  TS_BufferStream s(&inner, 32);
  try {
    s.PutBack('x');
    FAIL() << "no byte to step back over";
  } catch (const rtl::EStreamError& e) {
    EXPECT_STREQ(e.what(), "Putback overflow");
  }
  char b[5];
  s.Read(b, 5);
  // Steps from position 5 back to 4 and puts Z there; reading then goes on with Z and the original
  // byte 5.
  s.PutBack('Z');
  char c[2];
  s.Read(c, 2);
  EXPECT_EQ(c[0], 'Z');
  EXPECT_EQ(c[1], Pattern(100)[5]);
}

TEST(BufferStream, ReadAfterWriteAndWriteAfterReadUseTheLogicalPosition) {
  CountingStream inner(Pattern(100));
  TS_BufferStream s(&inner, 32);
  // AB is still pending when the read comes. It has to reach the wrapped stream first, or the read
  // would start at offset 0 instead of 2.
  s.Write("AB", 2);
  char b[3];
  s.Read(b, 3);  // the bytes after the written ones, from the wrapped stream
  EXPECT_EQ(std::string(b, 3), Pattern(100).substr(2, 3));
  // The read has fetched ahead, so the wrapped stream stands beyond 5 and must be moved back
  // before C is written.
  s.Write("C", 1);  // at logical position 5
  s.Seek(0, rtl::soBeginning);
  char all[6];
  s.Read(all, 6);
  std::string expect = Pattern(100).substr(0, 6);
  expect[0] = 'A';
  expect[1] = 'B';
  expect[5] = 'C';
  EXPECT_EQ(std::string(all, 6), expect);
}

TEST(BufferStream, InvalidOriginAndZeroBuffer) {
  CountingStream inner(Pattern(10));
  TS_BufferStream s(&inner, 16);
  try {
    s.Seek(0, 3);
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid seek origin (3)");
  }
  // A block of zero bytes could never hold anything, so the constructor refuses it.
  EXPECT_THROW(TS_BufferStream(&inner, 0), rtl::EStreamError);
}

TEST(BufferStream, FailedFlushIsReportedNotCounted) {
  CountingStream inner;
  inner.fail_writes = true;
  TS_BufferStream s(&inner, 16);
  const std::string data = Pattern(40);
  // The first block's flush fails: none of it counts as written.
  EXPECT_EQ(s.Write(data.data(), 40), 0);
  // Write signals the failure by its count alone, while Flush tries the kept block again and
  // throws.
  EXPECT_THROW(s.Flush(), rtl::EWriteError);
  // A seek that must flush pending bytes that cannot be written says so.
  CountingStream inner2;
  TS_BufferStream s2(&inner2, 16);
  // Three bytes do not fill the block of 16, so nothing reaches inner2 until the seek, by which
  // time its writes fail.
  s2.Write("abc", 3);
  inner2.fail_writes = true;
  try {
    s2.Seek(0, rtl::soBeginning);
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Seek error");
  }
}

TEST(BufferStream, FileWriteFailureSurfacesInCloseNotSilently) {
  testsupport::TempDir dir;
  const std::string path = dir / "full.bin";
  // Faults are registered by file name, outside any stream, and stay until ClearFaults at the end
  // of the test. This one is set before the stream opens so that the first write is covered.
  rtl::testing::InjectFault(rtl::FileOp::Write, "full.bin", ENOSPC, -1, 8192);
  TLFNFileStream s(path, rtl::fmCreate, true, 8192);
  const std::string data = Pattern(30000);
  EXPECT_LT(s.Write(data.data(), 30000), 30000);
  EXPECT_THROW(s.Close(), rtl::EWriteError);
  rtl::testing::ClearFaults();
}

TEST(BufferStream, CloseFlushesAndSyncs) {
  testsupport::TempDir dir;
  const std::string path = dir / "ok.bin";
  TLFNFileStream s(path, rtl::fmCreate, true, 8192);
  EXPECT_TRUE(s.FlushOnClose);
  s.WriteBuffer("payload", 7);
  s.Close();
  EXPECT_EQ(testsupport::ReadFileBytes(path), "payload");
  // A read-only stream never forces anything to disk.
  TLFNFileStream r(path, rtl::fmOpenRead | rtl::fmShareDenyWrite, true, 8192);
  EXPECT_FALSE(r.FlushOnClose);
}

TEST(BufferStream, SetSizeReservesSpaceAndFailsEarlyWhenThereIsNone) {
  testsupport::TempDir dir;
  const std::string path = dir / "grow.bin";
  {
    TLFNFileStream s(path, rtl::fmCreate, false, 8192);
    s.SetSize(100000);
    // Back to the start, so that the single byte overwrites the first one and the length stays
    // 100000.
    s.SetPosition(0);
    s.WriteBuffer("x", 1);
  }
  EXPECT_EQ(rtl::FileSize(path), 100000);
  rtl::testing::InjectFault(rtl::FileOp::Write, "huge.bin", ENOSPC);
  TLFNFileStream h(dir / "huge.bin", rtl::fmCreate, false, 8192);
  // The request is for 1 TiB. The cast comes before the shift because a 32-bit int cannot be
  // shifted by 40 bits.
  EXPECT_THROW(h.SetSize(int64_t{1} << 40), rtl::EInOutError);
  rtl::testing::ClearFaults();
}

TEST(BufferStream, OpenErrorsComeFromTheFileStream) {
  testsupport::TempDir dir;
  EXPECT_THROW(TLFNFileStream(dir / "nope.zip", rtl::fmOpenRead | rtl::fmShareDenyWrite, false, 8192),
               rtl::EFOpenError);
}
