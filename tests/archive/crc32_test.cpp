// CRC-32 against zlib's crc32, on both paths, for every length and alignment
// the folding code treats differently.
#include "archive/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "archive/cpu_features.h"

namespace archive {
namespace {

uint32_t ZlibCrc(const uint8_t* p, size_t n) {
  return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n)));
}

TEST(Crc32, TableIsTheStandardReflectedOne) {
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    ASSERT_EQ(CRCTable[n], c) << n;
  }
  EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);  // no data: the complemented initial register
}

TEST(Crc32, EqualsZlibOnBothPaths) {
  std::mt19937 rng(20240101);
  std::vector<uint8_t> data(1 << 20);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {1023u, 1024u, 4095u, 32767u, 32768u, 32769u, 100000u, 1u << 20}) lengths.push_back(n);
  for (bool native : {false, true}) {
    if (native && !DetectedCpuFeatures().PCLMUL) continue;
    TCpuFeatures f;
    f.PCLMUL = native;
    TCpuFeaturesOverride use(f);
    for (size_t offset : {0u, 1u, 3u, 8u, 13u}) {
      for (size_t n : lengths) {
        if (offset + n > data.size()) continue;
        const uint8_t* p = data.data() + offset;
        ASSERT_EQ(Crc32(0, p, n), ZlibCrc(p, n))
            << "native " << native << " offset " << offset << " length " << n;
      }
    }
    // Feeding in pieces continues one register, as the output windows do.
    uint32_t reg = 0xFFFFFFFF;
    for (size_t i = 0; i < data.size(); i += 32768 + 17)
      reg = Crc32Update(reg, data.data() + i, std::min<size_t>(32768 + 17, data.size() - i));
    EXPECT_EQ(~reg, ZlibCrc(data.data(), data.size()));
  }
  EXPECT_EQ(~Crc32UpdatePortable(0xFFFFFFFF, data.data(), data.size()), ZlibCrc(data.data(), data.size()));
}

}  // namespace
}  // namespace archive
