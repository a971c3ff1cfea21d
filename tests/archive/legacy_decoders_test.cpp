// The legacy decoders (unshrink, unreduce, explode): every shrink, reduce and
// implode archive of the fixtures against its stored CRC-32 and size and, for
// shrink and implode, against what unzip and 7z extract; hand-made streams for
// the cases the formats define; damaged copies that must end in a failed
// verdict, never in a hang or a stray access (run under the sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "archive/explode.h"
#include "bit_writer.h"
#include "decode_driver.h"
#include "raw_zip.h"
#include "rtl/files.h"
#include "support/fixtures.h"

namespace {

using decodetest::TArchiveDecoder;
using decodetest::TBitWriter;
using decodetest::TDecoded;
using decodetest::TMemoryDecoder;
using testsupport::Fixture;
using testsupport::ReadFileBytes;
using testsupport::RunCommand;
using testsupport::TempDir;

bool IsLegacy(uint16_t Method) { return Method >= 1 && Method <= 6; }

std::string Pseudo(size_t Size, uint32_t Seed) {
  std::string s(Size, '\0');
  for (auto& c : s) {
    Seed = Seed * 1103515245u + 12345u;
    c = static_cast<char>(Seed >> 23);
  }
  return s;
}

// ---------------------------------------------------------------- fixtures

struct ArchiveCase {
  const char* fixture;
  bool peers_decode;  // unzip and 7z read the method (not reduce)
};
void PrintTo(const ArchiveCase& c, std::ostream* os) { *os << c.fixture; }

class LegacyArchives : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(LegacyArchives, EveryEntryMatchesItsCrcAndSize) {
  REQUIRE_FIXTURES();
  TArchiveDecoder archive(Fixture(std::string("zip/") + GetParam().fixture));
  int legacy = 0;
  for (int i = 0; i < archive.Count(); ++i) {
    const auto& e = archive.Entry(i);
    SCOPED_TRACE(e.FileName());
    legacy += IsLegacy(e.ActualMethod());
    const TDecoded r = archive.Decode(i);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.Data.size(), static_cast<size_t>(e.UncompressedSize()));
    EXPECT_EQ(r.Crc, e.CRC32);
  }
  EXPECT_GT(legacy, 0);
}

TEST_P(LegacyArchives, BytesEqualWhatUnzipAnd7zExtract) {
  REQUIRE_FIXTURES();
  if (!GetParam().peers_decode) GTEST_SKIP() << "no Debian tool decodes reduce";
  const std::string relative = std::string("zip/") + GetParam().fixture;
  const std::string path = Fixture(relative);
  TempDir dir;
#ifdef _WIN32
  // The peers cannot run here: what they extracted on the build machine.
  const std::string by_unzip = testsupport::BuildMachineExtraction("unzip", relative);
  const std::string by_7z = testsupport::BuildMachineExtraction("7z", relative);
  if (by_unzip.empty() || by_7z.empty())
    GTEST_SKIP() << "unzip or 7z extracted nothing on the build machine (not installed there)";
#else
  REQUIRE_COMMAND("unzip");
  REQUIRE_COMMAND("7z");
  const std::string by_unzip = dir / "unzip/";
  const std::string by_7z = dir / "7z/";
  ASSERT_EQ(RunCommand("unzip -qq -o '" + path + "' -d '" + by_unzip + "'"), 0);
  ASSERT_EQ(RunCommand("7z x -y -o'" + by_7z + "' '" + path + "' >/dev/null"), 0);
#endif
  TArchiveDecoder archive(path);
  for (int i = 0; i < archive.Count(); ++i) {
    const auto& e = archive.Entry(i);
    SCOPED_TRACE(e.FileName());
    const TDecoded r = archive.Decode(i);
    EXPECT_TRUE(r.Data == ReadFileBytes(by_unzip + e.FileName()));
    EXPECT_TRUE(r.Data == ReadFileBytes(by_7z + e.FileName()));
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LegacyArchives,
                         ::testing::Values(ArchiveCase{"hw-shrink.zip", true},
                                           ArchiveCase{"hw-shrink-comment.zip", true},
                                           ArchiveCase{"hw-reduce1.zip", false},
                                           ArchiveCase{"hw-reduce3.zip", false},
                                           ArchiveCase{"hw-implode-8k-nolit.zip", true},
                                           ArchiveCase{"hw-implode-4k-lit.zip", true}),
                         [](const auto& info) {
                           std::string n = info.param.fixture;
                           n = n.substr(0, n.find('.'));
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST(LegacyDecoders, WorkAreaLeftByAnotherMethodDoesNotShowThrough) {
  REQUIRE_FIXTURES();
  // One run's state for every entry, legacy methods in turn, as the run does.
  TMemoryDecoder decoder;
  for (const char* name : {"zip/hw-implode-4k-lit.zip", "zip/hw-reduce1.zip", "zip/hw-shrink.zip",
                           "zip/hw-implode-8k-nolit.zip", "zip/hw-reduce3.zip"}) {
    const std::string zip = ReadFileBytes(Fixture(name));
    for (const auto& e : rawzip::Entries(zip)) {
      if (!IsLegacy(e.method)) continue;
      SCOPED_TRACE(std::string(name) + " " + e.name);
      const TDecoded r = decoder.Decode(zip.substr(e.data, e.csize), {e.method, e.flags, -1, e.usize});
      EXPECT_TRUE(r.Ok(e.crc, e.usize)) << r.Error;
    }
  }
}

// ---------------------------------------------------------------- damaged copies

// Each damaged variant must end, write no more than the entry's size, and
// either fail the verdict (error, CRC or size) or, where the damage hit bits
// that decoding never uses, give back the very bytes of the entry.
void ExpectCaught(const TDecoded& R, const rawzip::Entry& E, const std::string& Original) {
  EXPECT_LE(R.Data.size(), E.usize);
  if (R.Ok(E.crc, E.usize)) {
    EXPECT_TRUE(R.Data == Original);
  }
}

class DamagedLegacy : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedLegacy, BitFlipsEndInAFailedVerdict) {
  REQUIRE_FIXTURES();
  const std::string zip = ReadFileBytes(Fixture(std::string("zip/") + GetParam()));
  TMemoryDecoder decoder;
  int caught = 0, variants = 0;
  for (const auto& e : rawzip::Entries(zip)) {
    if (!IsLegacy(e.method)) continue;
    const std::string data = zip.substr(e.data, e.csize);
    const TDecoded good = decoder.Decode(data, {e.method, e.flags, -1, e.usize});
    ASSERT_TRUE(good.Ok(e.crc, e.usize)) << e.name;
    std::vector<size_t> positions;
    for (size_t i = 0; i < std::min<size_t>(data.size(), 24); ++i) positions.push_back(i);  // trees, sets
    for (size_t k = 1; k <= 40; ++k) positions.push_back(data.size() * k / 41);
    for (size_t at : positions) {
      for (uint8_t mask : {uint8_t(0x01), uint8_t(0x10), uint8_t(0xFF)}) {
        SCOPED_TRACE(e.name + " byte " + std::to_string(at) + " ^ " + std::to_string(mask));
        std::string bad = data;
        bad[at] = static_cast<char>(bad[at] ^ mask);
        const TDecoded r = decoder.Decode(bad, {e.method, e.flags, -1, e.usize});
        ExpectCaught(r, e, good.Data);
        ++variants;
        caught += !r.Ok(e.crc, e.usize);
      }
    }
  }
  // Nearly every flip changes the output; a few may hit unused bits.
  EXPECT_GT(caught, variants * 3 / 4);
}

TEST_P(DamagedLegacy, TruncationsEndInAFailedVerdictOrTheArchiveError) {
  REQUIRE_FIXTURES();
  const std::string zip = ReadFileBytes(Fixture(std::string("zip/") + GetParam()));
  TMemoryDecoder decoder;
  for (const auto& e : rawzip::Entries(zip)) {
    if (!IsLegacy(e.method)) continue;
    const std::string data = zip.substr(e.data, e.csize);
    const std::string original = decoder.Decode(data, {e.method, e.flags, -1, e.usize}).Data;
    for (size_t cut :
         {size_t{0}, size_t{1}, size_t{2}, size_t{7}, data.size() / 3, data.size() / 2, data.size() - 1}) {
      SCOPED_TRACE(e.name + " cut at " + std::to_string(cut));
      // The entry's stated size is short as well: its data just ends early.
      ExpectCaught(decoder.Decode(data.substr(0, cut), {e.method, e.flags, -1, e.usize}), e, original);
      // The archive ends before the entry's data does.
      const TDecoded r = decoder.Decode(data.substr(0, cut), {e.method, e.flags, e.csize, e.usize});
      EXPECT_EQ(r.Error, "EFatalUnzipError: Premature end of file reached");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedLegacy,
                         ::testing::Values("hw-shrink.zip", "hw-reduce1.zip", "hw-reduce3.zip",
                                           "hw-implode-8k-nolit.zip", "hw-implode-4k-lit.zip"),
                         [](const auto& info) {
                           std::string n = info.param;
                           n = n.substr(0, n.find('.'));
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

struct RunCase {
  const char* fixture;
  const char* damaged;  // the entry whose data gets a flipped byte
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.fixture << " " << c.damaged; }

class DamagedEntryInARun : public ::testing::TestWithParam<RunCase> {};

TEST_P(DamagedEntryInARun, FailsAloneWithTheBadCrcEventAndTheRunGoesOn) {
  REQUIRE_FIXTURES();
  const auto& c = GetParam();
  std::string zip = ReadFileBytes(Fixture(std::string("zip/") + c.fixture));
  const auto entries = rawzip::Entries(zip);
  for (const auto& e : entries)
    if (e.name == c.damaged) zip[e.data + e.csize / 2] = static_cast<char>(zip[e.data + e.csize / 2] ^ 0x5A);
  TempDir dir;
  testsupport::WriteFileBytes(dir / "damaged.zip", zip);
  archive::TZipReader z;
  z.DoProcessMessages = false;
  z.OverwriteMode = archive::Always;
  std::vector<int> bad;
  z.OnBadCRC = [&](archive::TObject*, int, int, int index) { bad.push_back(index); };
  z.SetZipName(dir / "damaged.zip");
  z.LoadDirectory();
  z.FilesList().Add("*.*");
  z.SetDestDir(dir / "out");
  EXPECT_EQ(z.UnZip(), static_cast<int>(entries.size()) - 1);
  EXPECT_EQ(bad.size(), 1u);
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    const std::string path = dir / ("out/" + e.name);
    if (e.name == c.damaged)
      EXPECT_FALSE(rtl::FileExists(path));
    else
      EXPECT_EQ(ReadFileBytes(path).size(), e.usize);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedEntryInARun,
                         ::testing::Values(RunCase{"hw-shrink.zip", "big.txt"},
                                           RunCase{"hw-reduce1.zip", "window.bin"},
                                           RunCase{"hw-reduce3.zip", "lorem.txt"},
                                           RunCase{"hw-implode-8k-nolit.zip", "lorem.txt"},
                                           RunCase{"hw-implode-4k-lit.zip", "lorem.txt"}));

// ---------------------------------------------------------------- unshrink

// A shrunk stream from (code, width) pairs.
std::string Codes(std::initializer_list<std::pair<uint32_t, unsigned>> Codes) {
  TBitWriter w;
  for (auto [code, width] : Codes) w.Put(code, width);
  return w.Bytes();
}

struct ShrinkCase {
  const char* name;
  std::string stream;
  std::string expected;
};
void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

class UnshrinkStreams : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(UnshrinkStreams, DecodeAsTheFormatDefines) {
  TMemoryDecoder decoder;
  const auto& c = GetParam();
  // A generous stated size: shrink decodes to the end of its data, whatever it says.
  const TDecoded r = decoder.Decode(c.stream, {1, 0, -1, 1 << 20});
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnshrinkStreams,
    ::testing::Values(
        ShrinkCase{"Empty", "", ""}, ShrinkCase{"Literals", Codes({{'A', 9}, {'B', 9}, {'C', 9}}), "ABC"},
        // 257 is the string being defined: the previous one plus its first byte.
        ShrinkCase{"CodeBeingDefined", Codes({{'A', 9}, {257, 9}, {258, 9}}), "AAAAAA"},
        ShrinkCase{"StringsExtendTheirPrefix", Codes({{'A', 9}, {'B', 9}, {257, 9}, {259, 9}}), "ABABABA"},
        // Subcode 1 is read at the old width; every later code is one bit wider.
        ShrinkCase{"Widen", Codes({{'A', 9}, {256, 9}, {1, 9}, {'B', 10}, {257, 10}}), "ABAB"},
        ShrinkCase{"WidenToThirteen",
                   Codes({{'A', 9},
                          {256, 9},
                          {1, 9},
                          {256, 10},
                          {1, 10},
                          {256, 11},
                          {1, 11},
                          {256, 12},
                          {1, 12},
                          {'B', 13}}),
                   "AB"},
        ShrinkCase{"OtherSubcodeDoesNothing", Codes({{'A', 9}, {256, 9}, {3, 9}, {'B', 9}, {257, 9}}),
                   "ABAB"},
        // After the clear, 257 and 258 (leaves) are free: 257 is defined anew as "CA".
        ShrinkCase{"PartialClearFreesLeaves",
                   Codes({{'A', 9}, {'B', 9}, {'C', 9}, {256, 9}, {2, 9}, {'A', 9}, {257, 9}}), "ABCACA"},
        // 257 ("AB") is extended by 259 ("ABA") and survives the clear; 258
        // and 259 are freed, and 258 is defined anew after the next code.
        ShrinkCase{"PartialClearKeepsPrefixes",
                   Codes({{'A', 9}, {'B', 9}, {257, 9}, {259, 9}, {256, 9}, {2, 9}, {257, 9}, {'C', 9}}),
                   "ABABABAABC"},
        // Spare zero bits after the last code end the stream like a byte boundary.
        ShrinkCase{"SpareBitsAtTheEnd", Codes({{'A', 9}, {'B', 9}, {0, 5}}), "AB"},
        // Data no encoder writes: a code width past 13 bits, and a code whose
        // chain comes back to a free code (it would never end) stop decoding.
        ShrinkCase{"WidthPastThirteenStops",
                   Codes({{'A', 9},
                          {256, 9},
                          {1, 9},
                          {256, 10},
                          {1, 10},
                          {256, 11},
                          {1, 11},
                          {256, 12},
                          {1, 12},
                          {256, 13},
                          {1, 13},
                          {'B', 14}}),
                   "A"},
        ShrinkCase{"ChainBackToAFreeCodeStops", Codes({{300, 9}, {301, 9}, {'B', 9}}), ","},
        // A code that the data holds only part of is no code.
        ShrinkCase{"PartOfACodeEndsTheStream", "A", ""},
        ShrinkCase{"PartOfASubcodeEndsTheStream", Codes({{'A', 9}, {'B', 9}, {256, 9}}), "AB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Unshrink, FullTableKeepsDecodingWithoutNewStrings) {
  // Every literal after the first defines a string: 7936 literals take all
  // codes up to 8191. After that codes still decode, and nothing new is
  // defined: 8191 keeps its string after 'z'.
  TBitWriter w;
  std::string literals;
  for (unsigned k = 0; k < 7936; ++k) literals += static_cast<char>('a' + k % 26);
  for (char c : literals) w.Put(static_cast<uint8_t>(c), 9);
  for (unsigned width = 9; width < 13; ++width) {
    w.Put(256, width);
    w.Put(1, width);
  }
  const std::string last = literals.substr(7934, 2);
  w.Put(8191, 13);
  w.Put('z', 13);
  w.Put(8191, 13);
  const std::string expected = literals + last + "z" + last;
  TMemoryDecoder decoder;
  const TDecoded r = decoder.Decode(w.Bytes(), {1, 0, -1, static_cast<int64_t>(expected.size())});
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Data == expected) << r.Data.size() << " bytes, expected " << expected.size();
}

TEST(Unshrink, OutputBeyondTheStatedSizeIsRefused) {
  TMemoryDecoder decoder;
  std::string stream;
  {
    TBitWriter w;
    for (int i = 0; i < 40000; ++i) w.Put('x', 9);
    stream = w.Bytes();
  }
  const TDecoded r = decoder.Decode(stream, {1, 0, -1, 32767});
  EXPECT_EQ(r.Error, "EBiggerThanUncompressed: File is larger than uncompressed size!");
  EXPECT_EQ(r.Data.size(), 0u);  // the first full window would already overrun
}

// ---------------------------------------------------------------- unreduce

// A reduced stream: follower sets (all empty unless given), then symbols.
class ReduceWriter {
 public:
  explicit ReduceWriter(std::vector<std::pair<uint8_t, std::string>> Sets = {}) {
    for (int x = 255; x >= 0; --x) {
      std::string set;
      for (auto& [owner, followers] : Sets)
        if (owner == x) set = followers;
      w_.Put(static_cast<uint32_t>(set.size()), 6);
      for (char c : set) w_.Put(static_cast<uint8_t>(c), 8);
    }
  }
  // A plain 8-bit symbol after a byte whose set is empty.
  void Plain(uint8_t Symbol) { w_.Put(Symbol, 8); }
  void Literal(uint8_t B) {
    Plain(B);
    if (B == 144) Plain(0);
  }
  void Literals(const std::string& S) {
    for (char c : S) Literal(static_cast<uint8_t>(c));
  }
  // A match for compression factor Factor (1 to 4).
  void Match(unsigned Factor, unsigned Distance, unsigned Length) {
    const unsigned shift = 8 - Factor, mask = (1u << shift) - 1;
    const unsigned length = Length - 3;
    const unsigned v = (((Distance - 1) >> 8) << shift) | std::min(length, mask);
    Plain(144);
    Plain(static_cast<uint8_t>(v));
    if (length >= mask) Plain(static_cast<uint8_t>(length - mask));
    Plain(static_cast<uint8_t>(Distance - 1));
  }
  TBitWriter& Bits() { return w_; }
  std::string Bytes() const { return w_.Bytes(); }

 private:
  TBitWriter w_;
};

TDecoded Unreduce(const std::string& Stream, unsigned Factor, uint64_t Size) {
  TMemoryDecoder decoder;
  return decoder.Decode(Stream, {static_cast<uint16_t>(Factor + 1), 0, -1, static_cast<int64_t>(Size)});
}

TEST(Unreduce, EscapeThenZeroIsTheEscapeByte) {
  ReduceWriter w;
  w.Literals("a\x90z");
  const TDecoded r = Unreduce(w.Bytes(), 1, 3);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, "a\x90z");
}

TEST(Unreduce, MatchAtDistanceOneRepeatsTheLastByte) {
  ReduceWriter w;
  w.Literals("ab");
  w.Match(1, 1, 4);
  EXPECT_EQ(Unreduce(w.Bytes(), 1, 6).Data, "abbbbb");
}

TEST(Unreduce, DistanceBeforeTheStartYieldsZerosThenRealBytes) {
  ReduceWriter w;
  w.Literals("xy");
  w.Match(4, 3, 5);  // one byte before the start, then "xy" and its own copies
  w.Match(4, 4000, 3);
  EXPECT_EQ(Unreduce(w.Bytes(), 4, 10).Data, std::string("xy\0xy\0x\0\0\0", 10));
}

struct FactorCase {
  unsigned factor;
  unsigned distance;
  unsigned length;
};
void PrintTo(const FactorCase& c, std::ostream* os) {
  *os << "factor " << c.factor << ", distance " << c.distance << ", length " << c.length;
}

class UnreduceFactors : public ::testing::TestWithParam<FactorCase> {};

TEST_P(UnreduceFactors, LengthsAndDistancesOfEachFactor) {
  const auto c = GetParam();
  const std::string history = Pseudo(5000, c.factor);
  ReduceWriter w;
  w.Literals(history);
  w.Match(c.factor, c.distance, c.length);
  std::string expected = history;
  for (unsigned i = 0; i < c.length; ++i) expected += expected[expected.size() - c.distance];
  const TDecoded r = Unreduce(w.Bytes(), c.factor, expected.size());
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Data == expected);
}

// Longest distances (512 to 4096), lengths without and with the length byte
// (up to the mask plus 258), short and overlapping copies.
INSTANTIATE_TEST_SUITE_P(Cases, UnreduceFactors,
                         ::testing::Values(FactorCase{1, 512, 129}, FactorCase{1, 300, 130},
                                           FactorCase{1, 2, 385}, FactorCase{2, 1024, 65},
                                           FactorCase{2, 1000, 321}, FactorCase{3, 2048, 33},
                                           FactorCase{3, 7, 289}, FactorCase{4, 4096, 17},
                                           FactorCase{4, 4096, 273}, FactorCase{4, 1, 4}));

TEST(Unreduce, FollowerSetsPickTheSymbol) {
  // Byte 0 (the first LastChar) has three followers, index width 2; 's' has one (width 1).
  ReduceWriter w({{0, "qrs"}, {'s', "t"}});
  w.Bits().Put(0, 1);  // from the set of 0: index 2, 's'
  w.Bits().Put(2, 2);
  w.Bits().Put(0, 1);  // from the set of 's': index 0, 't'
  w.Bits().Put(0, 1);
  w.Plain('u');  // after 't', whose set is empty: 8 plain bits
  const TDecoded r = Unreduce(w.Bytes(), 2, 3);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, "stu");
}

TEST(Unreduce, FlagOneTakesAPlainByteDespiteTheSet) {
  ReduceWriter w({{0, "q"}});
  w.Bits().Put(1, 1);
  w.Bits().Put('z', 8);
  EXPECT_EQ(Unreduce(w.Bytes(), 3, 1).Data, "z");
}

TEST(Unreduce, IndexPastTheSetStopsDecoding) {
  ReduceWriter w({{0, "q"}});
  w.Bits().Put(0, 1);
  w.Bits().Put(1, 1);  // index 1 of a set of one
  w.Bits().Put('z', 8);
  const TDecoded r = Unreduce(w.Bytes(), 1, 2);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, "");
}

TEST(Unreduce, EmptyEntryConsumesTheSetsAndWritesNothing) {
  ReduceWriter w({{7, "abc"}});
  TMemoryDecoder decoder;
  const std::string stream = w.Bytes();
  const TDecoded r = decoder.Decode(stream, {2, 0, -1, 0});
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, "");
  EXPECT_LE(decoder.State().CompressedLeft, 0);  // every byte of the sets was taken
}

TEST(Unreduce, DataEndingBeforeTheStatedSizeEndsTheDecoding) {
  // Zero bits past the end would decode as zeros for as long as the size
  // claims; the decoder stops where the data ends instead.
  ReduceWriter w;
  w.Literals("k");
  const TDecoded r = Unreduce(w.Bytes(), 1, uint64_t{1} << 40);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, "k");
}

TEST(Unreduce, LongOutputPassesTheWindowInOrder) {
  const std::string text = Pseudo(100000, 9);
  ReduceWriter w;
  w.Literals(text.substr(0, 50000));
  w.Match(4, 4096, 273);
  w.Literals(text.substr(50000));
  std::string expected = text.substr(0, 50000);
  for (int i = 0; i < 273; ++i) expected += expected[expected.size() - 4096];
  expected += text.substr(50000);
  const TDecoded r = Unreduce(w.Bytes(), 4, expected.size());
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Data == expected);
}

// ---------------------------------------------------------------- explode

// Code-length list bytes for Count symbols of Length bits each.
std::string UniformLengths(unsigned Count, unsigned Length) {
  std::string list(1, static_cast<char>(Count / 16 - 1));
  for (unsigned g = 0; g < Count / 16; ++g) list += static_cast<char>(0xF0 | (Length - 1));
  return list;
}

class ImplodeWriter {
 public:
  // Flags bit 1: 8 KB dictionary; bit 2: literal tree. Every tree here gives
  // each of its symbols a code as long as the symbol count needs.
  explicit ImplodeWriter(uint16_t Flags) : flags_(Flags) {
    std::string trees;
    if (literal_tree()) trees += UniformLengths(256, 8);
    trees += UniformLengths(64, 6) + UniformLengths(64, 6);
    for (char c : trees) w_.Put(static_cast<uint8_t>(c), 8);
  }
  bool literal_tree() const { return (flags_ & 4) != 0; }
  void Literal(uint8_t B) {
    w_.Put(1, 1);
    if (literal_tree())
      w_.PutCode(B, 8);
    else
      w_.Put(B, 8);
  }
  void Literals(const std::string& S) {
    for (char c : S) Literal(static_cast<uint8_t>(c));
  }
  void Match(unsigned Distance, unsigned Length) {
    const unsigned low = (flags_ & 2) != 0 ? 7 : 6;
    const unsigned d = Distance - 1;
    w_.Put(0, 1);
    w_.Put(d & ((1u << low) - 1), low);
    w_.PutCode(d >> low, 6);
    const unsigned base = literal_tree() ? 3 : 2;
    const unsigned symbol = std::min(Length - base, 63u);
    w_.PutCode(symbol, 6);
    if (symbol == 63) w_.Put(Length - base - 63, 8);
  }
  std::string Bytes() const { return w_.Bytes(); }

 private:
  uint16_t flags_;
  TBitWriter w_;
};

TDecoded Explode(const std::string& Stream, uint16_t Flags, uint64_t Size) {
  TMemoryDecoder decoder;
  return decoder.Decode(Stream, {6, Flags, -1, static_cast<int64_t>(Size)});
}

struct ExplodeCase {
  uint16_t flags;
  unsigned distance;
  unsigned length;
};
void PrintTo(const ExplodeCase& c, std::ostream* os) {
  *os << "flags " << c.flags << ", distance " << c.distance << ", length " << c.length;
}

class ExplodeMatches : public ::testing::TestWithParam<ExplodeCase> {};

TEST_P(ExplodeMatches, DecodeAsTheFormatDefines) {
  const auto c = GetParam();
  const std::string history = Pseudo(9000, c.flags + c.length);
  ImplodeWriter w(c.flags);
  w.Literals(history);
  w.Match(c.distance, c.length);
  w.Literals("end");
  std::string expected = history;
  for (unsigned i = 0; i < c.length; ++i) expected += expected[expected.size() - c.distance];
  expected += "end";
  const TDecoded r = Explode(w.Bytes(), c.flags, expected.size());
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Data == expected);
}

// Two trees (shortest match 2, longest 320) and three (3 and 321), 4 KB and
// 8 KB dictionaries at their longest distances, overlapping copies.
INSTANTIATE_TEST_SUITE_P(Cases, ExplodeMatches,
                         ::testing::Values(ExplodeCase{0, 1, 5}, ExplodeCase{0, 4096, 2},
                                           ExplodeCase{0, 100, 320}, ExplodeCase{0, 3, 64},
                                           ExplodeCase{2, 8192, 65}, ExplodeCase{2, 6000, 66},
                                           ExplodeCase{4, 4096, 3}, ExplodeCase{4, 17, 321},
                                           ExplodeCase{6, 8192, 300}, ExplodeCase{6, 1, 66}));

TEST(Explode, DistanceBeforeTheStartYieldsZeros) {
  ImplodeWriter w(0);
  w.Literal('x');
  w.Match(10, 4);
  w.Match(2, 3);  // inside the output: the zeros just written
  const TDecoded r = Explode(w.Bytes(), 0, 8);
  EXPECT_EQ(r.Data, std::string("x\0\0\0\0\0\0\0", 8));
}

TEST(Explode, DataEndingBeforeTheStatedSizeEndsTheDecoding) {
  // The repeated last byte would decode for as long as the size claims.
  ImplodeWriter w(4);
  w.Literals("abc");
  w.Match(3, 9);
  const TDecoded r = Explode(w.Bytes(), 4, uint64_t{1} << 40);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, "abcabcabcabc");
}

TEST(Explode, EmptyEntryReadsItsTreesAndWritesNothing) {
  ImplodeWriter w(4);
  const TDecoded r = Explode(w.Bytes(), 4, 0);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, "");
}

TEST(Explode, LongOutputPassesTheWindowInOrder) {
  const std::string text = Pseudo(100000, 3);
  ImplodeWriter w(2);
  w.Literals(text);
  w.Match(8192, 320);
  const TDecoded r = Explode(w.Bytes(), 2, 100320);
  std::string expected = text;
  for (int i = 0; i < 320; ++i) expected += expected[expected.size() - 8192];
  EXPECT_TRUE(r.Data == expected);
}

TEST(Explode, LastMatchRunningPastTheSizeIsRefused) {
  ImplodeWriter w(0);
  w.Literals("abc");
  w.Match(3, 10);
  const TDecoded r = Explode(w.Bytes(), 0, 5);
  EXPECT_EQ(r.Error, "EBiggerThanUncompressed: File is larger than uncompressed size!");
  EXPECT_EQ(r.Data, "");
}

struct TreeCase {
  const char* name;
  std::string lists;  // the length and distance lists (no literal tree)
};
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class RefusedTrees : public ::testing::TestWithParam<TreeCase> {};

TEST_P(RefusedTrees, EndTheEntryWithoutOutput) {
  std::string stream = GetParam().lists;
  stream += std::string(64, '\x55');  // bits that would decode if the trees were taken
  const TDecoded r = Explode(stream, 0, 100);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTrees,
    ::testing::Values(
        // 80 lengths for 64 symbols, and 48.
        TreeCase{"TooManyLengths", std::string("\x04\xF5\xF5\xF5\xF5\xF5") + UniformLengths(64, 6)},
        TreeCase{"TooFewLengths", std::string("\x02\xF5\xF5\xF5") + UniformLengths(64, 6)},
        // 62 codes of 6 bits and 2 of 7 leave patterns free.
        TreeCase{"IncompleteTree", UniformLengths(64, 6) + std::string("\x04\xF5\xF5\xF5\xD5\x16", 6)},
        // 64 codes of 5 bits do not fit in 5 bits.
        TreeCase{"OversubscribedTree", UniformLengths(64, 6) + UniformLengths(64, 5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Explode, DataEndingInTheListsIsRefused) {
  // The last byte repeats: a length tree of 4 x 16, then a distance list of
  // 0xF5 + 1 groups, far more than 64 lengths.
  const TDecoded r = Explode(std::string("\x03\xF5"), 0, 100);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, "");
}

TEST(Unshrink, NothingOfTheEntryBeforeShowsThrough) {
  // A stream no encoder writes: first code 256, then 257, whose string walks
  // back to code 256, a byte that no code defines. It reads as zero, not as
  // what an earlier entry (here 32 KB of 'x' through explode) left there.
  TMemoryDecoder decoder;
  ImplodeWriter w(0);
  w.Literal('x');
  w.Match(1, 320);
  for (int i = 0; i < 120; ++i) w.Match(1, 320);
  const size_t size = 1 + 121 * 320;
  ASSERT_EQ(decoder.Decode(w.Bytes(), {6, 0, -1, static_cast<int64_t>(size)}).Data, std::string(size, 'x'));
  const TDecoded r = decoder.Decode(Codes({{256, 9}, {257, 9}}), {1, 0, -1, 100});
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.Data, std::string(3, '\0'));
}

TEST(ReadCodeLengths, GroupsMustAddUpToTheCount) {
  TMemoryDecoder decoder;
  archive::TExtractState& S = decoder.State();
  // 4 groups: 1 x 6 bits, 2 x 11, 16 x 16, 13 x 16: 32 lengths.
  const std::string list = "\x03\x05\x1A\xFF\xCF";
  rtl::TMemoryStream in(list);
  S.ArchiveStream = &in;
  decoder.Reader().WorkEntry->SetCompressedSize(static_cast<int64_t>(list.size()));
  S.PrepareEntry(static_cast<int64_t>(list.size()), 0);
  std::vector<uint16_t> lengths(64);
  EXPECT_EQ(archive::ReadCodeLengths(S, lengths.data(), 64), archive::kBadCodeLengths);
  in.SetPosition(0);
  decoder.Reader().WorkEntry->SetCompressedSize(static_cast<int64_t>(list.size()));
  S.PrepareEntry(static_cast<int64_t>(list.size()), 0);
  EXPECT_EQ(archive::ReadCodeLengths(S, lengths.data(), 32), 0);
  EXPECT_EQ(lengths[0], 6);
  EXPECT_EQ(lengths[1], 11);
  EXPECT_EQ(lengths[2], 11);
  EXPECT_EQ(lengths[3], 16);
  EXPECT_EQ(lengths[31], 16);
}

struct BuildCase {
  const char* name;
  std::vector<uint16_t> lengths;
  unsigned lookup_asked;
  int result;
  unsigned lookup_used;
};
void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class BuildHuffTables : public ::testing::TestWithParam<BuildCase> {};

TEST_P(BuildHuffTables, ResultsAndLookupWidths) {
  const auto& c = GetParam();
  archive::THuffTable table;
  unsigned lookup = c.lookup_asked;
  const int result =
      archive::BuildHuffTable(c.lengths.data(), static_cast<unsigned>(c.lengths.size()),
                              static_cast<unsigned>(c.lengths.size()), nullptr, nullptr, table, lookup);
  EXPECT_EQ(result, c.result);
  if (result <= archive::kHuffIncomplete) {
    EXPECT_EQ(lookup, c.lookup_used);
    EXPECT_GE(table.size(), size_t{1} << lookup);
  } else {
    EXPECT_TRUE(table.empty());
  }
  archive::FreeHuffTable(table);
  EXPECT_TRUE(table.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildHuffTables,
    ::testing::Values(BuildCase{"Complete", {1, 2, 3, 3}, 9, archive::kHuffComplete, 3},
                      BuildCase{"RaisedToTheShortest", {2, 2, 2, 2}, 1, archive::kHuffComplete, 2},
                      BuildCase{"SubTables",
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16},
                                7,
                                archive::kHuffComplete,
                                7},
                      BuildCase{"Incomplete", {1, 2, 3}, 9, archive::kHuffIncomplete, 3},
                      BuildCase{"Oversubscribed", {1, 1, 2}, 9, archive::kHuffOversubscribed, 0},
                      BuildCase{"TooLong", {1, 17}, 9, archive::kHuffOversubscribed, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildHuffTable, LongCodesDecodeThroughSubTables) {
  // Lengths 1..16 plus a second 16: canonical codes 0, 10, 110, ..., read
  // complemented, highest bit first. Each symbol's code decodes to it.
  std::vector<uint16_t> lengths;
  for (uint16_t l = 1; l <= 16; ++l) lengths.push_back(l);
  lengths.push_back(16);
  archive::THuffTable table;
  unsigned lookup = 7;
  ASSERT_EQ(archive::BuildHuffTable(lengths.data(), 17, 17, nullptr, nullptr, table, lookup),
            archive::kHuffComplete);
  uint32_t code = 0;
  for (unsigned symbol = 0; symbol < 17; ++symbol) {
    const unsigned len = lengths[symbol];
    if (symbol > 0) code = (code + 1) << (len - lengths[symbol - 1]);
    TBitWriter w;
    w.PutCode(code, len);
    const std::string bytes = w.Bytes() + std::string(4, '\0');
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
    const archive::THuffEntry* e = &table[~bits & ((1u << lookup) - 1)];
    unsigned used = 0;
    while (e->ExtraBits > 16) {
      used += e->Bits;
      const unsigned width = e->ExtraBits - 16u;
      e = &table[e->Value + ((~bits >> used) & ((1u << width) - 1))];
    }
    EXPECT_EQ(used + e->Bits, len) << "symbol " << symbol;
    EXPECT_EQ(e->Value, symbol);
  }
}

}  // namespace
