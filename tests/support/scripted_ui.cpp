/*
 * Plays the user's part in tests: a dialog call takes the next answer from the front of its queue,
 * or a default when the queue is empty, and appends a record with that answer to the shared call
 * log. Construction makes the object the program's UI and destruction removes it. A test fills the
 * queues first, runs the code under test, then reads the log.
 */
#include "support/scripted_ui.h"

namespace testsupport {

ScriptedUi::ScriptedUi() { rtl::SetUi(this); }
// This sets null, not an earlier instance, so two instances must not be nested.
ScriptedUi::~ScriptedUi() { rtl::SetUi(nullptr); }

std::vector<UiCall> ScriptedUi::Calls(UiCall::Kind kind) const {
  std::vector<UiCall> out;
  for (const auto& c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

std::vector<std::string> ScriptedUi::Messages() const {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (c.kind == UiCall::MessageBox) out.push_back(c.text);
  return out;
}

std::string ScriptedUi::FileDialog(const rtl::FileDialogRequest& request) {
  dialog_requests.push_back(request);
  std::string answer;
  if (!dialog_answers.empty()) {
    answer = dialog_answers.front();
    dialog_answers.pop_front();
  }
  calls.push_back(UiCall{UiCall::FileDialog, request.file_name, request.filter, request.options, 0, answer,
                         request.save});
  return answer;
}

int ScriptedUi::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  int answer = 0;
  if (!box_answers.empty()) {
    answer = box_answers.front();
    box_answers.pop_front();
  } else {
    // The flags can also carry icon bits. The mask leaves the button set, so MB_YESNO with an icon
    // still answers IDYES.
    const unsigned type = flags & rtl::MB_TYPEMASK;
    answer = (type == rtl::MB_YESNO || type == rtl::MB_YESNOCANCEL) ? rtl::IDYES
             : type == rtl::MB_ABORTRETRYIGNORE                     ? rtl::IDABORT
             : type == rtl::MB_RETRYCANCEL                          ? rtl::IDRETRY
                                                                    : rtl::IDOK;
  }
  calls.push_back(UiCall{UiCall::MessageBox, text, caption, flags, answer, {}, false});
  return answer;
}

std::string ScriptedUi::SelectFolder(const std::string& caption, const std::string& start) {
  std::string answer;
  if (!folder_answers.empty()) {
    answer = folder_answers.front();
    folder_answers.pop_front();
  }
  calls.push_back(UiCall{UiCall::SelectFolder, start, caption, 0, 0, answer, false});
  return answer;
}

void ScriptedUi::SetCursor(int cursor) {
  cursor_ = cursor;
  calls.push_back(UiCall{UiCall::SetCursor, {}, {}, 0, cursor, {}, false});
}

bool ScriptedUi::ProcessMessages() {
  calls.push_back(UiCall{UiCall::ProcessMessages, {}, {}, 0, 0, {}, false});
  // The hook runs before the flag is read, so a hook that sets quit_requested makes this same call
  // return true.
  if (on_pump) on_pump();
  return quit_requested;
}

}  // namespace testsupport
