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
#include "tool/settings.h"
#include "tool/template_schema.h"
#include "tool/zel_data.h"

namespace {

using Clock = std::chrono::steady_clock;
using jet::Value;

constexpr int kClasses = 500, kTeachers = 499, kTimetable = 50000, kAssignments = 20000;
constexpr int kGrades = 10, kSubjects = 30;

jet::ColumnSpec Long(const char* name) { return {name, jet::ColumnType::Long}; }
jet::ColumnSpec Text(const char* name) { return {name, jet::ColumnType::Text, 50}; }

void Append(jet::Database& db, const char* table, const std::vector<std::vector<Value>>& rows) {
  const jet::Table& t = db.GetTable(table);
  for (const auto& r : rows) {
    std::vector<std::pair<int, Value>> values;
    for (size_t i = 0; i < r.size(); ++i) values.emplace_back(static_cast<int>(i), r[i]);
    db.AppendRow(t, values);
  }
}

void BuildLargeSchool(const std::string& path) {
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, {"2BanJi", {Long("id"), Long("JiId"), Text("Ji"), Text("banjiname")}, {}});
  jet::CreateTable(*db, {"3jieshu", {Long("XqNum"), Long("ShangWu"), Long("XiaWu")}, {}});
  jet::CreateTable(*db, {"4Kemu",
                         {Long("id"), Long("Kemuid"), Text("name"), Text("Name_Jian"), Long("XiaoMaxJie"),
                          Long("lianpai"), Long("JiId"), Long("JieShu")},
                         {}});
  jet::CreateTable(*db, {"5Jiaoshi", {Long("id"), Text("name"), Text("Name_Jian")}, {}});
  jet::CreateTable(*db, {"6Renke", {Long("JiaoShiId"), Long("BanJi"), Long("Kemu"), Long("JieShu")}, {}});
  jet::CreateTable(*db, {"GuDin", {Long("Id"), Text("info")}, {}});
  jet::CreateTable(
      *db, {"KeChenAll", {Long("JiId"), Long("xinqi"), Long("Jie"), Text("ShiJian"), Text("GudinName")}, {}});
  jet::CreateTable(
      *db, {"kechen", {Long("xinqi"), Long("jie"), Long("banjiid"), Long("jiaoshiid"), Long("KeMuId")}, {}});

  const int per_grade = kClasses / kGrades;
  std::vector<std::vector<Value>> rows;
  for (int c = 1; c <= kClasses; ++c) {
    const int g = (c - 1) / per_grade + 1;
    rows.push_back({Value::Long(c), Value::Long(g), Value::Text("高" + std::to_string(g) + "年级"),
                    Value::Text("高" + std::to_string(g) + "(" + std::to_string(c) + ")班")});
  }
  Append(*db, "2BanJi", rows);
  Append(*db, "3jieshu", {{Value::Long(5), Value::Long(4), Value::Long(4)}});
  rows.clear();
  for (int s = 1; s <= kSubjects; ++s)
    for (int g = 1; g <= kGrades; ++g)
      rows.push_back({Value::Long((s - 1) * kGrades + g), Value::Long(s),
                      Value::Text("课程" + std::to_string(s)), Value::Text("课" + std::to_string(s)),
                      Value::Long(2), Value::Long(1), Value::Long(g), Value::Long(1 + (s + g) % 5)});
  Append(*db, "4Kemu", rows);
  rows.clear();
  for (int t = 1; t <= kTeachers; ++t)
    rows.push_back(
        {Value::Long(t), Value::Text("老师" + std::to_string(t)), Value::Text("师" + std::to_string(t))});
  Append(*db, "5Jiaoshi", rows);
  rows.clear();
  for (int i = 0; i < kAssignments; ++i)
    rows.push_back({Value::Long(i % kTeachers + 1), Value::Long(i % kClasses + 1),
                    Value::Long(i % (kSubjects * kGrades) + 1), Value::Long(4)});
  Append(*db, "6Renke", rows);
  rows.clear();
  for (int b = 1; b <= 20; ++b) rows.push_back({Value::Long(b), Value::Text("公共时间" + std::to_string(b))});
  Append(*db, "GuDin", rows);
  rows.clear();
  for (int j = 1; j <= 8; ++j)
    rows.push_back({Value::Long(0), Value::Long(1), Value::Long(j),
                    Value::Text(std::to_string(7 + j) + ":00"), Value::Text("")});
  for (int g = 1; g <= kGrades; ++g)
    for (int k = 0; k < 3; ++k)
      rows.push_back({Value::Long(g), Value::Long(k + 1), Value::Long(8 - k), Value::Text(""),
                      Value::Text(k == 0 ? "IsNoKe" : "活动" + std::to_string(k))});
  Append(*db, "KeChenAll", rows);
  rows.clear();
  for (int i = 0; i < kTimetable; ++i)
    rows.push_back({Value::Long(i % 5 + 1), Value::Long(i / 5 % 8 + 1), Value::Long(i % kClasses + 1),
                    Value::Long(i % kTeachers + 1), Value::Long(i % (kSubjects * kGrades) + 1)});
  Append(*db, "kechen", rows);
}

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
    BuildLargeSchool(stage + "info.dll");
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
