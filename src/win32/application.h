// What the program sets up before its window: COM on the window's thread
// (the system's dialogs need it), the common controls, and the UiServices.
#pragma once

#include "win32/win32_ui.h"

namespace win32 {

class Application {
 public:
  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Win32Ui& Ui() { return ui_; }

 private:
  bool com_ = false;
  Win32Ui ui_;
};

}  // namespace win32
