// Extraction input and output: stored and deflated entries of the sizes
// around the 32 KB buffers, plain, traditionally encrypted and AES, in
// archives made by zip, 7z and bsdtar at test time, against the source files
// and what unzip and 7z extract; a split archive whose entries run on into the
// next part; entries cut short, too long or damaged; the progress events, the
// message pump and the decryption hooks.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "archive/zip_crypt.h"
#include "archive/zip_strings.h"
#include "decode_driver.h"
#include "rtl/files.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"

namespace {

using decodetest::TArchiveDecoder;
using decodetest::TDecoded;
using decodetest::TMemoryDecoder;
using testsupport::Fixture;
using testsupport::HaveCommand;
using testsupport::ReadFileBytes;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

// The ToolCase commands spell the same password out, so a change here must be made in each of them
// too. The decoder and the 7z and unzip extractions take it from here.
const char* const kPassword = "41260375";
// One below, at and one above the 32768-byte buffer, plus the empty and the one-byte file. 100000
// is three whole buffers (98304) and a tail of 1696.
const std::vector<size_t> kSizes = {0, 1, 32767, 32768, 32769, 100000};

// Half text, half noise: deflate shrinks it, but not to nothing.
std::string Content(size_t Size, uint32_t Seed) {
  // The result depends on Size and Seed alone, so a Windows run can write the same sources again
  // and compare them with archives made elsewhere.
  static const std::string words = "timetable lesson teacher class grade subject period day week room ";
  std::string s(Size, '\0');
  for (size_t i = 0; i < Size; ++i) {
    // Unsigned arithmetic wraps at 32 bits by definition, which keeps the sequence the same on
    // each platform.
    Seed = Seed * 1103515245u + 12345u;
    // Blocks of 512 bytes alternate: bytes 0 to 511 are text, 512 to 1023 noise, and so on. In the
    // text, the top four bits of Seed shift the position by 0 to 15, so the words do not simply
    // repeat.
    s[i] = (i / 512) % 2 == 0 ? words[(i + (Seed >> 28)) % words.size()] : static_cast<char>(Seed >> 24);
  }
  return s;
}

// Compresses in a single call. EXPECT is used because gtest's ASSERT macros return without a value
// and cannot stand in a function that returns a string.
std::string Deflate(const std::string& In, int Level = 9) {
  z_stream z{};
  // Negative window bits give raw deflate data, without the zlib header and trailer, which is the
  // form a zip entry holds.
  EXPECT_EQ(deflateInit2(&z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound needs the initialised stream. A buffer of that size lets the one Z_FINISH call
  // below reach Z_STREAM_END.
  std::string out(deflateBound(&z, In.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
  z.avail_in = static_cast<uInt>(In.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// zlib's own CRC-32, a reference that does not depend on the reader's CRC register.
uint32_t Crc(const std::string& S) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(S.data()), static_cast<uInt>(S.size())));
}

// ---------------------------------------------------------------- archives made now

struct ToolCase {
  // Serves as gtest's parameter name, so it must be unique and hold only letters, digits and
  // underscores. It also names the folder in which the build machine keeps the case's archive, so
  // a renamed case is looked up under the new name.
  const char* name;
  const char* tool;     // the program the command needs
  const char* command;  // %A archive, %F files
  // Decides whether the extractions and the decoder get the password, and whether the test insists
  // on finding an encrypted entry.
  bool encrypted;
  bool unzip_reads;  // unzip knows the encryption (not AES)
};
// gtest finds this by argument-dependent lookup and shows the case name where it would otherwise
// print the raw bytes of the struct.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

class MadeArchives : public ::testing::TestWithParam<ToolCase> {};

#ifndef _WIN32
// The archive path is quoted, while Files goes in bare because the shell must split it into
// separate names. Each search starts again from the beginning, so a value must not contain the
// marker it replaces.
std::string Expand(std::string Command, const std::string& Archive, const std::string& Files) {
  for (size_t at; (at = Command.find("%A")) != std::string::npos;)
    Command.replace(at, 2, "'" + Archive + "'");
  for (size_t at; (at = Command.find("%F")) != std::string::npos;) Command.replace(at, 2, Files);
  return Command;
}
#endif

// Writes one source file per size, lets the case's tool pack them, then decodes each entry and
// compares it with the source, with 7z's extraction and, where it can read the archive, with
// unzip's. On Windows only the sources are written afresh; the archive and the extractions come
// from the build machine.
TEST_P(MadeArchives, EveryEntryEqualsItsSourceAndWhatPeersExtract) {
  const auto& c = GetParam();
  TempDir dir;
  std::string files;
  for (size_t size : kSizes) {
    const std::string name = "s" + std::to_string(size) + ".bin";
    // The size doubles as the seed, so the files differ in content as well as length and a mix-up
    // of two entries would show.
    WriteFileBytes(dir / name, Content(size, static_cast<uint32_t>(size)));
    files += " " + name;
  }
#ifdef _WIN32
  // The tools cannot run here: the archive they made of the same files on
  // the build machine, and what 7z and unzip extracted from it there.
  const std::string kept = testsupport::BuildMachineFolder(std::string("made/") + c.name);
  if (kept.empty())
    GTEST_SKIP() << c.tool << " or 7z made nothing on the build machine (not installed there)";
  const std::string archive = kept + "made.zip";
  const std::string by7z = kept + "by7z/";
  const std::string byunzip = kept + "byunzip/";
  // The build machine keeps this folder only when unzip ran there, so its absence just drops that
  // comparison.
  const bool unzip = c.unzip_reads && rtl::DirectoryExists(byunzip);
#else
  REQUIRE_COMMAND(c.tool);
  REQUIRE_COMMAND("7z");
  const std::string archive = dir / "made.zip";
  const std::string by7z = dir / "by7z/";
  const std::string byunzip = dir / "byunzip/";
  // Changing into the folder first keeps the entry names bare, such as s32768.bin. The comparisons
  // below append those names to the three folders.
  ASSERT_EQ(
      RunCommand("cd '" + dir.path() + "' && " + Expand(c.command, archive, files) + " >/dev/null 2>&1"), 0);
  // 7z wants the password joined to -p, whereas unzip below takes it as a separate argument after
  // -P.
  const std::string pw = c.encrypted ? std::string(" -p") + kPassword : "";
  ASSERT_EQ(RunCommand("7z x -y" + pw + " -o'" + by7z + "' '" + archive + "' >/dev/null 2>&1"), 0);
  // 7z is required, but a missing unzip costs only its own comparison.
  const bool unzip = c.unzip_reads && HaveCommand("unzip");
  if (unzip) {
    const std::string upw = c.encrypted ? std::string(" -P ") + kPassword : "";
    ASSERT_EQ(RunCommand("unzip -qq -o" + upw + " '" + archive + "' -d '" + byunzip + "'"), 0);
  }
  // The build machine keeps what the tools made for the Windows build's run of this test.
  if (const char* keep = std::getenv("DBC_KEEP_MADE_ARCHIVES"); keep != nullptr && *keep != '\0') {
    // The same folder name that the Windows branch asks for under "made/".
    const std::filesystem::path to = std::filesystem::path(keep) / c.name;
    std::filesystem::create_directories(to);
    std::filesystem::copy_file(archive, to / "made.zip", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy(by7z, to / "by7z", std::filesystem::copy_options::recursive);
    if (unzip) std::filesystem::copy(byunzip, to / "byunzip", std::filesystem::copy_options::recursive);
  }
#endif

  TArchiveDecoder decoder(archive, c.encrypted ? kPassword : "");
  // Exactly one entry per source file; without this check a missing entry would go unnoticed,
  // since the loop visits only what the directory lists.
  ASSERT_EQ(decoder.Count(), static_cast<int>(kSizes.size()));
  int encrypted = 0;
  for (int i = 0; i < decoder.Count(); ++i) {
    const auto& e = decoder.Entry(i);
    SCOPED_TRACE(e.FileName() + " method " + std::to_string(e.ActualMethod()));
    encrypted += e.IsEncrypted();
    const TDecoded r = decoder.Decode(i);
    EXPECT_EQ(r.Error, "");
    // Compared inside EXPECT_TRUE so that a failure does not print up to 100000 bytes of binary
    // data.
    EXPECT_TRUE(r.Data == ReadFileBytes(dir / e.FileName()));
    EXPECT_TRUE(r.Data == ReadFileBytes(by7z + e.FileName()));
    if (unzip) {
      EXPECT_TRUE(r.Data == ReadFileBytes(byunzip + e.FileName()));
    }
    // AES entries of the AE-2 kind store a zero CRC and rely on the authentication code, which
    // Decode checks. An empty plain entry also has CRC 0, and the data comparisons above already
    // cover it.
    if (e.CRC32 != 0) {
      EXPECT_EQ(r.Crc, e.CRC32);
    }
  }
  // Guards against a tool that ignored its encryption option, in which case the test would pass on
  // plain data.
  if (c.encrypted) {
    EXPECT_GT(encrypted, 0);
  }
}

// Stored and deflated entries are paired with no encryption, the traditional cipher and AES. Only
// the AES cases turn the unzip comparison off.
INSTANTIATE_TEST_SUITE_P(
    Tools, MadeArchives,
    ::testing::Values(
        ToolCase{"ZipStored", "zip", "zip -q -0 %A %F", false, true},
        ToolCase{"ZipDeflated", "zip", "zip -q -9 %A %F", false, true},
        ToolCase{"ZipTraditionalStored", "zip", "zip -q -0 -P 41260375 %A %F", true, true},
        ToolCase{"ZipTraditionalDeflated", "zip", "zip -q -6 -P 41260375 %A %F", true, true},
        ToolCase{"SevenZipStored", "7z", "7z a -tzip -mm=Copy %A %F", false, true},
        ToolCase{"SevenZipDeflated", "7z", "7z a -tzip -mm=Deflate -mx=9 %A %F", false, true},
        ToolCase{"SevenZipTraditionalDeflated", "7z",
                 "7z a -tzip -mm=Deflate -mem=ZipCrypto -p41260375 %A %F", true, true},
        ToolCase{"SevenZipAesStored", "7z", "7z a -tzip -mm=Copy -mem=AES256 -p41260375 %A %F", true, false},
        ToolCase{"SevenZipAesDeflated", "7z", "7z a -tzip -mm=Deflate -mem=AES128 -p41260375 %A %F", true,
                 false},
        ToolCase{"BsdtarStored", "bsdtar", "bsdtar --format zip --options zip:compression=store -cf %A %F",
                 false, true},
        ToolCase{"BsdtarDeflated", "bsdtar", "bsdtar --format zip -cf %A %F", false, true},
        ToolCase{"BsdtarTraditional", "bsdtar",
                 "bsdtar --format zip --options zip:encryption=zipcrypt --passphrase 41260375 -cf %A %F",
                 true, true},
        ToolCase{"BsdtarAes", "bsdtar",
                 "bsdtar --format zip --options zip:encryption=aes256 --passphrase 41260375 -cf %A %F", true,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// The decoder reads the split parts directly, while unzip supplies the expected files from a
// joined copy, so a mistake at a part boundary shows as a difference.
TEST(ExtractIo, SplitArchiveEntriesRunOnIntoTheNextPart) {
  REQUIRE_FIXTURES();
  REQUIRE_COMMAND("zip");
  REQUIRE_COMMAND("unzip");
  TempDir dir;
  for (const char* part : {"izip-split64k.z01", "izip-split64k.z02", "izip-split64k.zip"})
    testsupport::CopyFixture(std::string("zip/") + part, dir, part);
  // unzip reads the parts once zip has joined them.
  ASSERT_EQ(RunCommand("cd '" + dir.path() + "' && zip -q -s 0 izip-split64k.zip --out joined.zip"), 0);
  ASSERT_EQ(RunCommand("unzip -qq -o '" + dir / "joined.zip" + "' -d '" + dir / "out" + "'"), 0);

  TArchiveDecoder decoder(dir / "izip-split64k.zip");
  int crossing = 0;
  for (int i = 0; i < decoder.Count(); ++i) {
    const auto& e = decoder.Entry(i);
    SCOPED_TRACE(e.FileName());
    const TDecoded r = decoder.Decode(i);
    EXPECT_TRUE(r.Ok(e.CRC32, static_cast<size_t>(e.UncompressedSize()))) << r.Error;
    EXPECT_TRUE(r.Data == ReadFileBytes(dir / ("out/" + e.FileName())));
    // After an entry is decoded the reader stands in the part that held its last data. A part
    // other than the one it started in means the entry crossed a boundary.
    crossing += decoder.Reader().CurrentPart != static_cast<int>(e.DiskStart());
  }
  // With no crossing entry the test would pass without exercising the change of part.
  EXPECT_GT(crossing, 0);
}

// Both entries must exceed one 65536-byte part. The stored one has 150000 bytes; the deflated one
// holds 99840 bytes of noise, which deflate cannot shrink to any extent.
TEST(ExtractIo, SplitArchiveMadeNowStoredAndDeflatedEntriesCrossParts) {
  REQUIRE_COMMAND("zip");
  TempDir dir;
  const std::string stored = Content(150000, 21), packed = Content(200000, 22);
  WriteFileBytes(dir / "stored.raw", stored);
  WriteFileBytes(dir / "packed.bin", packed);
  // -n .raw keeps stored.raw stored; both entries span parts of 64 KB.
  ASSERT_EQ(RunCommand("cd '" + dir.path() + "' && zip -q -6 -n .raw -s 64k split.zip stored.raw packed.bin"),
            0);
  TArchiveDecoder decoder(dir / "split.zip");
  ASSERT_EQ(decoder.Count(), 2);
  for (int i = 0; i < decoder.Count(); ++i) {
    const auto& e = decoder.Entry(i);
    SCOPED_TRACE(e.FileName());
    // Confirms that zip honoured -n: 0 is stored and 8 is deflated. Otherwise the stored path
    // would go untested.
    EXPECT_EQ(e.ActualMethod(), e.FileName() == "stored.raw" ? 0 : 8);
    const TDecoded r = decoder.Decode(i);
    EXPECT_EQ(r.Error, "");
    EXPECT_TRUE(r.Data == (e.FileName() == "stored.raw" ? stored : packed));
    EXPECT_NE(decoder.Reader().CurrentPart, static_cast<int>(e.DiskStart()));
  }
}

// ---------------------------------------------------------------- failures

TEST(ExtractIo, StoredEntryCutShortWritesItsWholeChunksThenFails) {
  // The entry claims 100000 bytes but only 70000 are there. Two chunks of 32768 are read and
  // written, 65536 in all; the third finds 4464 bytes left and fails without writing them.
  const std::string data = Content(100000, 1);
  TMemoryDecoder decoder;
  const TDecoded r = decoder.Decode(data.substr(0, 70000), {0, 0, 100000, 100000});
  EXPECT_EQ(r.Error, "EFatalUnzipError: Premature end of file reached");
  EXPECT_TRUE(r.Data == data.substr(0, 65536));
}

// The stated compressed size is that of the full stream, so the archive runs out before the entry
// does. When the entry's own size ends too early instead, as in the EndsEarly case below, the
// decoder's own error is raised.
TEST(ExtractIo, DeflatedEntryCutShortByTheArchiveFails) {
  const std::string data = Content(100000, 2);
  const std::string packed = Deflate(data);
  TMemoryDecoder decoder;
  const TDecoded r = decoder.Decode(packed.substr(0, packed.size() / 2),
                                    {8, 0, static_cast<int64_t>(packed.size()), 100000});
  EXPECT_EQ(r.Error, "EFatalUnzipError: Premature end of file reached");
}

struct BadDeflateCase {
  const char* name;
  // The whole of the entry's data: the test passes -1 as compressed size, so input ends where this
  // string ends.
  std::string data;
  int64_t uncompressed;
};
void PrintTo(const BadDeflateCase& c, std::ostream* os) { *os << c.name; }

class BadDeflateStreams : public ::testing::TestWithParam<BadDeflateCase> {};

TEST_P(BadDeflateStreams, RaiseTheDecoderError) {
  TMemoryDecoder decoder;
  const TDecoded r = decoder.Decode(GetParam().data, {8, 0, -1, GetParam().uncompressed});
  EXPECT_EQ(r.Error, "EZCompressionError: error");
}

// EndsEarly stops inside a sound stream. In BadBlockType the byte 07 has its lowest bit set for a
// final block and the next two bits set for the reserved type. Noise takes bytes 512 to 1023 of
// Content, which is exactly one noise block.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDeflateStreams,
    ::testing::Values(BadDeflateCase{"Empty", "", 10},
                      BadDeflateCase{"EndsEarly", Deflate(Content(100000, 3)).substr(0, 5000), 100000},
                      BadDeflateCase{"BadBlockType", "\x07\x00\x00", 10},
                      BadDeflateCase{"Noise", Content(4000, 4).substr(512, 512), 100000}),
    [](const auto& info) { return std::string(info.param.name); });

// A deflate stream whose first Good bytes decode and whose next block is of the
// reserved type: the damage shows only after those bytes.
std::string DeflateThenDamage(const std::string& Good) {
  // Z_FINISH would mark the last good block as final, and the byte appended afterwards would be
  // ignored as trailing input. A sync flush leaves the stream open, so the decoder goes on to read
  // that byte as a block header.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The extra bytes leave room for the flush marker. A flush that filled the buffer completely
  // might not have been finished.
  std::string out(deflateBound(&z, Good.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Good.data()));
  z.avail_in = static_cast<uInt>(Good.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);  // ends on a byte boundary
  out.resize(z.total_out);
  deflateEnd(&z);
  return out + "\x07";  // final block, reserved type
}

struct DamageCase {
  size_t good;  // bytes before the damage
  // The uncompressed size the entry claims, which sets the limit for the output.
  int64_t stated;
  const char* error;
  // Whole windows only: 100000 good bytes give 3 × 32768 = 98304, and 300000 give 9 × 32768 =
  // 294912.
  size_t written;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.good << " good bytes, stated " << c.stated; }

class DamageAfterWholeWindows : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageAfterWholeWindows, FlushesTheWindowsDecodedBeforeIt) {
  // The whole windows before the damage are written and counted; the one
  // cut by it is not. A window past the stated size fails first.
  const auto& c = GetParam();
  const std::string data = Content(c.good, 10);
  TMemoryDecoder decoder;
  std::vector<int> percents;
  decoder.Reader().OnFilePercentDone = [&](archive::TObject*, int p) { percents.push_back(p); };
  const TDecoded r = decoder.Decode(DeflateThenDamage(data), {8, 0, -1, c.stated});
  EXPECT_EQ(r.Error, c.error);
  EXPECT_TRUE(r.Data == data.substr(0, c.written));
  // One progress event per window written, so the window that fails must not report any.
  EXPECT_EQ(percents.size(), c.written / 32768);
}

// In the last case the first window fits the stated 50000, but the second would bring the output
// to 65536. It is refused before the decoder's error can surface.
INSTANTIATE_TEST_SUITE_P(Cases, DamageAfterWholeWindows,
                         ::testing::Values(DamageCase{100000, 200000, "EZCompressionError: error", 98304},
                                           DamageCase{300000, 400000, "EZCompressionError: error", 294912},
                                           DamageCase{100000, 50000,
                                                      "EBiggerThanUncompressed: File is larger than "
                                                      "uncompressed size!",
                                                      32768}));

// The compressed size covers the trailing bytes too, so it is the final block of the stream, not
// the end of the input, that must stop the decoder.
TEST(ExtractIo, InputAfterTheEndOfTheDeflateDataIsIgnored) {
  const std::string data = Content(40000, 5);
  TMemoryDecoder decoder;
  const TDecoded r = decoder.Decode(Deflate(data) + "trailing bytes", {8, 0, -1, 40000});
  EXPECT_TRUE(r.Ok(Crc(data), data.size())) << r.Error;
}

struct OverrunCase {
  uint16_t method;
  int64_t stated;
  size_t written;  // the whole windows before the one that would overrun
};
void PrintTo(const OverrunCase& c, std::ostream* os) {
  *os << "method " << c.method << ", stated " << c.stated;
}

class OutputPastTheStatedSize : public ::testing::TestWithParam<OverrunCase> {};

TEST_P(OutputPastTheStatedSize, IsRefusedBeforeTheOverrunningWindow) {
  // The zlib state of Inflate is released on the way out (the sanitizer
  // build's leak check sees to it).
  const auto c = GetParam();
  const std::string data = Content(100000, 6);
  TMemoryDecoder decoder;
  const TDecoded r = decoder.Decode(c.method == 8 ? Deflate(data) : data, {c.method, 0, -1, c.stated});
  // The text comes from the reader's string table here, whereas DamageCase above spells it out; a
  // changed wording affects both.
  EXPECT_EQ(r.Error, "EBiggerThanUncompressed: " + archive::ZipStr(archive::sBiggerThanUncompressed));
  EXPECT_TRUE(r.Data == data.substr(0, c.written));
}

// With 99999 stated, three windows pass (98304) and the last 1696 bytes would reach 100000. With
// 32767 stated, the very first window is one byte too long, so nothing is written.
INSTANTIATE_TEST_SUITE_P(Cases, OutputPastTheStatedSize,
                         ::testing::Values(OverrunCase{0, 99999, 98304}, OverrunCase{0, 50000, 32768},
                                           OverrunCase{8, 70000, 65536}, OverrunCase{8, 32767, 0}));

TEST(ExtractIo, StoredEntryOfNoBytesReadsAndWritesNothing) {
  TMemoryDecoder decoder;
  const TDecoded r = decoder.Decode("", {0, 0, -1, 0});
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, "");
  // The register starts at all ones and no byte has changed it. Its complement is 0, the CRC-32 of
  // no data.
  EXPECT_EQ(decoder.Reader().RunningCRC, 0xFFFFFFFFu);
}

TEST(ExtractIo, ReadInputByteAfterTheEndReturnsNothingEveryTime) {
  TMemoryDecoder decoder;
  // Decoding an empty entry first leaves the reader and the state set up; the lines below then
  // point them at a two-byte input.
  decoder.Decode("", {0, 0, -1, 0});
  archive::TExtractState& S = decoder.State();
  rtl::TMemoryStream in(std::string("\x11\x22", 2));
  S.ArchiveStream = &in;
  decoder.Reader().WorkEntry->SetCompressedSize(2);
  S.PrepareEntry(2, 0);
  uint16_t b = 0;
  // The return value is the number of bits delivered: 8 for a byte, 0 once the input is used up.
  EXPECT_EQ(archive::ReadInputByte(S, b), 8);
  EXPECT_EQ(b, 0x11);
  EXPECT_EQ(archive::ReadInputByte(S, b), 8);
  EXPECT_EQ(b, 0x22);
  for (int i = 0; i < 3; ++i) {
    // A marker value shows that a call at the end leaves the caller's variable untouched.
    b = 0xABCD;
    EXPECT_EQ(archive::ReadInputByte(S, b), 0);
    EXPECT_EQ(b, 0xABCD);
  }
  // Two bytes were announced and five calls made: 2 - 5 = -3. Code that tests this counter must
  // therefore expect values below zero.
  EXPECT_EQ(S.CompressedLeft, -3);  // it counts calls, not bytes
}

// ---------------------------------------------------------------- events and pump

struct ProgressCase {
  uint16_t method;
  size_t size;
  // The expected events in order; an empty list means that an entry without data raises none.
  std::vector<int> percents;
};
void PrintTo(const ProgressCase& c, std::ostream* os) {
  *os << "method " << c.method << ", " << c.size << " bytes";
}

class FlushProgress : public ::testing::TestWithParam<ProgressCase> {};

// Percentages are rounded to the nearest whole number. For 100000 bytes the windows end at 32768,
// 65536, 98304 and 100000, giving 33, 66, 98 and 100. With 32769 bytes the first window is already
// 99.997 percent, hence 100 twice.
TEST_P(FlushProgress, OneEventPerFlushedWindow) {
  const auto& c = GetParam();
  const std::string data = Content(c.size, 7);
  TMemoryDecoder decoder;
  std::vector<int> percents;
  decoder.Reader().OnFilePercentDone = [&](archive::TObject*, int p) { percents.push_back(p); };
  const TDecoded r =
      decoder.Decode(c.method == 8 ? Deflate(data) : data, {c.method, 0, -1, static_cast<int64_t>(c.size)});
  EXPECT_TRUE(r.Ok(Crc(data), c.size)) << r.Error;
  EXPECT_EQ(percents, c.percents);
  EXPECT_EQ(decoder.Reader().TotalWritten, 0);  // advanced only for the total event
}

// A 32768-byte entry is flushed once, when its window fills.
INSTANTIATE_TEST_SUITE_P(Cases, FlushProgress,
                         ::testing::Values(ProgressCase{0, 32768, {100}}, ProgressCase{8, 32768, {100}},
                                           ProgressCase{0, 32769, {100, 100}},
                                           ProgressCase{8, 100000, {33, 66, 98, 100}},
                                           ProgressCase{0, 0, {}}));

TEST(ExtractIo, TotalProgressCountsAgainstTheRunsTotal) {
  const std::string data = Content(100000, 8);
  TMemoryDecoder decoder;
  std::vector<int> percents;
  decoder.Reader().TotalUncompressed = 400000;
  decoder.Reader().TotalWritten = 100000;  // an entry before this one
  decoder.Reader().OnTotalPercentDone = [&](archive::TObject*, int p) { percents.push_back(p); };
  decoder.Decode(data, {0, 0, -1, 100000});
  EXPECT_EQ(decoder.Reader().TotalWritten, 200000);
  // Counted from the 100000 bytes already written, the windows end at 132768, 165536, 198304 and
  // 200000 of 400000: 33.2, 41.4, 49.6 and 50 percent, rounded.
  EXPECT_EQ(percents, (std::vector<int>{33, 41, 50, 50}));
}

TEST(ExtractIo, MessagesArePumpedOncePerChunk) {
  testsupport::ScriptedUi ui;
  const std::string data = Content(100000, 9);
  TMemoryDecoder decoder;
  // The driver's constructor turns the pump off, so it has to be enabled here.
  decoder.Reader().DoProcessMessages = true;
  decoder.Decode(data, {0, 0, -1, 100000});
  // Three full chunks and the tail of 1696 bytes.
  EXPECT_EQ(ui.Calls(testsupport::UiCall::ProcessMessages).size(), 4u);
  // Both decodes record into the same list, so it is emptied before the second count.
  ui.calls.clear();
  // Deflated: once per refill of the input buffer.
  const std::string packed = Deflate(data, 0);  // stored blocks: as large as the data
  // More than two buffers of input, so at least three refills are certain and the count below
  // means something.
  ASSERT_GT(packed.size(), 65536u);
  decoder.Decode(packed, {8, 0, -1, 100000});
  // Division rounded up: a little over 100000 bytes gives 4 refills.
  const size_t refills = (packed.size() + 32767) / 32768;
  const size_t pumps = ui.Calls(testsupport::UiCall::ProcessMessages).size();
  EXPECT_GE(pumps, refills);
  EXPECT_LE(pumps, refills + 1);  // and the refill that finds the data used up
}

// ---------------------------------------------------------------- encryption

// An entry's data encrypted with the traditional cipher under Password,
// header first (check byte = the CRC's high byte).
std::string Encrypt(const std::string& Plain, const std::string& Password, uint32_t CrcOfData) {
  // Eleven fixed bytes and the check byte make up the 12-byte header. Fixed bytes keep the
  // encrypted data the same from run to run.
  std::string header = "0123456789A";
  header += static_cast<char>(CrcOfData >> 24);
  std::string all = header + Plain;
  archive::TZipCryptKeys k = archive::ZipCryptInitKeys(Password);
  // Header and data go through in one pass because the cipher's keys change with each plain byte;
  // the data can be decrypted only with the keys the header leaves behind.
  archive::ZipCryptEncrypt(k, reinterpret_cast<uint8_t*>(all.data()), all.size());
  return all;
}

TEST(ExtractIo, StoredEntryEncryptedWithTheEmptyPasswordIsDecrypted) {
  const std::string data = Content(70000, 10);
  TMemoryDecoder decoder;
  decoder.Reader().Password = "";
  // A non-null Password makes the driver set the encrypted flag and read the header; nullptr would
  // mean a plain entry. The size of -1 takes in the 12 header bytes.
  TMemoryDecoder::TEntry entry{0, 0, -1, 70000, ""};
  const TDecoded r = decoder.Decode(Encrypt(data, "", Crc(data)), entry);
  EXPECT_TRUE(r.Ok(Crc(data), data.size())) << r.Error;
}

TEST(ExtractIo, DeflatedEntryEncryptedWithTheEmptyPasswordIsDecrypted) {
  const std::string data = Content(70000, 11);
  TMemoryDecoder decoder;
  TMemoryDecoder::TEntry entry{8, 0, -1, 70000, ""};
  // Compression comes before encryption, yet the check byte and the final comparison use the CRC
  // of the uncompressed data.
  const TDecoded r = decoder.Decode(Encrypt(Deflate(data), "", Crc(data)), entry);
  EXPECT_TRUE(r.Ok(Crc(data), data.size())) << r.Error;
}

// The handler decrypts in place with keys of its own, so the CRC proves that it saw each refill
// once and in order.
TEST(ExtractIo, DecryptHandlerServesRefillsButNotStoredWindows) {
  const std::string data = Content(100000, 12);
  TMemoryDecoder decoder;
  decoder.Reader().Password = kPassword;
  archive::TZipCryptKeys keys;
  int calls = 0;
  decoder.Reader().OnDecrypt = [&](archive::TObject*, uint8_t* buffer, int length,
                                   const std::string& password) {
    EXPECT_EQ(password, kPassword);
    ++calls;
    archive::ZipCryptDecrypt(keys, buffer, static_cast<size_t>(length));
  };
  // Deflated: every refill goes through the handler, whose keys continue
  // from the header the reader checked.
  const std::string packed = Deflate(data);
  const std::string encrypted = Encrypt(packed, kPassword, Crc(data));
  // Decrypting this copy of the header serves only to advance the handler's keys past its 12
  // bytes; the decrypted bytes are not used.
  std::string header = encrypted.substr(0, 12);
  keys = archive::ZipCryptInitKeys(kPassword);
  archive::ZipCryptDecrypt(keys, reinterpret_cast<uint8_t*>(header.data()), header.size());
  TDecoded r = decoder.Decode(encrypted, {8, 0, -1, 100000, kPassword});
  EXPECT_TRUE(r.Ok(Crc(data), data.size())) << r.Error;
  // A lower bound, since a further refill may find the data used up.
  EXPECT_GE(calls, static_cast<int>((packed.size() + 32767) / 32768));
  // Stored: the built-in cipher decrypts the windows; the handler is not asked.
  calls = 0;
  // The handler's keys are spent by now. Were it called here after all, the count below would give
  // it away.
  r = decoder.Decode(Encrypt(data, kPassword, Crc(data)), {0, 0, -1, 100000, kPassword});
  EXPECT_TRUE(r.Ok(Crc(data), data.size())) << r.Error;
  EXPECT_EQ(calls, 0);
}

}  // namespace
