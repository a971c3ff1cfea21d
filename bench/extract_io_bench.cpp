// The extraction input and output layer: Inflate and UnStore over the reader's
// 32 KB refills and flushes (with its CRC-32 and size check, output
// discarded), beside the floor of zlib's inflate and crc32 over the same
// buffers without the reader. 32 MiB of half text, half noise.
// Goal: the layer costs little over the floor.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>

#include "../tests/archive/decode_driver.h"
#include "../tests/archive/zip_builder.h"

namespace {

const std::string& Plain() {
  static const std::string data = [] {
    const std::string words = "timetable lesson teacher class grade subject period day week room ";
    std::string d(32u << 20, '\0');
    std::mt19937 rng(7);
    for (size_t i = 0; i < d.size(); ++i)
      d[i] = (i / 4096) % 2 == 0 ? words[(i + rng() % 3) % words.size()] : static_cast<char>(rng());
    return d;
  }();
  return data;
}

const std::string& Packed() {
  static const std::string packed = zipbuild::RawDeflate(Plain());
  return packed;
}

void Run(benchmark::State& state, uint16_t method, const std::string& data) {
  decodetest::TMemoryDecoder decoder;
  rtl::TMemoryStream input(data);
  for (auto _ : state) {
    input.SetPosition(0);
    decodetest::TDiscardStream out;
    const auto r = decoder.Decode(input, static_cast<int64_t>(data.size()),
                                  {method, 0, -1, static_cast<int64_t>(Plain().size())}, &out);
    if (!r.Error.empty()) state.SkipWithError(r.Error.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Plain().size()));
}

void BM_Inflate(benchmark::State& state) { Run(state, 8, Packed()); }
void BM_UnStore(benchmark::State& state) { Run(state, 0, Plain()); }

// zlib alone: inflate into a 32 KB window, CRC of each window.
void BM_InflateFloor(benchmark::State& state) {
  const std::string& in = Packed();
  std::string window(32768, '\0');
  for (auto _ : state) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    uLong crc = 0;
    int r;
    do {
      z.next_out = reinterpret_cast<Bytef*>(window.data());
      z.avail_out = static_cast<uInt>(window.size());
      r = inflate(&z, Z_NO_FLUSH);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(window.data()),
                  static_cast<uInt>(window.size() - z.avail_out));
    } while (r == Z_OK);
    inflateEnd(&z);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Plain().size()));
}

}  // namespace

BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnStore)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
