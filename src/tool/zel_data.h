// Unit ZelData: the main window TForm1, its components and handlers, and the
// state the handlers share (the remembered old database, the work files
// beside the program and the database connection string).
#pragma once

#include <string>

#include "ado/ado_connection.h"
#include "ado/ado_query.h"
#include "archive/zip_reader.h"
#include "rtl/controls.h"
#include "rtl/dialogs.h"
#include "rtl/forms.h"
#include "tool/settings.h"

namespace tool {

// Caption of the program's message box and of the default error box.
inline constexpr char ApplicationTitleText[] = "数据转换工具";

// Work files, all directly in the program folder.
inline constexpr char OldDatabaseFile[] = "info.dll";    // the old database, unpacked from a backup
inline constexpr char TemplateArchiveFile[] = "Zel.ds";  // read-only template archive
inline constexpr char WorkDatabaseFile[] = "Zel.tmp";    // the database being filled

// The running program's folder with a trailing '/', formed anew at each call
// (the file dialogs may change the current folder).
std::string ProgramFolder();

// The tool's message box: no icon, one OK button, the application title.
void ToolMessage(const std::string& text);

class TForm1 : public rtl::TForm {
 public:
  // Builds the window as its description lays it out: settings, controls,
  // components, and the two click events bound to the handlers.
  explicit TForm1(rtl::TComponent* AOwner = nullptr);
  const char* ClassName() const override { return "TForm1"; }

  // The components, owned by the form, in the order of its description.
  rtl::TOpenDialog* dlgOpen1 = nullptr;
  rtl::TSaveDialog* dlgSave1 = nullptr;
  rtl::TSpeedButton* btnOpen = nullptr;
  rtl::TEdit* edtFile = nullptr;
  rtl::TLabel* lbl1 = nullptr;
  rtl::TSpeedButton* btnSave = nullptr;
  ado::TADOQuery* qry1 = nullptr;  // on con1
  ado::TADOConnection* con1 = nullptr;
  archive::TZipReader* zrd1 = nullptr;
  // skndt1, the skin component, has no counterpart on this platform.

  void btnOpenClick(rtl::TComponent* Sender);
  void btnSaveClick(rtl::TComponent* Sender);
};

// The main window, set while the program runs.
extern TForm1* Form1;
// The remembered old-database path; empty until a pick.
extern std::string OldDbPath;

}  // namespace tool
