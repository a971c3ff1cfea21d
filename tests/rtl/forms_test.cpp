// Form, control and dialog models: change reports, dialogs through the UI
// services, the application's boxes and the screen cursor.
#include "rtl/forms.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "rtl/controls.h"
#include "rtl/dialogs.h"
#include "rtl/exception.h"
#include "support/scripted_ui.h"

namespace {

using Change = rtl::TControl::Change;

// Repeating a setter with the same value must stay silent, so the seven calls before the
// comparison leave four reports, in call order. SetText is reported as a Caption change.
TEST(TControl, ReportsEachRealChangeOnce) {
  rtl::TEdit edit;
  std::vector<Change> seen;
  edit.SetOnChange([&](rtl::TControl& c, Change what) {
    EXPECT_EQ(&c, &edit);
    seen.push_back(what);
  });
  edit.SetBounds(1, 2, 3, 4);
  edit.SetBounds(1, 2, 3, 4);
  edit.SetText("路径");
  edit.SetText("路径");
  edit.SetEnabled(false);
  edit.SetEnabled(false);
  edit.SetVisible(false);
  EXPECT_EQ(seen, (std::vector<Change>{Change::Bounds, Change::Caption, Change::Enabled, Change::Visible}));
  EXPECT_EQ(edit.Caption(), "路径");
  // A null observer detaches the lambda, so the count stays at four although the text does change.
  edit.SetOnChange(nullptr);
  edit.SetText("x");  // no observer: nothing to call
  EXPECT_EQ(seen.size(), 4u);
}

TEST(TSpeedButton, ClickRunsOnClickWithTheButtonAsSender) {
  rtl::TSpeedButton button;
  button.Click();  // no handler: nothing happens
  rtl::TComponent* sender = nullptr;
  button.OnClick = [&](rtl::TComponent* s) { sender = s; };
  button.Click();
  EXPECT_EQ(sender, &button);
  // Click does not swallow what a handler throws; the exception reaches the caller.
  button.OnClick = [](rtl::TComponent*) { throw rtl::EListError("raised"); };
  EXPECT_THROW(button.Click(), rtl::EListError);
}

TEST(TOpenDialog, ExecuteSendsTheRequestAndKeepsTheChosenPath) {
  // The dialogs are never handed this object, yet their requests land in it, so it must exist
  // before Execute is called and outlive the calls.
  testsupport::ScriptedUi ui;
  // Answers are used in order, one per Execute: the first picks a file, the empty second one is a
  // cancel.
  ui.dialog_answers = {"/data/老.lzt", ""};
  rtl::TOpenDialog open;
  EXPECT_EQ(open.Options, rtl::ofHideReadOnly | rtl::ofEnableSizing);
  open.Filter = "老备份数据|*.lzt;*.dbs";
  open.InitialDir = "/data";
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName, "/data/老.lzt");
  // A cancel answers "" and leaves the name as it was.
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName, "/data/老.lzt");
  ASSERT_EQ(ui.dialog_requests.size(), 2u);
  // This reference is only used before the save dialog runs, since a further request may make the
  // container move its elements.
  const rtl::FileDialogRequest& first = ui.dialog_requests[0];
  EXPECT_FALSE(first.save);
  EXPECT_EQ(first.filter, "老备份数据|*.lzt;*.dbs");
  EXPECT_EQ(first.file_name, "");
  EXPECT_EQ(first.initial_dir, "/data");
  EXPECT_EQ(first.options, rtl::ofHideReadOnly | rtl::ofEnableSizing);
  // The second request starts from the name chosen by the first, so the dialog reopens where the
  // user left it.
  EXPECT_EQ(ui.dialog_requests[1].file_name, "/data/老.lzt");

  rtl::TSaveDialog save;
  // Or-ing the flag in keeps the default options that the dialog starts with.
  save.Options |= rtl::ofOverwritePrompt;
  save.FileName = "given";
  ui.dialog_answers = {"/out/new"};
  EXPECT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, "/out/new");
  EXPECT_TRUE(ui.dialog_requests.back().save);
  EXPECT_EQ(ui.dialog_requests.back().file_name, "given");
  EXPECT_NE(ui.dialog_requests.back().options & rtl::ofOverwritePrompt, 0u);
}

TEST(TApplication, BoxesCarryTheTitle) {
  testsupport::ScriptedUi ui;
  // The title is kept in the shared application object and outlasts this test, so tests that
  // depend on it set it themselves. An empty caption falls back to it, while a given caption wins.
  rtl::Application().SetTitle("标题");
  rtl::Application().MessageBox("text", "", rtl::MB_OK);
  rtl::Application().MessageBox("text", "own caption", rtl::MB_YESNO);
  ASSERT_EQ(ui.calls.size(), 2u);
  EXPECT_EQ(ui.calls[0].caption, "标题");
  EXPECT_EQ(ui.calls[1].caption, "own caption");
  EXPECT_EQ(ui.calls[1].flags, rtl::MB_YESNO);
}

TEST(TApplication, HandleExceptionShowsTheMessageInTheErrorBox) {
  testsupport::ScriptedUi ui;
  rtl::Application().SetTitle("标题");
  // HandleException takes no argument and has to find the exception in flight, so it must be
  // called inside the catch block.
  const auto raise_and_handle = [](const std::function<void()>& raise) {
    try {
      raise();
    } catch (...) {
      rtl::Application().HandleException();
    }
  };
  raise_and_handle([] { throw rtl::EInOutError("磁盘已满", 28); });
  raise_and_handle([] { throw std::runtime_error("plain"); });
  // An int carries no message, so the box falls back to a fixed text. For EInOutError only the
  // message is shown, not the code 28.
  raise_and_handle([] { throw 7; });
  ASSERT_EQ(ui.Messages(), (std::vector<std::string>{"磁盘已满", "plain", "Unknown exception"}));
  for (const auto& call : ui.calls) {
    EXPECT_EQ(call.caption, "标题");
    EXPECT_EQ(call.flags, rtl::MB_OK | rtl::MB_ICONSTOP);
  }
}

TEST(TScreen, CursorGoesThroughTheUiServices) {
  testsupport::ScriptedUi ui;
  rtl::Screen().SetCursor(rtl::crHourGlass);
  EXPECT_EQ(rtl::Screen().Cursor(), rtl::crHourGlass);
  // The screen object is shared as well, so the default cursor is put back. This makes the second
  // recorded call; the first holds the hourglass.
  rtl::Screen().SetCursor(rtl::crDefault);
  ASSERT_EQ(ui.Calls(testsupport::UiCall::SetCursor).size(), 2u);
  EXPECT_EQ(ui.Calls(testsupport::UiCall::SetCursor)[0].value, rtl::crHourGlass);
}

}  // namespace
