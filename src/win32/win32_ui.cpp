/*
 * Carries the program's dialog, cursor and message requests to the Win32 API. Text arrives as
 * std::string, is widened into locals that outlive the system call, and a chosen path goes back
 * through rtl::win32::FromSystemPath; a cancelled or failed file or folder dialog gives an empty
 * string. The constructor registers the object with rtl::SetUi and in g_current, and
 * CurrentWin32Ui compares the two to hand out the concrete type. SetCursor shows a cursor and
 * stores its number, which ApplyCursor reads again whenever a window has to show its cursor.
 */
#include "win32/win32_ui.h"

#include <vector>

#include "rtl/paths.h"
#include "rtl/windows_win32.h"

#include <commdlg.h>
#include <shlobj.h>

namespace win32 {

namespace {

// Not an owner: the constructor sets it and the destructor clears it.
Win32Ui* g_current = nullptr;

// Modal to the program's active window, when it has one.
HWND Owner() { return ::GetActiveWindow(); }

// The data argument is BROWSEINFOW::lParam, here a path string or 0 for no start folder. The
// folder can be selected only once the dialog is initialized, and the TRUE says that data is a
// path and not an item list.
int CALLBACK BrowseCallback(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED && data != 0) ::SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

}  // namespace

Win32Ui::Win32Ui() {
  g_current = this;
  rtl::SetUi(this);
}

Win32Ui::~Win32Ui() {
  rtl::SetUi(nullptr);
  // A later object may have taken the pointer over; its entry must stay.
  if (g_current == this) g_current = nullptr;
}

// Comparing addresses matters because another UiServices may have been installed since: g_current
// would then still be set, but the object is no longer in force.
Win32Ui* CurrentWin32Ui() { return &rtl::Ui() == g_current ? g_current : nullptr; }

// For example "Text|*.txt" becomes Text, NUL, *.txt, NUL, NUL. The result is never empty, as two
// NULs are added even to an empty filter.
std::wstring DialogFilter(const std::string& filter) {
  std::wstring out = rtl::win32::Wide(filter);
  for (wchar_t& c : out)
    if (c == L'|') c = L'\0';
  out.push_back(L'\0');
  out.push_back(L'\0');
  return out;
}

// Translates bit by bit through a table, so the two sets need not share values; an option without
// an entry is dropped. ofOverwritePrompt alone gives OFN_EXPLORER | OFN_OVERWRITEPROMPT.
unsigned long DialogFlags(uint32_t options) {
  struct Pair {
    uint32_t option;
    DWORD flag;
  };
  static constexpr Pair kPairs[] = {
      {rtl::ofReadOnly, OFN_READONLY},
      {rtl::ofOverwritePrompt, OFN_OVERWRITEPROMPT},
      {rtl::ofHideReadOnly, OFN_HIDEREADONLY},
      {rtl::ofNoChangeDir, OFN_NOCHANGEDIR},
      {rtl::ofShowHelp, OFN_SHOWHELP},
      {rtl::ofNoValidate, OFN_NOVALIDATE},
      {rtl::ofAllowMultiSelect, OFN_ALLOWMULTISELECT},
      {rtl::ofExtensionDifferent, OFN_EXTENSIONDIFFERENT},
      {rtl::ofPathMustExist, OFN_PATHMUSTEXIST},
      {rtl::ofFileMustExist, OFN_FILEMUSTEXIST},
      {rtl::ofCreatePrompt, OFN_CREATEPROMPT},
      {rtl::ofShareAware, OFN_SHAREAWARE},
      {rtl::ofNoReadOnlyReturn, OFN_NOREADONLYRETURN},
      {rtl::ofNoTestFileCreate, OFN_NOTESTFILECREATE},
      {rtl::ofNoNetworkButton, OFN_NONETWORKBUTTON},
      {rtl::ofNoLongNames, OFN_NOLONGNAMES},
      {rtl::ofNoDereferenceLinks, OFN_NODEREFERENCELINKS},
      {rtl::ofEnableIncludeNotify, OFN_ENABLEINCLUDENOTIFY},
      {rtl::ofEnableSizing, OFN_ENABLESIZING},
  };
  // The one inverted option: Explorer style is on unless the old style is asked for.
  DWORD flags = (options & rtl::ofOldStyleDialog) ? 0 : OFN_EXPLORER;
  for (const Pair& p : kPairs)
    if (options & p.option) flags |= p.flag;
  return flags;
}

std::string Win32Ui::FileDialog(const rtl::FileDialogRequest& request) {
  const std::wstring filter = DialogFilter(request.filter);
  const std::wstring initial_dir = rtl::win32::WidePath(request.initial_dir);
  const std::wstring title = rtl::win32::Wide(request.title);
  std::wstring default_ext = rtl::win32::Wide(request.default_ext);
  // The system adds the dot itself, so ".mdb" has to be passed as "mdb".
  if (!default_ext.empty() && default_ext[0] == L'.') default_ext.erase(0, 1);
  // Used both ways: it holds the suggested name going in and the choice coming out. The zero fill
  // ends the name, and copying at most size - 1 characters keeps the last NUL.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring name = rtl::win32::WidePath(request.file_name);
  name.copy(file.data(), std::min(name.size(), file.size() - 1));

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = Owner();
  // Tests the request and not the converted filter, which always holds its closing NULs.
  ofn.lpstrFilter = request.filter.empty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = initial_dir.empty() ? nullptr : initial_dir.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = default_ext.empty() ? nullptr : default_ext.c_str();
  ofn.Flags = DialogFlags(request.options);
  const BOOL ok = request.save ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn);
  if (!ok) return {};
  // Stops at the first NUL. With several files in the Explorer style that is the folder alone: for
  // C:\data, NUL, a.mdb, NUL, b.mdb the offset is 8 and character 7 is NUL, which gives
  // C:\data\a.mdb. For a single file the character before the offset is no NUL, and the path is
  // already whole.
  std::wstring chosen(file.data());
  // Several files picked: the folder comes first, then the names; the first is the answer.
  if ((ofn.Flags & OFN_ALLOWMULTISELECT) && ofn.nFileOffset > 0 && file[ofn.nFileOffset - 1] == L'\0')
    chosen += L'\\' + std::wstring(file.data() + ofn.nFileOffset);
  return rtl::win32::FromSystemPath(chosen);
}

int Win32Ui::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  const std::wstring wtext = rtl::win32::Wide(text);
  const std::wstring wcaption = rtl::win32::Wide(caption.empty() ? rtl::ApplicationTitle() : caption);
  HWND owner = Owner();
  // Without an owner no window would be disabled; this flag disables the thread's top-level
  // windows instead.
  if (owner == nullptr) flags |= rtl::MB_TASKMODAL;
  return ::MessageBoxW(owner, wtext.c_str(), wcaption.c_str(), flags);
}

std::string Win32Ui::SelectFolder(const std::string& caption, const std::string& start) {
  const std::wstring title = rtl::win32::Wide(caption);
  const std::wstring first = rtl::win32::WidePath(start);
  BROWSEINFOW info{};
  info.hwndOwner = Owner();
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = BrowseCallback;
  // The callback gets this pointer while the dialog runs, so the string must live until
  // SHBrowseForFolderW returns.
  info.lParam = first.empty() ? 0 : reinterpret_cast<LPARAM>(first.c_str());
  PIDLIST_ABSOLUTE pidl = ::SHBrowseForFolderW(&info);
  if (pidl == nullptr) return {};
  std::vector<wchar_t> path(MAX_PATH * 4, L'\0');
  // The result is kept in a variable because the item list belongs to the caller and must be freed
  // on success and failure alike.
  const bool ok = ::SHGetPathFromIDListEx(pidl, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT) != 0;
  ::CoTaskMemFree(pidl);
  return ok ? rtl::win32::FromSystemPath(path.data()) : std::string();
}

namespace {
// Null means no cursor of its own here: SetCursor then shows the arrow, while ApplyCursor leaves
// the choice to the window.
HCURSOR SystemCursor(int cursor) {
  switch (cursor) {
    case rtl::crHourGlass: return ::LoadCursorW(nullptr, IDC_WAIT);
    case rtl::crArrow: return ::LoadCursorW(nullptr, IDC_ARROW);
    default: return nullptr;
  }
}
}  // namespace

void Win32Ui::SetCursor(int cursor) {
  cursor_ = cursor;
  // At once: the database phases that follow pump no messages.
  HCURSOR h = SystemCursor(cursor);
  ::SetCursor(h != nullptr ? h : ::LoadCursorW(nullptr, IDC_ARROW));
}

bool Win32Ui::ApplyCursor() const {
  HCURSOR h = SystemCursor(cursor_);
  if (h == nullptr) return false;
  ::SetCursor(h);
  return true;
}

bool Win32Ui::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // PM_REMOVE has already taken the quit message off the queue; unless it is posted again, the
    // outer loop would never end.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return true;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return false;
}

}  // namespace win32
