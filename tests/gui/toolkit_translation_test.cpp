// The toolkit's own texts (file dialogs and their questions) in Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTranslator>

#include "gui/application.h"
#include "gui/qt_ui_services.h"
#include "modal_watch.h"

TEST(ToolkitTranslation, FileDialogSpeaksChinese) {
  QTranslator translator;
  // The translation comes with the system's Qt packages, so its absence skips the test and does
  // not fail it.
  if (!gui::InstallToolkitTranslation(*qApp, translator))
    GTEST_SKIP() << "the toolkit's Chinese translation is not installed (qt6-translations-l10n)";
  gui::QtUiServices ui;
  QStringList labels;
  // Labels are read while the dialog is open, since they belong to it.
  guitest::OnNext<QFileDialog>([&](QFileDialog* d) {
    for (QLabel* label : d->findChildren<QLabel*>()) labels << label->text();
    d->reject();
  });
  rtl::FileDialogRequest request;
  request.filter = "老备份数据|*.lzt;*.dbs";
  ui.FileDialog(request);
  // The translator is installed application-wide, so it is taken out before any check can end the
  // test.
  QCoreApplication::removeTranslator(&translator);
  EXPECT_TRUE(labels.contains(QString::fromUtf8("文件名称(&N)："))) << labels.join(" | ").toStdString();
}
