// The Jet writer at the pace of a conversion: N rows appended one post at a
// time to a keyed table like kechenbd, then the keys of N/10 rows of another
// keyed table renumbered in ascending key order, one post per row. Every post
// is written through to the file before it returns.
//
// Run: build-release/bench/writer_bench (or scripts/bench).
// Counters: posts_per_s over the timed posts; rss_MB is the peak resident size
// of the process during the run (rss_rise_MB above its start).
// Goal: 100,000 posts under 1 s, and the 100,000 run at most 12 x the 10,000 run.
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

}  // namespace

BENCHMARK_MAIN();
