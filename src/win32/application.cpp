/*
 * Starts COM and the standard control classes for the thread; com_ records success, so a failed
 * start is never balanced by CoUninitialize.
 */
#include "win32/application.h"

#include "rtl/windows_win32.h"

#include <commctrl.h>
#include <objbase.h>

namespace win32 {

Application::Application() {
  com_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&icc);
}

Application::~Application() {
  if (com_) ::CoUninitialize();
}

}  // namespace win32
