// Closing the window while a handler pumps events: the pump reports the quit,
// the handler ends normally and the loop ends with exit code 0. Its own
// program, since a quit ends every later event loop of the process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QToolButton>

#include "gui/form_window.h"
#include "gui/qt_ui_services.h"
#include "tool/zel_data.h"

TEST(QuitWhilePumping, PumpReportsTheQuitAndTheLoopEnds) {
  gui::QtUiServices ui;
  tool::TForm1 form;
  gui::FormWindow window(form);
  bool quit_seen = false;
  bool handler_returned = false;
  int pumps = 0;
  form.btnOpen->OnClick = [&](rtl::TComponent*) {
    window.close();
    while (!quit_seen && pumps < 1000) {
      quit_seen = rtl::Ui().ProcessMessages();
      ++pumps;
    }
    handler_returned = true;
  };
  window.show();
  QTimer::singleShot(0, &window, [&] { window.findChild<QToolButton*>("btnOpen")->click(); });
  QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(3); });  // never hang
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(quit_seen);
  EXPECT_TRUE(handler_returned);
  EXPECT_LT(pumps, 1000);
  // Once seen, the quit stays reported to later pumps in the same handler chain.
  EXPECT_TRUE(ui.ProcessMessages());
}
