/*
 * Execute copies the dialog's properties into one request, with the virtual IsSave choosing
 * between open and save, and treats an empty answer as a cancel.
 */
#include "rtl/dialogs.h"

namespace rtl {

bool TOpenDialog::Execute() {
  FileDialogRequest request;
  request.save = IsSave();
  request.filter = Filter;
  request.file_name = FileName;
  request.initial_dir = InitialDir;
  request.title = Title;
  request.default_ext = DefaultExt;
  request.options = Options;
  std::string chosen = Ui().FileDialog(request);
  if (chosen.empty()) return false;
  FileName = std::move(chosen);
  return true;
}

}  // namespace rtl
