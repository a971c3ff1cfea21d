// TForm1 as the form description lays it out, and the state its handlers share.
#include "tool/zel_data.h"

#include <gtest/gtest.h>

#include "ado/connection_string.h"
#include "rtl/paths.h"
#include "support/fixtures.h"
#include "support/scripted_ui.h"

namespace {

// Constructs the main form and compares its properties, component order and wiring with fixed
// values, then clicks its buttons against a scripted user interface that records each dialog and
// message. The handlers share the globals Form1 and OldDbPath, so the click test sets Form1 before
// clicking and clears it before the form goes away. The program folder override is global too, and
// the tests that set it reset it at their end. The last tests cover the connection string, the
// file locations and the message box.
TEST(TForm1, WindowSettings) {
  tool::TForm1 form;
  EXPECT_EQ(form.BorderStyle(), rtl::TFormBorderStyle::bsDialog);
  EXPECT_EQ(form.Caption(), "蓝隼日程数据库转换工具（老版本→新版本） 1.0 版");
  EXPECT_EQ(form.ClientWidth(), 621);
  EXPECT_EQ(form.ClientHeight(), 62);
  EXPECT_EQ(form.Position(), rtl::TPosition::poDesktopCenter);
}

TEST(TForm1, ComponentsInTheOrderOfTheDescription) {
  tool::TForm1 form;
  // Dialogs first, then the controls in their stacking order, then the
  // database and archive components.
  const std::pair<const rtl::TComponent*, const char*> expected[] = {
      {form.dlgOpen1, "dlgOpen1"}, {form.dlgSave1, "dlgSave1"}, {form.btnOpen, "btnOpen"},
      {form.lbl1, "lbl1"},         {form.btnSave, "btnSave"},   {form.edtFile, "edtFile"},
      {form.qry1, "qry1"},         {form.con1, "con1"},         {form.zrd1, "zrd1"}};
  // The count is asserted first because the loop below indexes exactly nine components.
  ASSERT_EQ(form.ComponentCount(), 9);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(expected[i].second);
    EXPECT_EQ(form.Components(i), expected[i].first);  // the field names the component
    EXPECT_EQ(form.Components(i)->Name(), expected[i].second);
    EXPECT_EQ(form.Components(i)->Owner(), &form);
  }
  // The query precedes the connection in the component order, yet its link must be in place once
  // the constructor returns.
  EXPECT_EQ(form.qry1->Connection(), form.con1);
  EXPECT_EQ(form.con1->ConnectionString(), "");
  EXPECT_FALSE(form.con1->Connected());
  EXPECT_EQ(form.zrd1->ThisReleaseLevel(), "Release");
  EXPECT_EQ(form.zrd1->OverwriteMode, archive::Prompt);
  EXPECT_FALSE(form.zrd1->RecreateDirs);
}

TEST(TForm1, Controls) {
  tool::TForm1 form;
  struct Expect {
    rtl::TControl* control;
    int left, top, width, height;
    const char* caption;
    bool enabled;
  };
  // The positions leave gaps between neighbours: edtFile ends at 96 + 305 = 401, before btnOpen at
  // 408, which ends at 471, before btnSave at 480. btnSave ends at 609, inside the client width of
  // 621.
  for (const Expect& e : {Expect{form.btnOpen, 408, 17, 63, 25, "选择", true},
                          Expect{form.lbl1, 8, 25, 84, 13, "老版本数据库：", true},
                          Expect{form.btnSave, 480, 17, 129, 26, "保存为新数据库", true},
                          Expect{form.edtFile, 96, 21, 305, 19, "", false}}) {
    SCOPED_TRACE(e.control->Name());
    EXPECT_EQ(e.control->Left(), e.left);
    EXPECT_EQ(e.control->Top(), e.top);
    EXPECT_EQ(e.control->Width(), e.width);
    EXPECT_EQ(e.control->Height(), e.height);
    EXPECT_EQ(e.control->Caption(), e.caption);
    EXPECT_EQ(e.control->Enabled(), e.enabled);
    EXPECT_EQ(e.control->Tag(), 0);
  }
  EXPECT_TRUE(form.btnOpen->Flat());
  EXPECT_TRUE(form.btnSave->Flat());
  EXPECT_EQ(form.btnOpen->Glyph(), "open_folder");
  EXPECT_EQ(form.btnSave->Glyph(), "floppy_disk");
  EXPECT_FALSE(form.edtFile->Ctl3D());
  EXPECT_EQ(form.edtFile->TabOrder(), 0);
}

TEST(TForm1, DialogsKeepTheirDescribedOptionsAndNoFilter) {
  tool::TForm1 form;
  // Equality checks the whole option set, so an extra flag fails as surely as a missing one. Only
  // the save dialog asks before overwriting.
  EXPECT_EQ(form.dlgOpen1->Options, rtl::ofHideReadOnly | rtl::ofEnableSizing);
  EXPECT_EQ(form.dlgSave1->Options, rtl::ofOverwritePrompt | rtl::ofHideReadOnly | rtl::ofEnableSizing);
  // The element type is spelled out so that both pointers convert to the base dialog type; a bare
  // braced list would need them to have identical types.
  for (rtl::TOpenDialog* d : std::initializer_list<rtl::TOpenDialog*>{form.dlgOpen1, form.dlgSave1}) {
    EXPECT_EQ(d->Filter, "");
    EXPECT_EQ(d->Title, "");
    EXPECT_EQ(d->InitialDir, "");
    EXPECT_EQ(d->DefaultExt, "");
  }
}

TEST(TForm1, ButtonsRunTheirHandlers) {
  testsupport::TempDir folder;
  // An empty temporary folder stands as the program folder, so whatever a handler writes beside
  // the program shows up in the listing at the end.
  rtl::SetProgramFolderOverride(folder.path());
  testsupport::ScriptedUi ui;
  {
    tool::TForm1 form;
    tool::Form1 = &form;
    // A cancelled pick, then a save without a pick: the dialog, then the
    // save's first check; nothing is written beside the program.
    form.btnOpen->Click();
    form.btnSave->Click();
    // Two calls are the file dialog and the message; the assertion also guards the indexing below.
    ASSERT_EQ(ui.calls.size(), 2u);
    EXPECT_EQ(ui.calls[0].kind, testsupport::UiCall::FileDialog);
    EXPECT_FALSE(ui.calls[0].save);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"未选择老数据库"});
    EXPECT_EQ(tool::OldDbPath, "");
    EXPECT_EQ(form.edtFile->Text(), "");
    // The global must not outlive the form, which is destroyed at the end of this block.
    tool::Form1 = nullptr;
  }
  rtl::SetProgramFolderOverride("");
  std::string listing;
  // The -A option lists hidden files as well, so those would also make the listing non-empty.
  testsupport::RunCommand("ls -A '" + folder.path() + "'", &listing);
  EXPECT_EQ(listing, "");
}

TEST(ZelData, SharedState) {
  // The globals are process-wide, so this relies on earlier tests in the same run having left them
  // unset.
  EXPECT_EQ(tool::Form1, nullptr);
  EXPECT_EQ(tool::OldDbPath, "");
  EXPECT_EQ(tool::JetConnectionString("/opt/转换/info.dll"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password='';Data Source=/opt/转换/info.dll;"
            "Persist Security Info=True");
  // A path that would cut the string or open a quoted value is quoted, and
  // the connection reads it back whole.
  for (const char* path : {"/opt/课表;备份/info.dll", "/home/o'neil/info.dll", "/say \"hi\"/info.dll",
                           "C:\\a;'b\"\\Zel.tmp", "'/lead'"}) {
    SCOPED_TRACE(path);
    const std::string text = tool::JetConnectionString(path);
    // Reading the path back proves the quoting without fixing its form. The check on the ending
    // shows that the path did not swallow the setting after it.
    EXPECT_EQ(ado::ParseConnectionString(text).data_source, path);
    EXPECT_TRUE(text.ends_with(";Persist Security Info=True")) << text;
  }
  // The semicolon forces double quotes around the value, each double quote inside is doubled, and
  // the apostrophe stays as it is.
  EXPECT_EQ(tool::JetConnectionString("/a;b/it's \"x\".mdb"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password='';"
            "Data Source=\"/a;b/it's \"\"x\"\".mdb\";Persist Security Info=True");
  testsupport::TempDir folder;
  rtl::SetProgramFolderOverride(folder.path());
  EXPECT_EQ(tool::ProgramFolder(), folder.path());
  // File names are appended with no separator, which works because the program folder ends with
  // one, as the last check here confirms.
  EXPECT_EQ(tool::ProgramFolder() + tool::OldDatabaseFile, folder / "info.dll");
  EXPECT_EQ(tool::ProgramFolder() + tool::TemplateArchiveFile, folder / "Zel.ds");
  EXPECT_EQ(tool::ProgramFolder() + tool::WorkDatabaseFile, folder / "Zel.tmp");
  rtl::SetProgramFolderOverride("");
  EXPECT_NE(tool::ProgramFolder(), folder.path());
  EXPECT_EQ(tool::ProgramFolder().back(), rtl::PathDelim);
}

TEST(ZelData, ToolMessageHasNoIconOneOkAndTheTitle) {
  testsupport::ScriptedUi ui;
  rtl::Application().SetTitle(tool::ApplicationTitleText);
  tool::ToolMessage("成功转换为新版数据库");
  ASSERT_EQ(ui.calls.size(), 1u);
  EXPECT_EQ(ui.calls[0].kind, testsupport::UiCall::MessageBox);
  EXPECT_EQ(ui.calls[0].text, "成功转换为新版数据库");
  EXPECT_EQ(ui.calls[0].caption, "数据转换工具");
  // The flags are compared whole, so an added icon or button flag would fail.
  EXPECT_EQ(ui.calls[0].flags, rtl::MB_OK);
}

}  // namespace
