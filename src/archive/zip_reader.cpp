/*
 * Holds the reader's settings, guards them while an archive is being worked on, and serves names
 * and comments of the entries already listed. Assigning another archive name drops the lists, the
 * end record and the open stream, so what is read later belongs to the new name. Comments are
 * fetched late: a getter answers from memory when it can, otherwise it opens the archive, reads
 * the bytes and caches them in the entry or end record. TBusyScope raises the busy flag that
 * CheckNotBusy tests, and the mask list tests the same flag before each change.
 */
#include "archive/zip_reader.h"

#include <algorithm>
#include <optional>

#include "archive/zip_strings.h"
#include "archive/zip_support.h"
#include "rtl/files.h"
#include "rtl/format.h"
#include "rtl/ui_services.h"

namespace archive {

namespace {

// The mask list refuses changes from a window handler while the reader is busy.
class TGuardedStringList : public rtl::TStringList {
 public:
  // Only the reference is stored here, because the list is created inside the reader's own
  // constructor.
  explicit TGuardedStringList(const TZipReader& Reader) : reader_(Reader) {}
  void Put(int index, const std::string& s) override {
    Check();
    TStringList::Put(index, s);
  }
  void PutObject(int index, void* object) override {
    Check();
    TStringList::PutObject(index, object);
  }
  void Insert(int index, const std::string& s) override {
    Check();
    TStringList::Insert(index, s);
  }
  void Delete(int index) override {
    Check();
    TStringList::Delete(index);
  }
  void Clear() override {
    Check();
    TStringList::Clear();
  }
  int Add(const std::string& s) override {
    Check();
    return TStringList::Add(s);
  }

 private:
  // Throws before the inherited call runs, so a refused change leaves the list as it was.
  void Check() const { reader_.CheckNotBusy("FilesList"); }
  const TZipReader& reader_;
};

}  // namespace

TZipReader::TZipReader(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {
  RegisterZipStrings();
  FFilesList = std::make_unique<TGuardedStringList>(*this);
  FRelativePathList = std::make_unique<rtl::TStringList>();
  WorkEntry = NewHeaderInfo();
  EndCentral = std::make_unique<TEndCentral>();
}

// An exception leaving a destructor would end the program, so a failure in ClearEntries is
// swallowed.
TZipReader::~TZipReader() {
  try {
    ClearEntries();
  } catch (...) {
    // Destruction reports nothing.
  }
}

void TZipReader::Assign(const rtl::TPersistent* Source) {
  const auto* src = dynamic_cast<const TZipReader*>(Source);
  if (src == nullptr) {
    rtl::TComponent::Assign(Source);
    return;
  }
  // Self-assignment returns ahead of the busy test, so it is harmless even during a run.
  if (src == this) return;
  CheckNotBusy("Assign");
  // Stored values: no setter runs (no dialog, no reset of the archive state).
  FZipName = src->FZipName;
  FDestDir = src->FDestDir;
  FRootDir = src->FRootDir;
  FSortMode = src->FSortMode;
  RecreateDirs = src->RecreateDirs;
  OverwriteMode = src->OverwriteMode;
  FFilesList->Assign(*src->FFilesList);
  FRelativePathList->Assign(*src->FRelativePathList);
  DoAll = src->DoAll;
  IncompleteZipMode = src->IncompleteZipMode;
  KeepZipOpen = src->KeepZipOpen;
  DoProcessMessages = src->DoProcessMessages;
  RetainAttributes = src->RetainAttributes;
  ReplaceReadOnly = src->ReplaceReadOnly;
  OnStartUnZipInfo = src->OnStartUnZipInfo;
  OnFilePercentDone = src->OnFilePercentDone;
  OnTotalPercentDone = src->OnTotalPercentDone;
  OnStartUnZip = src->OnStartUnZip;
  OnEndUnZip = src->OnEndUnZip;
  OnPromptForOverwrite = src->OnPromptForOverwrite;
  OnSkippingFile = src->OnSkippingFile;
  OnBadPassword = src->OnBadPassword;
  OnBadCRC = src->OnBadCRC;
  OnInCompleteZip = src->OnInCompleteZip;
  OnGetNextDisk = src->OnGetNextDisk;
  OnUnZipComplete = src->OnUnZipComplete;
  OnGetNextBuffer = src->OnGetNextBuffer;
  OnFileNameForSplitPart = src->OnFileNameForSplitPart;
}

void TZipReader::Loaded() {
  rtl::TComponent::Loaded();
  FThisVersion = 451;
  FThisBuild = 1;
  FThisReleaseLevel = "Release";
  // WorkEntry was created in the constructor, before the stored properties were loaded, so it
  // takes over the conversion mode here.
  WorkEntry->OEMConvert = OEMConvert;
}

// The three setters ignore their argument and put the fixed value back, so a stored or assigned
// value cannot change what is reported.
void TZipReader::SetThisVersion(int) { FThisVersion = 451; }
void TZipReader::SetThisBuild(int) { FThisBuild = 1; }
void TZipReader::SetThisReleaseLevel(const std::string&) { FThisReleaseLevel = "Release"; }

void TZipReader::SetZipName(const std::string& Value) {
  // At design time only the text is kept: no dialog opens and no archive state is reset.
  if (IsDesigning()) {
    FZipName = Value;
    return;
  }
  // File names are case-sensitive here: "A.lzt" after "a.lzt" is another archive.
  if (Value == FZipName) return;
  CheckNotBusy("ZipName");
  std::string name = Value;
  // '?' is a legal file-name character here: the dialog opens only when no
  // file of that exact name exists.
  if (!Value.empty() && Value.back() == '?' && !rtl::FileExists(ToSystemPath(Value))) {
    rtl::FileDialogRequest req;
    req.title = ZipStr(sOpenZipFile);
    req.filter = ZipStr(sZipFileFilter);
    const std::string folder = UExtractFilePath(FromSystemPath(Value));
    req.initial_dir =
        !folder.empty() && UDirectoryExists(folder) ? ToSystemPath(folder) : ToSystemPath(GetDirectory(0));
    const std::string chosen = rtl::Ui().FileDialog(req);
    // Cancelling throws before FZipName is touched, so the previous archive and its lists stay in
    // place.
    if (chosen.empty()) throw EUserCanceled(ZipStr(sUserCanceledZipName));
    name = chosen;
  }
  FZipName = name;
  // Base of the split-part names: cut before the first '.' of the file-name part.
  const size_t sep = FZipName.find_last_of("\\:/");
  // Searching from the file-name part keeps a dot in a folder name from cutting the path. For
  // "C:\v1.2\set.part.zip" the last separator is at 7, the search starts at 8 and finds the dot at
  // 11, giving "C:\v1.2\set".
  const size_t part = sep == std::string::npos ? 0 : sep + 1;
  const size_t dot = FZipName.find('.', part);
  BaseName = dot == std::string::npos ? FZipName : FZipName.substr(0, dot);
  // Everything read from the former archive goes together; a leftover list, end record or stream
  // would be taken for the new archive's.
  ReleaseLists();
  ArchiveDate = 0;
  ArchiveStamp = {};
  EndCentral->Clear();
  ArchiveStream.reset();
  RecoveryTried = false;
}

void TZipReader::SetDestDir(const std::string& Value) {
  CheckNotBusy("DestDir");
  if (Value == "?") {
    const std::string start = FolderExists(FDestDir + '\\') ? FDestDir : GetDirectory(0);
    const std::string chosen = rtl::Ui().SelectFolder("", ToSystemPath(start));
    if (chosen.empty()) throw EUserCanceled(ZipStr(sUserCanceledDestDir));
    FDestDir = chosen;
  } else {
    FDestDir = Value;
  }
  // One trailing separator is removed, so "C:\out\" is kept as "C:\out". The size test in the
  // second branch leaves a lone "/" intact.
  if (!FDestDir.empty() && FDestDir.back() == '\\')
    FDestDir.pop_back();
  else if (FDestDir.size() > 1 && FDestDir.back() == '/')
    FDestDir.pop_back();  // the platform's own separator, except for the root itself
}

void TZipReader::SetRootDir(const std::string& Value) {
  CheckNotBusy("RootDir");
  FRootDir = Value;
  // The closing separator makes the prefix end at a folder boundary: "src\" matches "src\lib\" but
  // not "srcold\".
  if (!Value.empty() && RightStr(Value, 1) != "\\") FRootDir += '\\';
  FRelativePathList->Clear();
  FRelativePathList->Add(FRootDir);
}

void TZipReader::SetSortMode(TZipSortMode Value) {
  CheckNotBusy("SortMode");
  FSortMode = Value;
}

void TZipReader::SetFilesList(const rtl::TStrings& Value) {
  CheckNotBusy("FilesList");
  FFilesList->Assign(Value);
}

// The qualified call bypasses the guarded Clear override, so the list can be emptied while the
// busy flag is still set.
void TZipReader::ClearFilesListAfterRun() { FFilesList->rtl::TStringList::Clear(); }

void TZipReader::CheckNotBusy(const char* What) const {
  if (busy_)
    throw EZipException(
        rtl::Format("%s cannot be used while the archive reader is reading or extracting an archive", What));
}

// If the reader is already busy, the check throws before the flag is set. The destructor of this
// unfinished scope then never runs, so the outer scope's flag survives.
TZipReader::TBusyScope::TBusyScope(TZipReader& Reader, const char* What) : reader_(Reader) {
  reader_.CheckNotBusy(What);
  reader_.busy_ = true;
}

TZipReader::TBusyScope::~TBusyScope() { reader_.busy_ = false; }

// Throws EListError for an index outside 0 to EntryCount() - 1, and also when no sorted view
// exists, so callers may use SortedView straight afterwards.
void TZipReader::CheckIndex(int Index) const {
  if (Index < 0 || Index >= EntryCount() || SortedView == nullptr)
    throw rtl::EListError(rtl::Format(ZipStr(sIndexOutOfRange).c_str(), Index));
}

std::string TZipReader::GetFileName(int Index) {
  CheckIndex(Index);
  return SortedView->Entry(Index)->FileName();
}

void TZipReader::SetFileComment(int Index, const std::string& Value) {
  CheckIndex(Index);
  SortedView->Entry(Index)->SetFileComment(Value);
  EndCentral->Modified = true;
}

void TZipReader::SetZipComment(const std::string& Value) {
  EndCentral->SetZipComment(Value);
  EndCentral->Modified = true;
}

namespace {

// Reads up to Count bytes at Position; fewer when the stream ends first.
std::string ReadAt(rtl::TStream& s, int64_t position, int64_t count) {
  std::string bytes(static_cast<size_t>(count), '\0');
  s.Seek(position, rtl::soBeginning);
  // A negative read result counts as zero bytes. Callers detect a short read by comparing the
  // returned size with the size they asked for.
  const int64_t n = count > 0 ? std::max<int64_t>(s.Read(bytes.data(), count), 0) : 0;
  bytes.resize(static_cast<size_t>(n));
  return bytes;
}

// The comment of the central record at Position, or nullopt when the record is cut short.
std::optional<std::string> CentralComment(rtl::TStream& s, int64_t position) {
  const std::string rec = ReadAt(s, position, CentralRecordSize);
  if (rec.size() != CentralRecordSize) return std::nullopt;
  const auto* r = reinterpret_cast<const uint8_t*>(rec.data());
  // Offsets 28, 30 and 32 hold the lengths of name, extra data and comment. With a record at 1000,
  // an 8-byte name and 36 extra bytes, the comment starts at 1000 + 46 + 44 = 1090.
  const int64_t skip = GetU16(r + 28) + GetU16(r + 30);
  const uint16_t len = GetU16(r + 32);
  std::string comment = ReadAt(s, position + CentralRecordSize + skip, len);
  if (comment.size() != len) return std::nullopt;
  return comment;
}

}  // namespace

std::string TZipReader::GetFileComment(int Index) {
  CheckIndex(Index);
  TZipHeaderInfo* entry = SortedView->Entry(Index);
  // The recorded length settles the empty case without opening the archive.
  if (entry->CommentLength == 0) return {};
  if (!entry->FileComment().empty()) return entry->FileComment();
  // Comments of records read from the side file were loaded with them.
  OpenZipFile();
  std::optional<std::string> comment;
  rtl::TStream* stream = ArchiveStream.get();
  const int64_t pos = stream->Position();
  try {
    // Opening may have read the directory again: find the entry anew.
    CheckIndex(Index);
    entry = SortedView->Entry(Index);
    if (entry->CommentLength == 0) {
      comment = std::string();
    } else if (!entry->FileComment().empty()) {
      comment = entry->FileComment();
    } else {
      comment = CentralComment(*stream, entry->CentralPosition);
      if (comment) entry->SetFileComment(*comment);  // the end record's Modified stays as it was
    }
  } catch (...) {
    // The position is restored only if the reader still owns the same stream; after a replacement
    // the saved pointer may dangle.
    if (ArchiveStream.get() == stream) stream->SetPosition(pos);
    if (GetMultiPartMode() == mpNone) CloseZipFile();
    throw;
  }
  if (ArchiveStream.get() == stream) stream->SetPosition(pos);
  if (GetMultiPartMode() == mpNone) CloseZipFile();
  // A record cut short yields an empty text and is not cached, so the next call reads again.
  return comment.value_or(std::string());
}

std::string TZipReader::GetZipComment() {
  if (EndCentral->CommentLength == 0) return {};
  if (!EndCentral->ZipComment().empty()) return EndCentral->ZipComment();
  // When a side file is present the comment is read from it, and the archive is neither opened nor
  // closed here.
  rtl::TStream* stream = side_file_;
  const bool from_archive = stream == nullptr;
  if (from_archive) {
    OpenZipFile();
    stream = ArchiveStream.get();
  }
  const int64_t pos = stream->Position();
  std::string comment;
  const auto finish = [&] {
    if (!from_archive || ArchiveStream.get() == stream) stream->SetPosition(pos);
    if (from_archive && GetMultiPartMode() == mpNone) CloseZipFile();
  };
  try {
    // Opening may have read the end record again, so the length is tested a second time.
    if (EndCentral->CommentLength > 0) {
      comment = ReadAt(*stream, EndCentral->CommentPosition, EndCentral->CommentLength);
      // Only a complete comment is cached; a shorter one is returned as read. Modified is put back
      // afterwards so that loading does not count as an edit.
      if (comment.size() == EndCentral->CommentLength) {
        const bool modified = EndCentral->Modified;
        EndCentral->SetZipComment(comment);
        EndCentral->Modified = modified;
      }
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return comment;
}

// Changes Dir in place and returns it. The first matching prefix wins and later ones are not
// tried: with "src\" listed, "src\lib\" becomes "lib\".
std::string& TZipReader::StripRelativePath(std::string& Dir) const {
  for (int i = 0; i < FRelativePathList->Count(); ++i) {
    const std::string& prefix = FRelativePathList->Get(i);
    if (UCompareText(LeftStr(Dir, static_cast<int32_t>(prefix.size())), prefix) == 0) {
      Dir.erase(0, prefix.size());
      break;
    }
  }
  return Dir;
}

int TZipReader::DoMessage(int MessageID, const std::string& Msg1, const std::string& Msg2, uint32_t Flags) {
  // An assigned handler replaces the message box entirely, and its Return value goes to the caller
  // unchanged.
  if (OnHandleMessage) {
    int Return = 0;  // a handler that sets nothing answers 0 (no button)
    OnHandleMessage(this, MessageID, Msg1, Msg2, Flags, Return);
    return Return;
  }
  return DefaultMessageBox(MessageID, Msg1, Msg2, Flags);
}

int TZipReader::DefaultMessageBox(int, const std::string& Msg1, const std::string& Msg2, uint32_t Flags) {
  return rtl::Ui().MessageBox(Msg1, Msg2, Flags);
}

}  // namespace archive
