// SHA-1, HMAC-SHA1, PBKDF2, AES and the AES entry layer against the published
// test vectors, each on the portable path and on the processor's instructions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/aes.h"
#include "archive/cpu_features.h"
#include "archive/hmac.h"
#include "archive/pbkdf2.h"
#include "archive/sha1.h"
#include "archive/zip_aes.h"

namespace archive {
namespace {

// Two digits make one byte. Writing the bound as i + 1 < size() drops an odd last digit and also
// copes with an empty string, where size() - 1 would wrap around.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

enum class Path { Portable, Native };

// Runs each TEST_P body once per Path value. SetUp installs the feature set for that path before
// the body starts, so the crypto functions called there pick their implementation from it.
class CryptoPaths : public ::testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    const TCpuFeatures& have = DetectedCpuFeatures();
    // Both instruction sets are required because the suite covers AES as well as SHA-1. Skipping
    // here also keeps the body from running, with override_ still empty.
    if (GetParam() == Path::Native && !(have.AES && have.SHA))
      GTEST_SKIP() << "processor lacks AES-NI or SHA instructions";
    TCpuFeatures f;
    if (GetParam() == Path::Native) f = have;
    override_ = std::make_unique<TCpuFeaturesOverride>(f);
  }
  // Held in a member so that the override lasts through the test body; a local in SetUp would end
  // before the body begins. The pointer lets it be created late, once the parameter is known.
  std::unique_ptr<TCpuFeaturesOverride> override_;
};

// With piece 0 the data goes in as one update, otherwise in slices of that size, the last one
// shortened to what is left.
std::string Sha1Hex(const std::vector<uint8_t>& data, size_t piece = 0) {
  TSha1Context ctx;
  Sha1Begin(ctx);
  if (piece == 0) {
    Sha1Update(ctx, data.data(), data.size());
  } else {
    for (size_t i = 0; i < data.size(); i += piece)
      Sha1Update(ctx, data.data() + i, std::min(piece, data.size() - i));
  }
  uint8_t d[SHA1_DIGEST_SIZE];
  Sha1End(ctx, d);
  return ToHex(d, sizeof d);
}

TEST_P(CryptoPaths, Sha1Fips180Vectors) {
  EXPECT_EQ(Sha1Hex(Bytes("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Sha1Hex(Bytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // 56 bytes plus one padding byte and the 8-byte length make 65, one too many for a block, so the
  // padding spills into a second one.
  const auto two_blocks = Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq");
  EXPECT_EQ(Sha1Hex(two_blocks), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // A million bytes are exactly 15625 blocks of 64, so the padding gets a block of its own.
  const std::vector<uint8_t> million(1000000, 'a');
  EXPECT_EQ(Sha1Hex(million), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  // Pieces that straddle block boundaries give the same digest.
  for (size_t piece : {1, 63, 64, 65, 1000})
    EXPECT_EQ(Sha1Hex(million, piece), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

struct HmacCase {
  std::vector<uint8_t> key, data;
  std::string mac;
};

TEST_P(CryptoPaths, HmacSha1Rfc2202Vectors) {
  // The 80-byte keys exceed the 64-byte block and are hashed down first; the shorter ones are used
  // directly.
  const std::vector<HmacCase> cases = {
      {std::vector<uint8_t>(20, 0x0b), Bytes("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Bytes("Jefe"), Bytes("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {Hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<uint8_t>(50, 0xcd),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::vector<uint8_t>(20, 0x0c), Bytes("Test With Truncation"),
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::vector<uint8_t>(80, 0xaa), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::vector<uint8_t>(80, 0xaa),
       Bytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const HmacCase& c : cases) {
    THmacSha1Context ctx;
    HmacSha1Begin(ctx);
    // The key may come in several pieces, also across the block-size limit.
    const size_t half = c.key.size() / 2;
    // Halving the 80-byte key gives 40 + 40: the first piece fits the block and the second crosses
    // its limit.
    ASSERT_EQ(HmacSha1Key(ctx, c.key.data(), half), 0);
    ASSERT_EQ(HmacSha1Key(ctx, c.key.data() + half, c.key.size() - half), 0);
    HmacSha1Data(ctx, c.data.data(), c.data.size());
    uint8_t mac[20];
    HmacSha1End(ctx, mac, 20);
    EXPECT_EQ(ToHex(mac, 20), c.mac);
  }
  // Truncated output: the first bytes only.
  THmacSha1Context ctx;
  HmacSha1Begin(ctx);
  HmacSha1Key(ctx, cases[4].key.data(), cases[4].key.size());
  HmacSha1Data(ctx, cases[4].data.data(), cases[4].data.size());
  uint8_t mac[12] = {};
  // The third argument limits how many bytes are written, here to the size of mac; they are the
  // start of the full code tested above.
  HmacSha1End(ctx, mac, 12);
  EXPECT_EQ(ToHex(mac, 12), "4c1a03424b55e07fe7f27be1");
}

TEST(Hmac, KeyAfterDataIsRefusedAndChangesNothing) {
  THmacSha1Context a;
  HmacSha1Begin(a);
  HmacSha1Key(a, "Jefe", 4);
  HmacSha1Data(a, "what do ya ", 11);
  // Once data has gone in, the key is fixed. The refusal must leave the context intact, because
  // the data continues on it and the result still has to match.
  EXPECT_EQ(HmacSha1Key(a, "x", 1), -1);
  HmacSha1Data(a, "want for nothing?", 17);
  uint8_t mac[20];
  HmacSha1End(a, mac, 20);
  EXPECT_EQ(ToHex(mac, 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

struct PbkdfCase {
  std::string password, salt;
  uint32_t iterations;
  size_t length;
  std::string key;
};

TEST_P(CryptoPaths, Pbkdf2Rfc6070Vectors) {
  // One HMAC-SHA1 block gives 20 bytes: a length of 25 needs a second block cut to 5, and 16 cuts
  // the first. The last case has zero bytes inside password and salt, hence the explicit lengths.
  const std::vector<PbkdfCase> cases = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const PbkdfCase& c : cases) {
    std::vector<uint8_t> key(c.length);
    Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(c.password.data()), c.password.size(),
                   reinterpret_cast<const uint8_t*>(c.salt.data()), c.salt.size(), c.iterations, key.data(),
                   key.size());
    EXPECT_EQ(ToHex(key.data(), key.size()), c.key) << c.password << " " << c.iterations;
  }
}

TEST_P(CryptoPaths, AesFips197Vectors) {
  struct Case {
    std::string key, plain, cipher;
  };
  const std::vector<Case> cases = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const Case& c : cases) {
    const auto key = Hex(c.key);
    TAesSchedule s;
    ASSERT_EQ(AesSetEncryptKey(key.data(), key.size(), s), 0);
    // The key length in bytes sets the rounds: 16 gives 4 + 6 = 10, 24 gives 12 and 32 gives 14.
    EXPECT_EQ(s.Rounds, key.size() / 4 + 6);
    const auto plain = Hex(c.plain);
    uint8_t out[16];
    AesEncryptBlock(plain.data(), out, s);
    EXPECT_EQ(ToHex(out, 16), c.cipher) << c.key;
    // The same length given in bits.
    TAesSchedule bits;
    // 128, 192 and 256 are taken as bits and 16, 24 and 32 as bytes; the two sets do not overlap.
    ASSERT_EQ(AesSetEncryptKey(key.data(), key.size() * 8, bits), 0);
    EXPECT_EQ(0, std::memcmp(bits.RoundKeys, s.RoundKeys, sizeof s.RoundKeys));
  }
}

TEST(Aes, KeyExpansionMatchesFips197AppendixA) {
  struct Case {
    std::string key;
    size_t last_word;
    std::string last;
  };
  // Words are counted from 0: a 16-byte key expands to 44 words, so 40 starts the last round key;
  // 51 and 59 are the last single words for 24 and 32 bytes.
  for (const Case& c : std::vector<Case>{
           {"2b7e151628aed2a6abf7158809cf4f3c", 40, "d014f9a8c9ee2589e13f0cc8b6630ca6"},
           {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", 51, "01002202"},
           {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", 59, "706c631e"}}) {
    const auto key = Hex(c.key);
    TAesSchedule s;
    ASSERT_EQ(AesSetEncryptKey(key.data(), key.size(), s), 0);
    EXPECT_EQ(ToHex(s.RoundKeys + 4 * c.last_word, c.last.size() / 2), c.last);
  }
}

TEST(Aes, OtherKeyLengthsLeaveTheScheduleUnusable) {
  // The key has 33 bytes while lengths up to 100 are passed, so a refused length must be turned
  // down before the key is read.
  const std::vector<uint8_t> key(33, 7);
  for (size_t length : {0, 8, 15, 17, 20, 33, 64, 100}) {
    TAesSchedule s;
    EXPECT_EQ(AesSetEncryptKey(key.data(), length, s), -1) << length;
    uint8_t in[16] = {}, out[16];
    std::memset(out, 0x5A, sizeof out);
    AesEncryptBlock(in, out, s);
    for (uint8_t b : out) EXPECT_EQ(b, 0x5A);  // nothing written
  }
}

// The counter-mode key stream: AES of 01 00 .. 00, then 02 00 .., carrying from byte 1 into byte 2.
TEST_P(CryptoPaths, CounterModeKeyStreamAndPieces) {
  const std::vector<uint8_t> salt(16, 0x11);
  const std::string password = "41260375";
  uint8_t verifier[2];
  // Keys are derived once into base, which is then only copied; each copy starts at the beginning
  // of the key stream.
  TAESContext base;
  ASSERT_EQ(ZipAesBegin(3, reinterpret_cast<const uint8_t*>(password.data()), password.size(), salt.data(),
                        verifier, base),
            ZIP_AES_OK);
  const size_t length = 300 * 16 + 7;
  // Encrypting XORs the data with the key stream, so zeros turn into the stream itself.
  std::vector<uint8_t> zeros(length, 0);
  TAESContext whole = base;
  AesCtrCrypt(zeros.data(), zeros.size(), whole);
  // Blocks 254 to 256 surround the carry: the counter is the block number plus one, so block 255
  // has 256, stored as 00 01, and block 299 has 300, stored as 2C 01.
  for (uint32_t block : {0u, 1u, 254u, 255u, 256u, 299u}) {
    uint8_t counter[16] = {};
    counter[0] = static_cast<uint8_t>((block + 1) & 0xFF);
    counter[1] = static_cast<uint8_t>((block + 1) >> 8);
    uint8_t expect[16];
    AesEncryptBlock(counter, expect, base.Schedule);
    EXPECT_EQ(ToHex(zeros.data() + 16 * block, 16), ToHex(expect, 16)) << block;
  }
  // Pieces of any size continue one stream, for the plain text and the code.
  std::vector<uint8_t> data(40000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  std::vector<uint8_t> one = data;
  TAESContext c1 = base;
  ZipAesDecrypt(one.data(), one.size(), c1);
  uint8_t mac1[10];
  EXPECT_EQ(ZipAesEnd(mac1, c1), 10);
  // 15 and 17 end inside a 16-byte block, so the unused key stream must carry over to the next
  // call.
  for (size_t piece : {1, 15, 16, 17, 64, 100, 4096, 32768}) {
    std::vector<uint8_t> parts = data;
    TAESContext c = base;
    for (size_t i = 0; i < parts.size(); i += piece)
      ZipAesDecrypt(parts.data() + i, std::min(piece, parts.size() - i), c);
    uint8_t mac[10];
    ZipAesEnd(mac, c);
    EXPECT_EQ(parts, one) << piece;
    EXPECT_EQ(ToHex(mac, 10), ToHex(mac1, 10)) << piece;
  }
  // Encrypting and decrypting are inverse, and the code covers the ciphertext in both.
  std::vector<uint8_t> round = data;
  TAESContext enc = base, dec = base;
  ZipAesEncrypt(round.data(), round.size(), enc);
  ZipAesDecrypt(round.data(), round.size(), dec);
  EXPECT_EQ(round, data);
  uint8_t me[10], md[10];
  ZipAesEnd(me, enc);
  ZipAesEnd(md, dec);
  EXPECT_EQ(ToHex(me, 10), ToHex(md, 10));
}

TEST(ZipAes, BeginLimitsAndSaltLengths) {
  // The salt grows by 4 bytes per mode: 4 * mode + 4.
  EXPECT_EQ(ZipAesSaltLength(1), 8u);
  EXPECT_EQ(ZipAesSaltLength(2), 12u);
  EXPECT_EQ(ZipAesSaltLength(3), 16u);
  const std::vector<uint8_t> salt(16, 1);
  const std::vector<uint8_t> pw(129, 'p');
  uint8_t v[2];
  TAESContext ctx;
  // The array holds 129 bytes so that the longest accepted password and one byte more can both be
  // tested.
  EXPECT_EQ(ZipAesBegin(1, pw.data(), 128, salt.data(), v, ctx), ZIP_AES_OK);
  ctx = TAESContext{};
  EXPECT_EQ(ZipAesBegin(1, pw.data(), 129, salt.data(), v, ctx), ZIP_AES_PASSWORD_TOO_LONG);
  EXPECT_EQ(ZipAesBegin(0, pw.data(), 8, salt.data(), v, ctx), ZIP_AES_BAD_MODE);
  EXPECT_EQ(ZipAesBegin(4, pw.data(), 8, salt.data(), v, ctx), ZIP_AES_BAD_MODE);
  // Empty data: the code is the HMAC of nothing under the derived key.
  ctx = TAESContext{};
  ASSERT_EQ(ZipAesBegin(1, pw.data(), 8, salt.data(), v, ctx), ZIP_AES_OK);
  ZipAesDecrypt(nullptr, 0, ctx);
  uint8_t mac[10];
  EXPECT_EQ(ZipAesEnd(mac, ctx), 10);
}

// Without this the TEST_P bodies would not run. The prefix is left empty, so the names begin with
// CryptoPaths.
INSTANTIATE_TEST_SUITE_P(, CryptoPaths, ::testing::Values(Path::Portable, Path::Native),
                         [](const auto& info) {
                           return info.param == Path::Portable ? "Portable" : "Native";
                         });

}  // namespace
}  // namespace archive
