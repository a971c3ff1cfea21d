// The native window of a form model: one control per TLabel, TEdit and
// TSpeedButton the form owns, kept in step with the model; a speed button's
// click runs its OnClick, and an exception from it reaches the default error box.
#pragma once

#include <utility>
#include <vector>

#include "rtl/forms.h"
#include "win32/main_window.h"

namespace win32 {

class FormView {
 public:
  // The form must outlive the view.
  explicit FormView(rtl::TForm& form);
  ~FormView();
  FormView(const FormView&) = delete;
  FormView& operator=(const FormView&) = delete;

  MainWindow& Window() { return window_; }
  // The native control that shows Control, or nullptr.
  WindowHandle ControlHandle(const rtl::TControl& control) const;
  // Shows the window and runs the loop until it is closed; the exit code.
  int Run() { return window_.Run(); }

 private:
  static WindowSettings SettingsOf(const rtl::TForm& form);
  void Build(rtl::TControl& control);

  rtl::TForm& form_;
  MainWindow window_;
  std::vector<std::pair<rtl::TControl*, WindowHandle>> controls_;
};

}  // namespace win32
