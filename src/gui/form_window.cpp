#include "gui/form_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>

#include "gui/glyphs.h"

namespace gui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Pixel size of the window's text: the CJK face at the size the layout was
// drawn for (twelve pixels a character: "老版本数据库：" fills its 84-pixel label).
constexpr int kTextPixelSize = 12;

}  // namespace

FormWindow::FormWindow(rtl::TForm& form, QWidget* parent) : QWidget(parent), form_(form) {
  setObjectName(Q(form.Name()));
  setWindowTitle(Q(form.Caption()));
  QFont text_font = font();
  text_font.setPixelSize(kTextPixelSize);
  setFont(text_font);

  Qt::WindowFlags flags = Qt::Window;
  if (form.BorderStyle() == rtl::TFormBorderStyle::bsDialog) {
    // Title bar with the close button only, and a fixed size. A main window
    // still (not a dialog type), so that it keeps its task-bar entry.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    setFixedSize(form.ClientWidth(), form.ClientHeight());
  } else {
    resize(form.ClientWidth(), form.ClientHeight());
  }
  setWindowFlags(flags);
  setFocusPolicy(Qt::NoFocus);

  for (int i = 0; i < form.ComponentCount(); ++i)
    if (auto* control = dynamic_cast<rtl::TControl*>(form.Components(i)))
      if (QWidget* widget = Build(*control)) controls_.emplace_back(control, widget);
  form_.SetOnChange([this](rtl::TControl&, rtl::TControl::Change what) {
    if (what == rtl::TControl::Change::Caption) setWindowTitle(Q(form_.Caption()));
  });
  UpdateEnabled();
  PlaceOnScreen();
}

FormWindow::~FormWindow() {
  form_.SetOnChange(nullptr);
  for (auto& [control, widget] : controls_) control->SetOnChange(nullptr);
}

QWidget* FormWindow::Build(rtl::TControl& control) {
  QWidget* widget = nullptr;
  if (auto* button = dynamic_cast<rtl::TSpeedButton*>(&control)) {
    auto* tool_button = new QToolButton(this);
    tool_button->setAutoRaise(button->Flat());
    tool_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tool_button->setIconSize(QSize(16, 16));
    const QPixmap glyph = GlyphPixmap(button->Glyph());
    if (!glyph.isNull()) tool_button->setIcon(QIcon(glyph));
    connect(tool_button, &QToolButton::clicked, this, [this, button] { RunClick(*button); });
    widget = tool_button;
  } else if (auto* edit = dynamic_cast<rtl::TEdit*>(&control)) {
    auto* line = new QLineEdit(this);
    line->setReadOnly(true);  // only the program sets the text
    if (!edit->Ctl3D()) {
      line->setFrame(false);
      line->setStyleSheet(
          "QLineEdit { border: 1px solid palette(dark); background: palette(base); padding: 0 1px; }");
    }
    widget = line;
  } else if (dynamic_cast<rtl::TLabel*>(&control) != nullptr) {
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    widget = label;
  } else {
    return nullptr;
  }
  widget->setObjectName(Q(control.Name()));
  // Mouse only: the keyboard reaches no control of the window.
  widget->setFocusPolicy(Qt::NoFocus);
  for (auto what :
       {rtl::TControl::Change::Bounds, rtl::TControl::Change::Caption, rtl::TControl::Change::Visible})
    Follow(control, widget, what);
  control.SetOnChange(
      [this, widget](rtl::TControl& c, rtl::TControl::Change what) { Follow(c, widget, what); });
  return widget;
}

void FormWindow::Follow(rtl::TControl& control, QWidget* widget, rtl::TControl::Change what) {
  switch (what) {
    case rtl::TControl::Change::Bounds:
      widget->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
      break;
    case rtl::TControl::Change::Caption:
      if (auto* button = qobject_cast<QToolButton*>(widget))
        button->setText(Q(control.Caption()));
      else if (auto* line = qobject_cast<QLineEdit*>(widget))
        line->setText(Q(control.Caption()));
      else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(Q(control.Caption()));
      break;
    case rtl::TControl::Change::Enabled: UpdateEnabled(); break;
    case rtl::TControl::Change::Visible: widget->setVisible(control.Visible()); break;
  }
}

void FormWindow::UpdateEnabled() {
  for (auto& [control, widget] : controls_) {
    const bool is_button = dynamic_cast<rtl::TSpeedButton*>(control) != nullptr;
    widget->setEnabled(control->Enabled() && !(is_button && busy_));
  }
}

void FormWindow::RunClick(rtl::TSpeedButton& button) {
  // The archive reader pumps events while it works; a second click then must
  // not start a handler inside the running one, so the buttons wait.
  if (busy_) return;
  struct BusyScope {
    FormWindow& window;
    explicit BusyScope(FormWindow& w) : window(w) {
      window.busy_ = true;
      window.UpdateEnabled();
    }
    ~BusyScope() {
      window.busy_ = false;
      window.UpdateEnabled();
    }
  } scope(*this);
  // Nothing may leave a handler into the toolkit: the error box shows it.
  try {
    button.Click();
  } catch (...) {
    try {
      rtl::Application().HandleException();
    } catch (...) {
      // The error box itself failed; there is nothing left to show it with.
    }
  }
}

void FormWindow::PlaceOnScreen() {
  const rtl::TPosition position = form_.Position();
  if (position != rtl::TPosition::poDesktopCenter && position != rtl::TPosition::poScreenCenter) {
    if (position == rtl::TPosition::poDesigned) move(form_.Left(), form_.Top());
    return;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area =
      position == rtl::TPosition::poDesktopCenter ? screen->virtualGeometry() : screen->geometry();
  QRect client(QPoint(0, 0), size());
  client.moveCenter(area.center());
  setGeometry(client);
}

}  // namespace gui
