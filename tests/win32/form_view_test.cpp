// The native window of a form model.

#include "rtl/windows_win32.h"

#include <gtest/gtest.h>

#include "rtl/controls.h"
#include "rtl/exception.h"
#include "rtl/forms.h"
#include "support/scripted_ui.h"
#include "win32/form_view.h"
#include "win32/win32_ui.h"

namespace {

// A small form laid out as the program's window is.
class TestForm : public rtl::TForm {
 public:
  TestForm() {
    SetBorderStyle(rtl::TFormBorderStyle::bsDialog);
    SetCaption("转换工具");
    SetClientSize(621, 62);
    SetPosition(rtl::TPosition::poDesktopCenter);
    button = new rtl::TSpeedButton(this);
    button->SetBounds(408, 17, 63, 25);
    button->SetCaption("选择");
    button->SetGlyph("open_folder");
    label = new rtl::TLabel(this);
    label->SetBounds(8, 25, 84, 13);
    label->SetCaption("老版本数据库：");
    edit = new rtl::TEdit(this);
    edit->SetBounds(96, 21, 305, 19);
    edit->SetEnabled(false);
    edit->SetCtl3D(false);
  }
  rtl::TSpeedButton* button;
  rtl::TLabel* label;
  rtl::TEdit* edit;
};

// GetWindowRect answers in screen coordinates; mapping from the null window to the parent turns
// them into client ones. The count of 2 makes MapWindowPoints treat the RECT as its two corner
// points.
RECT PlacedAt(HWND control) {
  RECT r;
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The messages are posted, so they wait in this thread's queue until ProcessMessages dispatches
// them; the button's handler runs inside that call. The point (5, 5) is relative to the control
// itself and lies within the 63 by 25 button.
void Click(win32::Win32Ui& pump, HWND control) {
  ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ::PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  pump.ProcessMessages();
}

TEST(FormView, BuildsOneNativeControlPerModelControlWhereTheModelPutsIt) {
  TestForm form;
  // Declared after the form, so the view is destroyed first and the model outlives it.
  win32::FormView view(form);
  HWND window = view.Window().Handle();
  RECT client;
  ::GetClientRect(window, &client);
  // GetClientRect leaves left and top at 0, so right and bottom are the width and height without
  // frame and title bar.
  EXPECT_EQ(client.right, 621);
  EXPECT_EQ(client.bottom, 62);
  const RECT b = PlacedAt(view.ControlHandle(*form.button));
  EXPECT_EQ(b.left, 408);
  EXPECT_EQ(b.top, 17);
  EXPECT_EQ(b.right - b.left, 63);
  EXPECT_EQ(b.bottom - b.top, 25);
  EXPECT_EQ(win32::MainWindow::Text(view.ControlHandle(*form.label)), "老版本数据库：");
  EXPECT_FALSE(::IsWindowEnabled(view.ControlHandle(*form.edit)));
  EXPECT_EQ(win32::MainWindow::Text(window), "转换工具");
}

TEST(FormView, ChangesToTheModelShowOnTheScreen) {
  TestForm form;
  win32::FormView view(form);
  // The view already exists here and nothing asks it to refresh, so the change has to reach the
  // native control by itself.
  form.edit->SetText("Z:/备份/old.lzt");
  EXPECT_EQ(win32::MainWindow::Text(view.ControlHandle(*form.edit)), "Z:/备份/old.lzt");
  form.button->SetEnabled(false);
  EXPECT_FALSE(::IsWindowEnabled(view.ControlHandle(*form.button)));
  form.label->SetBounds(8, 30, 84, 13);
  EXPECT_EQ(PlacedAt(view.ControlHandle(*form.label)).top, 30);
  form.SetCaption("新标题");
  EXPECT_EQ(win32::MainWindow::Text(view.Window().Handle()), "新标题");
}

TEST(FormView, ClickRunsOnClickAndItsExceptionReachesTheDefaultErrorBox) {
  win32::Win32Ui pump;
  testsupport::ScriptedUi boxes;
  rtl::Application().SetTitle("数据转换工具");
  TestForm form;
  int clicks = 0;
  form.button->OnClick = [&](rtl::TComponent* sender) {
    EXPECT_EQ(sender, form.button);
    // The first click returns normally and the second throws, so two clicks must leave exactly one
    // recorded box.
    if (++clicks == 2) throw rtl::EListError("List index out of bounds (3)");
  };
  win32::FormView view(form);
  view.Window().Show();
  Click(pump, view.ControlHandle(*form.button));
  Click(pump, view.ControlHandle(*form.button));
  EXPECT_EQ(clicks, 2);
  const auto shown = boxes.Calls(testsupport::UiCall::MessageBox);
  // ASSERT rather than EXPECT, since shown[0] below would read past the end of an empty list.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "List index out of bounds (3)");
  EXPECT_EQ(shown[0].caption, "数据转换工具");
  EXPECT_EQ(shown[0].flags, rtl::MB_OK | rtl::MB_ICONSTOP);
}

}  // namespace
