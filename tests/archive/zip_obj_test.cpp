// Zip records, the entry header, the end record and the entry list.
#include "archive/zip_obj.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "archive/buffer_stream.h"
#include "archive/zip_support.h"
#include "rtl/codepage.h"
#include "rtl/exception.h"
#include "support/fixtures.h"
#include "zip_builder.h"

using namespace archive;
using namespace zipbuild;

namespace {

// The tests drive the archive library's ZIP records, end record and sorted entry list, partly with
// fixture archives and partly with byte strings put together by the builders. For a fixture, the
// end record is read first, since it supplies the offset and the count for walking the central
// directory, and the records are collected here beside it. Synthetic records pass through a memory
// stream and are checked through the accessors, which resolve Zip64, AES and name fields over the
// raw header values. The list tests build entries in memory and compare the resulting order. Tests
// that use fixture files begin with REQUIRE_FIXTURES.
struct Parsed {
  std::vector<std::unique_ptr<TZipHeaderInfo>> entries;
  TEndCentral end;
};

// Walks a fixture's central directory with the record readers alone.
std::unique_ptr<Parsed> ReadFixture(const std::string& name, TOEMConvert oem = oemAlways) {
  auto p = std::make_unique<Parsed>();
  TLFNFileStream s(testsupport::Fixture("zip/" + name), rtl::fmOpenRead | rtl::fmShareDenyWrite, false, 8192);
  EXPECT_TRUE(p->end.ReadFromStream(s));
  // CentralOffset resolves the Zip64 value when the raw field holds a marker, so the same walk
  // works for archives such as izip-zip64.zip.
  s.SetPosition(p->end.CentralOffset());
  // The reader takes the stream pointer by reference because a next-part callback may replace it.
  // That needs a named pointer variable, not the address of s.
  rtl::TStream* stream = &s;
  for (int64_t i = 0; i < p->end.TotalEntries(); ++i) {
    auto e = std::make_unique<TZipHeaderInfo>();
    e->OEMConvert = oem;
    EXPECT_TRUE(e->ReadCentralFromStream(stream, nullptr)) << name << " record " << i;
    // The reader leaves the stream just after the name, although it has already parsed the extra
    // field. Without this skip the next record would be looked for inside the extra data or the
    // comment.
    stream->Seek(e->ExtraLength + e->CommentLength, rtl::soCurrent);
    p->entries.push_back(std::move(e));
  }
  return p;
}

// Directory keeps its trailing backslash, so plain concatenation gives the whole path, and a name
// without a directory gets no separator.
std::string Path(const TZipHeaderInfo& e) { return e.Directory() + e.FileName(); }

// Parses one synthetic record without an end record. The memory stream dies on return, so the
// entry handed back may depend only on data it holds itself. The position check pins the contract
// ReadFixture relies on: with the five-byte name a.txt the stream must stand at 46 + 5 = 51,
// whatever extra data follows.
std::unique_ptr<TZipHeaderInfo> ParseCentral(const Central& c, TOEMConvert oem = oemAlways) {
  rtl::TMemoryStream m(c.Bytes());
  rtl::TStream* s = &m;
  auto e = std::make_unique<TZipHeaderInfo>();
  e->OEMConvert = oem;
  EXPECT_TRUE(e->ReadCentralFromStream(s, nullptr));
  EXPECT_EQ(m.Position(), 46 + static_cast<int64_t>(c.name.size()));  // just after the name
  return e;
}

const std::string kChinese = "\xe4\xb8\xad\xe6\x96\x87\xe6\x96\x87\xe4\xbb\xb6.txt";  // 中文文件.txt
const std::string kTeachers = "\xe8\xaf\xbe\xe7\xa8\x8b\xe8\xa1\xa8\\";               // 课程表\ .

}  // namespace

TEST(ZipRecords, NamesFromRealArchives) {
  REQUIRE_FIXTURES();
  // GBK without the flag, UTF-8 with and without it, and the Unicode path field.
  for (const char* name :
       {"izip-gbk-raw.zip", "py-gbk-noflag.zip", "bsdtar-gbk-hdrcharset.zip", "izip-utf8-noflag.zip",
        "7z-utf8-default.zip", "bsdtar-utf8.zip", "py-utf8-flag.zip", "py-gbk-upath7075.zip"}) {
    auto p = ReadFixture(name);
    ASSERT_FALSE(p->entries.empty()) << name;
    EXPECT_EQ(Path(*p->entries[0]), kChinese) << name;
    const TZipHeaderInfo& last = *p->entries.back();
    EXPECT_EQ(last.Directory(), kTeachers) << name;
    // The length must follow the converted name, not the stored one. The directory alone is 7
    // bytes in GBK (three characters of two bytes and a slash) but 10 bytes in UTF-8.
    EXPECT_EQ(last.FileNameLength, last.Directory().size() + last.FileName().size()) << name;
  }
  auto upath = ReadFixture("py-gbk-upath7075.zip");
  ASSERT_NE(upath->entries[0]->UnicodePathExtra(), nullptr);
  EXPECT_EQ(upath->entries[0]->UnicodePathExtra()->Version, 1);
  // With the OEM conversion off, the GBK bytes are no UTF-8 and fall back to the OEM page.
  auto never = ReadFixture("py-gbk-noflag.zip", oemNever);
  EXPECT_EQ(Path(*never->entries[0]), kChinese);
}

TEST(ZipRecords, Zip64FieldsFromRealArchives) {
  REQUIRE_FIXTURES();
  auto iz = ReadFixture("izip-zip64.zip");
  ASSERT_EQ(iz->entries.size(), 2u);
  EXPECT_EQ(iz->end.RawCentralOffset, 0xFFFFFFFFu);
  ASSERT_NE(iz->end.Zip64End(), nullptr);
  // The raw offset is only a marker here, so the accessor has to answer from the Zip64 end record.
  EXPECT_EQ(iz->end.CentralOffset(), iz->end.Zip64End()->CentralOffset);
  const TZipHeaderInfo& lorem = *iz->entries[1];
  EXPECT_EQ(lorem.RawUncompressedSize, 0xFFFFFFFFu);
  EXPECT_EQ(lorem.UncompressedSize(), 40000);
  EXPECT_EQ(lorem.CompressedSize(), 13147);
  // This offset was small enough for the 32-bit field. Marked and plain fields can stand side by
  // side in one record, and each is resolved by itself.
  EXPECT_EQ(lorem.RelativeOffset(), 101);
  auto all = ReadFixture("py-zip64-all-fields.zip");
  EXPECT_EQ(all->entries[1]->RawRelativeOffset, 0xFFFFFFFFu);
  // Here the offset is marked as well, although 73 would fit in 32 bits. The marker decides where
  // the value comes from, not its size.
  EXPECT_EQ(all->entries[1]->RelativeOffset(), 73);
  EXPECT_EQ(all->entries[1]->UncompressedSize(), 40000);
  // Zip64 in the local headers only: the central record is plain.
  auto force = ReadFixture("py-zip64-force.zip");
  EXPECT_EQ(force->entries[1]->Zip64Extra(), nullptr);
  EXPECT_EQ(force->entries[1]->CompressedSize(), 13147);
}

TEST(ZipRecords, AesFieldsFromRealArchives) {
  REQUIRE_FIXTURES();
  auto p = ReadFixture("7z-aes256-deflate.zip");
  const TZipHeaderInfo& lorem = *p->entries[2];
  EXPECT_EQ(lorem.FileName(), "lorem.txt");
  EXPECT_EQ(lorem.AESStrength, 3);
  // An AES entry is stored with method 99 and carries its real method in the AES extra field. The
  // reader puts that real method into CompressionMethod, so 8 is expected here rather than 99.
  EXPECT_EQ(lorem.CompressionMethod, 8);
  EXPECT_EQ(lorem.ActualMethod(), 8);
  ASSERT_NE(lorem.AESExtra(), nullptr);
  EXPECT_EQ(lorem.AESExtra()->VendorVersion, 2);
  EXPECT_TRUE(lorem.IsEncrypted());
  auto bsd = ReadFixture("bsdtar-aes256-deflate.zip");
  EXPECT_EQ(bsd->entries[1]->AESExtra()->VendorVersion, 1);
  EXPECT_EQ(bsd->entries[2]->AESStrength, 0);  // the empty entry is not encrypted
}

TEST(ZipRecords, CommentsFromRealArchives) {
  REQUIRE_FIXTURES();
  auto p = ReadFixture("izip-comments.zip");
  EXPECT_EQ(p->end.CommentLength, 41);
  // The position is that of the first comment byte: 13570 - 41 = 13529.
  EXPECT_EQ(p->end.CommentPosition, 13570 - 41);
  EXPECT_EQ(p->entries[0]->CommentLength, 27);
  EXPECT_TRUE(p->entries[0]->FileComment().empty());  // loaded on demand only
}

TEST(ZipRecords, LocalHeaderReader) {
  Local l;
  l.name = "dir/x.bin";
  // Bit 3 announces a data descriptor after the entry's data, which HasDataDescriptor reports
  // below.
  l.flags = 0x0008;
  l.csize = 0xFFFFFFFF;
  l.usize = 0xFFFFFFFF;
  // The Zip64 block holds the uncompressed size before the compressed one. Two different values
  // make a swap of them visible.
  l.extra = Field(0x0001, U64(7000000000ULL) + U64(6000000000ULL));
  // Five bytes of junk give the header a nonzero start, so an offset that was merely left at zero
  // would fail the test.
  rtl::TMemoryStream m(std::string(5, 'j') + l.Bytes());
  m.SetPosition(5);
  TZipHeaderInfo e;
  ASSERT_TRUE(e.ReadLocalFromStream(m));
  // Start 5, the 30-byte fixed part and the 9 bytes of dir/x.bin make 44. As in the central
  // reader, the extra field is parsed but the stream stops after the name.
  EXPECT_EQ(m.Position(), 5 + 30 + 9);
  EXPECT_EQ(e.Directory(), "dir\\");
  EXPECT_EQ(e.FileName(), "x.bin");
  EXPECT_EQ(e.UncompressedSize(), 7000000000LL);
  EXPECT_EQ(e.CompressedSize(), 6000000000LL);
  // A local header does not store its own offset, so the reader takes the position at which it
  // started.
  EXPECT_EQ(e.RelativeOffset(), 5);
  // A local header has no such field. The reader must clear it, because a new object starts with
  // 45.
  EXPECT_EQ(e.VersionMadeBy, 0);
  EXPECT_TRUE(e.HasDataDescriptor());
  // A central signature where a local header is expected: False, stream put back.
  rtl::TMemoryStream c(Central{}.Bytes());
  TZipHeaderInfo f;
  EXPECT_FALSE(f.ReadLocalFromStream(c));
  EXPECT_EQ(c.Position(), 0);
}

TEST(ZipRecords, CentralReaderFailsAndPutsTheStreamBack) {
  std::string bytes = Central{}.Bytes();
  // This breaks the last byte of the four-byte signature. The two bytes in front of the record
  // tell a return to the starting position apart from a rewind to zero.
  bytes[3] = 0;
  rtl::TMemoryStream m("xx" + bytes);
  m.SetPosition(2);
  rtl::TStream* s = &m;
  TZipHeaderInfo e;
  EXPECT_FALSE(e.ReadCentralFromStream(s, nullptr));
  EXPECT_EQ(m.Position(), 2);
  // A short name.
  rtl::TMemoryStream cut(Central{}.Bytes().substr(0, 48));
  s = &cut;
  // The cut at 48 leaves the whole 46-byte fixed part but only two of the name's five bytes, so
  // the failure comes late and the stream must still go back to the start.
  EXPECT_FALSE(e.ReadCentralFromStream(s, nullptr));
  EXPECT_EQ(cut.Position(), 0);
}

TEST(ZipRecords, CentralRecordCutByTheEndOfAPart) {
  const std::string rec = Central{}.Bytes();
  struct Case {
    // Number of record bytes left in the first part. With 0 the part ends exactly before the
    // record, and with 20 the fixed header is split and finished from the next part. With 2 the
    // signature itself is split, which is refused even with a callback.
    size_t in_first;
    bool with_callback, ok;
  } cases[] = {{0, true, true}, {20, true, true}, {20, false, false}, {2, true, false}};
  for (const auto& c : cases) {
    rtl::TMemoryStream first(rec.substr(0, c.in_first));
    rtl::TMemoryStream second(rec.substr(c.in_first));
    rtl::TStream* s = &first;
    int calls = 0;
    // The callback moves on by overwriting the caller's stream pointer. Both streams outlive the
    // call because they belong to the same loop pass.
    TNextPartEvent next = [&](TObject*, rtl::TStream*& stream) {
      ++calls;
      stream = &second;
    };
    TZipHeaderInfo e;
    EXPECT_EQ(e.ReadCentralFromStream(s, c.with_callback ? next : TNextPartEvent()), c.ok) << c.in_first;
    if (c.ok) {
      // After a change of part the caller must go on with s, which no longer points to the stream
      // it passed in.
      EXPECT_EQ(s, &second);
      EXPECT_EQ(e.FileName(), "a.txt");
      EXPECT_EQ(e.CRC32, 0x12345678u);
    }
  }
}

TEST(ZipRecords, Zip64ValuesByMarker) {
  Central one;
  one.csize = 0xFFFFFFFF;
  // A Zip64 block holds values only for the fields that carry a marker. Only the compressed size
  // is marked, so the first eight bytes belong to it and the uncompressed size keeps its plain 20.
  one.extra = Field(0x0001, U64(5000000000ULL));
  auto e = ParseCentral(one);
  EXPECT_EQ(e->CompressedSize(), 5000000000LL);
  EXPECT_EQ(e->UncompressedSize(), 20);

  Central all;
  all.usize = all.csize = all.offset = 0xFFFFFFFF;
  all.disk = 0xFFFF;
  // The order is fixed: uncompressed size, compressed size, offset, then the disk number in four
  // bytes. The values 1, 2 and 3 show which slot each accessor read.
  all.extra = Field(0x0001, U64(1) + U64(2) + U64(3) + U32(70000));
  auto a = ParseCentral(all);
  EXPECT_EQ(a->UncompressedSize(), 1);
  EXPECT_EQ(a->CompressedSize(), 2);
  EXPECT_EQ(a->RelativeOffset(), 3);
  EXPECT_EQ(a->DiskStart(), 70000u);

  // More values than the markers ask for: the walk resumes at the declared end.
  Central more;
  more.method = 99;
  more.csize = 0xFFFFFFFF;
  // Only the 9 is consumed. The next field is found from the declared length of 24 bytes, not from
  // where reading stopped; otherwise the 8 would be taken for a field header and the AES field
  // would be lost.
  more.extra = Field(0x0001, U64(9) + U64(8) + U64(7)) + Field(0x9901, U16(2) + "AE" + "\x03" + U16(8));
  auto m = ParseCentral(more);
  EXPECT_EQ(m->CompressedSize(), 9);
  EXPECT_EQ(m->AESStrength, 3);
  EXPECT_EQ(m->CompressionMethod, 8);
  EXPECT_FALSE(m->IsEncrypted());  // from now on flag bit 0 alone decides

  // A marker without a Zip64 block reads as the raw value.
  TZipHeaderInfo raw;
  raw.RawCompressedSize = 0xFFFFFFFF;
  EXPECT_EQ(raw.CompressedSize(), 0xFFFFFFFFLL);
}

// Bad extra data does not fail the record. The damaged field is ignored, the raw value stands and
// the name is still read. The first case declares 8 bytes of data but has only 9 - 4 = 5 left. In
// the last case the short path field is skipped by its length, so the Zip64 field behind it still
// yields 12.
TEST(ZipRecords, MalformedExtraFieldsAreNeverReadPast) {
  struct Case {
    const char* what;
    std::string extra;
    int64_t csize;
  } cases[] = {
      {"field longer than the block", Field(0x0001, U64(77)).substr(0, 9), 0xFFFFFFFFLL},
      {"header cut", std::string("\x01\x00\x08", 3), 0xFFFFFFFFLL},
      {"zip64 shorter than announced", Field(0x0001, U32(5)), 0xFFFFFFFFLL},
      {"unicode path below 5 bytes", Field(0x7075, "ab") + Field(0x0001, U64(12)), 12},
  };
  for (const auto& c : cases) {
    Central r;
    r.csize = 0xFFFFFFFF;
    r.extra = c.extra;
    auto e = ParseCentral(r);
    EXPECT_EQ(e->CompressedSize(), c.csize) << c.what;
    EXPECT_EQ(e->FileName(), "a.txt") << c.what;
  }
  Central aes;
  aes.method = 99;
  aes.extra = Field(0x9901, "AE");  // below 7 bytes: ignored
  auto a = ParseCentral(aes);
  EXPECT_EQ(a->AESStrength, 0);
  EXPECT_EQ(a->CompressionMethod, 0);  // method 99 without a usable field
}

TEST(ZipRecords, UnicodePathReplacesTheRecordsName) {
  Central r;
  r.name = "junk";
  // A version byte and a four-byte CRC come before the path, so the path starts at byte 5 of the
  // field. That is why shorter fields are unusable.
  r.extra = Field(0x7075, std::string("\x01", 1) + U32(0xDEADBEEF) + "dir/a.txt");
  auto e = ParseCentral(r);
  EXPECT_EQ(e->FileName(), "a.txt");
  EXPECT_EQ(e->Directory(), "dir\\");
  EXPECT_EQ(e->UnicodePathExtra()->NameCRC32, 0xDEADBEEFu);
  // A path that is no UTF-8 keeps the record's name.
  Central bad = r;
  // The bytes 0xFF and 0xFE cannot occur in UTF-8, so the decoding is certain to fail.
  bad.extra = Field(0x7075, std::string("\x01", 1) + U32(0) + "\xff\xfe");
  EXPECT_EQ(ParseCentral(bad)->FileName(), "junk");
}

TEST(ZipRecords, NameConversionRules) {
  struct Case {
    const char* what;
    std::string stored;
    // The high byte of made is the host system: 0x0B is NTFS, 0x03 is Unix and 0x00 is DOS. Flag
    // 0x0800 is bit 11, which declares the name to be UTF-8.
    uint16_t flags, made;
    TOEMConvert oem;
    std::string expect;
  } cases[] = {
      {"flag 11 wins over OEM", "\xe4\xb8\xad", 0x0800, 0x0014, oemAlways, "\xe4\xb8\xad"},
      {"GBK by the OEM page", "\xd6\xd0", 0, 0x0014, oemAlways, "\xe4\xb8\xad"},
      {"flexible, NTFS host: no OEM attempt", "\xd6\xd0", 0, 0x0B14, oemFlexible, "\xe4\xb8\xad"},
      {"flexible, Unix host: OEM attempt", "\xd6\xd0", 0, 0x0314, oemFlexible, "\xe4\xb8\xad"},
      {"UTF-8 bytes that are no GBK", "\xe4\xb8\xad", 0, 0x0314, oemAlways, "\xe4\xb8\xad"},
      {"cut at a NUL", std::string("ab\0cd", 5), 0, 0x0014, oemAlways, "ab"},
      {"neither decoding", "a\xff", 0x0800, 0x0014, oemNever, "a_"},
      {"slashes", "x/y/z.txt", 0, 0x0014, oemAlways, "x\\y\\z.txt"},
  };
  for (const auto& c : cases) {
    Central r;
    r.name = c.stored;
    r.flags = c.flags;
    r.made = c.made;
    auto e = ParseCentral(r, c.oem);
    // The NTFS case still ends in the OEM page, because D6 D0 is not valid UTF-8 and the fallback
    // applies. In the case without GBK, E4 B8 forms a pair but AD is left without a second byte,
    // so the name is read as UTF-8.
    EXPECT_EQ(Path(*e), c.expect) << c.what;
  }
  // A directory-only name keeps an empty file name.
  Central dir;
  dir.name = "dir/";
  auto d = ParseCentral(dir);
  EXPECT_EQ(d->FileName(), "");
  EXPECT_EQ(d->Directory(), "dir\\");
}

TEST(ZipRecords, SettersWith64BitReach) {
  TZipHeaderInfo e;
  // 70000 does not fit in 16 bits, so the raw field gets the marker and the real number goes to
  // the Zip64 block.
  e.SetDiskStart(70000);
  EXPECT_EQ(e.RawDiskStart, 0xFFFF);
  EXPECT_EQ(e.DiskStart(), 70000u);
  // This value would fit in 32 bits but is the marker itself. It must move to the Zip64 block, or
  // a reader would take it for a deferred field. The value one below it, set next, stays in the
  // raw field.
  e.SetCompressedSize(0xFFFFFFFFLL);
  EXPECT_EQ(e.RawCompressedSize, 0xFFFFFFFFu);
  EXPECT_EQ(e.Zip64Extra()->CompressedSize, 0xFFFFFFFFLL);
  e.SetUncompressedSize(0xFFFFFFFELL);
  EXPECT_EQ(e.RawUncompressedSize, 0xFFFFFFFEu);
  // A negative offset does not count as too large. Its low 32 bits are stored, so -2 becomes
  // 0xFFFFFFFE.
  e.SetRelativeOffset(-2);
  EXPECT_EQ(e.RawRelativeOffset, 0xFFFFFFFEu);
  TZipHeaderInfo c;
  EXPECT_EQ(c.CRC32, 0xFFFFFFFFu);
  EXPECT_EQ(c.VersionMadeBy, 45);
  EXPECT_EQ(c.ExternalAttributes, 0x20u);
  EXPECT_EQ(c.CompressionMethod, 8);
}

TEST(ZipRecords, AssignCopiesBlocksAndDropsThoseTheSourceLacks) {
  Central big;
  big.method = 99;
  big.csize = 0xFFFFFFFF;
  big.extra = Field(0x0001, U64(6000000000ULL)) + Field(0x9901, U16(2) + "AE" + "\x03" + U16(8));
  auto src = ParseCentral(big);
  TZipHeaderInfo work;
  work.Assign(src.get());
  EXPECT_EQ(work.CompressedSize(), 6000000000LL);
  EXPECT_EQ(work.AESStrength, 3);
  ASSERT_NE(work.AESExtra(), nullptr);
  src.reset();  // the copy owns its own blocks
  EXPECT_EQ(work.AESExtra()->Method, 8);
  // The next entry has neither block: nothing of the previous one survives.
  Central plain;
  plain.csize = 0xFFFFFFFF;  // a marker with no Zip64 field
  auto next = ParseCentral(plain);
  // The target is reused on purpose. If the old Zip64 block survived, the marker in this entry
  // would resolve to the previous entry's 6000000000.
  work.Assign(next.get());
  EXPECT_EQ(work.Zip64Extra(), nullptr);
  EXPECT_EQ(work.AESExtra(), nullptr);
  EXPECT_EQ(work.CompressedSize(), 0xFFFFFFFFLL);
  EXPECT_EQ(work.ActualMethod(), 8);
  rtl::TPersistent other;
  EXPECT_THROW(work.Assign(&other), rtl::EConvertError);
}

// ------------------------------------------------------------- end record

namespace {

// The record object comes from the caller, so one object can go through several reads and show
// whether each read resets it.
bool ReadEnd(const std::string& bytes, TEndCentral& end) {
  rtl::TMemoryStream m(bytes);
  return end.ReadFromStream(m);
}

}  // namespace

TEST(EndRecord, SearchCases) {
  TEndCentral e;
  // An empty stream counts as a valid archive without entries, whereas 21 bytes are one short of
  // the 22-byte end record and fail.
  EXPECT_TRUE(ReadEnd("", e));
  EXPECT_EQ(e.TotalEntries(), 0);
  EXPECT_FALSE(ReadEnd(std::string(21, 'x'), e));
  ASSERT_TRUE(ReadEnd(End(0, 0, 3, 3, 100, 50), e));
  // Even without a comment the position is set, to the first byte after the record.
  EXPECT_EQ(e.CommentPosition, 22);
  EXPECT_EQ(e.TotalEntries(), 3);
  EXPECT_EQ(e.CentralOffset(), 50);

  const std::string comment(100, 'c');
  const std::string with_comment = std::string(500, 'z') + End(0, 0, 1, 1, 10, 20, comment);
  ASSERT_TRUE(ReadEnd(with_comment, e));
  // The file has 500 + 22 + 100 = 622 bytes, so the comment starts at 522.
  EXPECT_EQ(e.CommentPosition, static_cast<int64_t>(with_comment.size()) - 100);
  EXPECT_EQ(e.CommentLength, 100);

  // A signature inside the comment, nearer the end, wins.
  const std::string inner = End(0, 0, 7, 7, 1, 2);
  const std::string tricky = End(0, 0, 1, 1, 10, 20, inner + std::string(10, 'q'));
  // The search runs from the end of the file backwards and takes the first signature it meets. The
  // inner record need not reach the end of the file: ten bytes follow it here.
  ASSERT_TRUE(ReadEnd(tricky, e));
  EXPECT_EQ(e.TotalEntries(), 7);

  // Junk after the record: found while within 65557 bytes of the end.
  ASSERT_TRUE(ReadEnd(End(0, 0, 2, 2, 1, 2) + std::string(65535, '\0'), e));
  EXPECT_EQ(e.TotalEntries(), 2);
  // The limit is the 22-byte record plus the longest comment a 16-bit length allows: 22 + 65535 =
  // 65557. One more byte puts the signature out of reach.
  EXPECT_FALSE(ReadEnd(End(0, 0, 2, 2, 1, 2) + std::string(65536, '\0'), e));
}

TEST(EndRecord, Zip64TailAndBrokenLocators) {
  // [zip64 end][locator][end record with markers]
  const std::string z64 = Zip64End(70000, 46, 5);
  // The locator's argument is the file offset of the Zip64 end record, which is 0 because that
  // record comes first.
  const std::string good = z64 + Locator(0) + End(0, 0, 0xFFFF, 0xFFFF, 46, 0xFFFFFFFF);
  TEndCentral e;
  ASSERT_TRUE(ReadEnd(good, e));
  EXPECT_EQ(e.TotalEntries(), 70000);
  EXPECT_EQ(e.CentralOffset(), 5);
  ASSERT_NE(e.Zip64Locator(), nullptr);

  const std::string cases[] = {
      z64 + Locator(1000000) + End(0, 0, 0xFFFF, 0xFFFF, 46, 0xFFFFFFFF),  // offset outside the file
      std::string(56, '\0') + Locator(0) + End(0, 0, 0xFFFF, 0xFFFF, 46, 0xFFFFFFFF),  // bad signature
      z64.substr(0, 30) + Locator(0) + End(0, 0, 0xFFFF, 0xFFFF, 46, 0xFFFFFFFF),      // too few bytes
      std::string(20, 'x') + End(0, 0, 3, 3, 46, 0xFFFFFFFF),  // no locator at all, offset deferred
  };
  // A deferred field without a usable Zip64 record: no usable end, as in an incomplete archive.
  for (const auto& bytes : cases) {
    EXPECT_FALSE(ReadEnd(bytes, e));
    // The object still held 70000 entries before the first of these reads, so a failed read must
    // also clear the old result.
    EXPECT_EQ(e.TotalEntries(), 0);
  }
  // Real values in the end record: a broken Zip64 tail does not matter.
  ASSERT_TRUE(ReadEnd(std::string(56, '\0') + Locator(0) + End(0, 0, 4, 4, 46, 9), e));
  EXPECT_EQ(e.TotalEntries(), 4);
  // 65535 entries without any locator is taken at its face value.
  ASSERT_TRUE(ReadEnd(End(0, 0, 0xFFFF, 0xFFFF, 46, 9), e));
  EXPECT_EQ(e.TotalEntries(), 65535);
}

TEST(EndRecord, AReReadKeepsNothingOfThePreviousArchive) {
  TEndCentral e;
  ASSERT_TRUE(ReadEnd(Zip64End(70000, 46, 5) + Locator(0) + End(0, 0, 0xFFFF, 0xFFFF, 46, 0xFFFFFFFF), e));
  // At 30 bytes the input is long enough for an end record but has no signature, so the search
  // itself fails. The Zip64 block of the first read must be gone all the same.
  EXPECT_FALSE(ReadEnd(std::string(30, 'x'), e));
  EXPECT_EQ(e.Zip64End(), nullptr);
  EXPECT_EQ(e.TotalEntries(), 0);
  ASSERT_TRUE(ReadEnd("", e));
  EXPECT_EQ(e.CentralOffset(), 0);
}

TEST(EndRecord, SettersAndAssign) {
  TEndCentral e;
  // Creates the block if it is missing, while Zip64End only returns what is there and may be null.
  // Once the block exists, a setter keeps both places in step, even for a small value such as 5.
  e.GetZip64End();
  e.SetTotalEntries(5);
  EXPECT_EQ(e.RawTotalEntries, 5);
  EXPECT_EQ(e.Zip64End()->TotalEntries, 5);
  e.SetThisDisk(70000);
  EXPECT_EQ(e.RawThisDisk, 0xFFFF);
  EXPECT_EQ(e.ThisDisk(), 70000u);
  // The smallest value that needs 33 bits, so the raw field can only hold the marker.
  e.SetCentralOffset(0x100000000LL);
  EXPECT_EQ(e.RawCentralOffset, 0xFFFFFFFFu);
  e.SetZipComment("hi");
  TEndCentral copy;
  copy.Assign(&e);
  EXPECT_EQ(copy.ZipComment(), "hi");
  EXPECT_EQ(copy.CommentLength, 2);
  EXPECT_EQ(copy.Zip64End(), nullptr);  // blocks are not copied
  e.Clear();
  EXPECT_EQ(e.ThisDisk(), 0u);
}

// ------------------------------------------------------------- entry list

namespace {

// Returns a raw pointer that someone must take over: a list that owns its objects, or a unique_ptr
// in the tests where the list does not. The date is the high half of dos, so 0x5A220000 is one day
// after the default.
TZipHeaderInfo* Entry(const std::string& path, uint32_t dos = 0x5A210000, int64_t csize = 0,
                      int64_t usize = 0, uint32_t disk = 0, int64_t offset = 0) {
  auto* e = new TZipHeaderInfo;
  e->SetPath(path);
  e->DosDateTime = dos;
  e->SetCompressedSize(csize);
  e->SetUncompressedSize(usize);
  e->SetDiskStart(disk);
  e->SetRelativeOffset(offset);
  return e;
}

std::vector<std::string> Order(const TSortedZip& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(Path(*list.Entry(i)));
  return out;
}

using V = std::vector<std::string>;

}  // namespace

// Names compare without regard to case, and the underscore sorts after the letters. Date,
// compressed size and rate run downwards. Entries with equal keys keep the order of adding under
// ByDate and ByCompressedSize, but under ByRate the later one goes first: a.TXT before A.txt and
// _.txt before z.txt. Mode 8 matches no key, so the list keeps the order of adding.
TEST(EntryList, SortModes) {
  struct Case {
    TZipSortMode mode;
    V expect;
  } cases[] = {
      {ByName, {"a.TXT", "A.txt", "b.txt", "dir\\x", "dir_x", "z.txt", "_.txt"}},
      {ByFileName, {"a.TXT", "A.txt", "b.txt", "dir\\x", "dir_x", "z.txt", "_.txt"}},
      {ByDate, {"A.txt", "dir_x", "b.txt", "a.TXT", "z.txt", "_.txt", "dir\\x"}},
      {ByCompressedSize, {"dir_x", "b.txt", "A.txt", "a.TXT", "dir\\x", "z.txt", "_.txt"}},
      {ByRate, {"dir_x", "b.txt", "a.TXT", "A.txt", "_.txt", "z.txt", "dir\\x"}},
      {static_cast<TZipSortMode>(8), {"b.txt", "A.txt", "a.TXT", "dir\\x", "dir_x", "z.txt", "_.txt"}},
  };
  for (const auto& c : cases) {
    TSortedZip list(dupAccept);
    list.SortMode = c.mode;
    // name, date (30 February counts as 0), csize, usize
    list.Add(Entry("b.txt", 0x5A210000, 800, 1000));
    list.Add(Entry("A.txt", 0x5A220000, 300, 1000));
    list.Add(Entry("a.TXT", 0x5A210000, 300, 1000));
    // 0x005E encodes month 2 and day 30, an impossible date that sorts as the oldest. With an
    // uncompressed size of 0 there is no ratio to compute either, and ByRate puts the entry last.
    list.Add(Entry("dir\\x", 0x005E0000, 5, 0));
    // Both sizes exceed 32 bits, so a truncated comparison would misplace the entry. Its rate of
    // 5/6, about 83%, puts it just ahead of b.txt with 80%.
    list.Add(Entry("dir_x", 0x5A220000, 5000000000LL, 6000000000LL));
    list.Add(Entry("z.txt", 0x5A210000, 0, 0));
    list.Add(Entry("_.txt", 0x5A210000, 0, 0));
    if (c.mode == ByFileName) {
      // 'dir\x' is named x here: compare by the file part.
      V names;
      for (int i = 0; i < list.Count(); ++i) names.push_back(list.Entry(i)->FileName());
      EXPECT_EQ(names, (V{"a.TXT", "A.txt", "b.txt", "dir_x", "x", "z.txt", "_.txt"}));
      continue;
    }
    EXPECT_EQ(Order(list), c.expect) << int(c.mode);
  }
}

TEST(EntryList, ByNoneOrdersByDiskThenOffsetAndRefusesDuplicates) {
  TSortedZip list(dupError);
  list.Add(Entry("p", 0, 0, 0, 0, 500));
  list.Add(Entry("q", 0, 0, 0, 1, 10));
  list.Add(Entry("r", 0, 0, 0, 0, 20));
  // The difference to disk 0 would turn negative as a signed 32-bit number and move this entry to
  // the front.
  list.Add(Entry("s", 0, 0, 0, 0x90000000u, 0));  // disks far apart: no 32-bit overflow
  EXPECT_EQ(Order(list), (V{"r", "p", "q", "s"}));
  // It has the same disk and offset as r. The list refuses it and does not take ownership, so the
  // unique_ptr has to free it.
  std::unique_ptr<TZipHeaderInfo> dup(Entry("t", 0, 0, 0, 0, 20));
  EXPECT_THROW(list.Add(dup.get()), rtl::EListError);
  EXPECT_EQ(list.Count(), 4);
}

TEST(EntryList, NeverEqualModesFindNothing) {
  TSortedZip list(dupAccept);
  list.SortMode = ByDate;
  TZipHeaderInfo* a = Entry("a");
  list.Add(a);
  // Comparing by date never reports two entries as equal, not even an entry with itself. A search
  // by comparison therefore cannot find an object that is in the list, and GetNeighbour, which
  // needs its index, raises.
  EXPECT_EQ(list.IndexOf(a), -1);
  try {
    list.GetNeighbour(a, true);
    FAIL();
  } catch (const rtl::EListError& e) {
    EXPECT_STREQ(e.what(), "tObject TZipHeaderInfo not in item list");
  }
}

TEST(EntryList, AddingAllAtOnceGivesTheOrderOfAddingOneByOne) {
  // Many entries with few distinct names, dates and sizes, so that every
  // mode meets long runs of equal keys, in an order that is neither sorted
  // nor reversed.
  std::vector<std::unique_ptr<TZipHeaderInfo>> entries;
  uint32_t seed = 12345;
  // A fixed seed makes the data repeatable, and the unsigned arithmetic wraps without undefined
  // behaviour. The result comes from the upper bits because the low bits of such a generator
  // repeat after a short cycle.
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < 3000; ++i) {
    const std::string name = (next() % 2 ? "dir\\" : "") + std::string(1, "aAbB_z"[next() % 6]) + ".txt";
    // The offsets are scattered but distinct: 7919 and 30011 share no factor and i stays below
    // 30011. ByNone therefore meets no duplicate, although its lists refuse them. For example, i =
    // 4 gives 31676 - 30011 = 1665.
    entries.emplace_back(Entry(name, 0x5A210000u + (next() % 4) * 0x10000u, next() % 5, next() % 7,
                               next() % 3, static_cast<int64_t>(i) * 7919 % 30011));
  }
  std::vector<TObject*> items;
  for (auto& e : entries) items.push_back(e.get());
  for (int mode = 0; mode <= 8; ++mode) {
    SCOPED_TRACE(mode);
    TSortedZip one(mode == ByNone ? dupError : dupAccept), all(mode == ByNone ? dupError : dupAccept);
    // The same entries go into several lists while the vector above owns them. An owning list
    // would free them a second time.
    one.OwnsObjects = all.OwnsObjects = false;
    one.SortMode = all.SortMode = static_cast<TZipSortMode>(mode);
    for (TObject* e : items) one.Add(e);
    all.AddAll(items.data(), static_cast<int32_t>(items.size()));
    ASSERT_EQ(all.Count(), one.Count());
    // Pointers are compared, not names. Many entries share a name, so only their identity shows
    // whether equal keys ended up in the same order.
    for (int i = 0; i < one.Count(); ++i) ASSERT_EQ(all.Entry(i), one.Entry(i)) << i;
    // Added to a list that already holds entries, too.
    TSortedZip half(dupAccept);
    half.OwnsObjects = false;
    half.SortMode = one.SortMode;
    if (mode == ByNone) continue;
    // The first 1500 entries go in one at a time and the rest in bulk, so the bulk path has to
    // merge with entries already present and still treat equal keys as late arrivals.
    for (size_t i = 0; i < items.size() / 2; ++i) half.Add(items[i]);
    half.AddAll(items.data() + items.size() / 2, static_cast<int32_t>(items.size() - items.size() / 2));
    for (int i = 0; i < one.Count(); ++i) ASSERT_EQ(half.Entry(i), one.Entry(i)) << i;
  }
  // An equal key under duplicates-error raises as one-by-one adding does, after the same entries.
  TSortedZip list(dupError);
  list.OwnsObjects = false;
  std::unique_ptr<TZipHeaderInfo> a(Entry("a", 0, 0, 0, 0, 20)), b(Entry("b", 0, 0, 0, 0, 10)),
      c(Entry("c", 0, 0, 0, 0, 20));
  TObject* three[] = {a.get(), b.get(), c.get()};
  // The third entry repeats offset 20 on disk 0. The two before it stay in the list, sorted by
  // offsets 10 and 20, so a failed bulk add is not rolled back.
  EXPECT_THROW(list.AddAll(three, 3), rtl::EListError);
  EXPECT_EQ(Order(list), (V{"b", "a"}));
}
