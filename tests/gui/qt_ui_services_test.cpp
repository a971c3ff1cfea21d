// The Qt UI services: filters, message-box flags and answers, file dialogs,
// the cursor and the pump, each through the real Qt dialog.
#include "gui/qt_ui_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "modal_watch.h"
#include "rtl/paths.h"
#include "support/fixtures.h"

namespace {

const QString kOk = QString::fromUtf8("确定");
const QString kCancel = QString::fromUtf8("取消");
// The & marks the shortcut letter and is part of the text Qt returns, so both comparisons and the
// press argument must include it.
const QString kYes = QString::fromUtf8("是(&Y)");
const QString kNo = QString::fromUtf8("否(&N)");
const QString kAbort = QString::fromUtf8("中止(&A)");
const QString kRetry = QString::fromUtf8("重试(&R)");
const QString kIgnore = QString::fromUtf8("忽略(&I)");

TEST(QtNameFilters, ConvertsEachDescriptionAndItsMasks) {
  struct Case {
    const char* filter;
    QStringList expected;
  };
  // Fields split at | pair up as description and masks. In "No masks||Text|*.txt" the first pair
  // has empty masks and is dropped, leaving one filter; a lone description has no masks at all and
  // gives none. *.* becomes *, because Qt would match *.* only against names with a dot.
  const Case cases[] = {
      {"", {}},
      {"老备份数据|*.lzt;*.dbs", {QString::fromUtf8("老备份数据 (*.lzt *.dbs)")}},
      {"新排课备份文件|*.hvn", {QString::fromUtf8("新排课备份文件 (*.hvn)")}},
      {"Text|*.txt|All files|*.*", {"Text (*.txt)", "All files (*)"}},
      {"Spaced | *.a ; *.b ", {"Spaced (*.a *.b)"}},
      {"No masks||Text|*.txt", {"Text (*.txt)"}},
      {"A description without masks", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(gui::QtNameFilters(c.filter), c.expected) << c.filter;
}

// Types Path into the dialog's name field and presses its accept button, as
// a user would. (selectFile leaves the field alone once it has the focus.)
void TypeAndAccept(QFileDialog* dialog, const std::string& path) {
  // This is the object name inside Qt's own file dialog, not the platform's native one, so the
  // helper works only with the former.
  auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  name->setText(QString::fromStdString(path));
  // accept() is protected in QFileDialog but public in QDialog. The cast gets past that, and the
  // virtual call still runs the file dialog's version with its checks.
  static_cast<QDialog*>(dialog)->accept();
  // A dialog that stayed open would block the test for good.
  QTimer::singleShot(3000, dialog, [dialog] {
    if (!dialog->isVisible()) return;
    ADD_FAILURE() << "the file dialog did not take the typed name";
    dialog->reject();
  });
}

class QtUiTest : public ::testing::Test {
 protected:
  gui::QtUiServices ui;
};

TEST_F(QtUiTest, MessageBoxShowsFlagsAndReturnsTheWindowsButtonIds) {
  struct Case {
    unsigned flags;
    QMessageBox::Icon icon;
    QStringList buttons;
    QString press;
    int id;
    QString default_button;
  };
  // Without a MB_DEFBUTTON flag the first button is the default. MB_DEFBUTTON2 on a Yes/No box
  // picks No, and MB_DEFBUTTON3 on Yes/No/Cancel picks Cancel. The abort/retry/ignore box appears
  // twice to check two of its answers, with the same default both times.
  const Case cases[] = {
      {rtl::MB_OK, QMessageBox::NoIcon, {kOk}, kOk, rtl::IDOK, kOk},
      {rtl::MB_OK | rtl::MB_ICONSTOP, QMessageBox::Critical, {kOk}, kOk, rtl::IDOK, kOk},
      {rtl::MB_OKCANCEL | rtl::MB_ICONINFORMATION,
       QMessageBox::Information,
       {kCancel, kOk},
       kCancel,
       rtl::IDCANCEL,
       kOk},
      {rtl::MB_YESNO | rtl::MB_ICONQUESTION, QMessageBox::Question, {kNo, kYes}, kYes, rtl::IDYES, kYes},
      {rtl::MB_YESNO | rtl::MB_DEFBUTTON2, QMessageBox::NoIcon, {kNo, kYes}, kNo, rtl::IDNO, kNo},
      {rtl::MB_YESNOCANCEL | rtl::MB_ICONWARNING | rtl::MB_DEFBUTTON3,
       QMessageBox::Warning,
       {kNo, kYes, kCancel},
       kCancel,
       rtl::IDCANCEL,
       kCancel},
      {rtl::MB_ABORTRETRYIGNORE,
       QMessageBox::NoIcon,
       {kAbort, kIgnore, kRetry},
       kIgnore,
       rtl::IDIGNORE,
       kAbort},
      {rtl::MB_ABORTRETRYIGNORE,
       QMessageBox::NoIcon,
       {kAbort, kIgnore, kRetry},
       kAbort,
       rtl::IDABORT,
       kAbort},
      {rtl::MB_RETRYCANCEL, QMessageBox::NoIcon, {kCancel, kRetry}, kRetry, rtl::IDRETRY, kRetry},
  };
  for (const Case& c : cases) {
    guitest::SeenBox seen;
    guitest::AnswerNextBox(&seen, c.press);
    const int id = ui.MessageBox("Replace existing file info.dll?", "File Exists Alert", c.flags);
    ASSERT_TRUE(seen.seen) << c.flags;
    EXPECT_EQ(seen.title, "File Exists Alert");
    EXPECT_EQ(seen.text, "Replace existing file info.dll?");
    EXPECT_EQ(seen.icon, c.icon) << c.flags;
    // Describe sorts the captions, so the expected ones are sorted by the same rule and the table
    // may list them in any order.
    QStringList expected = c.buttons;
    expected.sort();
    EXPECT_EQ(seen.buttons, expected) << c.flags;
    EXPECT_EQ(seen.default_button, c.default_button) << c.flags;
    EXPECT_EQ(id, c.id) << c.flags;
  }
}

TEST_F(QtUiTest, EscapeClosesAnOkBoxWithOk) {
  // reject() ends the box with no button pressed. A box with only OK must still answer IDOK, while
  // one that has Cancel answers IDCANCEL.
  guitest::OnNext<QMessageBox>([](QMessageBox* box) { box->reject(); });
  EXPECT_EQ(ui.MessageBox("text", "caption", rtl::MB_OK), rtl::IDOK);
  guitest::OnNext<QMessageBox>([](QMessageBox* box) { box->reject(); });
  EXPECT_EQ(ui.MessageBox("text", "caption", rtl::MB_OKCANCEL), rtl::IDCANCEL);
}

TEST_F(QtUiTest, OpenDialogTakesTheFilterAndReturnsTheChosenPath) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "备份.lzt", "x");
  rtl::FileDialogRequest request;
  request.filter = "老备份数据|*.lzt;*.dbs";
  request.options = rtl::ofHideReadOnly | rtl::ofEnableSizing;
  request.initial_dir = dir.path();
  QStringList filters;
  QString title;
  bool any_file = false;
  // Everything is read before the name is accepted, as accepting ends the dialog. The results are
  // checked only after FileDialog has returned.
  guitest::OnNext<QFileDialog>([&](QFileDialog* d) {
    filters = d->nameFilters();
    title = d->windowTitle();
    any_file = d->fileMode() == QFileDialog::AnyFile && d->acceptMode() == QFileDialog::AcceptOpen;
    TypeAndAccept(d, dir / "备份.lzt");
  });
  EXPECT_EQ(ui.FileDialog(request), dir / "备份.lzt");
  EXPECT_EQ(filters, QStringList{QString::fromUtf8("老备份数据 (*.lzt *.dbs)")});
  EXPECT_EQ(title, QString::fromUtf8("打开"));
  // The open dialog does not insist on an existing file.
  EXPECT_TRUE(any_file);

  // The same request, now cancelled: an empty string is the sign that nothing was chosen.
  guitest::OnNext<QFileDialog>([](QFileDialog* d) { d->reject(); });
  EXPECT_EQ(ui.FileDialog(request), "");
}

TEST_F(QtUiTest, SaveDialogAsksBeforeReplacingOnlyWithTheOverwritePrompt) {
  for (bool prompt : {true, false}) {
    // A new folder for each round, so that the target exists with its old content both with and
    // without the prompt.
    testsupport::TempDir dir;
    const std::string target = dir / "新.hvn";
    testsupport::WriteFileBytes(target, "old");
    rtl::FileDialogRequest request;
    request.save = true;
    request.filter = "新排课备份文件|*.hvn";
    request.options = rtl::ofHideReadOnly | rtl::ofEnableSizing | (prompt ? rtl::ofOverwritePrompt : 0u);
    request.initial_dir = dir.path();
    bool save_mode = false;
    guitest::SeenBox question;
    guitest::OnNext<QFileDialog>([&](QFileDialog* d) {
      save_mode = d->acceptMode() == QFileDialog::AcceptSave;
      // The question opens inside accept(), which does not return until it is answered, so its
      // watcher has to be set before TypeAndAccept. The box is Qt's own, hence the English caption
      // instead of kYes.
      if (prompt) guitest::AnswerNextBox(&question, "&Yes");
      TypeAndAccept(d, target);
    });
    EXPECT_EQ(ui.FileDialog(request), target) << prompt;
    EXPECT_TRUE(save_mode);
    EXPECT_EQ(question.seen, prompt);
    if (prompt) {
      EXPECT_TRUE(question.text.contains(QString::fromUtf8("新.hvn")));
    }
  }
}

TEST_F(QtUiTest, SelectFolderAsksForAFolderAndReturnsIt) {
  testsupport::TempDir dir;
  QString title;
  bool folders_only = false;
  guitest::OnNext<QFileDialog>([&](QFileDialog* d) {
    title = d->windowTitle();
    folders_only = d->fileMode() == QFileDialog::Directory;
    TypeAndAccept(d, dir.path());
  });
  // The dialog may give the folder with or without a closing slash; stripping it from both sides
  // compares the folder alone.
  EXPECT_EQ(rtl::ExcludeTrailingPathDelimiter(ui.SelectFolder("选择文件夹", "/")),
            rtl::ExcludeTrailingPathDelimiter(dir.path()));
  EXPECT_EQ(title, QString::fromUtf8("选择文件夹"));
  EXPECT_TRUE(folders_only);
  guitest::OnNext<QFileDialog>([](QFileDialog* d) { d->reject(); });
  EXPECT_EQ(ui.SelectFolder("选择文件夹", dir.path()), "");
}

TEST_F(QtUiTest, CursorFollowsTheScreenCursorValues) {
  ui.SetCursor(rtl::crHourGlass);
  EXPECT_EQ(ui.Cursor(), rtl::crHourGlass);
  // Fatal, because the next line reads through this pointer.
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  ui.SetCursor(rtl::crArrow);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
  ui.SetCursor(rtl::crDefault);
  EXPECT_EQ(ui.Cursor(), rtl::crDefault);
  // Qt keeps override cursors on a stack and returns null only when it is empty. After the
  // hourglass and the arrow, one crDefault must empty it, so SetCursor may not leave a second
  // entry behind.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtUiTest, ProcessMessagesRunsPendingEvents) {
  bool ran = false;
  // A zero timer waits for the event loop, so ran can turn true only inside the pump. The pump's
  // false result means that no quit was requested.
  QTimer::singleShot(0, qApp, [&] { ran = true; });
  EXPECT_FALSE(ui.ProcessMessages());
  EXPECT_TRUE(ran);
}

}  // namespace
