// Entry of the widget tests: an offscreen QApplication around the test run.
#include <gtest/gtest.h>

#include <QApplication>

#include "rtl/forms.h"
#include "tool/zel_data.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (done at build time) needs no toolkit.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Never on the developer's screen: these tests are about widgets, not pixels.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  rtl::Application().SetTitle(tool::ApplicationTitleText);
  return RUN_ALL_TESTS();
}
