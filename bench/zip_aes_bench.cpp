// AES entry decryption (HMAC-SHA1 over the ciphertext, then AES-256 counter
// mode) on 64 MiB in 32 KiB refills, as the extraction run feeds it. Goal: at
// least 1 GiB/s with the processor's AES and SHA instructions. The parts alone
// and the portable path are shown beside it, and the traditional cipher.
#include <benchmark/benchmark.h>

#include <vector>

#include "archive/cpu_features.h"
#include "archive/zip_aes.h"
#include "archive/zip_crypt.h"

namespace {

constexpr size_t kSize = 64u << 20;
constexpr size_t kRefill = 32768;

std::vector<uint8_t>& Buffer() {
  static std::vector<uint8_t> data(kSize, 0x5A);
  return data;
}

archive::TAESContext Keyed() {
  const uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const char* pw = "41260375";
  uint8_t verifier[2];
  archive::TAESContext ctx;
  archive::ZipAesBegin(3, reinterpret_cast<const uint8_t*>(pw), 8, salt, verifier, ctx);
  return ctx;
}

template <typename Step>
void Run(benchmark::State& state, Step step) {
  auto& d = Buffer();
  const archive::TAESContext base = Keyed();
  for (auto _ : state) {
    archive::TAESContext ctx = base;
    for (size_t i = 0; i < d.size(); i += kRefill) step(d.data() + i, kRefill, ctx);
    uint8_t mac[10];
    archive::ZipAesEnd(mac, ctx);
    benchmark::DoNotOptimize(mac);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
  state.SetLabel(archive::CpuFeatures().AES && archive::CpuFeatures().SHA ? "aes-ni+sha" : "portable");
}

void BM_ZipAesDecrypt(benchmark::State& state) { Run(state, archive::ZipAesDecrypt); }

void BM_ZipAesDecryptPortable(benchmark::State& state) {
  archive::TCpuFeaturesOverride portable(archive::TCpuFeatures{});
  Run(state, archive::ZipAesDecrypt);
}

void BM_AesCtrOnly(benchmark::State& state) { Run(state, archive::AesCtrCrypt); }

void BM_HmacSha1Only(benchmark::State& state) {
  Run(state, [](uint8_t* p, size_t n, archive::TAESContext& c) { archive::HmacSha1Data(c.Hmac, p, n); });
}

void BM_TraditionalDecrypt(benchmark::State& state) {
  auto& d = Buffer();
  for (auto _ : state) {
    archive::TZipCryptKeys k = archive::ZipCryptInitKeys("41260375");
    for (size_t i = 0; i < d.size(); i += kRefill) archive::ZipCryptDecrypt(k, d.data() + i, kRefill);
    benchmark::DoNotOptimize(k);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

BENCHMARK(BM_ZipAesDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AesCtrOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HmacSha1Only)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipAesDecryptPortable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraditionalDecrypt)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
