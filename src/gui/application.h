// The application object: the toolkit, the UI services, the program's icon,
// and the message loop that shows a form until its window is closed.
#pragma once

#include <QApplication>
#include <QTranslator>

#include "gui/qt_ui_services.h"
#include "rtl/forms.h"

namespace gui {

// Loads the toolkit's own Chinese texts (file dialogs, their questions) into
// App, as the rest of the window speaks Chinese; false when they are not
// installed, and the toolkit's texts stay English.
bool InstallToolkitTranslation(QCoreApplication& app, QTranslator& translator);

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
  QTranslator translator_;
  QtUiServices ui_;
};

}  // namespace gui
