// UiServices with Qt widgets: file dialogs, message boxes, folder selection,
// the screen cursor and the event pump.
#pragma once

#include <QObject>
#include <QStringList>
#include <string>

#include "rtl/ui_services.h"

namespace gui {

// "desc|mask;mask|desc|mask" in Qt's form, one "desc (mask mask)" per pair;
// "*.*" matches every file, as it does on the platform the filters come from.
QStringList QtNameFilters(const std::string& filter);

// Installs itself as the UI services for its lifetime; needs a QApplication.
class QtUiServices : public QObject, public rtl::UiServices {
 public:
  QtUiServices();
  ~QtUiServices() override;

  std::string FileDialog(const rtl::FileDialogRequest& request) override;
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
  std::string SelectFolder(const std::string& caption, const std::string& start) override;
  void SetCursor(int cursor) override;
  int Cursor() const override { return cursor_; }
  bool ProcessMessages() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int cursor_ = rtl::crDefault;
  bool own_override_cursor_ = false;
  bool quit_seen_ = false;
};

}  // namespace gui
