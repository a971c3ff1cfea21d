// windows.h for rtl's Windows files and the Win32 front end, with the helpers
// they share. The rtl headers come first: windows.h defines macros with the
// names of rtl routines and constants (DeleteFile, CopyFile, ReplaceFile,
// MessageBox, CP_UTF8, MB_OK, IDOK, ...), which are undefined again below.
#pragma once

#include <string>

#include "rtl/codepage.h"
#include "rtl/files.h"
#include "rtl/strings.h"
#include "rtl/ui_services.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef DeleteFile
#undef CopyFile
#undef ReplaceFile
#undef MessageBox
#undef GetObject
#undef CP_UTF8
#undef MB_OK
#undef MB_OKCANCEL
#undef MB_ABORTRETRYIGNORE
#undef MB_YESNOCANCEL
#undef MB_YESNO
#undef MB_RETRYCANCEL
#undef MB_ICONSTOP
#undef MB_ICONERROR
#undef MB_ICONQUESTION
#undef MB_ICONWARNING
#undef MB_ICONEXCLAMATION
#undef MB_ICONINFORMATION
#undef MB_DEFBUTTON2
#undef MB_DEFBUTTON3
#undef MB_SYSTEMMODAL
#undef MB_TASKMODAL
#undef MB_TYPEMASK
#undef MB_ICONMASK
#undef IDOK
#undef IDCANCEL
#undef IDABORT
#undef IDRETRY
#undef IDIGNORE
#undef IDYES
#undef IDNO

namespace rtl::win32 {

// UTF-8 inside the program, UTF-16 at the system's calls.
std::wstring Wide(const std::string& text);
std::string Narrow(const wchar_t* text, size_t length);
std::string Narrow(const std::wstring& text);
// A path for the system: '/' becomes '\'.
std::wstring WidePath(const std::string& path);
// A path from the system, kept in its own form ('\'), which is the one users
// see in the window and its messages.
std::string FromSystemPath(const std::wstring& path);

// The errno-style code the rtl routines report for a Win32 error. The pair
// is remembered on this thread, so the message for that code is the system's
// own for the error it came from (SysErrorMessage).
int ErrnoFromWin32(DWORD error);
// The Win32 error behind an errno-style code: the last one ErrnoFromWin32
// turned into Code on this thread, else the error that stands for it; 0 when
// none does.
DWORD Win32ErrorFor(int code);
// The system's message for a Win32 error in the user's language, without its
// trailing line break; "" when the system has none.
std::string SystemMessage(DWORD error);

}  // namespace rtl::win32
