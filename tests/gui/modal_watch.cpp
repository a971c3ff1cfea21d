/*
 * Lets a test answer a dialog that blocks the code under test. A timer started beforehand fires
 * inside the dialog's loop and offers the active modal widget to an action until one is accepted.
 * AnswerNextBox uses this to record a message box before clicking it, since the click closes the
 * box.
 */
#include "modal_watch.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <memory>

namespace guitest {

void OnModal(std::function<bool(QWidget*)> act) {
  auto* timer = new QTimer(qApp);
  auto polls = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, polls, act] {
    QWidget* modal = QApplication::activeModalWidget();
    // An action that returns false leaves the timer running, so a modal widget of another type is
    // passed over and polling goes on.
    if (modal != nullptr && modal->isVisible() && act(modal)) {
      timer->stop();
      // The timer is still emitting its signal here, so it is deleted later from the event loop.
      timer->deleteLater();
      return;
    }
    if (++*polls > 500) {
      ADD_FAILURE() << "the expected modal dialog did not appear";
      if (modal != nullptr) modal->close();
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

SeenBox Describe(QMessageBox* box) {
  SeenBox seen;
  seen.seen = true;
  seen.title = box->windowTitle();
  seen.text = box->text();
  seen.icon = box->icon();
  for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
  seen.buttons.sort();
  if (box->defaultButton() != nullptr) seen.default_button = box->defaultButton()->text();
  return seen;
}

void AnswerNextBox(SeenBox* seen, const QString& press) {
  OnNext<QMessageBox>([seen, press](QMessageBox* box) {
    *seen = Describe(box);
    for (QAbstractButton* b : box->buttons())
      if (press.isEmpty() || b->text() == press) {
        b->click();
        return;
      }
    ADD_FAILURE() << "no button " << press.toStdString();
    box->close();
  });
}

}  // namespace guitest
