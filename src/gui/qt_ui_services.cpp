/*
 * Answers the program's requests for dialogs, message boxes, the cursor and event pumping with Qt
 * widgets, translating Win32-style flags, filters and button ids on the way in and out.
 * Construction registers the object through rtl::SetUi and as an event filter on the application;
 * destruction withdraws it. Between calls it remembers the cursor asked for, whether an override
 * cursor of its own is in force, and whether a quit event has passed, which ProcessMessages
 * reports.
 */
#include "gui/qt_ui_services.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace gui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QStringList SplitOn(const QString& s, QChar sep) { return s.split(sep, Qt::KeepEmptyParts); }

struct BoxButton {
  QMessageBox::StandardButton button;
  int id;
  const char* text;  // the captions Chinese Windows shows
};

// The order of each list matters: MessageBox picks the default button by position and maps the
// clicked one back to its id by index. The list is never empty, since an unknown type falls back
// to a lone OK.
std::vector<BoxButton> ButtonsOf(unsigned flags) {
  const BoxButton ok{QMessageBox::Ok, rtl::IDOK, "确定"};
  const BoxButton cancel{QMessageBox::Cancel, rtl::IDCANCEL, "取消"};
  const BoxButton abort{QMessageBox::Abort, rtl::IDABORT, "中止(&A)"};
  const BoxButton retry{QMessageBox::Retry, rtl::IDRETRY, "重试(&R)"};
  const BoxButton ignore{QMessageBox::Ignore, rtl::IDIGNORE, "忽略(&I)"};
  const BoxButton yes{QMessageBox::Yes, rtl::IDYES, "是(&Y)"};
  const BoxButton no{QMessageBox::No, rtl::IDNO, "否(&N)"};
  switch (flags & rtl::MB_TYPEMASK) {
    case rtl::MB_OKCANCEL: return {ok, cancel};
    case rtl::MB_ABORTRETRYIGNORE: return {abort, retry, ignore};
    case rtl::MB_YESNOCANCEL: return {yes, no, cancel};
    case rtl::MB_YESNO: return {yes, no};
    case rtl::MB_RETRYCANCEL: return {retry, cancel};
    default: return {ok};
  }
}

QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & rtl::MB_ICONMASK) {
    case rtl::MB_ICONSTOP: return QMessageBox::Critical;
    case rtl::MB_ICONQUESTION: return QMessageBox::Question;
    case rtl::MB_ICONWARNING: return QMessageBox::Warning;
    case rtl::MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

QStringList QtNameFilters(const std::string& filter) {
  QStringList out;
  const QStringList parts = SplitOn(Q(filter), '|');
  // Parts are taken in pairs, so a trailing description without a mask is dropped.
  // "Text|*.txt;*.*" gives "Text (*.txt *)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList masks;
    for (const QString& mask : SplitOn(parts[i + 1], ';')) {
      const QString m = mask.trimmed();
      if (!m.isEmpty()) masks << (m == "*.*" ? QStringLiteral("*") : m);
    }
    if (masks.isEmpty()) continue;
    out << parts[i].trimmed() + " (" + masks.join(' ') + ")";
  }
  return out;
}

QtUiServices::QtUiServices() {
  QCoreApplication::instance()->installEventFilter(this);
  rtl::SetUi(this);
}

QtUiServices::~QtUiServices() {
  // Unregistered first, so that no request arrives through rtl while the object is being taken
  // down.
  rtl::SetUi(nullptr);
  if (own_override_cursor_) QGuiApplication::restoreOverrideCursor();
}

// A filter on the application object also sees the events of other objects, hence the check of
// watched. Returning false lets each event go on to its receiver.
bool QtUiServices::eventFilter(QObject* watched, QEvent* event) {
  // Only noted: the event goes on to end the application's loop.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) quit_seen_ = true;
  return false;
}

std::string QtUiServices::FileDialog(const rtl::FileDialogRequest& request) {
  QString title = Q(request.title);
  if (title.isEmpty()) title = request.save ? QStringLiteral("另存为") : QStringLiteral("打开");
  QFileDialog dialog(QApplication::activeWindow(), title);
  // Qt's own dialog: the same on every desktop, and it honours every option below.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  if (request.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, so the option is the inverse of
    // ofOverwritePrompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, (request.options & rtl::ofOverwritePrompt) == 0);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((request.options & rtl::ofFileMustExist) != 0 ? QFileDialog::ExistingFile
                                                                     : QFileDialog::AnyFile);
  }
  const QStringList filters = QtNameFilters(request.filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  QString suffix = Q(request.default_ext);
  if (suffix.startsWith('.')) suffix.remove(0, 1);
  if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
  if (!request.initial_dir.empty()) dialog.setDirectory(Q(request.initial_dir));
  if (!request.file_name.empty()) {
    const QFileInfo given(Q(request.file_name));
    // QFileInfo gives "." for a bare name, which leaves initial_dir in force; a name with a folder
    // overrides it. "data/a.mdb" opens in "data" with "a.mdb" selected.
    if (given.path() != ".") dialog.setDirectory(given.path());
    dialog.selectFile(given.fileName());
  }
  // Cancelling yields an empty string, the caller's only sign that nothing was chosen.
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? std::string() : chosen.first().toStdString();
}

int QtUiServices::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  QMessageBox box(IconOf(flags), Q(caption), Q(text), QMessageBox::NoButton, QApplication::activeWindow());
  // Without this Qt may take a text containing tags for rich text and not show it as written.
  box.setTextFormat(Qt::PlainText);
  const std::vector<BoxButton> buttons = ButtonsOf(flags);
  std::vector<QPushButton*> made;
  for (const BoxButton& b : buttons) {
    QPushButton* button = box.addButton(b.button);
    button->setText(QString::fromUtf8(b.text));
    made.push_back(button);
  }
  // An index past the last button falls back to the first: MB_YESNO with MB_DEFBUTTON2 preselects
  // No, but with MB_DEFBUTTON3 it preselects Yes.
  const size_t default_index = (flags & rtl::MB_DEFBUTTON3) != 0   ? 2
                               : (flags & rtl::MB_DEFBUTTON2) != 0 ? 1
                                                                   : 0;
  box.setDefaultButton(made[default_index < made.size() ? default_index : 0]);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // With no click recorded, the escape button stands in if there is one. When that matches nothing
  // either, a one-button box answers with its only id and the others with IDCANCEL.
  if (clicked == nullptr) clicked = box.escapeButton();
  for (size_t i = 0; i < made.size(); ++i)
    if (made[i] == clicked) return buttons[i].id;
  return buttons.size() == 1 ? buttons[0].id : rtl::IDCANCEL;
}

std::string QtUiServices::SelectFolder(const std::string& caption, const std::string& start) {
  const QString chosen =
      QFileDialog::getExistingDirectory(QApplication::activeWindow(), Q(caption), Q(start),
                                        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  return chosen.toStdString();
}

void QtUiServices::SetCursor(int cursor) {
  cursor_ = cursor;
  if (cursor == rtl::crDefault) {
    // Qt stacks override cursors, so at most one is pushed here: hourglass, arrow, default becomes
    // one push, one change and one restore.
    if (own_override_cursor_) QGuiApplication::restoreOverrideCursor();
    own_override_cursor_ = false;
    return;
  }
  const QCursor shape(cursor == rtl::crHourGlass ? Qt::WaitCursor : Qt::ArrowCursor);
  if (own_override_cursor_)
    QGuiApplication::changeOverrideCursor(shape);
  else
    QGuiApplication::setOverrideCursor(shape);
  own_override_cursor_ = true;
}

bool QtUiServices::ProcessMessages() {
  // Handles what is pending without waiting for more. Handlers run inside this call, so callers
  // can be re-entered; once a quit was seen, the result stays true.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return quit_seen_;
}

}  // namespace gui
