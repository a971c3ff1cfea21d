// The UiServices of the Windows build: the system's file dialogs, message
// boxes and folder dialog, the screen cursor, and the message pump.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/ui_services.h"

namespace win32 {

class Win32Ui : public rtl::UiServices {
 public:
  Win32Ui();  // installs itself with rtl::SetUi
  ~Win32Ui() override;  // puts the headless default back
  Win32Ui(const Win32Ui&) = delete;
  Win32Ui& operator=(const Win32Ui&) = delete;

  std::string FileDialog(const rtl::FileDialogRequest& request) override;
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  std::string SelectFolder(const std::string& caption, const std::string& start) override;
  void SetCursor(int cursor) override;
  int Cursor() const override { return cursor_; }
  // Dispatches what is queued; a quit message is posted again (same exit
  // code) for the caller's loop, and ends the pump with true.
  bool ProcessMessages() override;

  // For WM_SETCURSOR: shows the screen cursor when it is not the default;
  // false when the window's own cursor should show.
  bool ApplyCursor() const;

 private:
  int cursor_ = rtl::crDefault;
};

// The filter "description|mask;mask|..." as the system's dialogs take it:
// description and masks each ended by a NUL, the list by another.
std::wstring DialogFilter(const std::string& filter);
// The system dialog flags for TOpenOption bits.
unsigned long DialogFlags(uint32_t options);

// The services in force when they are the Windows ones, else nullptr.
Win32Ui* CurrentWin32Ui();

}  // namespace win32
