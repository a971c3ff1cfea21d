// Models of the window's controls: position, caption, enabled state, and the
// few settings each kind has. They hold no pixels; the front end builds a
// widget for each one and follows its changes through OnChange, so a handler
// that sets a caption or disables a button sees it on the screen.
#pragma once

#include <functional>
#include <string>

#include "rtl/persistent.h"

namespace rtl {

using TNotifyEvent = std::function<void(TComponent* Sender)>;

class TControl : public TComponent {
 public:
  enum class Change { Bounds, Caption, Enabled, Visible };
  using ChangeHandler = std::function<void(TControl& control, Change what)>;

  using TComponent::TComponent;
  const char* ClassName() const override { return "TControl"; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);

  // Label and button text; for an edit field, its Text.
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);

  // One observer: the widget that shows this control.
  void SetOnChange(ChangeHandler handler) { on_change_ = std::move(handler); }

 protected:
  void Changed(Change what);

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  ChangeHandler on_change_;
};

class TLabel : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TLabel"; }
};

class TEdit : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TEdit"; }
  const std::string& Text() const { return Caption(); }
  void SetText(const std::string& value) { SetCaption(value); }
  // Ctl3D False: a flat one-pixel border instead of the sunken one.
  bool Ctl3D() const { return ctl3d_; }
  void SetCtl3D(bool value) { ctl3d_ = value; }
  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int value) { tab_order_ = value; }

 private:
  bool ctl3d_ = true;
  int tab_order_ = -1;
};

// A button that never takes keyboard focus, with an optional 16 x 16 glyph
// beside its caption. Glyph names a picture the front end knows; the colour
// of its bottom-left pixel is drawn as transparent.
class TSpeedButton : public TControl {
 public:
  using TControl::TControl;
  const char* ClassName() const override { return "TSpeedButton"; }
  bool Flat() const { return flat_; }
  void SetFlat(bool value) { flat_ = value; }
  const std::string& Glyph() const { return glyph_; }
  void SetGlyph(const std::string& value) { glyph_ = value; }

  TNotifyEvent OnClick;
  // Runs OnClick as a mouse click would; exceptions pass to the caller.
  void Click();

 private:
  bool flat_ = false;
  std::string glyph_;
};

// The screen cursor (crDefault, crHourGlass, ...), kept by the UI services.
class TScreen {
 public:
  int Cursor() const;
  void SetCursor(int value);
};
TScreen& Screen();

}  // namespace rtl
