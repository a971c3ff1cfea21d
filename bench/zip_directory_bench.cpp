// Directory reading: a 10,000-entry archive through the central directory,
// the same archive rebuilt from its local headers (byte-wise scan through the
// buffered stream), and byte-wise reads through TS_BufferStream.
// Goals: the central read well under 100 ms; the rebuild within a few times it;
// byte-wise buffered reads at hundreds of MB/s (no system call per byte).
// BM_LoadDirectoryOrder: archives of 10,000 to 800,000 empty entries whose
// central records run in ascending or descending offset order; goal: the
// time per entry (per_entry) stays flat across the sizes in both orders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/buffer_stream.h"
#include "archive/zip_reader.h"
#include "rtl/stream.h"

namespace {

std::string U16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
std::string U64(uint64_t v) { return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32)); }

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

// Count empty stored entries; the central records in descending offset order when Descending.
std::string MakeOrderedArchive(int count, bool descending) {
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("dbc-bench-order-" + std::to_string(count) + (descending ? "-desc.zip" : "-asc.zip")))
          .string();
  std::string local;
  std::vector<std::string> records;
  records.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string name = "folder" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".txt";
    const uint32_t offset = static_cast<uint32_t>(local.size());
    local += U32(0x04034B50) + U16(20) + U16(0) + U16(0) + U32(0x5A21BF7D) + U32(0) + U32(0) + U32(0) +
             U16(static_cast<uint32_t>(name.size())) + U16(0) + name;
    records.push_back(U32(0x02014B50) + U16(0x0314) + U16(20) + U16(0) + U16(0) + U32(0x5A21BF7D) + U32(0) +
                      U32(0) + U32(0) + U16(static_cast<uint32_t>(name.size())) + U16(0) + U16(0) + U16(0) +
                      U16(0) + U32(0x20) + U32(offset) + name);
  }
  if (descending) std::reverse(records.begin(), records.end());
  std::string central;
  for (const std::string& r : records) central += r;
  // More than 65,535 entries: the counts live in a Zip64 end record.
  const uint64_t cd_offset = local.size(), cd_size = central.size();
  std::string all = local + central;
  const uint64_t z64 = all.size();
  all += U32(0x06064B50) + U64(44) + U16(45) + U16(45) + U32(0) + U32(0) + U64(static_cast<uint64_t>(count)) +
         U64(static_cast<uint64_t>(count)) + U64(cd_size) + U64(cd_offset);
  all += U32(0x07064B50) + U32(0) + U64(z64) + U32(1);
  all += U32(0x06054B50) + U16(0) + U16(0) + U16(0xFFFF) + U16(0xFFFF) + U32(0xFFFFFFFF) + U32(0xFFFFFFFF) +
         U16(0);
  std::ofstream(path, std::ios::binary) << all;
  return path;
}

void BM_LoadDirectoryOrder(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string path = MakeOrderedArchive(count, state.range(1) != 0);
  for (auto _ : state) {
    archive::TZipReader r;
    r.DoProcessMessages = false;
    r.SetZipName(path);
    r.LoadDirectory();
    if (r.EntryCount() != count) state.SkipWithError("entries lost");
  }
  state.SetLabel(state.range(1) != 0 ? "descending" : "ascending");
  state.counters["per_entry"] =
      benchmark::Counter(static_cast<double>(count),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::filesystem::remove(path);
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
BENCHMARK(BM_LoadDirectoryOrder)
    ->ArgsProduct({{10000, 100000, 200000, 400000, 800000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_RebuildFromLocalHeaders)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferedByteReads)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
