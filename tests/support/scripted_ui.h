// A scripted UiServices for tests: answers from queues and records every call,
// with its exact text, caption and flags, in order.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "rtl/ui_services.h"

namespace testsupport {

struct UiCall {
  enum Kind { FileDialog, MessageBox, SelectFolder, SetCursor, ProcessMessages } kind;
  std::string text;     // message text; dialog: file name given
  std::string caption;  // message caption; dialog: filter
  unsigned flags = 0;   // message flags; dialog: options
  int value = 0;        // cursor; answer given
  std::string answer;   // dialog/folder answer given
  bool save = false;    // dialog: a save dialog
};

class ScriptedUi : public rtl::UiServices {
 public:
  ScriptedUi();  // installs itself with rtl::SetUi
  ~ScriptedUi() override;  // puts the default back

  // Answers, taken in order; an empty queue answers "" / the first button.
  std::deque<std::string> dialog_answers;
  std::deque<int> box_answers;
  std::deque<std::string> folder_answers;
  // Runs inside ProcessMessages (to stage a click while a call pumps events).
  std::function<void()> on_pump;
  bool quit_requested = false;

  std::vector<UiCall> calls;
  std::vector<UiCall> Calls(UiCall::Kind kind) const;
  std::vector<std::string> Messages() const;  // texts of the message boxes, in order

  std::string FileDialog(const rtl::FileDialogRequest& request) override;
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  std::string SelectFolder(const std::string& caption, const std::string& start) override;
  void SetCursor(int cursor) override;
  int Cursor() const override { return cursor_; }
  bool ProcessMessages() override;

  std::vector<rtl::FileDialogRequest> dialog_requests;

 private:
  int cursor_ = rtl::crDefault;
};

}  // namespace testsupport
