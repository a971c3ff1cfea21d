// Everything the program asks of the screen goes through UiServices: the file
// dialogs, message boxes, folder selection, the screen cursor and the message
// pump. gui/ implements it with Qt; tests use a scripted double.
#pragma once

#include <cstdint>
#include <string>

namespace rtl {

// Message-box buttons and icons, and the button ids, with the Windows values.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONERROR = MB_ICONSTOP;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONMASK = 0xF0;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// File-dialog options: bit N is the platform's option of ordinal N.
enum TOpenOption : uint32_t {
  ofReadOnly = 1u << 0,
  ofOverwritePrompt = 1u << 1,
  ofHideReadOnly = 1u << 2,
  ofNoChangeDir = 1u << 3,
  ofShowHelp = 1u << 4,
  ofNoValidate = 1u << 5,
  ofAllowMultiSelect = 1u << 6,
  ofExtensionDifferent = 1u << 7,
  ofPathMustExist = 1u << 8,
  ofFileMustExist = 1u << 9,
  ofCreatePrompt = 1u << 10,
  ofShareAware = 1u << 11,
  ofNoReadOnlyReturn = 1u << 12,
  ofNoTestFileCreate = 1u << 13,
  ofNoNetworkButton = 1u << 14,
  ofNoLongNames = 1u << 15,
  ofOldStyleDialog = 1u << 16,
  ofNoDereferenceLinks = 1u << 17,
  ofEnableIncludeNotify = 1u << 18,
  ofEnableSizing = 1u << 19,
};

// Screen cursors, with the platform's values.
constexpr int crDefault = 0;
constexpr int crArrow = -2;
constexpr int crHourGlass = -11;

struct FileDialogRequest {
  bool save = false;
  std::string filter;  // "description|mask;mask[|description|mask...]"
  std::string file_name;
  std::string initial_dir;
  std::string title;
  std::string default_ext;
  uint32_t options = 0;  // TOpenOption bits
};

class UiServices {
 public:
  virtual ~UiServices() = default;
  // The chosen file's full path, or "" when the user cancelled.
  virtual std::string FileDialog(const FileDialogRequest& request) = 0;
  // A modal message box; returns the id of the button pressed.
  virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
  // The chosen folder, or "" when the user cancelled.
  virtual std::string SelectFolder(const std::string& caption, const std::string& start) = 0;
  virtual void SetCursor(int cursor) = 0;
  virtual int Cursor() const = 0;
  // Processes pending window events; true when a quit request was seen (it is
  // passed on, never swallowed: the caller's loop ends on it).
  virtual bool ProcessMessages() = 0;
};

// The services in force. Until a front end installs its own, a headless one
// answers every dialog with Cancel and every box with its first button.
UiServices& Ui();
void SetUi(UiServices* services);  // nullptr = the headless default

// The application title: caption of the tool's message box and the error box.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);

}  // namespace rtl
