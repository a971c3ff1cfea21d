#include "tool/zel_data.h"

#include "rtl/files.h"
#include "rtl/paths.h"
#include "rtl/ui_services.h"
#include "tool/conversion_steps.h"
#include "tool/new_database.h"
#include "tool/old_snapshot.h"

namespace tool {

TForm1* Form1 = nullptr;
std::string OldDbPath;

std::string ProgramFolder() { return rtl::ProgramFolder(); }

void ToolMessage(const std::string& text) {
  rtl::Application().MessageBox(text, rtl::Application().Title(), rtl::MB_OK);
}

TForm1::TForm1(rtl::TComponent* AOwner) : rtl::TForm(AOwner) {
  SetName("Form1");
  SetBorderStyle(rtl::TFormBorderStyle::bsDialog);
  SetCaption(std::string("蓝隼日程") + "数据库转换工具（老版本→新版本）" + " " + "1.0 版");
  SetClientSize(621, 62);
  SetPosition(rtl::TPosition::poDesktopCenter);

  // The dialogs keep their filters empty: each handler sets its own.
  dlgOpen1 = new rtl::TOpenDialog(this);
  dlgOpen1->SetName("dlgOpen1");
  dlgSave1 = new rtl::TSaveDialog(this);
  dlgSave1->SetName("dlgSave1");
  dlgSave1->Options = rtl::ofOverwritePrompt | rtl::ofHideReadOnly | rtl::ofEnableSizing;

  // Controls in their stacking order. Each is owned by the form (and freed
  // with it); the members only point at them.
  btnOpen = new rtl::TSpeedButton(this);
  btnOpen->SetName("btnOpen");
  btnOpen->SetBounds(408, 17, 63, 25);
  btnOpen->SetCaption("选择");
  btnOpen->SetFlat(true);
  btnOpen->SetGlyph("open_folder");
  btnOpen->OnClick = [this](rtl::TComponent* Sender) { btnOpenClick(Sender); };

  lbl1 = new rtl::TLabel(this);
  lbl1->SetName("lbl1");
  lbl1->SetBounds(8, 25, 84, 13);
  lbl1->SetCaption("老版本数据库：");

  btnSave = new rtl::TSpeedButton(this);
  btnSave->SetName("btnSave");
  btnSave->SetBounds(480, 17, 129, 26);
  btnSave->SetCaption("保存为新数据库");
  btnSave->SetFlat(true);
  btnSave->SetGlyph("floppy_disk");
  btnSave->OnClick = [this](rtl::TComponent* Sender) { btnSaveClick(Sender); };

  // Only a display of the picked path: the user can neither focus nor edit it.
  edtFile = new rtl::TEdit(this);
  edtFile->SetName("edtFile");
  edtFile->SetBounds(96, 21, 305, 19);
  edtFile->SetEnabled(false);
  edtFile->SetCtl3D(false);
  edtFile->SetTabOrder(0);

  // The database and archive components, at their defaults.
  qry1 = new ado::TADOQuery(this);
  qry1->SetName("qry1");
  con1 = new ado::TADOConnection(this);
  con1->SetName("con1");
  qry1->SetConnection(con1);
  zrd1 = new archive::TZipReader(this);
  zrd1->SetName("zrd1");

  // The window was designed with a skin component that repaints it; it has no
  // effect on this platform and nothing is built for it.
}

void TForm1::btnOpenClick(rtl::TComponent* /*Sender*/) {
  dlgOpen1->Filter = OldBackupFilter;
  dlgOpen1->FileName.clear();
  dlgOpen1->Execute();
  // Remembered before any test: a cancel forgets the earlier pick.
  OldDbPath = dlgOpen1->FileName;
  if (OldDbPath.empty() || !rtl::FileExists(OldDbPath)) return;
  edtFile->SetText(OldDbPath);

  const std::string old_database = ProgramFolder() + OldDatabaseFile;
  rtl::DeleteFile(old_database);  // a file that stays meets the reader's overwrite question
  ExtractOldDatabase(*zrd1, OldDbPath);
  OldDbPath = old_database;
  con1->SetConnected(false);
  con1->SetConnectionString(JetConnectionString(old_database));
}

void TForm1::btnSaveClick(rtl::TComponent* /*Sender*/) {
  if (OldDbPath.empty()) {
    ToolMessage(NoOldDatabaseText);
    return;
  }
  dlgSave1->Filter = NewBackupFilter;
  dlgSave1->FileName.clear();
  dlgSave1->Execute();
  if (dlgSave1->FileName.empty()) return;
  const std::string target = NewBackupName(dlgSave1->FileName);

  if (!ExtractTemplate()) return;
  const std::unique_ptr<rtl::TStringList> TableList = ListOldTables(*con1);
  {
    HourGlassCursor hourglass;
    auto snapshot = std::make_unique<OldSnapshot>();
    ReadOldDatabase(*qry1, *TableList, *snapshot);
    SwitchToWorkDatabase(*con1);
    WriteNewDatabase(*qry1, *snapshot);
    RenumberKeys(*qry1);
  }
  // The connection stays open on the work database: the copy is taken of the
  // file it holds, every row of which is already on disk.
  DeliverResult(target);
}

}  // namespace tool
