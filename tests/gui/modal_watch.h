// Answers modal dialogs in widget tests: the code under test blocks in the
// dialog's own loop, and a timer acts on the dialog from inside that loop.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace guitest {

// Calls Act on the first modal widget that is a W; polls every 10 ms from the
// event loop, and after five seconds reports a failure and closes whatever
// modal widget is open, so that a test never hangs.
void OnModal(std::function<bool(QWidget*)> act);

template <class W>
void OnNext(std::function<void(W*)> act) {
  OnModal([act](QWidget* w) {
    auto* typed = qobject_cast<W*>(w);
    if (typed == nullptr) return false;
    act(typed);
    return true;
  });
}

// What a message box showed.
struct SeenBox {
  bool seen = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // their captions, sorted
  QString default_button;
};
SeenBox Describe(QMessageBox* box);

// Records the next message box into *Seen and presses the button captioned
// Press (the first one when Press is empty).
void AnswerNextBox(SeenBox* seen, const QString& press = {});

}  // namespace guitest
