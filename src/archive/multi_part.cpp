// Multi-part archives: naming split parts, asking for spanned disks, and
// opening part n (numbered from 1) as the component's archive stream.
#include "archive/zip_reader.h"
#include "archive/zip_strings.h"
#include "archive/zip_support.h"
#include "rtl/dos_date.h"
#include "rtl/files.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "rtl/ui_services.h"

namespace archive {

// Destroys the current part first, then settles the name, and records the new part only after a
// successful open. A cancelled prompt or a failed open therefore leaves ArchiveStream empty but
// CurrentPart unchanged. ArchiveStream owns the returned stream, and the next call here destroys
// it.
rtl::TStream* TZipReader::OpenPart(int PartNumber) {
  ArchiveStream.reset();
  std::string name = FZipName;
  if (GetMultiPartMode() == mpSplitFiles) {
    // The spLast test comes first, so a set of one part is spLast when read. While Reading is
    // false no part gets spLast.
    const TSplitPartType type = (Reading && PartNumber == NumberOfParts) ? spLast
                                : PartNumber == 1                        ? spFirst
                                                                         : spMiddle;
    name = BaseName;
    GetSplitPartName(name, PartNumber, type);
  } else {
    // Asking again makes sense only when someone answers: the built-in prompt
    // of spanned-disk mode or a host's handler. Otherwise the open below
    // reports the missing file instead of looping for ever.
    const bool asking = GetMultiPartMode() == mpSpannedDisks || static_cast<bool>(OnGetNextDisk);
    for (;;) {
      // The name goes both ways: a handler may replace it, and leaves it empty to cancel.
      GetNextDisk(PartNumber, name);
      if (GetCheckVolumeLabels() && !name.empty() && !CheckVolumeLabel(PartNumber) && asking) continue;
      if (name.empty()) throw EUserCanceled("User canceled loading new disk.");
      if (!UFileExists(name) && asking) continue;
      break;
    }
  }
  ArchiveStream = std::make_unique<TLFNFileStream>(ToSystemPath(name), rtl::fmOpenRead | rtl::fmShareDenyNone,
                                                   false, StreamBufferSize);
  CurrentPart = PartNumber - 1;
  NoteArchiveVersion(*ArchiveStream);
  FZipName = name;  // the field itself: BaseName keeps the archive's base
  return ArchiveStream.get();
}

rtl::TStream* TZipReader::OpenDisk(uint32_t Disk) {
  // Disk counts from 0 and parts from 1. The sum is made in 64 bits because 0xFFFFFFFF + 1 would
  // wrap to 0 in 32.
  const int64_t part = static_cast<int64_t>(Disk) + 1;
  if (Disk > MaxDiskNumber || part > NumberOfParts) throw EBadZipFile(ZipStr(sNotAValidZip));
  return OpenPart(static_cast<int>(part));
}

rtl::TStream* TZipReader::OpenNextPart() {
  // CurrentPart counts from 0, so with part 1 open it is 0 and the next part is 0 + 2.
  const int64_t part = static_cast<int64_t>(CurrentPart) + 2;
  if (part > NumberOfParts) throw EFatalUnzipError(ZipStr(sPrematureEnd));
  return OpenPart(static_cast<int>(part));
}

void TZipReader::NextPartStream(TObject*, rtl::TStream*& Stream) { Stream = OpenNextPart(); }

// On spanned disks the last three characters of the label must be the zero-padded part number:
// part 7 needs a label ending in 007.
bool TZipReader::CheckVolumeLabel(int PartNumber) {
  if (GetMultiPartMode() != mpSpannedDisks) return true;
  const std::string root = rtl::AsciiUpper(LeftStr(FZipName, 3));
  const std::string label = GetVolumeLabel(root);
  return RightStr(label, 3) == rtl::Format("%3.3d", PartNumber);
}

void TZipReader::GetNextDisk(int NextDisk, std::string& FName) {
  if (OnGetNextDisk)
    OnGetNextDisk(this, NextDisk, FName);
  else
    DefaultGetNextDisk(this, NextDisk, FName);
}

// Outside spanned-disk mode FName stays as it is and OpenPart tries that name.
void TZipReader::DefaultGetNextDisk(TObject*, int NextDisk, std::string& FName) {
  if (GetMultiPartMode() != mpSpannedDisks) return;
  rtl::UiServices& ui = rtl::Ui();
  const int cursor = ui.Cursor();
  ui.SetCursor(rtl::crDefault);
  // The destructor puts the cursor back even when DoMessage throws.
  struct Restore {
    rtl::UiServices& ui;
    int cursor;
    ~Restore() { ui.SetCursor(cursor); }
  } restore{ui, cursor};
  const std::string text = ZipStr(sInsertDisk) + std::to_string(NextDisk) + ZipStr(sOfMultiDiskSet);
  if (DoMessage(sInsertDisk, text, "", rtl::MB_OKCANCEL) == rtl::IDCANCEL) FName.clear();
}

void TZipReader::GetSplitPartName(std::string& FName, int PartNum, TSplitPartType SplitType) {
  if (OnFileNameForSplitPart)
    OnFileNameForSplitPart(this, FName, PartNum, SplitType);
  else
    DefaultSplitPartName(this, FName, PartNum, SplitType);
}

// FName arrives as the base name and gains only a suffix. Part 2 becomes .002 in classic mode,
// otherwise .z02, or .zip when it is the last.
void TZipReader::DefaultSplitPartName(TObject*, std::string& FName, int PartNum, TSplitPartType SplitType) {
  if (BlockMode == bmClassic)
    FName += "." + rtl::Format("%3.3d", PartNum);
  else if (SplitType == spLast)
    FName += ".zip";
  else
    FName += "." + rtl::Format("z%2.2d", PartNum);
}

}  // namespace archive
