// The native window and the UiServices of the Windows build, on real windows.
#include "rtl/windows_win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "rtl/exception.h"
#include "rtl/paths.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"
#include "win32/main_window.h"
#include "win32/win32_ui.h"

namespace {

using win32::Bounds;
using win32::MainWindow;

win32::WindowSettings DialogSettings() {
  win32::WindowSettings s;
  s.caption = "蓝隼日程数据库转换工具（老版本→新版本）";
  s.client_width = 621;
  s.client_height = 62;
  return s;
}

// The control's rectangle in its parent's client coordinates.
Bounds PlacedAt(HWND control) {
  RECT r;
  ::GetWindowRect(control, &r);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  // RECT holds edges while Bounds holds sizes: a button from 408 to 471 across gives a width of
  // 63.
  return Bounds{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Bounds belongs to namespace win32, so gtest's own templates would not find this operator by
// argument lookup. The tests therefore compare inside EXPECT_TRUE instead of using EXPECT_EQ.
bool operator==(const Bounds& a, const Bounds& b) {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Only queues the press and the release, at a point relative to the control. Nothing happens until
// the caller pumps messages, which lets a test queue clicks from inside a running handler.
void ClickAt(HWND control, int x, int y) {
  ::PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  ::PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Answers the next system dialog of this thread from a helper thread, as a
// user would: Act gets the dialog's window.
class DialogAnswer {
 public:
  // Build this on the thread that will open the dialog, and before the call that opens it: the
  // constructor notes the current thread's id, and the modal call then blocks that thread until
  // the worker has answered.
  explicit DialogAnswer(std::function<void(HWND)> act)
      : thread_id_(::GetCurrentThreadId()), worker_([this, act] {
          // Up to 200 looks 50 ms apart, so about 10 seconds; after that the worker ends without
          // calling act and Found stays false.
          for (int i = 0; i < 200 && !found_; ++i) {
            ::EnumThreadWindows(thread_id_, Find, reinterpret_cast<LPARAM>(this));
            if (!found_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          // act runs on the worker thread, while the test's thread is still inside the dialog's
          // own message loop.
          if (found_) act(dialog_);
        }) {}
  // Waits for act to finish, so the locals it captured by reference stay valid while it runs and
  // can be read once the scope has closed. It also holds when a failed ASSERT leaves the scope
  // early.
  ~DialogAnswer() { worker_.join(); }
  bool Found() const { return found_; }

 private:
  static BOOL CALLBACK Find(HWND hwnd, LPARAM self_ptr) {
    auto* self = reinterpret_cast<DialogAnswer*>(self_ptr);
    wchar_t cls[16] = {};
    ::GetClassNameW(hwnd, cls, 16);
    // #32770 is the window class of system dialogs. A longer class name is cut to 15 characters
    // and cannot match by accident. Hidden dialogs are passed over, so one still being set up is
    // picked up on a later look.
    if (std::wstring(cls) == L"#32770" && ::IsWindowVisible(hwnd)) {
      self->dialog_ = hwnd;
      self->found_ = true;
      return FALSE;
    }
    return TRUE;
  }

  DWORD thread_id_;
  std::atomic<bool> found_{false};
  HWND dialog_ = nullptr;
  // Must stay the last member: members are initialised in declaration order, and the thread starts
  // using thread_id_, found_ and dialog_ as soon as it is constructed.
  std::thread worker_;
};

std::string WindowText(HWND hwnd) { return MainWindow::Text(hwnd); }

TEST(MainWindow, ControlsSitAtTheirClientPositionsWithTheirCaptions) {
  MainWindow window(DialogSettings());
  HWND open = window.AddSpeedButton({408, 17, 63, 25}, "选择", "open_folder", true, [] {});
  HWND label = window.AddLabel({8, 25, 84, 13}, "老版本数据库：");
  HWND save = window.AddSpeedButton({480, 17, 129, 26}, "保存为新数据库", "floppy_disk", true, [] {});
  HWND edit = window.AddEdit({96, 21, 305, 19}, "", false, true);
  window.Show();

  RECT client;
  ::GetClientRect(window.Handle(), &client);
  EXPECT_EQ(client.right, 621);
  EXPECT_EQ(client.bottom, 62);
  EXPECT_TRUE(PlacedAt(open) == (Bounds{408, 17, 63, 25}));
  EXPECT_TRUE(PlacedAt(label) == (Bounds{8, 25, 84, 13}));
  EXPECT_TRUE(PlacedAt(save) == (Bounds{480, 17, 129, 26}));
  EXPECT_TRUE(PlacedAt(edit) == (Bounds{96, 21, 305, 19}));
  EXPECT_EQ(WindowText(window.Handle()), "蓝隼日程数据库转换工具（老版本→新版本）");
  EXPECT_EQ(WindowText(open), "选择");
  EXPECT_EQ(WindowText(label), "老版本数据库：");
  EXPECT_EQ(WindowText(save), "保存为新数据库");

  // A fixed dialog frame with the close button only, centred on the desktop.
  const LONG style = ::GetWindowLongW(window.Handle(), GWL_STYLE);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX), 0);
  EXPECT_NE(style & WS_SYSMENU, 0);
  RECT frame;
  ::GetWindowRect(window.Handle(), &frame);
  // The tolerance of 1 absorbs integer halving. A frame 627 wide on a 1920 wide screen starts at
  // 646 and ends at 1273; the sum 1919 halves to 959, against 960 for the screen.
  EXPECT_NEAR((frame.left + frame.right) / 2, ::GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 1);

  // The path field is a disabled display without the sunken 3-D edge.
  EXPECT_FALSE(::IsWindowEnabled(edit));
  EXPECT_EQ(::GetWindowLongW(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
  // Disabling an edit control blocks the user's input only; the program can still set its text.
  MainWindow::SetText(edit, "Z:/备份/old.lzt");
  EXPECT_EQ(WindowText(edit), "Z:/备份/old.lzt");
}

TEST(MainWindow, SpeedButtonClicksWithoutTakingTheFocus) {
  win32::Win32Ui ui;
  MainWindow window(DialogSettings());
  int clicks = 0;
  HWND button = window.AddSpeedButton({408, 17, 63, 25}, "选择", "open_folder", true, [&] { ++clicks; });
  window.Show();
  ::SetFocus(window.Handle());
  // The focus was just given to the window, so a button that took it on the press would be caught
  // by the GetFocus check.
  ClickAt(button, 10, 10);
  ui.ProcessMessages();
  EXPECT_EQ(clicks, 1);
  EXPECT_NE(::GetFocus(), button);
  // Pressed inside, released outside: no click.
  ::PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  ::PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(200, 10));
  // x = 200 is beyond the button's width of 63. The release still reaches the button, because it
  // is posted to its handle whatever the coordinates say.
  ui.ProcessMessages();
  EXPECT_EQ(clicks, 1);
}

TEST(MainWindow, ExceptionFromAClickShowsTheStopBoxAndTheWindowGoesOn) {
  // pump dispatches the real window messages, while boxes records the message box so that the test
  // can inspect it.
  win32::Win32Ui pump;
  testsupport::ScriptedUi boxes;
  rtl::SetApplicationTitle("数据转换工具");
  MainWindow window(DialogSettings());
  int clicks = 0;
  HWND button = window.AddSpeedButton({480, 17, 129, 26}, "保存为新数据库", "", true, [&] {
    // Only the first click throws. The second one must still be counted, which shows that the
    // exception ended neither the pump nor the button's wiring.
    if (++clicks == 1) throw rtl::EFOpenError("Cannot open file \"Z:/a.lzt\". No such file or directory");
  });
  window.Show();
  ClickAt(button, 5, 5);
  pump.ProcessMessages();
  ClickAt(button, 5, 5);
  pump.ProcessMessages();
  EXPECT_EQ(clicks, 2);
  const auto shown = boxes.Calls(testsupport::UiCall::MessageBox);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Cannot open file \"Z:/a.lzt\". No such file or directory");
  EXPECT_EQ(shown[0].caption, "数据转换工具");
  EXPECT_EQ(shown[0].flags, rtl::MB_OK | rtl::MB_ICONSTOP);
  EXPECT_TRUE(::IsWindow(window.Handle()));
}

TEST(MainWindow, ButtonsWaitWhileAClickHandlerPumpsMessages) {
  win32::Win32Ui ui;
  MainWindow window(DialogSettings());
  // Declared ahead of run, which captures both by reference; they get their handles before the
  // first click is pumped.
  HWND open = nullptr;
  HWND save = nullptr;
  int open_runs = 0, save_runs = 0, nested = 0;
  bool busy_inside = false;
  int depth = 0;
  // runs is the counter of the button that was clicked, while depth is shared by both, so a
  // handler of either button starting inside another one raises nested.
  auto run = [&](int& runs) {
    ++runs;
    if (++depth > 1) ++nested;
    // Only a button's first run queues more clicks; without this limit, handlers that did nest
    // would go on queueing clicks for each other.
    if (runs == 1) {
      // Clicks on both buttons arrive while this handler pumps, as the
      // archive reader does during unpacking.
      busy_inside = window.Busy();
      ClickAt(open, 10, 10);
      ClickAt(save, 10, 10);
      ui.ProcessMessages();
    }
    --depth;
  };
  open = window.AddSpeedButton({408, 17, 63, 25}, "选择", "", true, [&] { run(open_runs); });
  save = window.AddSpeedButton({480, 17, 129, 26}, "保存为新数据库", "", true, [&] { run(save_runs); });
  window.Show();
  ClickAt(open, 10, 10);
  ui.ProcessMessages();
  EXPECT_TRUE(busy_inside);
  EXPECT_EQ(open_runs, 1);
  // The inner clicks are dropped, not kept for later: save_runs is still 0 after the outer pump
  // has returned as well.
  EXPECT_EQ(save_runs, 0);
  EXPECT_EQ(nested, 0);
  EXPECT_FALSE(window.Busy());
  // Once the handler has ended, the buttons answer again.
  ClickAt(save, 10, 10);
  ui.ProcessMessages();
  // This first save run also queued a click on each button and pumped, so a count of 1 shows that
  // those were dropped too.
  EXPECT_EQ(save_runs, 1);
}

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // The window's user data holds the address of the test's counter and is read for WM_APP only.
  // Messages sent during creation, before the address is stored, go straight to DefWindowProcW.
  if (msg == WM_APP) ++*reinterpret_cast<int*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return ::DefWindowProcW(hwnd, msg, wparam, lparam);
}

TEST(Win32Ui, PumpDispatchesWhatIsQueuedAndPassesTheQuitRequestOn) {
  win32::Win32Ui ui;
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountingProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"DbcCountingWindow";
  ::RegisterClassW(&wc);
  // A message-only window: it is never shown, yet it receives posted messages like any other.
  HWND sink = ::CreateWindowW(L"DbcCountingWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  int seen = 0;
  ::SetWindowLongPtrW(sink, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&seen));

  EXPECT_FALSE(ui.ProcessMessages());  // an empty queue
  ::PostMessageW(sink, WM_APP, 0, 0);
  ::PostMessageW(sink, WM_APP, 0, 0);
  ::PostQuitMessage(7);
  // Windows hands out WM_QUIT only once the posted messages are gone, so both WM_APP messages are
  // counted before the pump meets the request.
  EXPECT_TRUE(ui.ProcessMessages());
  EXPECT_EQ(seen, 2);
  // The request is still there for the caller's own loop, with its exit code.
  MSG msg;
  // Removing the request also keeps it from ending the message loop of a later test's dialog on
  // this thread.
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  ::DestroyWindow(sink);
}

TEST(Win32Ui, HourglassIsTheScreenCursorUntilTheDefaultReturns) {
  win32::Win32Ui ui;
  ui.SetCursor(rtl::crHourGlass);
  EXPECT_EQ(ui.Cursor(), rtl::crHourGlass);
  // Loading a system cursor with a null instance yields a shared handle, so comparing handles is
  // enough.
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_WAIT));
  ui.SetCursor(rtl::crDefault);
  EXPECT_EQ(ui.Cursor(), rtl::crDefault);
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_ARROW));
}

TEST(Win32Ui, MessageBoxShowsTextUnderItsCaptionAndAnswersWithTheButton) {
  win32::Win32Ui ui;
  std::string text, caption;
  bool stop_icon = false;
  int answer = 0;
  {
    DialogAnswer user([&](HWND box) {
      caption = WindowText(box);
      text = WindowText(::GetDlgItem(box, 0xFFFF));
      // The icon control's id differs between systems (20 on Windows, 1088 on wine).
      for (int id : {0x14, 0x440})
        if (HWND icon = ::GetDlgItem(box, id))
          stop_icon = reinterpret_cast<HICON>(::SendMessageW(icon, STM_GETICON, 0, 0)) ==
                      ::LoadIconW(nullptr, IDI_HAND);
      ::PostMessageW(box, WM_COMMAND, rtl::IDNO, 0);
    });
    // Blocks until the worker's posted IDNO closes the box. The strings and the icon flag are
    // checked after the inner scope, when the worker has been joined.
    answer = ui.MessageBox("Replace existing file info.dll?", "File Exists Alert",
                           rtl::MB_YESNO | rtl::MB_ICONSTOP);
    ASSERT_TRUE(user.Found());
  }
  EXPECT_EQ(answer, rtl::IDNO);
  EXPECT_EQ(caption, "File Exists Alert");
  EXPECT_EQ(text, "Replace existing file info.dll?");
  EXPECT_TRUE(stop_icon);
}

// The file-name box of the system's file dialogs, in either of its forms.
void TypeFileName(HWND dialog, const std::string& path) {
  const std::wstring w = rtl::win32::WidePath(path);
  // An id the dialog does not have yields null and is skipped, so the name goes into whichever box
  // exists.
  for (int id : {0x47C, 0x480}) {
    if (HWND box = ::GetDlgItem(dialog, id)) ::SetWindowTextW(box, w.c_str());
  }
}

TEST(Win32Ui, OpenDialogReturnsTheChosenFileAndCancelReturnsNothing) {
  win32::Win32Ui ui;
  testsupport::TempDir dir;
  const std::string backup = dir / "旧备份.lzt";
  testsupport::WriteFileBytes(backup, "PK");
  rtl::FileDialogRequest request;
  request.filter = "老备份数据|*.lzt;*.dbs";
  request.options = rtl::ofHideReadOnly | rtl::ofEnableSizing;

  std::string chosen;
  {
    DialogAnswer user([&](HWND dialog) {
      // Setting the text of another thread's window waits until that thread has handled it, so the
      // name is in place before IDOK is posted.
      TypeFileName(dialog, backup);
      ::PostMessageW(dialog, WM_COMMAND, rtl::IDOK, 0);
    });
    chosen = ui.FileDialog(request);
    ASSERT_TRUE(user.Found());
  }
  // The returned path may be spelled differently from backup, for instance in its separators, so
  // the checks use the file's existence and its name, not string equality.
  EXPECT_TRUE(rtl::FileExists(chosen)) << chosen;
  EXPECT_EQ(rtl::ExtractFileName(chosen), "旧备份.lzt");
  // The path as Windows writes it, which the window shows.
  EXPECT_EQ(chosen.find('/'), std::string::npos) << chosen;

  {
    // The first helper has been joined and its dialog closed by now, so this one can only find the
    // second dialog.
    DialogAnswer user([](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, rtl::IDCANCEL, 0); });
    EXPECT_EQ(ui.FileDialog(request), "");
    ASSERT_TRUE(user.Found());
  }
}

}  // namespace
