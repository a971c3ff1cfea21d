// The extraction run (UnZip, UnZipFiles) and the extraction of one entry
// (ExtractEntry, BuildDestPath, SkipEntry).
//
// Two rules hold whatever an archive says:
//  - nothing is written outside DestDir: stored folders and names lose every
//    "." and "..", leading separator and drive prefix that would lead out of it
//    (what the host sets itself, RelativePathList or a name from an event, is
//    the host's choice);
//  - no file is left that looks complete but is not: an entry is written to a
//    temporary file beside its target, closed and checked, and renamed onto the
//    target only after a good verdict. A failed entry leaves the target as it
//    was and no temporary file behind.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/explode.h"
#include "archive/extract_state.h"
#include "archive/unreduce.h"
#include "archive/unshrink.h"
#include "archive/wild_match.h"
#include "archive/zip_aes.h"
#include "archive/zip_crypt.h"
#include "archive/zip_reader.h"
#include "archive/zip_strings.h"
#include "archive/zip_support.h"
#include "rtl/dos_date.h"
#include "rtl/file_handle.h"
#include "rtl/file_mode.h"
#include "rtl/files.h"
#include "rtl/stream.h"
#include "rtl/ui_services.h"

namespace archive {
namespace {

constexpr uint16_t kHostUnix = 3;

// A separator of a stored folder: either slash.
bool IsStoredSeparator(char c) { return c == '\\' || c == '/'; }

// A stored folder ("a\b\") made relative and free of "." and "..": a ".." takes
// back the folder before it and is dropped when there is none, so the result
// never climbs out. A drive prefix ("C:") and leading separators go.
std::string ContainedDirectory(const std::string& dir) {
  std::vector<std::string> parts;
  std::string part;
  bool first = true;
  auto take = [&] {
    if (first && part.size() >= 2 && part[1] == ':') part.erase(0, 2);  // drive prefix
    first = false;
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : dir) {
    if (IsStoredSeparator(c))
      take();
    else
      part += c;
  }
  take();
  std::string out;
  for (const std::string& p : parts) out += p + '\\';
  return out;
}

// Folder part of a destination name: everything before its last separator.
std::string FolderOf(const std::string& name) {
  const size_t at = name.find_last_of("\\/");
  return at == std::string::npos ? std::string() : name.substr(0, at);
}

// The permission bits an entry carries: the Unix mode of the high word for
// entries made on Unix, else read-only or not.
struct TEntryMode {
  bool unix_mode = false;
  unsigned mode = 0;
  int dos = 0;
};

TEntryMode EntryMode(const TZipHeaderInfo& e) {
  TEntryMode m;
  m.dos = static_cast<int>(e.ExternalAttributes & 0xFF);
  const unsigned high = e.ExternalAttributes >> 16;
  if ((e.VersionMadeBy >> 8) == kHostUnix && high != 0) {
    m.unix_mode = true;
    m.mode = high & rtl::kPermissionBits;
    if (m.dos & rtl::faReadOnly) m.mode &= ~0222u;
  }
  return m;
}

void ApplyFileMode(const std::string& path, const TZipHeaderInfo& e) {
  const TEntryMode m = EntryMode(e);
  if (m.unix_mode)
    rtl::FileSetPermissions(path, m.mode);
  else
    rtl::FileSetAttr(path, m.dos & rtl::faReadOnly);
}

// Folders keep full access for their owner, so that the rest of the run can
// still write into them; the other bits are applied as stored.
void ApplyFolderMode(const std::string& path, const TZipHeaderInfo& e) {
  const TEntryMode m = EntryMode(e);
  if (m.unix_mode) rtl::FileSetPermissions(path, m.mode | 0700u);
}

// The temporary file of one entry: removed on every way out unless it was
// renamed onto its target.
class TTempFile {
 public:
  ~TTempFile() { Remove(); }
  rtl::FileHandle Create(const std::string& target) {
    return rtl::FileHandle::CreateTempBeside(target, path_);
  }
  const std::string& Path() const { return path_; }
  void Released() { path_.clear(); }
  void Remove() {
    if (path_.empty()) return;
    if (rtl::IsReadOnly(path_)) rtl::FileSetAttr(path_, 0);
    rtl::DeleteFile(path_);
    path_.clear();
  }

 private:
  std::string path_;
};

// The output file of one entry. The decoders hand it whole 32 KB windows, so
// they go straight to the file: no second buffer, and the position the size
// check asks for every window is known without asking the system.
class TOutputFile : public rtl::TStream {
 public:
  TOutputFile(rtl::FileHandle file, bool flush_on_close) : file_(std::move(file)), flush_(flush_on_close) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    const int64_t n = file_.Write(buffer, static_cast<size_t>(count));
    if (n > 0) pos_ += n;
    return n < 0 ? 0 : n;
  }
  int64_t Seek(int64_t offset, int origin) override {
    if (origin == rtl::soCurrent && offset == 0) return pos_;
    const int64_t p = file_.Seek(offset, origin == rtl::soBeginning ? SEEK_SET
                                         : origin == rtl::soCurrent ? SEEK_CUR
                                                                    : SEEK_END);
    if (p < 0) throw rtl::EStreamError("Seek error");
    return pos_ = p;
  }
  int64_t GetSize() override { return file_.Size(); }
  // Checks for the room up front, so that a full disk shows before any data.
  // Reserving it would make some file systems clear every block first, a
  // second pass over the whole output.
  void SetSize(int64_t size) override {
    if (!file_.GrowIfRoom(size) || (file_.Size() > size && !file_.Truncate(size)))
      throw rtl::EInOutError(rtl::SysErrorMessage(rtl::LastFileError()), rtl::LastFileError());
    Seek(size, rtl::soBeginning);
  }
  // Forces the data to the disk when asked, then closes; EWriteError when either fails.
  void Close() {
    const bool synced = !flush_ || file_.Sync();
    if (!file_.Close() || !synced) throw rtl::EWriteError("Stream write error");
  }

 private:
  rtl::FileHandle file_;
  bool flush_;
  int64_t pos_ = 0;
};

// The most bytes one compressed byte of Method can become; 0 for a method
// without a decoder. Deflate: a 258-byte match coded in two bits. The legacy
// methods stay below 8192: a shrink code of 9 bits or more names a string of at
// most 8192 bytes, and reduce and implode matches are shorter.
int64_t MaxRatio(uint16_t Method) {
  switch (Method) {
    case 0: return 1;
    case 8: return 1032;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: return 8192;
    default: return 0;
  }
}

// The output of one entry in its temporary file, at its final size; null when
// it cannot be created or sized (nothing is left behind then).
std::unique_ptr<TOutputFile> CreateOutput(TTempFile& Temp, const std::string& Target, bool Flush,
                                          int64_t Size) {
  try {
    auto out = std::make_unique<TOutputFile>(Temp.Create(Target), Flush);
    out->SetSize(Size);
    out->SetPosition(0);
    return out;
  } catch (const std::exception&) {
    Temp.Remove();
    return nullptr;
  }
}

// Closes the output; a fully decoded file gets the entry's date and, when
// asked, its permission bits.
void CloseOutput(std::unique_ptr<TOutputFile> Out, const std::string& Path, bool Decoded,
                 const TZipHeaderInfo& E, bool RetainAttributes) {
  try {
    Out->Close();
  } catch (const rtl::Exception&) {
    throw ECantWriteUCF(ZipStr(sCantWriteUCF));
  }
  Out.reset();
  if (!Decoded) return;
  rtl::FileSetModTime(Path, rtl::DosDateTimeToUnix(FixDosDateTime(E.DosDateTime)));
  if (RetainAttributes) ApplyFileMode(Path, E);
}

// The good file takes the target's place; false when it cannot (the temporary
// file is gone then).
bool Deliver(TTempFile& Temp, const std::string& Target, bool ReplaceReadOnly) {
  if (ReplaceReadOnly && rtl::IsReadOnly(Target))
    rtl::FileSetAttr(Target, rtl::FileGetAttr(Target) & ~rtl::faReadOnly);
  if (!rtl::ReplaceFile(Temp.Path(), Target)) {
    Temp.Remove();
    return false;
  }
  Temp.Released();
  return true;
}

}  // namespace

std::string TZipReader::BuildDestPath() {
  // No drives here: an empty DestDir is the current folder.
  const std::string base = DestDir().empty() ? std::string(".") : DestDir();
  if (RecreateDirs && !WorkEntry->Directory().empty()) {
    std::string dir = WorkEntry->Directory();
    if (RelativePathList().Count() > 0) StripRelativePath(dir);
    dir = ContainedDirectory(dir);
    return base + '\\' + dir;
  }
  return base + '\\';
}

void TZipReader::SkipEntry(TExtractState& State) {
  TotalUncompressed -= WorkEntry->UncompressedSize();
  --State.SelectedCount;
}

bool RunDecoder(TExtractState& S, uint16_t Method) {
  switch (Method) {
    case 0: UnStore(S); return true;
    case 1: Unshrink(S); return true;
    case 2:
    case 3:
    case 4:
    case 5: Unreduce(S); return true;
    case 6: Explode(S); return true;
    case 8: Inflate(S); return true;
    default: return false;
  }
}

void TZipReader::GiveUpEntry(TExtractState& S, TSkipReason Reason, const std::string& FName, int Index) {
  if (OnSkippingFile) OnSkippingFile(this, Reason, FName, Index, S.SkipRetry);
  SkipEntry(S);
}

void TZipReader::FailDamagedEntry(TExtractState& S, int Index) {
  if (OnBadCRC) OnBadCRC(this, 0, static_cast<int>(WorkEntry->CRC32), Index);
  --S.SelectedCount;
}

int64_t TZipReader::ReadLocalHeader(TExtractState& S) {
  const TZipHeaderInfo& E = *WorkEntry;
  if (EndCentral->ThisDisk() != 0 && static_cast<int64_t>(E.DiskStart()) != CurrentPart)
    S.ArchiveStream = OpenDisk(E.DiskStart());
  S.ArchiveStream->Seek(E.RelativeOffset(), rtl::soBeginning);
  LocalHeader.fill(0);
  if (S.ArchiveStream->Read(LocalHeader.data(), LocalHeaderSize) != LocalHeaderSize)
    throw EFatalUnzipError(ZipStr(sPrematureEnd));
  const int64_t data_start = E.RelativeOffset() + LocalHeaderSize + GetU16(LocalHeader.data() + 26) +
                             GetU16(LocalHeader.data() + 28);
  S.ArchiveStream->Seek(data_start, rtl::soBeginning);
  return data_start;
}

bool TZipReader::RunsIntoNextEntry(int64_t DataStart) const {
  int32_t index = 0;
  if (!EntryList || !EntryList->Find(WorkEntry.get(), index) || index + 1 >= EntryList->Count()) return false;
  const TZipHeaderInfo& next = *EntryList->Entry(index + 1);
  if (next.DiskStart() != WorkEntry->DiskStart()) return false;
  const int64_t to = next.RelativeOffset(), size = WorkEntry->CompressedSize();
  return to < DataStart || size > to - DataStart;
}

int64_t TZipReader::EncryptionHeaderLength() const {
  const TZipHeaderInfo& E = *WorkEntry;
  if (!E.IsEncrypted()) return 0;
  if (E.AESStrength == 0) return static_cast<int64_t>(ZIP_CRYPT_HEADER_SIZE);
  return static_cast<int64_t>(ZipAesSaltLength(E.AESStrength) + ZIP_AES_VERIFIER_LENGTH);
}

bool TZipReader::EntryIsDamaged() const {
  const TZipHeaderInfo& E = *WorkEntry;
  if (E.SizesUnknown || E.CompressedSize() < 0 || E.UncompressedSize() < 0) return true;
  // An AES block on an entry not flagged as encrypted: neither reading fits.
  if (E.AESStrength != 0 && (E.Flags & flagEncrypted) == 0) return true;
  // The encryption header (and an AES entry's authentication code) must fit.
  const int64_t overhead = EncryptionHeaderLength() + (E.AESStrength != 0 ? int64_t{ZIP_AES_MAC_LENGTH} : 0);
  if (E.CompressedSize() < overhead) return true;
  const int64_t data = E.CompressedSize() - overhead;
  const int64_t size = E.UncompressedSize();
  if (E.ActualMethod() == 0) return data != size;
  const int64_t ratio = MaxRatio(E.ActualMethod());
  // size > data * ratio, without the product
  return ratio > 0 && size / ratio + (size % ratio != 0 ? 1 : 0) > data;
}

int64_t TZipReader::ReservedSize() const {
  // A method without a decoder writes nothing.
  return MaxRatio(WorkEntry->ActualMethod()) > 0 ? WorkEntry->UncompressedSize() : 0;
}

bool TZipReader::CheckEntryPassword(TExtractState& S, int Index) {
  TZipHeaderInfo& E = *WorkEntry;
  const std::string stored_path = E.Directory() + E.FileName();
  // Asks for another password; false when none different comes, and the entry is given up.
  auto another_password = [&] {
    std::string NewPassword = Password;
    if (OnBadPassword) OnBadPassword(this, Index, NewPassword);
    if (NewPassword == Password) {
      GiveUpEntry(S, srBadPassword, stored_path, Index);
      return false;
    }
    Password = NewPassword;
    return true;
  };
  if (E.AESStrength != 0) {
    while (!CheckAESPassword(Password, S.ArchiveStream))
      if (!another_password()) return false;
    return true;
  }
  const uint8_t check =
      E.HasDataDescriptor() ? static_cast<uint8_t>(E.DosDateTime >> 8) : static_cast<uint8_t>(E.CRC32 >> 24);
  const int64_t header_pos = S.ArchiveStream->Position();
  for (;;) {
    const uint8_t b = ReadEncryptionHeader(Password, *S.ArchiveStream);
    if (b == check || Tag() != 0) return true;
    if (!another_password()) return false;
    S.ArchiveStream->Seek(header_pos, rtl::soBeginning);
    E.SetCompressedSize(E.CompressedSize() + static_cast<int64_t>(ZIP_CRYPT_HEADER_SIZE));
  }
}

bool TZipReader::ReplaceExisting(int Index, std::string& FName) {
  bool replace = false;
  switch (OverwriteMode) {
    case Prompt:
      if (OnPromptForOverwrite) {
        OnPromptForOverwrite(this, replace, Index, FName);
      } else {
        MessageText = ZipStr(sReplaceExisting) + GetFileName(Index) + "?";
        replace =
            DoMessage(sFileExistsAlert, MessageText, ZipStr(sFileExistsAlert), rtl::MB_YESNO) == rtl::IDYES;
      }
      break;
    case ifNewer:
    case ifOlder: {
      const std::time_t entry_time = rtl::DosDateTimeToUnix(WorkEntry->DosDateTime);
      const std::time_t file_time = rtl::DosDateTimeToUnix(static_cast<uint32_t>(UFileAge(FName)));
      replace = OverwriteMode == ifNewer ? entry_time > file_time : entry_time < file_time;
      break;
    }
    default: break;
  }
  return replace;
}

bool TZipReader::AuthenticationCodeMatches(TExtractState& S) {
  if (!AESContext) return false;  // no password check made one
  uint8_t computed[ZIP_AES_MAC_LENGTH];
  ZipAesEnd(computed, *AESContext);
  uint8_t stored[ZIP_AES_MAC_LENGTH] = {};
  const int64_t got = S.ArchiveStream->Read(stored, ZIP_AES_MAC_LENGTH);
  return got == static_cast<int64_t>(ZIP_AES_MAC_LENGTH) &&
         std::memcmp(stored, computed, ZIP_AES_MAC_LENGTH) == 0;
}

TEntryDecoding TZipReader::DecodeEntry(TExtractState& S, rtl::TStream& Out, int64_t DataStart) {
  TEntryDecoding d;
  const TZipHeaderInfo& E = *WorkEntry;
  S.OutStream = &Out;
  struct TOutRelease {
    TExtractState& s;
    ~TOutRelease() { s.OutStream = nullptr; }
  } out_release{S};
  S.PrepareEntry(E.CompressedSize(), E.UncompressedSize());
  S.ArchiveStream->Seek(DataStart, rtl::soBeginning);
  try {
    if (!RunDecoder(S, E.ActualMethod())) {
      d.UnknownMethod = true;
      DoMessage(sUnknownMethod, ZipStr(sUnknownMethod), ZipStr(sZipError), rtl::MB_OK);
    }
    d.Decoded = true;
  } catch (const EBiggerThanUncompressed&) {
    d.Decoded = false;
  }
  // (Any other exception leaves here: the caller's output goes with it.)
  if (E.AESStrength != 0) d.MacMismatch = !AuthenticationCodeMatches(S);
  return d;
}

bool TZipReader::EntryPassesVerdict(TExtractState& S, int Index, const TEntryDecoding& D) {
  // A CRC of 0 goes unchecked only where the format stores 0 on purpose: AE-2
  // entries, whose code stands in for it.
  const TZipHeaderInfo& E = *WorkEntry;
  const uint32_t crc = ~RunningCRC;
  const bool ae2 = E.AESStrength != 0 && E.AESExtra() != nullptr && E.AESExtra()->VendorVersion == 2;
  const bool crc_bad = !(ae2 && E.CRC32 == 0) && crc != E.CRC32;
  if (D.Decoded && !D.UnknownMethod && !crc_bad && !D.MacMismatch && S.BytesWritten == E.UncompressedSize())
    return true;
  if (E.IsEncrypted()) {
    std::string NewPassword = Password;
    if (OnBadPassword) OnBadPassword(this, Index, NewPassword);
    if (NewPassword != Password) {
      Password = NewPassword;
      S.RetryEntry = true;
    }
    if (!S.RetryEntry && OnSkippingFile)
      OnSkippingFile(this, srBadPassword, E.Directory() + E.FileName(), Index, S.SkipRetry);
  } else if (OnBadCRC) {
    OnBadCRC(this, static_cast<int>(crc), static_cast<int>(E.CRC32), Index);
  }
  return false;
}

bool TZipReader::LinkBelowDestDir(const std::string& Folder) const {
  const std::string base = (DestDir().empty() ? std::string(".") : DestDir()) + '\\';
  if (Folder.compare(0, base.size(), base) != 0) return false;  // a handler sent it elsewhere
  for (size_t at = base.size(); at < Folder.size();) {
    size_t end = Folder.find('\\', at);
    if (end == std::string::npos) end = Folder.size();
    if (end > at && rtl::IsLink(ToSystemPath(Folder.substr(0, end)))) return true;
    at = end + 1;
  }
  return false;
}

void TZipReader::ExtractFolderEntry(TExtractState& S, const std::string& Dest, int Index) {
  if (LinkBelowDestDir(Dest)) return GiveUpEntry(S, srCreateError, Dest, Index);
  if (RecreateDirs && !FolderExists(Dest)) UForceDirectories(Dest);
  if (RetainAttributes) ApplyFolderMode(ToSystemPath(Dest), *WorkEntry);
  ++S.ExtractedCount;
}

void TZipReader::ExtractEntry(TExtractState& S, int Index) {
  S.RetryEntry = false;
  if (!WorkEntry) WorkEntry = NewHeaderInfo();
  WorkEntry->Assign(SortedView->Entry(Index));
  TZipHeaderInfo& E = *WorkEntry;

  const int64_t data_start = E.FileName().empty() ? 0 : ReadLocalHeader(S);

  // Destination; a directory entry ends here.
  const std::string dest = BuildDestPath();
  if (E.FileName().empty()) return ExtractFolderEntry(S, dest, Index);
  std::string FName = dest + E.FileName();
  // "." and ".." would name the folder itself or its parent; a separator a folder.
  if (E.FileName() == "." || E.FileName() == ".." || E.FileName().find_first_of("\\/") != std::string::npos)
    return GiveUpEntry(S, srCreateError, FName, Index);

  bool Skip = false;
  if (OnStartUnZip) OnStartUnZip(this, Index, FName, Skip);
  if (Skip) return;
  {
    // The archive names folders inside DestDir; one that is a link there
    // would take the file elsewhere.
    const std::string folder = FolderOf(FName);
    if (LinkBelowDestDir(folder)) return GiveUpEntry(S, srCreateError, FName, Index);
    if (!UDirectoryExists(folder)) UForceDirectories(folder);
  }

  // A damaged entry fails like a bad CRC, before anything is read or written.
  if (EntryIsDamaged() || RunsIntoNextEntry(data_start)) return FailDamagedEntry(S, Index);
  const int64_t header_length = EncryptionHeaderLength();
  if (E.IsEncrypted() && !CheckEntryPassword(S, Index)) return;

  if (OverwriteMode != Always && UFileExists(FName) && !ReplaceExisting(Index, FName))
    return GiveUpEntry(S, srNoOverwrite, FName, Index);
  const std::string out_name = ToSystemPath(FName);  // a handler may have renamed it

  // The temporary output file, at its final size. A target that cannot be
  // replaced (in use; read-only without ReplaceReadOnly) is not created at all.
  if (rtl::FileExists(out_name) &&
      (rtl::IsFileHeld(out_name) || (rtl::IsReadOnly(out_name) && !ReplaceReadOnly)))
    return GiveUpEntry(S, srCreateError, FName, Index);
  TTempFile temp;
  std::unique_ptr<TOutputFile> out = CreateOutput(temp, out_name, FlushFilesOnClose, ReservedSize());
  if (!out) return GiveUpEntry(S, srCreateError, FName, Index);

  const TEntryDecoding decoding = DecodeEntry(S, *out, data_start + header_length);
  CloseOutput(std::move(out), temp.Path(), decoding.Decoded, E, RetainAttributes);

  if (!EntryPassesVerdict(S, Index, decoding)) {
    temp.Remove();
    if (!S.RetryEntry) --S.SelectedCount;
    return;
  }
  if (!Deliver(temp, out_name, ReplaceReadOnly)) return GiveUpEntry(S, srCreateError, FName, Index);
  if (OnEndUnZip) OnEndUnZip(this, Index, FName);
  ++S.ExtractedCount;
}

int TZipReader::UnZipFiles(rtl::TStream* Stream) {
  struct TRestore {
    TZipReader& r;
    bool reading, keep;
    ~TRestore() {
      r.KeepZipOpen = keep;
      r.Reading = reading;
    }
  } restore{*this, SwapReadingFlag(true), KeepZipOpen};
  KeepZipOpen = true;

  TExtractState S(*this);
  S.SkipRetry = false;
  S.ExtractedCount = 0;
  if (!DestDir().empty() && !FolderExists(DestDir())) {
    try {
      UForceDirectories(DestDir());
    } catch (const std::exception&) {
      // Each entry then fails to be created and says so.
    }
  }
  const bool multi_part = EndCentral->ThisDisk() != 0;
  bool resort = false;
  const TZipSortMode saved_sort = SortMode();
  if (multi_part && saved_sort != ByNone) {
    resort = true;
    SortFiles(ByNone);  // physical order: the parts are visited in sequence
  }
  S.InPos = S.InBuffer.get();
  S.OutPos = S.OutWindow.get();
  S.ArchiveStream = Stream;

  auto closing = [&]() -> int {
    const int result = S.ExtractedCount;
    ClearFilesListAfterRun();
    if (resort) SortFiles(saved_sort);
    if (OnUnZipComplete) OnUnZipComplete(this, result);
    return result;
  };
  try {
    TotalUncompressed = 0;
    TotalWritten = 0;
    S.SelectedCount = EntryCount();
    for (int i = 0; i < EntryCount(); ++i) {
      if (DoProcessMessages) PumpMessages();
      TZipHeaderInfo* e = SortedView->Entry(i);
      e->Selected = DoAll;
      if (e->FileName().empty() && !RecreateDirs) {
        e->Selected = false;
        --S.SelectedCount;
        continue;
      }
      if (DoAll) {
        e->Selected = true;
      } else {
        const std::string path = e->Directory() + e->FileName();
        for (int m = 0; m < FilesList().Count(); ++m)
          if (IsMatch(FilesList()[m], path)) {
            e->Selected = true;
            break;
          }
      }
      if (e->Selected)
        TotalUncompressed += e->UncompressedSize();
      else
        --S.SelectedCount;
    }
    S.StopNow = false;
    if (OnStartUnZipInfo) OnStartUnZipInfo(this, S.SelectedCount, TotalUncompressed, S.StopNow);
    if (S.SelectedCount > 0 && !S.StopNow) {
      for (S.EntryIndex = 0; S.EntryIndex < EntryCount(); ++S.EntryIndex) {
        if (!SortedView->Entry(S.EntryIndex)->Selected) continue;
        do ExtractEntry(S, S.EntryIndex);
        while (S.RetryEntry);
      }
    }
  } catch (...) {
    closing();
    throw;
  }
  return closing();
}

int TZipReader::UnZip() {
  TBusyScope busy(*this, "UnZip");
  ReadDirectory();
  // Closed on every way out, also when an exception passes (unless KeepZipOpen).
  struct TClose {
    TZipReader& r;
    ~TClose() { r.CloseZipFile(); }
  } close{*this};
  OpenZipFile();
  return UnZipFiles(ArchiveStream.get());
}

}  // namespace archive
