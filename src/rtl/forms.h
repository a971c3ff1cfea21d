// The form and application models: what a window is asked to look like, and
// the application's message box and default error box.
#pragma once

#include <exception>
#include <string>

#include "rtl/controls.h"
#include "rtl/ui_services.h"

namespace rtl {

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter };

// A top-level window. Its controls are the TControl components it owns, in
// the order they were created (that is also their stacking order).
class TForm : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TForm"; }

  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle value) { border_style_ = value; }
  int ClientWidth() const { return client_width_; }
  int ClientHeight() const { return client_height_; }
  void SetClientSize(int width, int height);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition value) { position_ = value; }

 private:
  TFormBorderStyle border_style_ = TFormBorderStyle::bsSizeable;
  int client_width_ = 0;
  int client_height_ = 0;
  TPosition position_ = TPosition::poDesigned;
};

class TApplication {
 public:
  const std::string& Title() const { return ApplicationTitle(); }
  void SetTitle(const std::string& value) { SetApplicationTitle(value); }

  // A modal box; an empty caption stands for the title.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) const;
  // The default error box: the message under the title, stop icon, OK.
  void ShowException(const std::exception& e) const;
  // For a catch (...) block: shows the exception in flight in the error box.
  void HandleException() const;
};
TApplication& Application();

}  // namespace rtl
