// One run of the program for the end-to-end tests: a scratch program folder
// holding a copy of the built template archive "Zel.ds", the main window, the
// scripted screen answering its dialogs and boxes, and clicks that end in the
// default error box as the window's own do. Old backups are made by real zip
// tools from databases made by the engine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
#ifdef _WIN32
#include "archive/zip_builder.h"  // tests/archive
#endif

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
#ifdef _WIN32
  std::string out;
  const std::string command = testsupport::ShellQuote(BinDir() + testsupport::ProgramFile("makesample")) +
                              " " + testsupport::ShellQuote(path) + " 2>&1";
  ASSERT_EQ(testsupport::RunCommand(command, &out), 0) << command << "\n" << out;
#else
  RunIn(rtl::ExtractFilePath(path), Quoted(BinDir() + "makesample") + " " + Quoted(path));
#endif
}

// Packs the files Names of Folder (relative to it) into a new Archive with
// Password: by the build machine's Info-ZIP, as old backups were; on
// Windows, where it does not run, by the zip builder (deflated, traditional
// encryption, as Info-ZIP writes them).
inline void ZipIn(const std::string& folder, const std::string& archive,
                  const std::vector<std::string>& names, const std::string& password) {
  rtl::DeleteFile(archive);
#ifdef _WIN32
  std::vector<zipbuild::FileEntry> entries;
  for (const std::string& name : names) {
    zipbuild::FileEntry e;
    e.name = name;
    e.data = testsupport::ReadFileBytes(folder + name);
    e.password = password;
    entries.push_back(e);
  }
  ASSERT_TRUE(zipbuild::WriteArchive(archive, entries)) << archive;
#else
  std::string list;
  for (const std::string& name : names) list += " " + Quoted(name);
  RunIn(folder, "zip -q -X -P " + Quoted(password) + " " + Quoted(archive) + list);
#endif
}

// The entry Name of the build's archive File ("sample.lzt", "Zel.ds") as the
// build machine's unzip reads it: run now, or on Windows, where it does not
// run, read on the build machine at build time. "" when it cannot be had.
inline std::string BuiltArchiveEntry(const std::string& file, const std::string& name) {
  std::string bytes;
#ifdef _WIN32
  const std::string made = DBC_BUILT_ENTRIES_DIR "/" + file + "/" + name;
  if (rtl::FileExists(made)) bytes = testsupport::ReadFileBytes(made);
#else
  testsupport::RunCommand(
      "unzip -p -P " + tool::ArchivePassword() + " " + Quoted(BinDir() + file) + " " + name, &bytes);
#endif
  return bytes;
}

// Names in Folder, in byte order.
inline Lines Listing(const std::string& folder) {
  Lines names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(
           std::filesystem::path(std::u8string(folder.begin(), folder.end())), ec)) {
    const std::u8string name = e.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Folder afresh and empty.
inline void FreshFolder(const std::string& folder) {
  const std::filesystem::path p(std::u8string(folder.begin(), folder.end()));
  std::error_code ec;
  std::filesystem::remove_all(p, ec);
  ASSERT_TRUE(std::filesystem::create_directories(p, ec)) << folder;
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    REQUIRE_COMMAND("zip");
    REQUIRE_COMMAND("unzip");
#endif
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
  Lines FolderListing() const { return Listing(program_folder); }

  testsupport::TempDir folder;   // the program folder, unless a test moves it
  std::string program_folder;    // with a trailing '/'
  testsupport::TempDir outside;  // where backups come from and results go
  testsupport::ScriptedUi ui;
  std::unique_ptr<tool::TForm1> form;
};

}  // namespace e2e
