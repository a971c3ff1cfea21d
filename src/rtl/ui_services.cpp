#include "rtl/ui_services.h"

#include <atomic>

namespace rtl {

namespace {

class HeadlessUi : public UiServices {
 public:
  std::string FileDialog(const FileDialogRequest&) override { return {}; }
  int MessageBox(const std::string&, const std::string&, unsigned flags) override {
    // The mask drops icon and default-button bits: MB_YESNO | MB_ICONWARNING is 0x34, and & 0xF
    // leaves 4, answered with IDYES.
    switch (flags & MB_TYPEMASK) {
      case MB_YESNO:
      case MB_YESNOCANCEL: return IDYES;
      case MB_ABORTRETRYIGNORE: return IDABORT;
      case MB_RETRYCANCEL: return IDRETRY;
      default: return IDOK;
    }
  }
  std::string SelectFolder(const std::string&, const std::string&) override { return {}; }
  void SetCursor(int cursor) override { cursor_ = cursor; }
  int Cursor() const override { return cursor_; }
  bool ProcessMessages() override { return false; }

 private:
  int cursor_ = crDefault;
};

HeadlessUi g_headless;
std::atomic<UiServices*> g_ui{nullptr};
std::string g_title;

}  // namespace

UiServices& Ui() {
  UiServices* ui = g_ui.load();
  return ui != nullptr ? *ui : g_headless;
}

// Stores the bare pointer without taking ownership, so the object must outlive its use through
// Ui().
void SetUi(UiServices* services) { g_ui.store(services); }

const std::string& ApplicationTitle() { return g_title; }
void SetApplicationTitle(const std::string& title) { g_title = title; }

}  // namespace rtl
