// Directory reading: a 10,000-entry archive through the central directory,
// the same archive rebuilt from its local headers (byte-wise scan through the
// buffered stream), and byte-wise reads through TS_BufferStream.
// Goals: the central read well under 100 ms; the rebuild within a few times it;
// byte-wise buffered reads at hundreds of MB/s (no system call per byte).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/buffer_stream.h"
#include "archive/zip_reader.h"
#include "rtl/stream.h"

namespace {

std::string U16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// Writes an archive of Count stored 100-byte entries; without its end record when Cut.
std::string MakeArchive(int count, bool cut) {
  const std::string path =
      (std::filesystem::temp_directory_path() / (cut ? "dbc-bench-cut.zip" : "dbc-bench.zip")).string();
  std::string local, central;
  const std::string data(100, 'd');
  for (int i = 0; i < count; ++i) {
    const std::string name = "folder" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".txt";
    const uint32_t offset = static_cast<uint32_t>(local.size());
    local += U32(0x04034B50) + U16(20) + U16(0) + U16(0) + U32(0x5A21BF7D) + U32(0) + U32(100) + U32(100) +
             U16(static_cast<uint32_t>(name.size())) + U16(0) + name + data;
    central += U32(0x02014B50) + U16(0x0314) + U16(20) + U16(0) + U16(0) + U32(0x5A21BF7D) + U32(0) +
               U32(100) + U32(100) + U16(static_cast<uint32_t>(name.size())) + U16(0) + U16(0) + U16(0) +
               U16(0) + U32(0x20) + U32(offset) + name;
  }
  std::string all = local + central;
  if (!cut)
    all += U32(0x06054B50) + U16(0) + U16(0) + U16(static_cast<uint32_t>(count)) +
           U16(static_cast<uint32_t>(count)) + U32(static_cast<uint32_t>(central.size())) +
           U32(static_cast<uint32_t>(local.size())) + U16(0);
  std::ofstream(path, std::ios::binary) << all;
  return path;
}

void BM_LoadDirectory(benchmark::State& state) {
  const std::string path = MakeArchive(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    archive::TZipReader r;
    r.SetZipName(path);
    r.LoadDirectory();
    benchmark::DoNotOptimize(r.EntryCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RebuildFromLocalHeaders(benchmark::State& state) {
  const std::string path = MakeArchive(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    archive::TZipReader r;
    r.IncompleteZipMode = archive::izAssumeBad;
    r.SetZipName(path);
    r.LoadDirectory();
    benchmark::DoNotOptimize(r.EntryCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BufferedByteReads(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "dbc-bench-bytes.bin").string();
  std::ofstream(path, std::ios::binary) << std::string(16u << 20, 'x');
  for (auto _ : state) {
    archive::TLFNFileStream s(path, rtl::fmOpenRead, false, 8192);
    uint8_t b;
    int64_t n = 0;
    while (s.Read(&b, 1) == 1) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * (int64_t{16} << 20));
}

}  // namespace

BENCHMARK(BM_LoadDirectory)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildFromLocalHeaders)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferedByteReads)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
