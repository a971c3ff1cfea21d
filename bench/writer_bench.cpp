// The Jet writer at the pace of a conversion: N rows appended one post at a
// time to a keyed table like kechenbd, then the keys of N/10 rows of another
// keyed table renumbered in ascending key order, one post per row. Every post
// is written through to the file before it returns.
//
// Run: build-release/bench/writer_bench (or scripts/bench).
// Counters: posts_per_s over the timed posts; rss_MB is the peak resident size
// of the process during the run (rss_rise_MB above its start).
// Goal: 100,000 posts under 1 s, and the 100,000 run at most 12 x the 10,000 run.
//
// BM_AppendUniqueKey: 100,000 rows (a Long id, a name of 2 to 4 Chinese
// characters, distinct, in no particular order) appended one post at a time
// to a table whose one unique index is on the id (arg 0: integer keys) or on
// the name (arg 1: text keys, each computed from the General order's codes).
// Goal: the text-key run costs at most 1.5 x the integer-key run.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "jet/database.h"
#include "rtl/files.h"
#include "rtl/memory_usage.h"
#include "rtl/paths.h"

namespace {

using T = jet::ColumnType;

jet::TableSpec Kechen() {
  jet::TableSpec spec{"kechenbd", {}, {{"PrimaryKey", {"kechenid"}, true, false}}};
  for (const char* c : {"kechenid", "theday", "thejie", "theban", "thetea", "theke", "teshu"})
    spec.columns.push_back({c, T::Long});
  return spec;
}

jet::TableSpec Teachers() {
  return {"teabd",
          {{"teaid", T::Long}, {"teaname", T::Text, 50}, {"teaname2", T::Text, 50}, {"islock", T::Long}},
          {{"PrimaryKey", {"teaid"}, true, false}}};
}

std::string ScratchPath() {
  static const std::string dir = [] {
    std::string d = rtl::ExpandFileName("writer-bench-scratch");
    rtl::ForceDirectories(d);
    return d + "/";
  }();
  return dir + "bench.mdb";
}

void BM_AppendThenRenumber(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int renumbered = n / 10;
  const std::string path = ScratchPath();
  int64_t peak = 0, rise = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rtl::DeleteFile(path);
    jet::CreateDatabase(path);
    auto db = jet::Database::Open(path, true);
    jet::CreateTable(*db, Kechen());
    jet::CreateTable(*db, Teachers());
    const jet::Table& kechen = db->GetTable("kechenbd");
    const jet::Table& teachers = db->GetTable("teabd");
    // Teachers with keys 2, 4, 6, ... so that every renumbered key changes.
    for (int i = 0; i < renumbered; ++i)
      db->AppendRow(teachers, {{0, jet::Value::Long(2 * (i + 1))},
                               {1, jet::Value::Text("Teacher " + std::to_string(i))},
                               {3, jet::Value::Long(0)}});
    std::vector<jet::Row> rows = db->ReadAll(teachers);
    std::sort(rows.begin(), rows.end(), [](const jet::Row& a, const jet::Row& b) {
      return a.values[0].AsInt64() < b.values[0].AsInt64();
    });
    rtl::ResetPeakResident();
    const int64_t start = rtl::CurrentResidentBytes();
    state.ResumeTiming();
    for (int i = 0; i < n; ++i)
      db->AppendRow(kechen, {{0, jet::Value::Long(i)},
                             {1, jet::Value::Long(1 + i % 5)},
                             {2, jet::Value::Long(1 + i % 8)},
                             {3, jet::Value::Long(1 + i % 40)},
                             {4, jet::Value::Long(1 + i % 120)},
                             {5, jet::Value::Long(1 + i % 30)},
                             {6, jet::Value::Long(0)}});
    int32_t counter = 0;
    for (const jet::Row& r : rows) db->UpdateRow(teachers, r.id, {{0, jet::Value::Long(++counter)}});
    state.PauseTiming();
    peak = std::max(peak, rtl::PeakResidentBytes());
    rise = std::max(rise, rtl::PeakResidentBytes() - start);
    db.reset();
    state.ResumeTiming();
  }
  rtl::DeleteFile(path);
  const double posts = static_cast<double>(n + renumbered);
  state.counters["posts"] = posts;
  state.counters["posts_per_s"] = benchmark::Counter(posts, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["rss_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["rss_rise_MB"] = static_cast<double>(rise) / (1024.0 * 1024.0);
}

BENCHMARK(BM_AppendThenRenumber)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Name I of 2 to 4 characters from the CJK block U+4E00..U+9FA5: the first
// two characters already tell every I below 20902^2 apart.
std::string ChineseName(int i) {
  constexpr uint32_t kCount = 0x9FA6 - 0x4E00;
  const uint32_t x = static_cast<uint32_t>(i);
  uint32_t chars[4] = {x % kCount, (x / kCount + (x % kCount) * 37) % kCount, (x * 7 + 11) % kCount,
                       (x * 13 + 5) % kCount};
  std::string out;
  for (int k = 0; k < 2 + i % 3; ++k) {
    const uint32_t c = 0x4E00 + chars[k];
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

void BM_AppendUniqueKey(benchmark::State& state) {
  const bool text_key = state.range(0) != 0;
  constexpr int n = 100000;
  const std::string path = ScratchPath();
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back(ChineseName(i));
  for (auto _ : state) {
    state.PauseTiming();
    rtl::DeleteFile(path);
    jet::CreateDatabase(path);
    auto db = jet::Database::Open(path, true);
    jet::CreateTable(*db, {"names",
                           {{"id", T::Long}, {"name", T::Text, 50}},
                           {{text_key ? "byname" : "byid", {text_key ? "name" : "id"}, false, true}}});
    const jet::Table& t = db->GetTable("names");
    state.ResumeTiming();
    for (int i = 0; i < n; ++i)
      db->AppendRow(t, {{0, jet::Value::Long(i)}, {1, jet::Value::Text(names[static_cast<size_t>(i)])}});
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  rtl::DeleteFile(path);
  state.SetLabel(text_key ? "unique Chinese name" : "unique Long id");
  state.counters["posts_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_AppendUniqueKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
