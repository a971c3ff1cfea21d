// Program entry: the application, its title, the main window, the loop. The
// command line is not read.
#include "rtl/forms.h"
#include "tool/zel_data.h"
#include "win32/application.h"
#include "win32/form_view.h"

#include "rtl/windows_win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  win32::Application application;
  rtl::Application().SetTitle(tool::ApplicationTitleText);
  tool::TForm1 form;
  tool::Form1 = &form;
  int exit_code = 0;
  {
    win32::FormView view(form);
    exit_code = view.Run();
  }
  tool::Form1 = nullptr;
  return exit_code;
}
