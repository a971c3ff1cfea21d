// CRC-32 throughput on one 64 MiB buffer: ours (carry-less multiply and the
// portable slicing path) beside zlib's crc32. Goal: at least zlib's speed.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "archive/cpu_features.h"
#include "archive/crc32.h"

namespace {

// Four benchmarks time checksum passes over one shared buffer, so their rates compare directly.
// The buffer is filled on the first call and kept for the process. Each benchmark fetches it ahead
// of its timed loop, which keeps the filling out of the results. The fixed seed gives the same
// bytes on every run.
const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(64u << 20);
    std::mt19937_64 rng(42);
    // The length is a multiple of 8, so i + k stays inside the buffer while each draw supplies
    // eight bytes, lowest first.
    for (size_t i = 0; i < d.size(); i += 8) {
      const uint64_t v = rng();
      for (int k = 0; k < 8; ++k) d[i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    return d;
  }();
  return data;
}

void BM_Crc32_Ours(benchmark::State& state) {
  const auto& d = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(archive::Crc32(0, d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
  state.SetLabel(archive::CpuFeatures().PCLMUL ? "pclmul" : "portable");
}

void BM_Crc32_OursPortable(benchmark::State& state) {
  const auto& d = Buffer();
  archive::TCpuFeaturesOverride portable(archive::TCpuFeatures{});
  for (auto _ : state) benchmark::DoNotOptimize(archive::Crc32(0, d.data(), d.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

// The extraction path feeds 32 KiB output windows one at a time.
void BM_Crc32_Ours32KWindows(benchmark::State& state) {
  const auto& d = Buffer();
  for (auto _ : state) {
    // The raw register is carried across the 2,048 windows of a pass; the closing inversion is
    // left out, as its cost would not show.
    uint32_t reg = 0xFFFFFFFF;
    for (size_t i = 0; i < d.size(); i += 32768) reg = archive::Crc32Update(reg, d.data() + i, 32768);
    benchmark::DoNotOptimize(reg);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_Crc32_Zlib(benchmark::State& state) {
  const auto& d = Buffer();
  for (auto _ : state) {
    // This call returns zlib's starting value, which the four 16 MiB calls then carry on.
    uLong c = crc32(0, Z_NULL, 0);
    // zlib takes 32-bit lengths.
    for (size_t i = 0; i < d.size(); i += 1u << 24) c = crc32(c, d.data() + i, 1u << 24);
    benchmark::DoNotOptimize(c);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

BENCHMARK(BM_Crc32_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_Ours32KWindows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_OursPortable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32_Zlib)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
