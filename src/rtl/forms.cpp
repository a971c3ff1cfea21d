/*
 * Stores a form's client size and shows messages through the UI service; HandleException leads to
 * ShowException, which leads to MessageBox.
 */
#include "rtl/forms.h"

#include "rtl/exception.h"
#include "rtl/ui_services.h"

namespace rtl {

void TForm::SetClientSize(int width, int height) {
  client_width_ = width;
  client_height_ = height;
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) const {
  return Ui().MessageBox(text, caption.empty() ? Title() : caption, flags);
}

void TApplication::ShowException(const std::exception& e) const {
  MessageBox(e.what(), Title(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException() const {
  try {
    // Rethrows the current exception to sort it by type; with none in flight this terminates the
    // program.
    throw;
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception("Unknown exception"));
  }
}

TApplication& Application() {
  static TApplication application;
  return application;
}

}  // namespace rtl
