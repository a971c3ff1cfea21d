// One run of the program for the end-to-end tests: a scratch program folder
// holding a copy of the built template archive "Zel.ds", the main window, the
// scripted screen answering its dialogs and boxes, and clicks that end in the
// default error box as the window's own do. Old backups are made by real zip
// tools from databases made by the engine.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rtl/files.h"
#include "rtl/forms.h"
#include "rtl/paths.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"
#include "tool/settings.h"
#include "tool/zel_data.h"

namespace e2e {

// Where the build puts the program, "Zel.ds", "sample.lzt" and makesample.
inline std::string BinDir() { return DBC_BIN_DIR "/"; }

using Lines = std::vector<std::string>;
using testsupport::TableLines;

// S as one word of the shell, whatever it holds.
inline std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (const char ch : s) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// Runs Command in Folder; fails the test with its output when it fails.
inline void RunIn(const std::string& folder, const std::string& command) {
  std::string out;
  const int status = testsupport::RunCommand("cd " + Quoted(folder) + " && " + command + " 2>&1", &out);
  ASSERT_EQ(status, 0) << command << "\n" << out;
}

// The database of the sample school, as the build's makesample makes it.
inline void MakeSampleDatabase(const std::string& path) {
  RunIn(rtl::ExtractFilePath(path), Quoted(BinDir() + "makesample") + " " + Quoted(path));
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the end-to-end tests make their backups with the POSIX zip tools";
#endif
    REQUIRE_COMMAND("zip");
    REQUIRE_COMMAND("unzip");
    if (!rtl::FileExists(BinDir() + "Zel.ds")) GTEST_SKIP() << "the template archive was not built";
    UseProgramFolder(folder.path());
    rtl::Application().SetTitle(tool::ApplicationTitleText);
    tool::OldDbPath.clear();
    form = std::make_unique<tool::TForm1>();
    tool::Form1 = form.get();
  }
  void TearDown() override {
    tool::Form1 = nullptr;
    form.reset();
    tool::OldDbPath.clear();
    rtl::testing::ClearFaults();
    rtl::SetProgramFolderOverride("");
  }

  // The program ended and started again in the same folder.
  void Restart() {
    tool::Form1 = nullptr;
    form.reset();
    tool::OldDbPath.clear();
    form = std::make_unique<tool::TForm1>();
    tool::Form1 = form.get();
  }

  // Makes Path (ending in '/') the program folder, with the template archive.
  void UseProgramFolder(const std::string& path) {
    ASSERT_TRUE(rtl::ForceDirectories(path));
    ASSERT_TRUE(rtl::CopyFile(BinDir() + "Zel.ds", path + "Zel.ds", false));
    rtl::SetProgramFolderOverride(path);
    program_folder = path;
  }

  std::string Program(const std::string& name) const { return program_folder + name; }

  // A click as the window runs it: an exception ends in the default error box.
  void Click(rtl::TSpeedButton* button) {
    try {
      button->Click();
    } catch (...) {
      rtl::Application().HandleException();
    }
  }
  // "选择" answered with Path ("" = cancel).
  void Pick(const std::string& path) {
    ui.dialog_answers.push_back(path);
    Click(form->btnOpen);
  }
  // "保存为新数据库" answered with Target ("" = cancel), when it asks.
  void Save(const std::string& target) {
    ui.dialog_answers.push_back(target);
    Click(form->btnSave);
  }

  // The boxes shown so far, in order: the tool's messages as they read, the
  // default error box as "error: " + its text, a question as "ask: " + text.
  Lines Boxes() const {
    Lines out;
    for (const auto& c : ui.Calls(testsupport::UiCall::MessageBox)) {
      if (c.flags == rtl::MB_OK) {
        out.push_back(c.text);
      } else if (c.flags == (rtl::MB_OK | rtl::MB_ICONSTOP)) {
        out.push_back("error: " + c.text);
      } else {
        out.push_back("ask: " + c.text);
      }
    }
    return out;
  }
  std::vector<int> Cursors() const {
    std::vector<int> out;
    for (const auto& c : ui.Calls(testsupport::UiCall::SetCursor)) out.push_back(c.value);
    return out;
  }
  // Names in the program folder, sorted.
  Lines FolderListing() const {
    std::string out;
    testsupport::RunCommand("ls -A " + Quoted(program_folder), &out);
    Lines names;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
      names.push_back(out.substr(start, end - start));
    return names;
  }

  testsupport::TempDir folder;   // the program folder, unless a test moves it
  std::string program_folder;    // with a trailing '/'
  testsupport::TempDir outside;  // where backups come from and results go
  testsupport::ScriptedUi ui;
  std::unique_ptr<tool::TForm1> form;
};

}  // namespace e2e
