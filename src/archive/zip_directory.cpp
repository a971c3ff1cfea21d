// Reading the directory: the end record (or the ".zfc" side file that holds
// the central directory when the archive lost its end), the central records
// into EntryList, the incomplete-archive modes and the rebuild of the list
// from the local headers, followed by a matching pass over whatever central
// records follow the local data.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/zip_reader.h"
#include "archive/zip_strings.h"
#include "archive/zip_support.h"
#include "rtl/dos_date.h"
#include "rtl/files.h"
#include "rtl/strings.h"

namespace archive {

namespace {

constexpr int64_t ExeScanStart = 14000;
constexpr int64_t ScanPumpInterval = 10240;
constexpr int64_t DataDescriptorSize = 16;

// Restores a flag when the scope ends, also on an exception.
class TFlagRestore {
 public:
  TFlagRestore(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~TFlagRestore() { flag_ = saved_; }
  TFlagRestore(const TFlagRestore&) = delete;
  TFlagRestore& operator=(const TFlagRestore&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

// Up to Count bytes at Position; fewer when the stream ends first.
std::string ReadUpTo(rtl::TStream& Stream, int64_t Position, int64_t Count) {
  std::string bytes(static_cast<size_t>(std::max<int64_t>(Count, 0)), '\0');
  Stream.Seek(Position, rtl::soBeginning);
  const int64_t n = Count > 0 ? std::max<int64_t>(Stream.Read(bytes.data(), Count), 0) : 0;
  bytes.resize(static_cast<size_t>(n));
  return bytes;
}

// An entry's place in the archive: its start disk and local-header offset.
struct TEntryKey {
  uint32_t Disk;
  int64_t Offset;
  bool operator==(const TEntryKey&) const = default;
};
struct TEntryKeyHash {
  size_t operator()(const TEntryKey& k) const {
    return std::hash<int64_t>()(k.Offset) ^
           (std::hash<uint32_t>()(k.Disk) * static_cast<size_t>(0x9E3779B97F4A7C15ull));
  }
};

}  // namespace

int TZipReader::EntryCount() const { return EntryList ? EntryList->Count() : 0; }

std::unique_ptr<TZipHeaderInfo> TZipReader::NewHeaderInfo() const {
  auto entry = std::make_unique<TZipHeaderInfo>();
  entry->OEMConvert = OEMConvert;
  return entry;
}

bool TZipReader::SwapReadingFlag(bool Value) {
  const bool previous = Reading;
  Reading = Value;
  return previous;
}

void TZipReader::ReleaseLists() {
  OwnSortedView.reset();
  SortedView = nullptr;
  EntryList.reset();
}

uint32_t TZipReader::StreamDate(TLFNFileStream& Stream) const {
  const std::time_t t = rtl::FileModTime(Stream.FileName());
  return t < 0 ? 0 : rtl::UnixToDosDateTime(t);
}

void TZipReader::NoteArchiveVersion(TLFNFileStream& Stream) {
  ArchiveDate = StreamDate(Stream);
  ArchiveStamp = rtl::GetFileStamp(Stream.FileName());
}

bool TZipReader::ArchiveChanged(TLFNFileStream& Stream) const {
  return StreamDate(Stream) != ArchiveDate || rtl::GetFileStamp(Stream.FileName()) != ArchiveStamp;
}

void TZipReader::CloseZipFile() {
  if (!KeepZipOpen) ArchiveStream.reset();
}

void TZipReader::ClearEntries() {
  {
    TFlagRestore keep(KeepZipOpen, false);
    CloseZipFile();
  }
  ReleaseLists();
  EndCentral->Clear();
  RecoveryTried = false;
  ArchiveDate = 0;
  ArchiveStamp = {};
  NumberOfParts = 1;
  SetMultiPartMode(mpNone);
  FZipName.clear();
}

void TZipReader::SortFiles(TZipSortMode Mode) {
  OwnSortedView.reset();
  SortedView = nullptr;
  if (Mode == ByNone || !EntryList) {
    SortedView = EntryList.get();
  } else {
    OwnSortedView = std::make_unique<TSortedZip>(dupAccept);
    OwnSortedView->OwnsObjects = false;
    OwnSortedView->SortMode = Mode;
    std::vector<TObject*> entries(static_cast<size_t>(EntryList->Count()));
    for (int32_t i = 0; i < EntryList->Count(); ++i) entries[static_cast<size_t>(i)] = EntryList->GetItem(i);
    OwnSortedView->AddAll(entries.data(), EntryList->Count());
    SortedView = OwnSortedView.get();
  }
  FSortMode = Mode;
}

void TZipReader::LoadDirectory() {
  TBusyScope busy(*this, "LoadDirectory");
  ReadDirectory();
}

void TZipReader::ReadDirectory() {
  struct Finish {
    TZipReader& r;
    bool reading;
    ~Finish() {
      r.CloseZipFile();
      r.Reading = reading;
    }
  } finish{*this, SwapReadingFlag(true)};
  bool retry;
  do {
    retry = false;
    try {
      OpenZipFile();
    } catch (const EIncompleteZip&) {
      {
        TFlagRestore keep(KeepZipOpen, false);
        CloseZipFile();
      }
      retry = static_cast<bool>(OnInCompleteZip);
    } catch (...) {
      ClearEntries();
      throw;
    }
  } while (retry);
}

void TZipReader::OpenZipFile() {
  if (!ArchiveStream) {
    ArchiveStream = std::make_unique<TLFNFileStream>(
        ToSystemPath(FZipName), rtl::fmOpenRead | rtl::fmShareDenyWrite, FlushFilesOnClose, StreamBufferSize);
  }
  if (!EntryList || ArchiveChanged(*ArchiveStream)) ReadCentralDirectory(ArchiveStream.get());
}

void TZipReader::ReadCentralDirectory(rtl::TStream* Stream) {
  TFlagRestore reading(Reading, true);
  if (auto* file = dynamic_cast<TLFNFileStream*>(Stream)) NoteArchiveVersion(*file);
  ReleaseLists();

  bool found = EndCentral->ReadFromStream(*Stream);
  if (found && EndCentral->CentralDisk() > EndCentral->ThisDisk()) found = false;

  // The side file stands in for the archive until the records are read; it
  // is released on every way out.
  std::unique_ptr<TLFNFileStream> side;
  struct SideRelease {
    TLFNFileStream*& slot;
    ~SideRelease() { slot = nullptr; }
  } side_release{side_file_};
  if (!found) {
    const std::string side_name = ToSystemPath(UChangeFileExt(FromSystemPath(FZipName), ".zfc"));
    if (rtl::FileExists(side_name)) {
      side = std::make_unique<TLFNFileStream>(side_name, rtl::fmOpenRead | rtl::fmShareDenyWrite, false,
                                              StreamBufferSize);
      found = EndCentral->ReadFromStream(*side);
      if (found) {
        Stream = side.get();
        side_file_ = side.get();
      } else {
        side.reset();
      }
    }
  }
  const bool use_side = side != nullptr;

  if (!found) {
    if (OnInCompleteZip) OnInCompleteZip(this, IncompleteZipMode);
    switch (IncompleteZipMode) {
      case izAssumeNotAZip: throw ENotAZipFile(ZipStr(sNotAValidZip));
      case izAssumeBad: {
        std::unique_ptr<TZipHeaderInfo> entry;
        if (!RecoverFromLocalHeaders(Stream, entry)) {
          ClearEntries();
          throw EBadZipFile(ZipStr(sNotAValidZip));
        }
        break;  // on from where the rebuild stopped
      }
      default: throw EIncompleteZip(ZipStr(sIncompleteZip));
    }
  } else {
    if (EndCentral->ThisDisk() > MaxDiskNumber) {
      ClearEntries();
      throw EBadZipFile(ZipStr(sNotAValidZip));
    }
    NumberOfParts = static_cast<int>(EndCentral->ThisDisk()) + 1;
    CurrentPart = use_side ? 0 : static_cast<int>(EndCentral->ThisDisk());
    if (EndCentral->ThisDisk() == 0) {
      SetMultiPartMode(mpNone);
    } else if (GetMultiPartMode() == mpNone) {
      const std::string root = rtl::AsciiUpper(LeftStr(FZipName, 3));
      if (root.size() < 2 || root[1] != ':')
        SetMultiPartMode(mpSplitFiles);
      else
        SetMultiPartMode(IsRemovableDrive(root) ? mpSpannedDisks : mpSplitFiles);
    }
    // A count of 0 (or a negative one) may have wrapped: a stated directory
    // size still leads to the records.
    if (EndCentral->TotalEntries() != 0 || EndCentral->DirectorySize() != 0) {
      if (!use_side && GetMultiPartMode() != mpNone &&
          static_cast<int64_t>(EndCentral->CentralDisk()) != CurrentPart)
        Stream = OpenDisk(EndCentral->CentralDisk());
      Stream->Seek(use_side ? 0 : EndCentral->CentralOffset(), rtl::soBeginning);
    }
  }

  if (EntryCount() == 0) {
    ReleaseLists();
    EntryList = std::make_unique<TSortedZip>(dupError);
    EntryList->SortMode = ByNone;
    SortedView = EntryList.get();
  }

  ReadEntries(Stream, use_side);
  if (!RecoveryTried && EntriesOverlap()) {
    ClearEntries();
    throw EBadZipFile(ZipStr(sNotAValidZip));
  }

  if (EndCentral->ThisDisk() > 0 || use_side) {
    if (EndCentral->HasComment()) {
      if (use_side) {
        // Loaded now: once the side file is closed its positions mean nothing.
        SetZipComment(ReadUpTo(*Stream, EndCentral->CommentPosition, EndCentral->CommentLength));
        EndCentral->Modified = false;
      } else {
        if (CurrentPart != static_cast<int64_t>(EndCentral->ThisDisk())) OpenDisk(EndCentral->ThisDisk());
        GetZipComment();
      }
    }
  }
  CurrentPart = use_side ? 0 : static_cast<int>(EndCentral->ThisDisk());
  SortFiles(FSortMode);
}

bool TZipReader::EntriesOverlap() const {
  // In local-header order each entry needs at least its 30-byte header and its
  // compressed data before the next one begins. Less room means entries that
  // share bytes: the same data extracted again and again from one small file.
  for (int32_t k = 0; k + 1 < EntryCount(); ++k) {
    const TZipHeaderInfo* a = EntryList->Entry(k);
    const TZipHeaderInfo* b = EntryList->Entry(k + 1);
    if (a->DiskStart() != b->DiskStart()) continue;
    const int64_t from = a->RelativeOffset(), to = b->RelativeOffset(), size = a->CompressedSize();
    if (from < 0 || to < from || size < 0) continue;  // such an entry fails on its own
    if (size > to - from || to - from - size < LocalHeaderSize) return true;
  }
  return false;
}

bool TZipReader::CentralRecordFollows(rtl::TStream& Stream) const {
  const int64_t here = Stream.Position();
  uint8_t sig[4] = {};
  const bool central = Stream.Read(sig, 4) == 4 && GetU32(sig) == CentralSignature;
  Stream.Seek(here, rtl::soBeginning);
  return central;
}

void TZipReader::ReadEntries(rtl::TStream*& Stream, bool FromSideFile) {
  // The records are gathered first and put in order once at the end: the
  // list's sorted insertion moves its tail for every record, which is
  // quadratic in directories that are not in offset order. Two records for
  // one local header are still found as each is read.
  std::vector<std::unique_ptr<TZipHeaderInfo>> read;
  std::unordered_set<TEntryKey, TEntryKeyHash> keys;
  const auto forget_read = [&] {
    read.clear();
    keys.clear();
  };
  int64_t i = 0;
  uint16_t last_extra = 0;
  TZipHeaderInfo* previous = nullptr;
  // In a single archive the directory's stated offset and size mark where its
  // records end: a count that wrapped at 16 bits, or one no directory can
  // hold, must not cut the list short. Records past the count are read while
  // they lie within that size.
  const int64_t dir_start = EndCentral->CentralOffset(), dir_size = EndCentral->DirectorySize();
  const bool bounded = !FromSideFile && EndCentral->ThisDisk() == 0 && dir_start >= 0 && dir_size >= 0 &&
                       dir_start <= INT64_MAX - dir_size;
  const int64_t dir_end = bounded ? dir_start + dir_size : 0;
  const auto more = [&] {
    if (i < EndCentral->TotalEntries()) return true;
    return bounded && !RecoveryTried && Stream->Position() < dir_end && CentralRecordFollows(*Stream);
  };
  while (more()) {
    if (DoProcessMessages) PumpMessages();
    std::unique_ptr<TZipHeaderInfo> entry = NewHeaderInfo();
    TNextPartEvent next_part;
    if (!RecoveryTried && GetMultiPartMode() != mpNone)
      next_part = [this](TObject* Sender, rtl::TStream*& S) { NextPartStream(Sender, S); };
    bool ok = entry->ReadCentralFromStream(Stream, next_part);
    if (!ok && last_extra > 0 && previous != nullptr) {
      // The previous record declared an extra field that is not there.
      previous->ExtraLength = 0;
      Stream->Seek(-static_cast<int64_t>(last_extra), rtl::soCurrent);
      previous = nullptr;
      ok = entry->ReadCentralFromStream(Stream, next_part);
    }
    last_extra = 0;
    if (!ok) {
      if (RecoveryTried) break;  // the rebuilt list stands
      if (GetMultiPartMode() == mpNone && RecoverFromLocalHeaders(Stream, entry)) {
        forget_read();
        i = 0;
        previous = nullptr;
        continue;
      }
      ClearEntries();
      throw EBadZipFile(ZipStr(sNotAValidZip));
    }
    if (RecoveryTried) {
      // Matching pass: central data completes the rebuilt entry; the
      // rebuilt local-header offset wins.
      int32_t index = 0;
      if (EntryList->Find(entry.get(), index)) {
        TZipHeaderInfo* listed = EntryList->Entry(index);
        const int64_t offset = listed->RelativeOffset();
        listed->Assign(entry.get());
        listed->SetRelativeOffset(offset);
      }
      Stream->Seek(static_cast<int64_t>(entry->ExtraLength) + entry->CommentLength, rtl::soCurrent);
      ++i;
      continue;
    }
    if (!keys.insert({entry->DiskStart(), entry->RelativeOffset()}).second ||
        static_cast<int64_t>(read.size()) >= TObjectList::MaxListSize - 1) {
      // Two records for one local header (or more than a list holds):
      // rebuild from the local headers.
      if (RecoverFromLocalHeaders(Stream, entry)) {
        forget_read();
        i = 0;
        previous = nullptr;
        continue;
      }
      ClearEntries();
      throw EBadZipFile(ZipStr(sNotAValidZip));
    }
    TZipHeaderInfo* added = entry.get();
    read.push_back(std::move(entry));
    if ((FromSideFile || EndCentral->ThisDisk() > 0) && added->HasComment()) {
      // Read now, while the side file or this part is the open stream.
      const int64_t after_name = Stream->Position();
      const std::string comment = ReadUpTo(*Stream, after_name + added->ExtraLength, added->CommentLength);
      if (comment.size() == added->CommentLength) added->SetFileComment(comment);
      Stream->SetPosition(after_name);
    }
    Stream->Seek(static_cast<int64_t>(added->ExtraLength) + added->CommentLength, rtl::soCurrent);
    if (added->ExtraLength > 0) {
      last_extra = added->ExtraLength;
      previous = added;
    }
    ++i;
  }
  // Records beyond the count are good only when they fill the stated
  // directory exactly; anything else is a directory that contradicts itself.
  if (bounded && !RecoveryTried && i != EndCentral->TotalEntries() &&
      (Stream->Position() != dir_end || CentralRecordFollows(*Stream))) {
    ClearEntries();
    throw EBadZipFile(ZipStr(sNotAValidZip));
  }
  if (read.empty()) return;
  std::vector<TObject*> items(read.size());
  for (size_t k = 0; k < read.size(); ++k) items[k] = read[k].get();
  EntryList->AddAll(items.data(), static_cast<int32_t>(items.size()));
  for (auto& e : read) (void)e.release();  // the list owns them now
}

bool TZipReader::RecoverFromLocalHeaders(rtl::TStream*& Stream, std::unique_ptr<TZipHeaderInfo>& Entry) {
  if (RecoveryTried) return false;
  RecoveryTried = true;
  ReleaseLists();
  const bool exe = rtl::AsciiSameText(UExtractFileExt(FromSystemPath(FZipName)), ".EXE");
  Stream->Seek(exe ? ExeScanStart : 0, rtl::soBeginning);

  const auto& sig = LocalSignatureBytes;
  uint8_t b = 0;
  int64_t counted = 0;
  const auto next = [&](uint8_t& out) { return Stream->Read(&out, 1) == 1; };
  if (!next(b)) return false;
  for (;;) {
    while (b != sig[0]) {
      if (++counted % ScanPumpInterval == 0 && DoProcessMessages) PumpMessages();
      if (!next(b)) return false;
    }
    bool matched = true;
    for (int k = 1; k < 4; ++k) {
      if (!next(b)) return false;
      if (b != sig[k]) {
        matched = false;
        break;
      }
    }
    if (!matched) continue;  // the byte that did not match may start a signature
    uint8_t version[2];
    if (Stream->Read(version, 2) != 2) return false;
    if (version[1] < 10) break;
    if (!next(b)) return false;
  }
  Stream->Seek(-6, rtl::soCurrent);
  EntryList = std::make_unique<TSortedZip>(dupError);
  EntryList->SortMode = ByNone;
  SortedView = EntryList.get();

  Entry = NewHeaderInfo();
  while (Entry->ReadLocalFromStream(*Stream)) {
    if (DoProcessMessages) PumpMessages();
    TZipHeaderInfo* added = Entry.get();
    EntryList->Add(added);
    Entry.release();
    if (added->HasDataDescriptor() && added->CompressedSize() == 0 && !added->FileName().empty()) {
      // The sizes and CRC are in a data descriptor this walk cannot find: the
      // entry must not extract as an empty file that passes its check.
      added->SizesUnknown = true;
      added->CRC32 = 0xFFFFFFFF;
    }
    const int64_t skip = added->CompressedSize() + added->LocalExtraLength +
                         (added->HasDataDescriptor() ? DataDescriptorSize : 0);
    const int64_t here = Stream->Position();
    const int64_t size = Stream->Size();
    Stream->Seek(skip >= 0 && skip <= size - here ? here + skip : size, rtl::soBeginning);
    Entry = NewHeaderInfo();
  }
  Entry.reset();
  EndCentral->SetThisDisk(0);
  EndCentral->SetCentralOffset(Stream->Position());
  EndCentral->SetTotalEntries(EntryCount());
  CurrentPart = 0;
  NumberOfParts = static_cast<int>(EndCentral->ThisDisk()) + 1;
  return true;
}

}  // namespace archive
