/*
 * Implements the change reporting of the control models: a setter stores the new value first and
 * then calls the observer, which can therefore read the updated state from the control.
 */
#include "rtl/controls.h"

#include "rtl/ui_services.h"

namespace rtl {

void TControl::SetBounds(int left, int top, int width, int height) {
  // Unchanged values are not reported, so an observer that writes the same value back does not
  // start an endless loop.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed(Change::Bounds);
}

void TControl::SetCaption(const std::string& value) {
  if (value == caption_) return;
  caption_ = value;
  Changed(Change::Caption);
}

void TControl::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Changed(Change::Enabled);
}

void TControl::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Changed(Change::Visible);
}

void TControl::Changed(Change what) {
  if (on_change_) on_change_(*this, what);
}

void TSpeedButton::Click() {
  // Calling an empty std::function would throw, so a button without a handler does nothing.
  if (OnClick) OnClick(this);
}

int TScreen::Cursor() const { return Ui().Cursor(); }
void TScreen::SetCursor(int value) { Ui().SetCursor(value); }

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

}  // namespace rtl
