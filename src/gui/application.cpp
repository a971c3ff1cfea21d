/*
 * Brings up the toolkit and runs one form: the constructor sets the icon and the translation,
 * whose failure it ignores, and Run keeps the window on its stack until the loop ends.
 */
#include "gui/application.h"

#include <QLibraryInfo>

#include "gui/form_window.h"
#include "gui/glyphs.h"

namespace gui {

bool InstallToolkitTranslation(QCoreApplication& app, QTranslator& translator) {
  if (!translator.load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  return app.installTranslator(&translator);
}

Application::Application() : app_(argc_, argv_) {
  QApplication::setWindowIcon(ProgramIcon());
  InstallToolkitTranslation(app_, translator_);
}

int Application::Run(rtl::TForm& form) {
  FormWindow window(form);
  window.show();
  return QApplication::exec();
}

}  // namespace gui
