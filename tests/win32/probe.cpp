// win32_probe: acts on another program's dialogs under the same system, for
// the scripted run of the real window.
//   win32_probe read CAPTION     waits for a message box under CAPTION and
//                                prints its text (UTF-8)
//   win32_probe box CAPTION      the same, then presses its first button
//   win32_probe file PATH        waits for a file dialog, types PATH, confirms
// Exit code 0 when the dialog was found and answered, 1 after 30 s without one.
#include "rtl/windows_win32.h"

#include <cstdio>
#include <string>

namespace {

struct Search {
  std::wstring caption;  // "" = any
  bool file_dialog = false;
  HWND found = nullptr;
};

HWND FileNameBox(HWND dialog) {
  for (int id : {0x47C, 0x480})
    if (HWND box = ::GetDlgItem(dialog, id)) return box;
  return nullptr;
}

BOOL CALLBACK Visit(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  wchar_t cls[16] = {};
  ::GetClassNameW(hwnd, cls, 16);
  if (std::wstring(cls) != L"#32770" || !::IsWindowVisible(hwnd)) return TRUE;
  if (s->file_dialog != (FileNameBox(hwnd) != nullptr)) return TRUE;
  if (!s->caption.empty()) {
    wchar_t text[256] = {};
    ::GetWindowTextW(hwnd, text, 256);
    if (s->caption != text) return TRUE;
  }
  s->found = hwnd;
  return FALSE;
}

HWND WaitFor(Search& s) {
  for (int i = 0; i < 300 && s.found == nullptr; ++i) {
    ::EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
    if (s.found == nullptr) ::Sleep(100);
  }
  return s.found;
}

std::wstring Arg(int argc, wchar_t** argv, int i) { return i < argc ? argv[i] : L""; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring verb = Arg(argc, argv, 1);
  Search s;
  if (verb == L"read" || verb == L"box") {
    s.caption = Arg(argc, argv, 2);
    if (WaitFor(s) == nullptr) return 1;
    wchar_t text[1024] = {};
    ::GetWindowTextW(::GetDlgItem(s.found, 0xFFFF), text, 1024);
    std::fputs((rtl::win32::Narrow(std::wstring(text)) + "\n").c_str(), stdout);
    if (verb == L"box") ::PostMessageW(s.found, WM_COMMAND, rtl::IDOK, 0);
    return 0;
  }
  if (verb == L"file") {
    s.file_dialog = true;
    if (WaitFor(s) == nullptr) return 1;
    ::SendMessageW(FileNameBox(s.found), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Arg(argc, argv, 2).c_str()));
    ::PostMessageW(s.found, WM_COMMAND, rtl::IDOK, 0);
    return 0;
  }
  std::fputs("usage: win32_probe read|box CAPTION | file PATH\n", stderr);
  return 2;
}
