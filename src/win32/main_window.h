// The program's one top-level window with native child controls: labels,
// edit fields and speed buttons (a caption beside a 16 x 16 glyph, never
// taking the keyboard focus), placed in client coordinates.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HWND__;

namespace win32 {

using WindowHandle = HWND__*;

struct Bounds {
  int left = 0, top = 0, width = 0, height = 0;
};

enum class Frame { Dialog, Single, Sizeable };
enum class Placement { Designed, Default, CentredOnDesktop };

struct WindowSettings {
  std::string caption;
  int client_width = 0;
  int client_height = 0;
  Frame frame = Frame::Dialog;
  Placement placement = Placement::CentredOnDesktop;
  int left = 0, top = 0;  // for Placement::Designed
};

class SpeedButton;

class MainWindow {
 public:
  using ClickHandler = std::function<void()>;
  using ErrorHandler = std::function<void(const std::exception&)>;

  explicit MainWindow(const WindowSettings& settings);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  WindowHandle Handle() const { return hwnd_; }

  WindowHandle AddLabel(const Bounds& bounds, const std::string& caption);
  // A display-only field when Enabled is false; Flat draws a one-pixel border.
  WindowHandle AddEdit(const Bounds& bounds, const std::string& text, bool enabled, bool flat);
  // Glyph names a bitmap resource (upper case of the name); "" for none.
  WindowHandle AddSpeedButton(const Bounds& bounds, const std::string& caption, const std::string& glyph, bool flat,
                              ClickHandler on_click);

  static void SetText(WindowHandle control, const std::string& text);
  static std::string Text(WindowHandle control);
  static void SetBounds(WindowHandle control, const Bounds& bounds);
  static void SetEnabled(WindowHandle control, bool enabled);
  static void SetVisible(WindowHandle control, bool visible);

  // An exception that leaves a click handler goes here; the default shows
  // the message under the application title with the stop icon.
  void SetErrorHandler(ErrorHandler handler) { on_error_ = std::move(handler); }
  void ReportError(const std::exception& e) const;

  // True while a click's handler runs: the buttons wait (a second click on
  // any of them, dispatched while the handler pumps messages, starts nothing).
  bool Busy() const { return busy_; }

  void Show();
  // Shows the window and dispatches messages until it is closed; the exit code.
  int Run();

 private:
  friend struct MainWindowAccess;  // the window procedure
  friend class SpeedButton;        // the busy state while a click runs

  WindowHandle hwnd_ = nullptr;
  void* font_ = nullptr;  // HFONT
  std::vector<WindowHandle> edits_;
  std::vector<std::unique_ptr<SpeedButton>> buttons_;
  ErrorHandler on_error_;
  bool busy_ = false;
};

}  // namespace win32
