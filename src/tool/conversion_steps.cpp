#include "tool/conversion_steps.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "rtl/controls.h"
#include "rtl/file_handle.h"
#include "rtl/files.h"
#include "rtl/ui_services.h"
#include "tool/settings.h"
#include "tool/zel_data.h"

namespace tool {

namespace {

// The last Count characters of UTF-8 Text (all of it when shorter): the
// start of a character is any byte that is not a continuation byte.
std::string LastCharacters(const std::string& text, int count) {
  size_t start = text.size();
  while (start > 0 && count > 0) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) --count;
  }
  return text.substr(start);
}

// Drives a reader the way both unpacking steps do: archive, password,
// directory, masks, destination, run. Its count is not needed.
void Unpack(archive::TZipReader& reader, const std::string& archive_path,
            std::initializer_list<const char*> masks) {
  reader.SetZipName(archive_path);
  reader.Password = ArchivePassword();
  reader.LoadDirectory();
  for (const char* mask : masks) reader.FilesList().Add(mask);
  reader.SetDestDir(ProgramFolder());
  reader.UnZip();
}

// A temporary file that is removed unless it was renamed into place.
class PendingFile {
 public:
  ~PendingFile() {
    handle.Close();
    if (!path.empty()) rtl::DeleteFile(path);
  }
  void Committed() { path.clear(); }
  rtl::FileHandle handle;
  std::string path;
};

}  // namespace

std::string NewBackupName(const std::string& typed) {
  return LastCharacters(typed, 4) == ".hvn" ? typed : typed + ".hvn";
}

void ExtractOldDatabase(archive::TZipReader& reader, const std::string& archive_path) {
  // The masks match the whole stored path, the entry at the top or in any
  // folder, in any case. The file is always written as "info.dll", the name
  // the connection opens: "INFO.DLL" would be another file here. A second
  // matching entry then lands on the same name and meets the reader's
  // overwrite question.
  struct RestoreHandler {
    archive::TZipReader& reader;
    archive::TStartUnZipEvent saved;
    ~RestoreHandler() { reader.OnStartUnZip = std::move(saved); }
  } restore{reader, reader.OnStartUnZip};
  reader.OnStartUnZip = [](archive::TObject*, int, std::string& FName, bool&) {
    const size_t slash = FName.find_last_of("\\/");
    FName = FName.substr(0, slash == std::string::npos ? 0 : slash + 1) + OldDatabaseFile;
  };
  Unpack(reader, archive_path, {"info.dll", "*\\info.dll"});
}

bool ExtractTemplate() {
  const std::string work = ProgramFolder() + WorkDatabaseFile;
  try {
    rtl::DeleteFile(work);
  } catch (...) {
    // Whether the delete worked is judged by the file itself, just below.
  }
  if (rtl::FileExists(work)) {
    ToolMessage(StaleWorkFileText);
    return false;
  }
  try {
    archive::TZipReader reader;
    Unpack(reader, ProgramFolder() + TemplateArchiveFile, {"*.*"});
  } catch (...) {
    // A missing, damaged or foreign template: the missing work file says so.
  }
  if (!rtl::FileExists(work)) {
    ToolMessage(TemplateBrokenText);
    return false;
  }
  return true;
}

void SwitchToWorkDatabase(ado::TADOConnection& con) {
  con.SetConnected(false);
  con.SetConnectionString(JetConnectionString(ProgramFolder() + WorkDatabaseFile));
  con.SetConnected(true);
}

bool CopyOverTarget(const std::string& source, const std::string& target) {
  try {
    rtl::FileHandle in = rtl::FileHandle::Open(source, rtl::OpenMode::Read);
    PendingFile out;
    out.handle = rtl::FileHandle::CreateTempBeside(target, out.path);
    std::vector<char> buffer(1 << 20);
    for (;;) {
      const int64_t n = in.Read(buffer.data(), buffer.size());
      if (n < 0) return false;
      if (n == 0) break;
      if (out.handle.Write(buffer.data(), static_cast<size_t>(n)) != n) return false;
    }
    if (!out.handle.Sync() || !out.handle.Close()) return false;
    if (!rtl::ReplaceFile(out.path, target)) return false;
    out.Committed();
    return true;
  } catch (const std::exception&) {
    return false;  // the source could not be opened or the temporary file not made
  }
}

void DeliverResult(const std::string& target) {
  if (!CopyOverTarget(ProgramFolder() + WorkDatabaseFile, target)) {
    ToolMessage(CopyFailedText);
    return;
  }
  ToolMessage(ConvertedText);
}

HourGlassCursor::HourGlassCursor() { rtl::Screen().SetCursor(rtl::crHourGlass); }
HourGlassCursor::~HourGlassCursor() { rtl::Screen().SetCursor(rtl::crDefault); }

}  // namespace tool
