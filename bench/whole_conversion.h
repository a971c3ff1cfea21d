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
// with Info-ZIP's traditional encryption as old backups are. Shared by the
// Google Benchmark program and the plain timing program that also runs on
// Windows.
#pragma once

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

namespace wholeconv {

using Clock = std::chrono::steady_clock;

constexpr synthetic::SchoolSize kLargeSchool = {500, 499, 50000, 20000};

inline const synthetic::SchoolNames kNames = {
    [](int g) { return "高" + std::to_string(g) + "年级"; },
    [](int g, int c) { return "高" + std::to_string(g) + "(" + std::to_string(c) + ")班"; },
    [](int s) { return "课程" + std::to_string(s); },
    [](int s) { return "课" + std::to_string(s); },
    [](int t) { return "老师" + std::to_string(t); },
};

// The program folder with its template archive, and the old backup beside
// it, all under Root.
struct Setup {
  std::string program, backup, target;
  bool ready = false;
};

inline Setup Paths(const std::string& root) {
  Setup s;
  s.program = rtl::IncludeTrailingPathDelimiter(root) + "program" + rtl::PathDelim;
  s.backup = rtl::IncludeTrailingPathDelimiter(root) + "large.lzt";
  s.target = rtl::IncludeTrailingPathDelimiter(root) + "large.hvn";
  s.ready = rtl::FileExists(s.program + "Zel.ds") && rtl::FileExists(s.backup);
  return s;
}

// Packs with the build machine's Info-ZIP, as the old program's backups were.
inline bool Zip(const std::string& folder, const std::string& archive, const std::string& entry) {
  const std::string command = "cd '" + folder + "' && zip -q -X -P '" + tool::ArchivePassword() + "' '" +
                              archive + "' '" + entry + "'";
  return std::system(command.c_str()) == 0;
}

// Makes the files under Root afresh, for a school of Size (needs zip on the search path).
inline Setup Make(const std::string& root, const std::string& schema_file,
                  const synthetic::SchoolSize& size = kLargeSchool) {
  std::system(("rm -rf '" + root + "'").c_str());
  Setup made = Paths(root);
  const std::string stage = rtl::IncludeTrailingPathDelimiter(root) + "stage/";
  if (!rtl::ForceDirectories(made.program) || !rtl::ForceDirectories(stage)) return made;
  tool::CreateTemplateDatabase(stage + "Zel.tmp", tool::ReadTemplateSchema(schema_file));
  synthetic::BuildSchool(stage + "info.dll", size, kNames);
  made.ready = Zip(stage, made.program + "Zel.ds", "Zel.tmp") && Zip(stage, made.backup, "info.dll");
  return made;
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

inline double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The phases of one run in milliseconds; ok is false unless the run ended in
// the success message.
struct Phases {
  bool ok = false;
  double total = 0, pick = 0, templ = 0, listing = 0, database = 0, deliver = 0;
};

// One conversion; the caller has pointed the program folder at Files.program.
inline Phases RunOnce(const Setup& files) {
  Phases p;
  auto ui = std::make_unique<TimedUi>();
  ui->dialog_answers = {files.backup, files.target};
  tool::OldDbPath.clear();
  auto form = std::make_unique<tool::TForm1>();
  tool::Form1 = form.get();
  const Clock::time_point start = Clock::now();
  form->btnOpen->Click();
  const Clock::time_point picked = Clock::now();
  form->btnSave->Click();
  p.total = Ms(start, Clock::now());
  p.ok = ui->Messages() == std::vector<std::string>{"成功转换为新版数据库"};
  p.pick = Ms(ui->open_answered, picked);
  p.templ = Ms(ui->save_answered, ui->last_pump);
  p.listing = Ms(ui->last_pump, ui->hourglass);
  p.database = Ms(ui->hourglass, ui->normal);
  p.deliver = Ms(ui->normal, ui->message);
  tool::Form1 = nullptr;
  form.reset();
  return p;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace wholeconv
