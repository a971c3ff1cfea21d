// The traditional cipher on real archives from Info-ZIP zip, 7-Zip and bsdtar:
// the header check byte (DOS time with a data descriptor, else the CRC), then
// the decrypted data, inflated, equal to what unzip extracts.
#include "archive/zip_crypt.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/crc32.h"
#include "archive/zip_reader.h"
#include "raw_zip.h"
#include "rtl/stream.h"
#include "support/fixtures.h"

namespace archive {
namespace {

using testsupport::Fixture;
using testsupport::ReadFileBytes;

const std::string kPassword = "41260375";

// Inflates a headerless deflate stream in one call. A broken stream is recorded as a test failure,
// but whatever was produced is still returned. The byte beyond expected lets an empty entry
// inflate and lets an overlong result show up in the comparisons.
std::string RawInflate(const std::string& in, size_t expected) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::string out(expected + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  EXPECT_EQ(r, Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(ZipCrypt, EmptyPasswordLeavesTheInitialKeys) {
  const TZipCryptKeys k = ZipCryptInitKeys("");
  EXPECT_EQ(k.Key0, 0x12345678u);
  EXPECT_EQ(k.Key1, 0x23456789u);
  EXPECT_EQ(k.Key2, 0x34567890u);
}

TEST(ZipCrypt, HighBytesOfThePasswordEnterRaw) {
  // "课程" in code page 936: its four raw bytes, not their UTF-8 form.
  const std::string gbk = "\xbf\xce\xb3\xcc";
  // Starts from the default keys, which have to equal the cipher's initial keys for the comparison
  // below to hold.
  TZipCryptKeys by_hand;
  // The cast matters where char is signed: 0xBF would otherwise be a negative value.
  for (char c : gbk) ZipCryptUpdateKeys(by_hand, static_cast<uint8_t>(c));
  const TZipCryptKeys k = ZipCryptInitKeys(gbk);
  EXPECT_EQ(k.Key0, by_hand.Key0);
  EXPECT_EQ(k.Key2, by_hand.Key2);
  // The same two characters are six bytes in UTF-8, so they lead to different keys.
  EXPECT_NE(k.Key0, ZipCryptInitKeys("课程").Key0);
}

TEST(ZipCrypt, EncryptThenDecryptInPiecesRoundTrips) {
  std::string data(70000, '\0');
  // The shifted term keeps the pattern from simply repeating every 256 bytes.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + (i >> 7));
  std::string enc = data;
  TZipCryptKeys e = ZipCryptInitKeys(kPassword);
  ZipCryptEncrypt(e, reinterpret_cast<uint8_t*>(enc.data()), enc.size());
  EXPECT_NE(enc, data);
  // A second key state is needed because encrypting has moved the first one on. The 70000 bytes
  // are decrypted as pieces of 32768, 32768 and 4464.
  TZipCryptKeys d = ZipCryptInitKeys(kPassword);
  // The key stream runs on across refills without a reset.
  for (size_t at = 0; at < enc.size(); at += 32768)
    ZipCryptDecrypt(d, reinterpret_cast<uint8_t*>(enc.data()) + at, std::min<size_t>(32768, enc.size() - at));
  EXPECT_EQ(enc, data);
}

struct ArchiveCase {
  const char* fixture;
  bool data_descriptor;  // check byte from the time
};

// Runs once per archive, with the source of the check byte stated by the case instead of worked
// out from the entry.
class TraditionalArchives : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(TraditionalArchives, HeaderCheckAndDataMatchUnzip) {
  REQUIRE_FIXTURES();
#ifdef _WIN32
  // unzip cannot run here: what it extracted on the build machine.
  const std::string by_unzip =
      testsupport::BuildMachineExtraction("unzip", std::string("zip/") + GetParam().fixture);
  if (by_unzip.empty()) GTEST_SKIP() << "unzip extracted nothing on the build machine (not installed there)";
#else
  REQUIRE_COMMAND("unzip");
#endif
  const std::string path = Fixture(std::string("zip/") + GetParam().fixture);
  const std::string zip = ReadFileBytes(path);
  const auto entries = rawzip::Entries(zip);
  // An archive whose directory was not found gives no entries, and the loop would then pass
  // without checking anything.
  ASSERT_FALSE(entries.empty());
  for (const rawzip::Entry& e : entries) {
    // Bit 0 of the flags marks an encrypted entry; others have no encryption header.
    if (!(e.flags & 1)) continue;
    SCOPED_TRACE(e.name);
    // Bit 3 announces a data descriptor. This confirms that the fixture is of the kind the case
    // claims before the check byte is chosen.
    ASSERT_EQ((e.flags & 8) != 0, GetParam().data_descriptor);
    // With a data descriptor the CRC is not yet known when the header is written, so the time's
    // high byte serves instead: a time of 0xBF7D gives 0xBF.
    const uint8_t expected =
        GetParam().data_descriptor ? static_cast<uint8_t>(e.time >> 8) : static_cast<uint8_t>(e.crc >> 24);
    const auto* header = reinterpret_cast<const uint8_t*>(zip.data() + e.data);
    TZipCryptKeys keys;
    // Besides returning the check byte, this leaves keys advanced past the header. The data must
    // be decrypted with the same keys, next and from its first byte.
    EXPECT_EQ(ZipCryptDecryptHeader(keys, kPassword, header), expected);
    // csize includes the encryption header, so both the start and the length move by its size.
    std::string body = zip.substr(e.data + ZIP_CRYPT_HEADER_SIZE, e.csize - ZIP_CRYPT_HEADER_SIZE);
    ZipCryptDecrypt(keys, reinterpret_cast<uint8_t*>(body.data()), body.size());
    const std::string plain = e.method == 8 ? RawInflate(body, e.usize) : body;
    // The central directory holds the final CRC even when a data descriptor was used, so this
    // works for both kinds.
    EXPECT_EQ(Crc32(0, plain.data(), plain.size()), e.crc);
    std::string unzipped;
#ifdef _WIN32
    unzipped = testsupport::ReadFileBytes(by_unzip + e.name);
#else
    ASSERT_EQ(
        testsupport::RunCommand("unzip -p -P " + kPassword + " '" + path + "' '" + e.name + "'", &unzipped),
        0);
#endif
    EXPECT_EQ(plain, unzipped);
    // The other password almost never passes; when it does, the CRC check catches it.
    TZipCryptKeys wrong;
    // The check is a single byte, so a wrong password gets past it about once in 256 times.
    if (ZipCryptDecryptHeader(wrong, "87654321", header) == expected) {
      std::string w = zip.substr(e.data + ZIP_CRYPT_HEADER_SIZE, e.csize - ZIP_CRYPT_HEADER_SIZE);
      ZipCryptDecrypt(wrong, reinterpret_cast<uint8_t*>(w.data()), w.size());
      // body already holds the correctly decrypted bytes, still compressed if the entry is
      // deflated, so like is compared with like.
      EXPECT_NE(w, body);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, TraditionalArchives,
                         ::testing::Values(ArchiveCase{"izip-zipcrypto-deflate.zip", true},
                                           ArchiveCase{"izip-zipcrypto-stored.zip", true},
                                           ArchiveCase{"7z-zipcrypto-deflate.zip", false},
                                           ArchiveCase{"bsdtar-zipcrypto-deflate.zip", true}),
                         [](const auto& info) {
                           // Punctuation is not allowed in test names, so
                           // "7z-zipcrypto-deflate.zip" becomes "7z_zipcrypto_deflate_zip".
                           std::string n = info.param.fixture;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(ZipCrypt, OtherPasswordFailsTheHeaderCheck) {
  REQUIRE_FIXTURES();
  const std::string zip = ReadFileBytes(Fixture("zip/izip-zipcrypto-otherpw.zip"));
  for (const rawzip::Entry& e : rawzip::Entries(zip)) {
    const auto* header = reinterpret_cast<const uint8_t*>(zip.data() + e.data);
    TZipCryptKeys k;
    // Comparing with the time's high byte requires entries that use a data descriptor. The
    // fixture's bytes are fixed, so a one-byte check gives the same result on every run.
    EXPECT_NE(ZipCryptDecryptHeader(k, kPassword, header), static_cast<uint8_t>(e.time >> 8)) << e.name;
    EXPECT_EQ(ZipCryptDecryptHeader(k, "87654321", header), static_cast<uint8_t>(e.time >> 8)) << e.name;
  }
}

// The component's members: the header read takes 12 off the compressed size and
// leaves the keys ready for the data; an AES strength of 0 selects this cipher.
TEST(ZipCrypt, ComponentHeaderReadAndDecryptBuffer) {
  REQUIRE_FIXTURES();
  const std::string path = Fixture("zip/izip-zipcrypto-stored.zip");
  const std::string zip = ReadFileBytes(path);
  const rawzip::Entry e = rawzip::Entries(zip).at(0);
  TZipReader z;
  z.WorkEntry = z.NewHeaderInfo();
  z.WorkEntry->SetCompressedSize(e.csize);
  rtl::TFileStream file(path, rtl::fmOpenRead);
  file.SetPosition(static_cast<int64_t>(e.data));
  // Leaves the stream at the first data byte, which the ReadBuffer call below relies on, and the
  // reader's keys ready for DecryptBuffer.
  EXPECT_EQ(z.ReadEncryptionHeader(kPassword, file), static_cast<uint8_t>(e.time >> 8));
  EXPECT_EQ(z.WorkEntry->CompressedSize(), static_cast<int64_t>(e.csize) - 12);
  std::string body(e.csize - 12, '\0');
  file.ReadBuffer(body.data(), static_cast<int64_t>(body.size()));
  z.DecryptBuffer(reinterpret_cast<uint8_t*>(body.data()), static_cast<int64_t>(body.size()));
  // UpdateCRC does neither of the usual inversions, so the caller starts from all ones and
  // complements the result. The entry is stored, so its decrypted bytes are already the plain data
  // the CRC covers.
  z.RunningCRC = 0xFFFFFFFF;
  z.UpdateCRC(reinterpret_cast<const uint8_t*>(body.data()), static_cast<int64_t>(body.size()));
  EXPECT_EQ(~z.RunningCRC, e.crc);
  z.UpdateCRC(nullptr, 0);  // nothing for no bytes
  // The keys have moved on through a whole entry by now, so this also shows that InitKeys starts
  // afresh instead of continuing from them.
  z.InitKeys("");
  EXPECT_EQ(z.Key0, 0x12345678u);
  EXPECT_EQ(z.Key1, 0x23456789u);
  EXPECT_EQ(z.Key2, 0x34567890u);
}

}  // namespace
}  // namespace archive
