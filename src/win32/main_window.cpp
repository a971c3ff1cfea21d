/*
 * Implements the top-level window and its owner-drawn buttons directly on the Win32 API. Each
 * window stores its C++ object in GWLP_USERDATA during WM_NCCREATE, and the static procedures
 * fetch it from there for later messages. Mouse messages drive a button's hover and pressed state;
 * a completed click runs the handler under the owner's busy flag, which all buttons share, and
 * errors go to ReportError. Run dispatches messages until WM_DESTROY posts the quit message.
 */
#include "win32/main_window.h"

#include <algorithm>

#include "rtl/exception.h"
#include "rtl/windows_win32.h"
#include "win32/win32_ui.h"

namespace win32 {

namespace {

constexpr wchar_t kMainClass[] = L"DbcMainWindow";
constexpr wchar_t kButtonClass[] = L"DbcSpeedButton";
constexpr int kGlyphSize = 16;
constexpr int kGlyphSpacing = 4;  // between glyph and caption

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

HFONT AsFont(void* font) { return static_cast<HFONT>(font); }

}  // namespace

// One speed button: its look follows the mouse (hover, pressed); a click is
// a press and a release inside it. It never takes the keyboard focus.
class SpeedButton {
 public:
  SpeedButton(MainWindow& owner, std::string caption, const std::string& glyph, bool flat,
              MainWindow::ClickHandler on_click)
      : owner_(owner), caption_(rtl::win32::Wide(caption)), flat_(flat), on_click_(std::move(on_click)) {
    if (!glyph.empty()) {
      std::wstring name = rtl::win32::Wide(glyph);
      // The resource is looked up by its upper-case name, so "open_folder" loads OPEN_FOLDER. If
      // loading fails, glyph_ stays null and only the caption is drawn.
      std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return ::towupper(c); });
      glyph_ = static_cast<HBITMAP>(::LoadImageW(Instance(), name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    }
  }
  ~SpeedButton() {
    if (glyph_ != nullptr) ::DeleteObject(glyph_);
  }
  SpeedButton(const SpeedButton&) = delete;
  SpeedButton& operator=(const SpeedButton&) = delete;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<SpeedButton*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
      self = static_cast<SpeedButton*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Until WM_NCCREATE has stored the pointer there is no object to ask, so the default procedure
    // answers.
    if (self == nullptr) return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    return self->Handle(hwnd, msg, wparam, lparam);
  }

  HWND hwnd = nullptr;

 private:
  bool Inside(LPARAM lparam) const {
    RECT r;
    ::GetClientRect(hwnd, &r);
    // The coordinates are signed: with the mouse captured, a point left of the button may arrive
    // as 0xFFFD, which the cast turns into -3 rather than 65533.
    const POINT p{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
    return ::PtInRect(&r, p) != 0;
  }

  // Uses the handle passed in, because messages such as WM_SETFONT arrive while CreateChild is
  // still running and the hwnd member is not yet set.
  LRESULT Handle(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
      case WM_SETTEXT: {
        caption_ = reinterpret_cast<const wchar_t*>(lparam);
        ::InvalidateRect(wnd, nullptr, TRUE);
        break;  // the default keeps the window text too
      }
      case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wparam);
        if (LOWORD(lparam)) ::InvalidateRect(wnd, nullptr, TRUE);
        return 0;
      case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
      case WM_LBUTTONDOWN:
      // The class has CS_DBLCLKS, so the second press of a fast pair comes as a double click;
      // treating it as a press lets both clicks count.
      case WM_LBUTTONDBLCLK:
        ::SetCapture(wnd);
        pressed_ = true;
        ::InvalidateRect(wnd, nullptr, TRUE);
        return 0;
      case WM_MOUSEMOVE: {
        const bool inside = Inside(lparam);
        // A TME_LEAVE request is used up by one WM_MOUSELEAVE, so it is made again whenever the
        // button is not in the hover state.
        if (!hover_) {
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, wnd, 0};
          ::TrackMouseEvent(&track);
        }
        // Repaints only on a change. While captured, pressed_ follows the pointer: dragging out
        // raises the button and dragging back lowers it. The second test covers hover_ already
        // being false, after WM_MOUSELEAVE, while pressed_ is still true.
        if (inside != hover_ || (::GetCapture() == wnd && inside != pressed_)) {
          hover_ = inside;
          if (::GetCapture() == wnd) pressed_ = inside;
          ::InvalidateRect(wnd, nullptr, TRUE);
        }
        return 0;
      }
      case WM_MOUSELEAVE:
        hover_ = false;
        ::InvalidateRect(wnd, nullptr, TRUE);
        return 0;
      case WM_LBUTTONUP: {
        // Decided before the release, since ReleaseCapture sends WM_CAPTURECHANGED at once and
        // GetCapture would then no longer name this window.
        const bool click = ::GetCapture() == wnd && Inside(lparam);
        if (::GetCapture() == wnd) ::ReleaseCapture();
        pressed_ = false;
        ::InvalidateRect(wnd, nullptr, TRUE);
        // Runs last, with the capture released and the button up, because the handler may open
        // dialogs or pump messages.
        if (click) Click();
        return 0;
      }
      // Also reached when another window takes the capture during a press; the later release then
      // fails the capture test and starts no click.
      case WM_CAPTURECHANGED:
        pressed_ = false;
        ::InvalidateRect(wnd, nullptr, TRUE);
        return 0;
      case WM_ENABLE: ::InvalidateRect(wnd, nullptr, TRUE); return 0;
      case WM_PAINT: Paint(wnd); return 0;
      default: break;
    }
    return ::DefWindowProcW(wnd, msg, wparam, lparam);
  }

  // Handlers may pump messages (the archive reader does while it unpacks),
  // so a click may arrive while one runs: the buttons wait, drawn greyed,
  // until it ends. Exceptions end at the window's error box and never pass
  // through the system's frames.
  void Click() {
    if (!on_click_ || owner_.busy_) return;
    // Sets the flag and repaints all buttons on entry and exit. The scope lies outside the try
    // block, so the buttons stay blocked while the error box is open and are freed however the
    // handler ends.
    struct BusyScope {
      MainWindow& window;
      explicit BusyScope(MainWindow& w) : window(w) { Set(true); }
      ~BusyScope() { Set(false); }
      void Set(bool busy) {
        window.busy_ = busy;
        for (const auto& button : window.buttons_) ::InvalidateRect(button->hwnd, nullptr, TRUE);
      }
    } scope(owner_);
    try {
      on_click_();
    } catch (const std::exception& e) {
      owner_.ReportError(e);
    } catch (...) {
      owner_.ReportError(rtl::Exception("Unknown exception"));
    }
  }

  void Paint(HWND wnd) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(wnd, &ps);
    RECT r;
    ::GetClientRect(wnd, &r);
    ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    // A busy owner greys the button without disabling its window, so the enabled state set from
    // the model is untouched.
    const bool enabled = ::IsWindowEnabled(wnd) != 0 && !owner_.busy_;
    const bool down = pressed_ && enabled;
    // A flat button has an edge only while pressed or hovered; a non-flat one always has one.
    if (down) {
      ::DrawEdge(dc, &r, flat_ ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    } else if (!flat_ || (hover_ && enabled)) {
      ::DrawEdge(dc, &r, flat_ ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
    }
    HGDIOBJ old_font = ::SelectObject(dc, font_ != nullptr ? font_ : ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE text{};
    ::GetTextExtentPoint32W(dc, caption_.c_str(), static_cast<int>(caption_.size()), &text);
    // Glyph, gap and caption are centred as one block. With a caption 60 wide in a button 129 by
    // 26, the block is 16 + 4 + 60 = 80, so x is 24 and the glyph's top is 13 - 8 = 5; a pressed
    // button moves both by one pixel.
    const int glyph_width = glyph_ != nullptr ? kGlyphSize + (caption_.empty() ? 0 : kGlyphSpacing) : 0;
    const int shift = down ? 1 : 0;
    int x = (r.right - (glyph_width + text.cx)) / 2 + shift;
    const int mid = r.bottom / 2 + shift;
    if (glyph_ != nullptr) {
      DrawGlyph(dc, x, mid - kGlyphSize / 2);
      x += glyph_width;
    }
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    ::TextOutW(dc, x, mid - text.cy / 2, caption_.c_str(), static_cast<int>(caption_.size()));
    ::SelectObject(dc, old_font);
    ::EndPaint(wnd, &ps);
  }

  // The glyph's bottom-left pixel names its transparent colour.
  void DrawGlyph(HDC dc, int x, int y) const {
    BITMAP bm{};
    ::GetObjectW(glyph_, sizeof bm, &bm);
    // The bitmap is selected into a temporary DC as the source and stretched to 16 x 16 if its own
    // size differs. It must be deselected before the DC goes, as the button keeps it for the next
    // paint.
    HDC mem = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(mem, glyph_);
    const COLORREF transparent = ::GetPixel(mem, 0, bm.bmHeight - 1);
    ::TransparentBlt(dc, x, y, kGlyphSize, kGlyphSize, mem, 0, 0, bm.bmWidth, bm.bmHeight, transparent);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
  }

  MainWindow& owner_;
  std::wstring caption_;
  bool flat_;
  MainWindow::ClickHandler on_click_;
  HBITMAP glyph_ = nullptr;
  // Borrowed from the main window, which deletes it; glyph_ above belongs to the button.
  HFONT font_ = nullptr;
  bool hover_ = false;
  bool pressed_ = false;
};

// The main window's procedure and class registration, kept in a friend struct so that the header
// needs no Windows types.
struct MainWindowAccess {
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
      self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    switch (msg) {
      case WM_SETCURSOR:
        if (LOWORD(lparam) == HTCLIENT) {
          // Returning TRUE stops further cursor handling. The default procedure of a child asks
          // its parent first, so this also covers the pointer over the controls.
          if (const Win32Ui* ui = CurrentWin32Ui(); ui != nullptr && ui->ApplyCursor()) return TRUE;
        }
        break;
      // Disabled edit fields send this message just as labels do, so edits_ tells them apart;
      // labels fall through to the default colours.
      case WM_CTLCOLORSTATIC:
        // The display-only edit field keeps the window colour, its text greyed.
        if (self != nullptr && std::find(self->edits_.begin(), self->edits_.end(),
                                         reinterpret_cast<HWND>(lparam)) != self->edits_.end()) {
          HDC dc = reinterpret_cast<HDC>(wparam);
          ::SetTextColor(dc, ::GetSysColor(::IsWindowEnabled(reinterpret_cast<HWND>(lparam)) ? COLOR_WINDOWTEXT
                                                                                            : COLOR_GRAYTEXT));
          ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
          return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
        }
        break;
      case WM_DESTROY:
        // Closed by the user: the loop ends. (The destructor detaches first.)
        if (self != nullptr) {
          // Cleared so that the destructor does not destroy the window a second time.
          self->hwnd_ = nullptr;
          ::PostQuitMessage(0);
        }
        return 0;
      default: break;
    }
    return ::DefWindowProcW(hwnd, msg, wparam, lparam);
  }

  static void Register() {
    // The static initialiser registers both classes once per process, however many windows are
    // created.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = Proc;
      wc.hInstance = Instance();
      wc.hIcon = ::LoadIconW(Instance(), L"MAINICON");
      if (wc.hIcon == nullptr) wc.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
      wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
      // A system colour index serves as a class brush only with 1 added to it.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
      wc.lpszClassName = kMainClass;
      ::RegisterClassExW(&wc);
      WNDCLASSEXW bc{};
      bc.cbSize = sizeof bc;
      bc.style = CS_DBLCLKS;
      bc.lpfnWndProc = SpeedButton::Proc;
      bc.hInstance = Instance();
      bc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
      bc.lpszClassName = kButtonClass;
      ::RegisterClassExW(&bc);
      return true;
    }();
    (void)registered;
  }
};

MainWindow::MainWindow(const WindowSettings& settings) {
  MainWindowAccess::Register();
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  DWORD ex_style = WS_EX_APPWINDOW;
  switch (settings.frame) {
    case Frame::Dialog: ex_style |= WS_EX_DLGMODALFRAME; break;
    case Frame::Single: style |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX; break;
    case Frame::Sizeable: style |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX; break;
  }
  // Grows the client rectangle by the frame and caption of the same styles the window is created
  // with. The left and top edges go negative: with a 3-pixel frame, a client width of 621 gives -3
  // to 624, a width of 627.
  RECT r{0, 0, settings.client_width, settings.client_height};
  ::AdjustWindowRectEx(&r, style, FALSE, ex_style);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  // Placement::Default keeps these values, which leave the position to the system.
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
  if (settings.placement == Placement::CentredOnDesktop) {
    x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  } else if (settings.placement == Placement::Designed) {
    x = settings.left;
    y = settings.top;
  }
  const std::wstring caption = rtl::win32::Wide(settings.caption);
  // Passing this hands the object to WM_NCCREATE. The window starts hidden, so the controls can be
  // added before Show.
  hwnd_ = ::CreateWindowExW(ex_style, kMainClass, caption.c_str(), style, x, y, width, height, nullptr, nullptr,
                            Instance(), this);
  if (hwnd_ == nullptr) throw rtl::Exception("Cannot create the main window");
  // The window's font: MS Sans Serif 8 pt; the system substitutes a font of
  // its own character set where that one lacks the characters.
  font_ = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

// The pointer is detached first, so the WM_DESTROY raised here posts no quit message.
// DestroyWindow also destroys the children, while their SpeedButton objects in buttons_ still
// exist, and the font goes after the windows that use it.
MainWindow::~MainWindow() {
  if (hwnd_ != nullptr) {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
  }
  if (font_ != nullptr) ::DeleteObject(AsFont(font_));
}

namespace {
// Creates a visible child and gives it the shared font; param reaches WM_NCCREATE, where a speed
// button picks up its object. Throws if the window cannot be created.
HWND CreateChild(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, DWORD ex_style,
                 const Bounds& b, void* font, void* param = nullptr) {
  const std::wstring wtext = rtl::win32::Wide(text);
  HWND child = ::CreateWindowExW(ex_style, cls, wtext.c_str(), WS_CHILD | WS_VISIBLE | style, b.left, b.top, b.width,
                                 b.height, parent, nullptr, Instance(), param);
  if (child == nullptr) throw rtl::Exception("Cannot create a control of the main window");
  ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}
}  // namespace

// SS_NOPREFIX shows an ampersand as itself instead of underlining the next character.
WindowHandle MainWindow::AddLabel(const Bounds& bounds, const std::string& caption) {
  return CreateChild(hwnd_, L"STATIC", caption, SS_LEFT | SS_NOPREFIX, 0, bounds, font_);
}

WindowHandle MainWindow::AddEdit(const Bounds& bounds, const std::string& text, bool enabled, bool flat) {
  HWND edit = CreateChild(hwnd_, L"EDIT", text, ES_AUTOHSCROLL | (flat ? WS_BORDER : 0) | (enabled ? WS_TABSTOP : 0),
                          flat ? 0 : WS_EX_CLIENTEDGE, bounds, font_);
  ::EnableWindow(edit, enabled);
  // Recorded so that WM_CTLCOLORSTATIC can recognise the field.
  edits_.push_back(edit);
  return edit;
}

WindowHandle MainWindow::AddSpeedButton(const Bounds& bounds, const std::string& caption, const std::string& glyph,
                                        bool flat, ClickHandler on_click) {
  // The window keeps a raw pointer to this heap object, which stays put when buttons_ grows. If
  // CreateChild throws, the object is freed and never listed.
  auto button = std::make_unique<SpeedButton>(*this, caption, glyph, flat, std::move(on_click));
  button->hwnd = CreateChild(hwnd_, kButtonClass, caption, 0, 0, bounds, font_, button.get());
  HWND h = button->hwnd;
  buttons_.push_back(std::move(button));
  return h;
}

// For a speed button this arrives as WM_SETTEXT, which updates its drawn caption.
void MainWindow::SetText(WindowHandle control, const std::string& text) {
  ::SetWindowTextW(control, rtl::win32::Wide(text).c_str());
}

std::string MainWindow::Text(WindowHandle control) {
  // One extra place holds the terminator: for "abc" the buffer has 4 characters and n is 3. Only
  // the n characters really copied are converted.
  std::wstring buf(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  const int n = ::GetWindowTextW(control, buf.data(), static_cast<int>(buf.size()));
  return rtl::win32::Narrow(buf.data(), static_cast<size_t>(std::max(n, 0)));
}

// SWP_NOZORDER keeps the stacking order in which the controls were created.
void MainWindow::SetBounds(WindowHandle control, const Bounds& b) {
  ::SetWindowPos(control, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::SetEnabled(WindowHandle control, bool enabled) { ::EnableWindow(control, enabled); }

void MainWindow::SetVisible(WindowHandle control, bool visible) { ::ShowWindow(control, visible ? SW_SHOW : SW_HIDE); }

void MainWindow::ReportError(const std::exception& e) const {
  if (on_error_) {
    on_error_(e);
    return;
  }
  rtl::Ui().MessageBox(e.what(), rtl::ApplicationTitle(), rtl::MB_OK | rtl::MB_ICONSTOP);
}

void MainWindow::Show() {
  ::ShowWindow(hwnd_, SW_SHOW);
  ::UpdateWindow(hwnd_);
}

int MainWindow::Run() {
  Show();
  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on failure; the comparison ends the loop for both.
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return msg.message == WM_QUIT ? static_cast<int>(msg.wParam) : 0;
}

}  // namespace win32
