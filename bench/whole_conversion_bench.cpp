// The whole conversion (whole_conversion.h) as a Google Benchmark, with the
// median of each phase as a counter.
#include "whole_conversion.h"

#include <benchmark/benchmark.h>

namespace {

const wholeconv::Setup& Files() {
  static const wholeconv::Setup s =
      wholeconv::Make(rtl::ProgramFolder() + "whole-conversion-bench/",
                      rtl::ExtractFilePath(__FILE__) + "../resources/zel_template_schema.txt");
  return s;
}

void BM_WholeConversion(benchmark::State& state) {
  const wholeconv::Setup& files = Files();
  if (!files.ready) {
    state.SkipWithError("the template or the backup could not be made (is zip installed?)");
    return;
  }
  rtl::SetProgramFolderOverride(files.program);
  rtl::Application().SetTitle(tool::ApplicationTitleText);
  std::vector<double> pick, templ, listing, database, deliver;
  for (auto _ : state) {
    const wholeconv::Phases p = wholeconv::RunOnce(files);
    if (!p.ok) {
      state.SkipWithError("the conversion did not end in the success message");
      break;
    }
    state.SetIterationTime(p.total / 1000.0);
    pick.push_back(p.pick);
    templ.push_back(p.templ);
    listing.push_back(p.listing);
    database.push_back(p.database);
    deliver.push_back(p.deliver);
  }
  rtl::SetProgramFolderOverride("");
  state.counters["pick_ms"] = wholeconv::Median(pick);
  state.counters["template_ms"] = wholeconv::Median(templ);
  state.counters["listing_ms"] = wholeconv::Median(listing);
  state.counters["database_ms"] = wholeconv::Median(database);
  state.counters["deliver_ms"] = wholeconv::Median(deliver);
  state.counters["backup_MB"] = static_cast<double>(rtl::FileSize(files.backup)) / (1024.0 * 1024.0);
  state.counters["result_MB"] = static_cast<double>(rtl::FileSize(files.target)) / (1024.0 * 1024.0);
}

BENCHMARK(BM_WholeConversion)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
