// The Qt window of a form model: one widget per control, kept in step with
// the model, and the click of a speed button run as its OnClick.
#pragma once

#include <QWidget>
#include <utility>
#include <vector>

#include "rtl/forms.h"

namespace gui {

class FormWindow : public QWidget {
 public:
  // The form must outlive the window.
  explicit FormWindow(rtl::TForm& form, QWidget* parent = nullptr);
  ~FormWindow() override;
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  rtl::TForm& Form() const { return form_; }
  // True while a click handler runs.
  bool Busy() const { return busy_; }

 private:
  QWidget* Build(rtl::TControl& control);
  void Follow(rtl::TControl& control, QWidget* widget, rtl::TControl::Change what);
  void RunClick(rtl::TSpeedButton& button);
  void UpdateEnabled();
  void PlaceOnScreen();

  rtl::TForm& form_;
  std::vector<std::pair<rtl::TControl*, QWidget*>> controls_;
  bool busy_ = false;
};

}  // namespace gui
