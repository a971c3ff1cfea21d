#include "gui/application.h"

#include "gui/form_window.h"
#include "gui/glyphs.h"

namespace gui {

Application::Application() : app_(argc_, argv_) { QApplication::setWindowIcon(ProgramIcon()); }

int Application::Run(rtl::TForm& form) {
  FormWindow window(form);
  window.show();
  return QApplication::exec();
}

}  // namespace gui
