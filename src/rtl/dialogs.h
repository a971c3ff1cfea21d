// Open and save dialogs as components. Execute hands the request to the UI
// services and, when the user chose a file, stores its full path in FileName.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/persistent.h"
#include "rtl/ui_services.h"

namespace rtl {

class TOpenDialog : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TOpenDialog"; }

  // "description|mask;mask[|description|mask...]"
  std::string Filter;
  std::string FileName;
  std::string InitialDir;
  std::string Title;
  std::string DefaultExt;
  uint32_t Options = ofHideReadOnly | ofEnableSizing;  // TOpenOption bits

  // True when the user confirmed; a cancel leaves FileName as it was.
  bool Execute();

 protected:
  virtual bool IsSave() const { return false; }
};

class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
  const char* ClassName() const override { return "TSaveDialog"; }

 protected:
  bool IsSave() const override { return true; }
};

}  // namespace rtl
