// Program entry: the application, its title, the main window, the loop.
#include "gui/application.h"
#include "rtl/forms.h"
#include "tool/zel_data.h"

int main() {
  gui::Application application;
  rtl::Application().SetTitle(tool::ApplicationTitleText);
  tool::TForm1 form;
  tool::Form1 = &form;
  const int exit_code = application.Run(form);
  tool::Form1 = nullptr;
  return exit_code;
}
