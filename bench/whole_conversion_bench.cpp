// One whole conversion of a synthetic large school through the main window,
// from the click on "选择" to the success message: the scripted screen
// answers both file dialogs, and the time between the screen calls the
// window makes splits the run into its phases:
//   pick      the open dialog's answer to the end of the click (unpacking "info.dll")
//   template  the save dialog's answer to the template reader's last event pump
//   listing   from there to the hourglass (opening the old database, listing its tables)
//   database  the hourglass to the normal cursor (read, switch, write, renumber)
//   deliver   the normal cursor to the success message (the copy to the target)
// The school: 500 classes in ten grades, 499 teachers, 30 subjects taught in
// every grade, 20,000 teaching assignments and 50,000 timetable rows, packed
// with Info-ZIP's traditional encryption as old backups are.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

namespace {

using Clock = std::chrono::steady_clock;

constexpr synthetic::SchoolSize kLargeSchool = {500, 499, 50000, 20000};

const synthetic::SchoolNames kNames = {
    [](int g) { return "高" + std::to_string(g) + "年级"; },
    [](int g, int c) { return "高" + std::to_string(g) + "(" + std::to_string(c) + ")班"; },
    [](int s) { return "课程" + std::to_string(s); },
    [](int s) { return "课" + std::to_string(s); },
    [](int t) { return "老师" + std::to_string(t); },
};

bool Zip(const std::string& folder, const std::string& archive, const std::string& entry) {
  const std::string command = "cd '" + folder + "' && zip -q -X -P '" + tool::ArchivePassword() + "' '" +
                              archive + "' '" + entry + "'";
  return std::system(command.c_str()) == 0;
}

// The program folder with its template archive, and the old backup beside it.
struct Setup {
  std::string program, backup, target;
  bool ready = false;
};

const Setup& Files() {
  static Setup s = [] {
    Setup made;
    const std::string root = rtl::ProgramFolder() + "whole-conversion-bench/";
    std::system(("rm -rf '" + root + "'").c_str());
    made.program = root + "program/";
    const std::string stage = root + "stage/";
    if (!rtl::ForceDirectories(made.program) || !rtl::ForceDirectories(stage)) return made;
    tool::CreateTemplateDatabase(
        stage + "Zel.tmp",
        tool::ReadTemplateSchema(rtl::ExtractFilePath(__FILE__) + "../resources/zel_template_schema.txt"));
    synthetic::BuildSchool(stage + "info.dll", kLargeSchool, kNames);
    made.backup = root + "large.lzt";
    made.target = root + "large.hvn";
    made.ready = Zip(stage, made.program + "Zel.ds", "Zel.tmp") && Zip(stage, made.backup, "info.dll");
    return made;
  }();
  return s;
}

// The scripted screen, noting when the window asks something of it.
class TimedUi : public testsupport::ScriptedUi {
 public:
  Clock::time_point open_answered{}, save_answered{}, last_pump{}, hourglass{}, normal{}, message{};
  int dialogs = 0;

  std::string FileDialog(const rtl::FileDialogRequest& request) override {
    std::string answer = ScriptedUi::FileDialog(request);
    (++dialogs == 1 ? open_answered : save_answered) = Clock::now();
    return answer;
  }
  bool ProcessMessages() override {
    last_pump = Clock::now();
    return false;
  }
  void SetCursor(int cursor) override {
    (cursor == rtl::crHourGlass ? hourglass : normal) = Clock::now();
    ScriptedUi::SetCursor(cursor);
  }
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    message = Clock::now();
    return ScriptedUi::MessageBox(text, caption, flags);
  }
};

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void BM_WholeConversion(benchmark::State& state) {
  const Setup& files = Files();
  if (!files.ready) {
    state.SkipWithError("the template or the backup could not be made (is zip installed?)");
    return;
  }
  rtl::SetProgramFolderOverride(files.program);
  rtl::Application().SetTitle(tool::ApplicationTitleText);
  std::vector<double> pick, templ, listing, database, deliver;
  for (auto _ : state) {
    state.PauseTiming();
    auto ui = std::make_unique<TimedUi>();
    ui->dialog_answers = {files.backup, files.target};
    tool::OldDbPath.clear();
    auto form = std::make_unique<tool::TForm1>();
    tool::Form1 = form.get();
    state.ResumeTiming();

    form->btnOpen->Click();
    const Clock::time_point picked = Clock::now();
    form->btnSave->Click();

    state.PauseTiming();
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
  state.counters["backup_MB"] = static_cast<double>(rtl::FileSize(files.backup)) / (1024.0 * 1024.0);
  state.counters["result_MB"] = static_cast<double>(rtl::FileSize(files.target)) / (1024.0 * 1024.0);
}

BENCHMARK(BM_WholeConversion)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
