// The AES entry layer on real AE-1 and AE-2 archives from 7-Zip, bsdtar and
// libzip (strengths 1 to 3): verifier, decryption, authentication code and
// data equal to what 7z extracts; wrong passwords and flipped bytes.
#include "archive/zip_aes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "archive/cpu_features.h"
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

struct Decoded {
  bool verifier_ok = false;
  bool mac_ok = false;
  std::string plain;  // inflated when the inner method is 8 and the stream is whole
};

// Walks one AES entry in its stored order: salt, two verifier bytes, ciphertext, then the
// authentication code. Each stage that fails returns early with the later fields still at their
// defaults, so an empty plain with verifier_ok false means the password was refused before
// anything was decrypted. The entry needs its AES extra field parsed, since the strength fixes the
// salt length and with it every later offset. For strength 2 the salt is 12 bytes, so the
// ciphertext starts at e.data + 14.
Decoded DecodeEntry(const std::string& zip, const rawzip::Entry& e, const std::string& password) {
  Decoded d;
  const size_t salt_len = ZipAesSaltLength(e.aes_strength);
  const auto* p = reinterpret_cast<const uint8_t*>(zip.data() + e.data);
  TAESContext ctx;
  uint8_t verifier[2];
  if (ZipAesBegin(e.aes_strength, reinterpret_cast<const uint8_t*>(password.data()), password.size(), p,
                  verifier, ctx) != ZIP_AES_OK)
    return d;
  d.verifier_ok = verifier[0] == p[salt_len] && verifier[1] == p[salt_len + 1];
  if (!d.verifier_ok) return d;
  // csize covers salt, verifier and code as well as the ciphertext. The arithmetic is unsigned, so
  // csize must be at least their sum: at strength 2 a csize of 100 leaves 100 - 12 - 2 - 10 = 76.
  const size_t data_len = e.csize - salt_len - 2 - ZIP_AES_MAC_LENGTH;
  std::string body = zip.substr(e.data + salt_len + 2, data_len);
  // Decrypts in place and also feeds the authentication state in ctx. ZipAesEnd gets nothing but
  // that context, so the whole ciphertext has to pass through here before the code is asked for.
  ZipAesDecrypt(reinterpret_cast<uint8_t*>(body.data()), body.size(), ctx);
  uint8_t mac[ZIP_AES_MAC_LENGTH];
  ZipAesEnd(mac, ctx);
  d.mac_ok = zip.compare(e.data + salt_len + 2 + data_len, ZIP_AES_MAC_LENGTH,
                         reinterpret_cast<const char*>(mac), ZIP_AES_MAC_LENGTH) == 0;
  // The entry's own method field is 99 for AES, so the real compression method comes from the
  // extra field. Data that was merely stored is complete at this point.
  if (e.aes_method != 8) {
    d.plain = body;
    return d;
  }
  z_stream z{};
  // Negative window bits select raw deflate, because zip entries carry no zlib header or trailer.
  inflateInit2(&z, -15);
  // The spare byte gives an empty entry a buffer to inflate into. It also exposes a stream that is
  // one byte too long, which comes out longer than usize instead of being cut to fit.
  std::string out(e.usize + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(body.data());
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // With Z_FINISH a single call has to reach the end of the stream. A damaged or oversized stream
  // leaves the marker text instead, which then fails the comparison with the expected data.
  if (inflate(&z, Z_FINISH) == Z_STREAM_END)
    out.resize(z.total_out);
  else
    out = "<inflate failed>";
  inflateEnd(&z);
  d.plain = out;
  return d;
}

struct AesCase {
  const char* fixture;
  int strength;
};

// The bool picks the processor path: true uses the detected CPU features, false a default
// TCpuFeatures.
class AesArchives : public ::testing::TestWithParam<std::tuple<AesCase, bool>> {};

TEST_P(AesArchives, DecryptLikeSevenZip) {
  REQUIRE_FIXTURES();
  const auto& [c, native] = GetParam();
#ifdef _WIN32
  // 7z cannot run here: what it extracted on the build machine.
  const std::string by_7z = testsupport::BuildMachineExtraction("7z", std::string("zip/") + c.fixture);
  if (by_7z.empty()) GTEST_SKIP() << "7z extracted nothing on the build machine (not installed there)";
#else
  REQUIRE_COMMAND("7z");
#endif
  if (native && !DetectedCpuFeatures().AES) GTEST_SKIP() << "no AES-NI";
  TCpuFeatures f;
  if (native) f = DetectedCpuFeatures();
  // A named local, so the override stays in place for every DecodeEntry call below.
  TCpuFeaturesOverride use(f);
  const std::string path = Fixture(std::string("zip/") + c.fixture);
  const std::string zip = ReadFileBytes(path);
  int seen = 0;
  for (const rawzip::Entry& e : rawzip::Entries(zip)) {
    // Method 99 marks an AES entry. Others have no salt or verifier for DecodeEntry to find.
    if (e.method != 99) continue;
    SCOPED_TRACE(e.name);
    ++seen;
    ASSERT_EQ(e.aes_strength, c.strength);
    const Decoded d = DecodeEntry(zip, e, kPassword);
    ASSERT_TRUE(d.verifier_ok);
    EXPECT_TRUE(d.mac_ok);
    // AE-2 stores no CRC; AE-1 (and libzip's AE-2 for larger files) does.
    if (e.crc != 0) {
      EXPECT_EQ(Crc32(0, d.plain.data(), d.plain.size()), e.crc);
    }
    std::string expected;
#ifdef _WIN32
    expected = testsupport::ReadFileBytes(by_7z + e.name);
#else
    // With -so the tool writes the entry to standard output, which is captured in expected. A
    // nonzero exit ends the test, as there would be nothing valid to compare with.
    ASSERT_EQ(testsupport::RunCommand(
                  "7z x -so -p" + kPassword + " '" + path + "' '" + e.name + "' 2>/dev/null", &expected),
              0);
#endif
    EXPECT_EQ(d.plain, expected);
    // A wrong password is refused by the verifier (or, one time in 65536, the code).
    const Decoded w = DecodeEntry(zip, e, "87654321");
    EXPECT_FALSE(w.verifier_ok && w.mac_ok);
  }
  // Without this an archive with no AES entry, or one where no end record was found, would pass
  // unchecked.
  EXPECT_GT(seen, 0);
}

// Seven fixtures times two processor paths give fourteen tests.
INSTANTIATE_TEST_SUITE_P(, AesArchives,
                         ::testing::Combine(::testing::Values(AesCase{"7z-aes128-deflate.zip", 1},
                                                              AesCase{"7z-aes192-deflate.zip", 2},
                                                              AesCase{"7z-aes256-deflate.zip", 3},
                                                              AesCase{"7z-aes256-stored.zip", 3},
                                                              AesCase{"bsdtar-aes256-deflate.zip", 3},
                                                              AesCase{"libzip-aes128.zip", 1},
                                                              AesCase{"libzip-aes256.zip", 3}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "7z-aes128-deflate.zip" becomes "7z_aes128_deflate_zip_native". The
                           // suffix keeps the two runs of a fixture apart.
                           std::string n = std::get<0>(info.param).fixture;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n + (std::get<1>(info.param) ? "_native" : "_portable");
                         });

TEST(ZipAesArchives, OtherPasswordFailsTheVerifier) {
  REQUIRE_FIXTURES();
  const std::string zip = ReadFileBytes(Fixture("zip/7z-aes256-otherpw.zip"));
  for (const rawzip::Entry& e : rawzip::Entries(zip)) {
    EXPECT_FALSE(DecodeEntry(zip, e, kPassword).verifier_ok) << e.name;
    // The right password must succeed on the same entry, which shows that the refusal above came
    // from the password and not from a broken archive.
    EXPECT_TRUE(DecodeEntry(zip, e, "87654321").mac_ok) << e.name;
  }
}

TEST(ZipAesArchives, FlippedByteFailsTheCode) {
  REQUIRE_FIXTURES();
  for (const char* name : {"zip/badmac-aes256-byteflip.zip", "zip/badmac-ae1-aes256-byteflip.zip"}) {
    const std::string zip = ReadFileBytes(Fixture(name));
    int bad = 0;
    for (const rawzip::Entry& e : rawzip::Entries(zip)) {
      if (e.method != 99) continue;
      const Decoded d = DecodeEntry(zip, e, kPassword);
      ASSERT_TRUE(d.verifier_ok);
      if (!d.mac_ok) {
        ++bad;
        EXPECT_EQ(e.name, "lorem.txt");
      }
    }
    // Exactly one entry may fail, so damage to one entry's bytes does not disturb the others.
    EXPECT_EQ(bad, 1) << name;
  }
  // Flipping one byte of the stored code itself also fails it.
  std::string zip = ReadFileBytes(Fixture("zip/7z-aes128-deflate.zip"));
  const rawzip::Entry e = rawzip::Entries(zip).front();
  ASSERT_TRUE(DecodeEntry(zip, e, kPassword).mac_ok);
  // The code is the last part of what csize counts, so this offset is its final byte. The
  // successful decode just before ties the failure to this one change.
  zip[e.data + e.csize - 1] ^= 1;
  EXPECT_FALSE(DecodeEntry(zip, e, kPassword).mac_ok);
}

// The component's check: on success the compressed size loses salt, verifier and
// code and the stream stands at the data; on failure both are as they were.
TEST(ZipAesArchives, ComponentCheckMovesStreamAndSizeOnlyOnSuccess) {
  REQUIRE_FIXTURES();
  const std::string path = Fixture("zip/7z-aes192-deflate.zip");
  const std::string zip = ReadFileBytes(path);
  const rawzip::Entry e = rawzip::Entries(zip).at(2);  // lorem.txt
  ASSERT_EQ(e.name, "lorem.txt");
  TZipReader z;
  z.WorkEntry = z.NewHeaderInfo();
  z.WorkEntry->AESStrength = e.aes_strength;
  rtl::TFileStream file(path, rtl::fmOpenRead);
  rtl::TStream* stream = &file;
  // The right password comes last so that its context is still in place for DecryptBuffer below.
  for (const std::string& pw : {std::string("87654321"), std::string(129, 'x'), kPassword}) {
    // Size and position are set again each round, so every password starts from the same state.
    z.WorkEntry->SetCompressedSize(e.csize);
    stream->SetPosition(static_cast<int64_t>(e.data));
    const bool ok = z.CheckAESPassword(pw, stream);
    EXPECT_EQ(ok, pw == kPassword);
    // Strength 2 means 12 bytes of salt, plus 2 of verifier and 10 of code. The stream moves by
    // only 14, because the code lies behind the data.
    const int64_t overhead = ok ? 12 + 2 + 10 : 0;
    EXPECT_EQ(z.WorkEntry->CompressedSize(), static_cast<int64_t>(e.csize) - overhead);
    EXPECT_EQ(stream->Position(), static_cast<int64_t>(e.data) + (ok ? 12 + 2 : 0));
  }
  // DecryptBuffer then runs the entry's data through the AES layer.
  std::string body = zip.substr(e.data + 14, e.csize - 24);
  z.DecryptBuffer(reinterpret_cast<uint8_t*>(body.data()), static_cast<int64_t>(body.size()));
  uint8_t mac[10];
  // The code comes from the reader's own context, so it matches only if DecryptBuffer passed the
  // whole ciphertext through that context.
  ZipAesEnd(mac, *z.AESContext);
  EXPECT_EQ(zip.compare(e.data + e.csize - 10, 10, reinterpret_cast<const char*>(mac), 10), 0);
}

}  // namespace
}  // namespace archive
