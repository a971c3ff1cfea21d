// The main window as the user meets it: layout, texts, focus, the two boxes,
// and what happens around a click.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>

#include "gui/form_window.h"
#include "gui/qt_ui_services.h"
#include "modal_watch.h"
#include "rtl/exception.h"
#include "tool/zel_data.h"

namespace {

const QString kCaption = QString::fromUtf8("蓝隼日程数据库转换工具（老版本→新版本） 1.0 版");

// Members are built in the order declared and destroyed in reverse, so form has to stand before
// window, which is built from it and must go first.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Form1 is a global pointer to a member of this fixture. TearDown clears it, so that nothing
    // is left pointing at a form that has been destroyed.
    tool::Form1 = &form;
    window.show();
    // A fatal failure in SetUp keeps the test body from running, so each test starts with a window
    // that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void TearDown() override { tool::Form1 = nullptr; }

  // Finds a child by both type and object name. ASSERT is not possible in a function that returns
  // a value, so a miss is recorded and null comes back; a test that wants to end cleanly on a miss
  // checks the result itself, as the layout test does.
  template <class W>
  W* Widget(const char* name) {
    W* w = window.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QToolButton* OpenButton() { return Widget<QToolButton>("btnOpen"); }
  QToolButton* SaveButton() { return Widget<QToolButton>("btnSave"); }

  gui::QtUiServices ui;
  tool::TForm1 form;
  gui::FormWindow window{form};
};

TEST_F(MainWindowTest, ControlsSitWhereTheLayoutPutsThem) {
  struct Place {
    const char* name;
    QRect rect;
  };
  // Rectangles are x, y, width, height. The edit field ends at 96 + 305 = 401, 7 pixels before the
  // open button at 408; the save button ends at 480 + 129 = 609, inside the 621 wide window.
  for (const Place& p :
       {Place{"btnOpen", QRect(408, 17, 63, 25)}, Place{"lbl1", QRect(8, 25, 84, 13)},
        Place{"btnSave", QRect(480, 17, 129, 26)}, Place{"edtFile", QRect(96, 21, 305, 19)}}) {
    QWidget* w = Widget<QWidget>(p.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->geometry(), p.rect) << p.name;
    EXPECT_TRUE(w->isVisible()) << p.name;
  }
}

TEST_F(MainWindowTest, WindowIsAFixedDialogCentredOnTheDesktop) {
  EXPECT_EQ(window.size(), QSize(621, 62));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(window.minimumSize(), QSize(621, 62));
  EXPECT_EQ(window.maximumSize(), QSize(621, 62));
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  // With this hint Qt drops its default title bar buttons, so the flags checked here are the ones
  // the window asked for by itself.
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  const QPoint desktop_centre = QGuiApplication::primaryScreen()->virtualGeometry().center();
  // QRect::center() rounds down: a height of 62 covers rows 0 to 61 and gives 30, not 30.5. One
  // pixel of difference, over both axes together, is therefore allowed.
  EXPECT_LE((window.geometry().center() - desktop_centre).manhattanLength(), 1);
}

TEST_F(MainWindowTest, CaptionsAndTexts) {
  EXPECT_EQ(window.windowTitle(), kCaption);
  EXPECT_EQ(Widget<QLabel>("lbl1")->text(), QString::fromUtf8("老版本数据库："));
  EXPECT_EQ(OpenButton()->text(), QString::fromUtf8("选择"));
  EXPECT_EQ(SaveButton()->text(), QString::fromUtf8("保存为新数据库"));
  // A null QString equals an empty one, so this only demands that the field shows no text.
  EXPECT_EQ(Widget<QLineEdit>("edtFile")->text(), QString());
  // A handler's changes show at once.
  form.edtFile->SetText("/home/教务/备份.lzt");
  EXPECT_EQ(Widget<QLineEdit>("edtFile")->text(), QString::fromUtf8("/home/教务/备份.lzt"));
  form.SetCaption("x");
  EXPECT_EQ(window.windowTitle(), "x");
}

TEST_F(MainWindowTest, ButtonsAreFlatWithTheirGlyphs) {
  for (QToolButton* b : {OpenButton(), SaveButton()}) {
    EXPECT_TRUE(b->autoRaise());
    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // Fatal, because a null icon would give an empty image and the pixel reads below need a real
    // one.
    ASSERT_FALSE(b->icon().isNull());
    const QImage glyph = b->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(glyph.size(), QSize(16, 16));
    // The white background is see-through; the picture itself is not.
    EXPECT_EQ(qAlpha(glyph.pixel(0, 15)), 0);
    EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0);
    // The glyph has 16 x 16 = 256 pixels; more than a quarter of them must be fully opaque, which
    // catches a picture that was made transparent along with its background.
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) opaque += qAlpha(glyph.pixel(x, y)) == 255;
    EXPECT_GT(opaque, 64);
  }
}

TEST_F(MainWindowTest, EditFieldIsDisabledAndCannotBeChanged) {
  QLineEdit* edit = Widget<QLineEdit>("edtFile");
  EXPECT_FALSE(edit->isEnabled());
  // The program can still set the text of a disabled field. The keys and the click that follow
  // must leave this text alone and bring no focus.
  form.edtFile->SetText("a.lzt");
  QTest::keyClicks(edit, "typed");
  QTest::mouseClick(edit, Qt::LeftButton);
  EXPECT_EQ(edit->text(), "a.lzt");
  EXPECT_FALSE(edit->hasFocus());
}

TEST_F(MainWindowTest, KeyboardReachesNoControl) {
  window.activateWindow();
  // Makes the window active by force, since keyboard focus is only given within the active window
  // and the focus checks would otherwise prove little.
  QApplication::setActiveWindow(&window);
  for (const char* name : {"btnOpen", "lbl1", "btnSave", "edtFile"})
    EXPECT_EQ(Widget<QWidget>(name)->focusPolicy(), Qt::NoFocus) << name;
  // One Tab for each of the four controls, enough for a full round if they all took focus.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(&window, Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    // The message is built only on failure, and the check can fail only when focus is not null, so
    // reading the object name there is valid.
    EXPECT_TRUE(focus == nullptr || focus == &window) << focus->objectName().toStdString();
  }
  // Space or Enter on the window presses nothing.
  bool clicked = false;
  form.btnOpen->OnClick = [&](rtl::TComponent*) { clicked = true; };
  form.btnSave->OnClick = [&](rtl::TComponent*) { clicked = true; };
  QTest::keyClick(&window, Qt::Key_Space);
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_FALSE(clicked);
}

TEST_F(MainWindowTest, ToolMessageBoxHasTheTitleNoIconAndOneOk) {
  guitest::SeenBox seen;
  // Must come before ToolMessage, which does not return until the box is answered.
  guitest::AnswerNextBox(&seen);
  tool::ToolMessage("未选择老数据库");
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, QString::fromUtf8("数据转换工具"));
  EXPECT_EQ(seen.text, QString::fromUtf8("未选择老数据库"));
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.buttons, QStringList{QString::fromUtf8("确定")});
}

TEST_F(MainWindowTest, AnExceptionInAHandlerReachesTheErrorBoxAndTheWindowStays) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    QString message;
  };
  // Three kinds of throw, each sent through both buttons, six runs in all. The first two must show
  // their own message unchanged, markup characters included; a thrown int carries no message, so a
  // fixed text is expected.
  const Case cases[] = {
      {"rtl exception", [] { throw rtl::EFOpenError("Cannot open file \"/tmp/备份.lzt\""); },
       QString::fromUtf8("Cannot open file \"/tmp/备份.lzt\"")},
      {"standard exception", [] { throw std::runtime_error("<b>not markup</b>"); }, "<b>not markup</b>"},
      {"foreign object", [] { throw 42; }, "Unknown exception"},
  };
  for (const Case& c : cases) {
    for (QToolButton* button : {OpenButton(), SaveButton()}) {
      // The click goes to the Qt widget but the handler is set on the form's model of it, so the
      // two must be paired.
      rtl::TSpeedButton* model = button == OpenButton() ? form.btnOpen : form.btnSave;
      model->OnClick = [&c](rtl::TComponent*) { c.raise(); };
      guitest::SeenBox seen;
      // Starts as true so that the check below fails if the box callback never runs.
      bool buttons_enabled_in_box = true;
      // AnswerNextBox would not do here: the buttons' state has to be read while the box is still
      // open, before the click closes it.
      guitest::OnNext<QMessageBox>([&](QMessageBox* box) {
        seen = guitest::Describe(box);
        buttons_enabled_in_box = OpenButton()->isEnabled() || SaveButton()->isEnabled();
        box->buttons().first()->click();
      });
      QTest::mouseClick(button, Qt::LeftButton);
      ASSERT_TRUE(seen.seen) << c.what;
      EXPECT_EQ(seen.title, QString::fromUtf8("数据转换工具")) << c.what;
      EXPECT_EQ(seen.text, c.message) << c.what;
      EXPECT_EQ(seen.icon, QMessageBox::Critical) << c.what;
      EXPECT_EQ(seen.buttons, QStringList{QString::fromUtf8("确定")}) << c.what;
      EXPECT_FALSE(buttons_enabled_in_box) << c.what;
      EXPECT_TRUE(window.isVisible()) << c.what;
      // The lock taken for the handler must be released after an exception too, or the window
      // would stay open but useless.
      EXPECT_TRUE(OpenButton()->isEnabled() && SaveButton()->isEnabled()) << c.what;
    }
  }
}

TEST_F(MainWindowTest, BothButtonsWaitWhileAHandlerPumpsEvents) {
  int save_runs = 0;
  int open_runs = 0;
  bool enabled_inside = true;
  form.btnSave->OnClick = [&](rtl::TComponent*) { ++save_runs; };
  form.btnOpen->OnClick = [&](rtl::TComponent* sender) {
    // Ends a nested run at once, so that a broken guard shows up as a wrong count and not as
    // endless recursion.
    if (++open_runs > 1) return;  // entered again: the failure shows below
    EXPECT_EQ(sender, form.btnOpen);
    enabled_inside = OpenButton()->isEnabled() || SaveButton()->isEnabled();
    // Clicks that arrive while the handler pumps (as the archive reader does):
    // on the buttons, and as signals already on their way.
    QTimer::singleShot(0, SaveButton(), [this] { SaveButton()->click(); });
    QTimer::singleShot(0, OpenButton(), [this] { OpenButton()->click(); });
    // click() does nothing on a disabled button, but an emitted signal reaches its slots
    // regardless. Disabling the buttons is therefore not enough to pass; the slot itself has to
    // refuse the call.
    QTimer::singleShot(0, SaveButton(), [this] { emit SaveButton()->clicked(false); });
    QTimer::singleShot(0, OpenButton(), [this] { emit OpenButton()->clicked(false); });
    for (int i = 0; i < 5; ++i) rtl::Ui().ProcessMessages();
    // A change the handler makes to a button's state survives the run.
    form.btnSave->SetEnabled(false);
  };
  QTest::mouseClick(OpenButton(), Qt::LeftButton);
  EXPECT_EQ(open_runs, 1);
  EXPECT_EQ(save_runs, 0);
  EXPECT_FALSE(enabled_inside);
  // The open button gets its state back after the run, while the save button keeps the disabled
  // state set by the handler. Restoring both without regard to the model would lose that change.
  EXPECT_TRUE(OpenButton()->isEnabled());
  EXPECT_FALSE(SaveButton()->isEnabled());
  // Shows that the lock ended with the first handler: once enabled, the save button runs its own
  // handler exactly once.
  form.btnSave->SetEnabled(true);
  QTest::mouseClick(SaveButton(), Qt::LeftButton);
  EXPECT_EQ(save_runs, 1);
}

TEST_F(MainWindowTest, CancelledPickThenSaveAsksForAnOldDatabaseFirst) {
  // The real open dialog comes up with the backup filter; cancelling it
  // changes nothing on screen, and the save then asks for a pick first.
  QString filter_seen;
  // Each blocking click needs its own watcher, set beforehand. The filter is copied out here
  // because the dialog is at hand only while it is open.
  guitest::OnNext<QFileDialog>([&filter_seen](QFileDialog* dialog) {
    filter_seen = dialog->nameFilters().join("|");
    dialog->reject();
  });
  QTest::mouseClick(OpenButton(), Qt::LeftButton);
  EXPECT_TRUE(filter_seen.contains("*.lzt")) << filter_seen.toStdString();
  EXPECT_EQ(Widget<QLineEdit>("edtFile")->text(), QString());
  // OldDbPath is a global that the fixture does not reset, so this also relies on no earlier test
  // in the same process having left a path in it.
  EXPECT_EQ(tool::OldDbPath, "");

  guitest::SeenBox box;
  guitest::AnswerNextBox(&box);
  QTest::mouseClick(SaveButton(), Qt::LeftButton);
  EXPECT_TRUE(box.seen);
  EXPECT_EQ(box.text, QString::fromUtf8("未选择老数据库"));
  EXPECT_EQ(box.title, QString::fromUtf8("数据转换工具"));
}

}  // namespace
