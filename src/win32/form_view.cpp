/*
 * Builds a native window from a form model and then mirrors the model into it. The constructor
 * turns the form's properties into WindowSettings, creates a child for each supported control and
 * installs change callbacks. After that the flow is one way for properties, from model to window,
 * while clicks travel back through the button's Click. The callbacks hold raw handles, so they
 * live only as long as the view.
 */
#include "win32/form_view.h"

#include "rtl/controls.h"

namespace win32 {

namespace {

Bounds BoundsOf(const rtl::TControl& c) { return Bounds{c.Left(), c.Top(), c.Width(), c.Height()}; }

}  // namespace

WindowSettings FormView::SettingsOf(const rtl::TForm& form) {
  WindowSettings s;
  s.caption = form.Caption();
  // A client size of 0 or less counts as unset, and the outer size then stands in for it.
  s.client_width = form.ClientWidth() > 0 ? form.ClientWidth() : form.Width();
  s.client_height = form.ClientHeight() > 0 ? form.ClientHeight() : form.Height();
  switch (form.BorderStyle()) {
    case rtl::TFormBorderStyle::bsDialog:
    case rtl::TFormBorderStyle::bsToolWindow:
    case rtl::TFormBorderStyle::bsNone: s.frame = Frame::Dialog; break;
    case rtl::TFormBorderStyle::bsSingle: s.frame = Frame::Single; break;
    default: s.frame = Frame::Sizeable; break;
  }
  // Positions without a case of their own are centred, so poDesktopCenter reaches CentredOnDesktop
  // through the default.
  switch (form.Position()) {
    case rtl::TPosition::poDesigned: s.placement = Placement::Designed; break;
    case rtl::TPosition::poDefault: s.placement = Placement::Default; break;
    default: s.placement = Placement::CentredOnDesktop; break;
  }
  s.left = form.Left();
  s.top = form.Top();
  return s;
}

FormView::FormView(rtl::TForm& form) : form_(form), window_(SettingsOf(form)) {
  window_.SetErrorHandler([](const std::exception& e) { rtl::Application().ShowException(e); });
  // Controls in the order the form created them, which is also their stacking order.
  for (int i = 0; i < form_.ComponentCount(); ++i)
    if (auto* control = dynamic_cast<rtl::TControl*>(form_.Components(i))) Build(*control);
  form_.SetOnChange([this](rtl::TControl& f, rtl::TControl::Change what) {
    if (what == rtl::TControl::Change::Caption) MainWindow::SetText(window_.Handle(), f.Caption());
  });
}

// Unhooks the form and every mirrored control before window_ is destroyed; a later change to the
// model, which outlives the view, would otherwise use a dead handle or this object.
FormView::~FormView() {
  form_.SetOnChange(nullptr);
  for (auto& [control, handle] : controls_) control->SetOnChange(nullptr);
}

WindowHandle FormView::ControlHandle(const rtl::TControl& control) const {
  for (const auto& [c, handle] : controls_)
    if (c == &control) return handle;
  return nullptr;
}

void FormView::Build(rtl::TControl& control) {
  WindowHandle handle = nullptr;
  if (auto* button = dynamic_cast<rtl::TSpeedButton*>(&control)) {
    handle = window_.AddSpeedButton(BoundsOf(control), control.Caption(), button->Glyph(), button->Flat(),
                                    [button] { button->Click(); });
  } else if (auto* edit = dynamic_cast<rtl::TEdit*>(&control)) {
    handle = window_.AddEdit(BoundsOf(control), edit->Text(), edit->Enabled(), !edit->Ctl3D());
  } else if (dynamic_cast<rtl::TLabel*>(&control) != nullptr) {
    handle = window_.AddLabel(BoundsOf(control), control.Caption());
  } else {
    // Skipped components get no entry in controls_, so ControlHandle returns nullptr for them and
    // the destructor leaves their callbacks alone.
    return;  // no native counterpart
  }
  // The model's current state is applied first, because the callback set below reports only later
  // changes.
  MainWindow::SetEnabled(handle, control.Enabled());
  MainWindow::SetVisible(handle, control.Visible());
  controls_.emplace_back(&control, handle);
  control.SetOnChange([handle](rtl::TControl& c, rtl::TControl::Change what) {
    switch (what) {
      case rtl::TControl::Change::Bounds: MainWindow::SetBounds(handle, BoundsOf(c)); break;
      case rtl::TControl::Change::Caption: MainWindow::SetText(handle, c.Caption()); break;
      case rtl::TControl::Change::Enabled: MainWindow::SetEnabled(handle, c.Enabled()); break;
      case rtl::TControl::Change::Visible: MainWindow::SetVisible(handle, c.Visible()); break;
    }
  });
}

}  // namespace win32
