// The application object: the toolkit, the UI services, the program's icon,
// and the message loop that shows a form until its window is closed.
#pragma once

#include <QApplication>

#include "gui/qt_ui_services.h"
#include "rtl/forms.h"

namespace gui {

class Application {
 public:
  // The command line is not handed to the toolkit: the program reads none.
  Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Shows the form's window and runs the loop until it is closed; the exit code.
  int Run(rtl::TForm& form);

 private:
  int argc_ = 1;
  char name_[10] = "dbconvert";
  char* argv_[2] = {name_, nullptr};
  QApplication app_;
  QtUiServices ui_;
};

}  // namespace gui
