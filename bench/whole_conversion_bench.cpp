// The whole conversion of whole_conversion.h (its phases, the large school)
// as a Google Benchmark, with the process's peak memory over the run (the
// peak resident size, reset before each run) beside it; and the same school
// with ten times its timetable rows. The second run also reports how much
// the peak grew per written row between the two (goal: under 64 bytes).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"
#include "rtl/files.h"
#include "rtl/forms.h"
#include "rtl/paths.h"
#include "support/scripted_ui.h"
#include "synthetic_school.h"
#include "tool/settings.h"
#include "tool/template_schema.h"
#include "tool/zel_data.h"
#include "whole_conversion.h"

namespace {

using wholeconv::Clock;
using wholeconv::kLargeSchool;
using wholeconv::Ms;
using wholeconv::Setup;
using wholeconv::TimedUi;

constexpr synthetic::SchoolSize kTenfoldTimetable = {500, 499, 500000, 20000};

// One folder per size of school, made once.
const Setup& Files(int timetable_rows) {
  static std::map<int, Setup> made_for;
  if (const auto it = made_for.find(timetable_rows); it != made_for.end()) return it->second;
  const synthetic::SchoolSize size =
      timetable_rows == kLargeSchool.timetable ? kLargeSchool : kTenfoldTimetable;
  return made_for[timetable_rows] = wholeconv::Make(
             rtl::ProgramFolder() + "whole-conversion-bench-" + std::to_string(timetable_rows) + "/",
             rtl::ExtractFilePath(__FILE__) + "../resources/zel_template_schema.txt", size);
}

// The process's resident size now and at its peak, in bytes (Linux); 0 when
// unknown. The peak is reset to the present size by ResetPeakMemory.
int64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key + ":", 0) == 0) return std::atoll(line.c_str() + key.size() + 1) * 1024;
  return 0;
}
// Memory the allocator kept from earlier runs goes back first, so a run's
// growth is its own.
void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The rows of the twelve new tables in File.
int64_t WrittenRows(const std::string& file) {
  auto db = jet::Database::Open(file, false);
  int64_t rows = 0;
  for (const char* table : {"jibd", "banbd", "daybd", "gudinbd", "jieshu", "kemubd", "kemujieshu",
                            "publictimebd", "teabd", "timebd", "renkebd", "kechenbd"})
    rows += db->CountRows(db->GetTable(table));
  return rows;
}

// Peak growth and written rows of the last run of each size, for the
// per-row figure.
std::map<int, std::pair<double, int64_t>>& Peaks() {
  static std::map<int, std::pair<double, int64_t>> peaks;
  return peaks;
}

void BM_WholeConversion(benchmark::State& state) {
  const int timetable_rows = static_cast<int>(state.range(0));
  const Setup& files = Files(timetable_rows);
  if (!files.ready) {
    state.SkipWithError("the template or the backup could not be made (is zip installed?)");
    return;
  }
  rtl::SetProgramFolderOverride(files.program);
  rtl::Application().SetTitle(tool::ApplicationTitleText);
  std::vector<double> pick, templ, listing, database, deliver;
  double peak_growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto ui = std::make_unique<TimedUi>();
    ui->dialog_answers = {files.backup, files.target};
    tool::OldDbPath.clear();
    auto form = std::make_unique<tool::TForm1>();
    tool::Form1 = form.get();
    ResetPeakMemory();
    const int64_t resident = StatusBytes("VmRSS");
    state.ResumeTiming();

    form->btnOpen->Click();
    const Clock::time_point picked = Clock::now();
    form->btnSave->Click();

    state.PauseTiming();
    peak_growth = std::max(peak_growth, static_cast<double>(StatusBytes("VmHWM") - resident));
    if (ui->Messages() != std::vector<std::string>{"成功转换为新版数据库"}) {
      state.SkipWithError("the conversion did not end in the success message");
      break;
    }
    pick.push_back(Ms(ui->open_answered, picked));
    templ.push_back(Ms(ui->save_answered, ui->last_pump));
    listing.push_back(Ms(ui->last_pump, ui->hourglass));
    database.push_back(Ms(ui->hourglass, ui->normal));
    deliver.push_back(Ms(ui->normal, ui->message));
    tool::Form1 = nullptr;
    form.reset();
    ui.reset();
    state.ResumeTiming();
  }
  rtl::SetProgramFolderOverride("");
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["pick_ms"] = median(pick);
  state.counters["template_ms"] = median(templ);
  state.counters["listing_ms"] = median(listing);
  state.counters["database_ms"] = median(database);
  state.counters["deliver_ms"] = median(deliver);
  const int64_t written = WrittenRows(files.target);
  Peaks()[timetable_rows] = {peak_growth, written};
  state.counters["written_rows"] = static_cast<double>(written);
  state.counters["peak_growth_MB"] = peak_growth / (1024.0 * 1024.0);
  if (timetable_rows != kLargeSchool.timetable && Peaks().count(kLargeSchool.timetable) != 0) {
    const auto [small_peak, small_rows] = Peaks()[kLargeSchool.timetable];
    state.counters["peak_bytes_per_extra_row"] =
        (peak_growth - small_peak) / static_cast<double>(written - small_rows);
  }
  state.counters["backup_MB"] = static_cast<double>(rtl::FileSize(files.backup)) / (1024.0 * 1024.0);
  state.counters["result_MB"] = static_cast<double>(rtl::FileSize(files.target)) / (1024.0 * 1024.0);
}

BENCHMARK(BM_WholeConversion)
    ->Arg(kLargeSchool.timetable)
    ->Arg(kTenfoldTimetable.timetable)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
