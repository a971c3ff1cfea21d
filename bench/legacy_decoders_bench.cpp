// Decoding speed of the legacy methods, in MB/s of output: every shrink,
// reduce and implode entry of the fixtures decoded in process, again and
// again (no tool writes these methods, so no larger inputs can be made), with
// the reader's refills, flushes and CRC, output discarded. Whole archives are
// decoded too, as `unzip -t` tests them; bench/legacy_unzip.sh times unzip on
// the same archives. Goal: at least 100 MB/s per method, faster than unzip.
//
// Fixtures from DBC_FIXTURES_DIR, else ../shared/fixtures beside the source tree.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tests/archive/decode_driver.h"
#include "../tests/archive/raw_zip.h"

namespace {

std::string FixturesDir() {
  if (const char* env = std::getenv("DBC_FIXTURES_DIR")) return env;
  const std::string source = __FILE__;
  return source.substr(0, source.rfind("/bench/")) + "/../shared/fixtures";
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

const char* const kArchives[] = {"hw-shrink.zip",  "hw-shrink-comment.zip",   "hw-reduce1.zip",
                                 "hw-reduce3.zip", "hw-implode-8k-nolit.zip", "hw-implode-4k-lit.zip"};

struct Entry {
  std::string data;
  decodetest::TMemoryDecoder::TEntry entry;
};

std::vector<Entry> EntriesOf(const std::string& archive, uint16_t first, uint16_t last) {
  std::vector<Entry> out;
  const std::string zip = ReadAll(FixturesDir() + "/zip/" + archive);
  for (const auto& e : rawzip::Entries(zip))
    if (e.method >= first && e.method <= last)
      out.push_back({zip.substr(e.data, e.csize), {e.method, e.flags, -1, e.usize}});
  return out;
}

void Decode(benchmark::State& state, const std::vector<Entry>& entries) {
  if (entries.empty()) {
    state.SkipWithError("fixtures not found (set DBC_FIXTURES_DIR)");
    return;
  }
  std::vector<std::unique_ptr<rtl::TMemoryStream>> inputs;
  for (const auto& e : entries) inputs.push_back(std::make_unique<rtl::TMemoryStream>(e.data));
  decodetest::TMemoryDecoder decoder;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < entries.size(); ++i) {
      inputs[i]->SetPosition(0);
      decodetest::TDiscardStream out;
      const decodetest::TDecoded r =
          decoder.Decode(*inputs[i], static_cast<int64_t>(entries[i].data.size()), entries[i].entry, &out);
      if (!r.Error.empty()) state.SkipWithError(r.Error.c_str());
      bytes += entries[i].entry.UncompressedSize;
    }
  }
  state.SetBytesProcessed(bytes);
}

void BM_Method(benchmark::State& state, uint16_t first, uint16_t last) {
  static std::vector<Entry> entries;
  entries.clear();
  for (const char* a : kArchives) {
    auto more = EntriesOf(a, first, last);
    entries.insert(entries.end(), more.begin(), more.end());
  }
  Decode(state, entries);
}

void BM_Archive(benchmark::State& state, const char* archive) { Decode(state, EntriesOf(archive, 0, 8)); }

}  // namespace

BENCHMARK_CAPTURE(BM_Method, shrink, 1, 1);
BENCHMARK_CAPTURE(BM_Method, reduce, 2, 5);
BENCHMARK_CAPTURE(BM_Method, implode, 6, 6);
BENCHMARK_CAPTURE(BM_Archive, hw_shrink, "hw-shrink.zip");
BENCHMARK_CAPTURE(BM_Archive, hw_implode_8k_nolit, "hw-implode-8k-nolit.zip");
BENCHMARK_CAPTURE(BM_Archive, hw_implode_4k_lit, "hw-implode-4k-lit.zip");
BENCHMARK_CAPTURE(BM_Archive, hw_reduce1, "hw-reduce1.zip");
BENCHMARK_MAIN();
