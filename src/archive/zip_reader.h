// TZipReader: the archive reader component. A user sets ZipName and Password,
// calls LoadDirectory, fills FilesList with masks, sets DestDir and calls
// UnZip. The reader's units (directory, multi-part, extraction, decryption,
// decoders) are member functions or work on the state declared here.
//
// Re-entry: while LoadDirectory or UnZip runs, any call from outside the reader
// (a window handler run by its message pumping, or one of its own event
// handlers) that changes ZipName, DestDir, RootDir, FilesList or the sort
// settings, assigns another reader's settings, or starts LoadDirectory/UnZip
// on the same component gets an EZipException: the run still uses the stream,
// lists and names those calls would release.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/buffer_stream.h"
#include "archive/zip_obj.h"
#include "archive/zip_types.h"
#include "rtl/files.h"
#include "rtl/persistent.h"
#include "rtl/strings.h"

namespace archive {

struct TExtractState;  // archive/extract_state.h
struct TAESContext;    // archive/zip_aes.h

// How an entry's decoding ended.
struct TEntryDecoding {
  bool Decoded = false;        // ran to its end (also after the unknown-method message)
  bool UnknownMethod = false;  // no decoder for the method
  bool MacMismatch = false;    // AES authentication code differs or is missing
};

class TZipReader : public rtl::TComponent {
 public:
  explicit TZipReader(rtl::TComponent* AOwner = nullptr);
  ~TZipReader() override;
  const char* ClassName() const override { return "TZipReader"; }

  void Assign(const rtl::TPersistent* Source) override;
  void Loaded() override;

  // ---- published properties with accessors
  int ThisVersion() const { return FThisVersion; }
  void SetThisVersion(int Value);
  int ThisBuild() const { return FThisBuild; }
  void SetThisBuild(int Value);
  const std::string& ThisReleaseLevel() const { return FThisReleaseLevel; }
  void SetThisReleaseLevel(const std::string& Value);
  const std::string& GetZipName() const { return FZipName; }
  const std::string& ZipName() const { return FZipName; }
  virtual void SetZipName(const std::string& Value);
  const std::string& GetDestDir() const { return FDestDir; }
  const std::string& DestDir() const { return FDestDir; }
  void SetDestDir(const std::string& Value);
  const std::string& RootDir() const { return FRootDir; }
  void SetRootDir(const std::string& Value);
  rtl::TStrings& RelativePathList() { return *FRelativePathList; }
  TZipSortMode SortMode() const { return FSortMode; }
  void SetSortMode(TZipSortMode Value);
  // The masks; changing the list while a read or run is under way raises.
  rtl::TStrings& FilesList() { return *FFilesList; }
  void SetFilesList(const rtl::TStrings& Value);

  // Published properties read and written directly.
  bool RecreateDirs = false;
  TUZOverwriteMode OverwriteMode = Prompt;
  bool DoAll = false;
  TIncompleteZipMode IncompleteZipMode = izAssumeMulti;
  bool KeepZipOpen = false;
  bool DoProcessMessages = true;
  bool RetainAttributes = true;
  bool ReplaceReadOnly = false;
  bool FlushFilesOnClose = false;
  TBlockMode BlockMode = bmStandard;
  TOEMConvert OEMConvert = oemAlways;

  TStartUnzipInfo OnStartUnZipInfo;
  TFilePercentDone OnFilePercentDone;
  TTotalPercentDone OnTotalPercentDone;
  TStartUnZipEvent OnStartUnZip;
  TEndUnZipEvent OnEndUnZip;
  TPromptForOverwrite OnPromptForOverwrite;
  TSkippingFile OnSkippingFile;
  TBadPassword OnBadPassword;
  TBadCRC OnBadCRC;
  TIncompleteZip OnInCompleteZip;
  TGetNextDisk OnGetNextDisk;
  TUnZipComplete OnUnZipComplete;
  TGetNextBuffer OnGetNextBuffer;
  TDecryptEvent OnDecrypt;
  TFileNameForSplitPartEvent OnFileNameForSplitPart;
  THandleMessageEvent OnHandleMessage;

  // ---- public, not published
  std::string Password;
  virtual bool GetCheckVolumeLabels() const { return FCheckVolumeLabels; }
  virtual void SetCheckVolumeLabels(bool Value) { FCheckVolumeLabels = Value; }
  virtual TMultiPartMode GetMultiPartMode() const { return FMultiPartMode; }
  virtual void SetMultiPartMode(TMultiPartMode Value) { FMultiPartMode = Value; }

  // Name without directory of entry Index of SortedView; EListError outside 0..EntryCount-1.
  std::string GetFileName(int Index);
  std::string GetFileComment(int Index);
  void SetFileComment(int Index, const std::string& Value);
  std::string GetZipComment();
  void SetZipComment(const std::string& Value);

  void LoadDirectory();
  int EntryCount() const;
  // Extracts the entries selected by DoAll/FilesList into DestDir; the count extracted.
  int UnZip();

  // ---- messages
  int DoMessage(int MessageID, const std::string& Msg1, const std::string& Msg2, uint32_t Flags);
  int DefaultMessageBox(int MessageID, const std::string& Msg1, const std::string& Msg2, uint32_t Flags);

  // ---- reading the directory
  void OpenZipFile();
  void CloseZipFile();
  void ReadCentralDirectory(rtl::TStream* Stream);
  void SortFiles(TZipSortMode Mode);
  void ClearEntries();
  std::unique_ptr<TZipHeaderInfo> NewHeaderInfo() const;
  bool SwapReadingFlag(bool Value);
  std::string& StripRelativePath(std::string& Dir) const;

  // ---- multi-part archives (part numbers from 1)
  // The most disks a set may have; a disk number beyond it is damage.
  static constexpr uint32_t MaxDiskNumber = 0xFFFF;
  rtl::TStream* OpenPart(int PartNumber);
  // OpenPart for a 0-based disk number taken from the archive; one beyond the
  // set's last part (or beyond MaxDiskNumber) raises EBadZipFile.
  rtl::TStream* OpenDisk(uint32_t Disk);
  // The part after CurrentPart; past the set's last part raises EFatalUnzipError.
  rtl::TStream* OpenNextPart();
  void NextPartStream(TObject* Sender, rtl::TStream*& Stream);
  bool CheckVolumeLabel(int PartNumber);
  void GetNextDisk(int NextDisk, std::string& FName);
  void DefaultGetNextDisk(TObject* Sender, int NextDisk, std::string& FName);
  void GetSplitPartName(std::string& FName, int PartNum, TSplitPartType SplitType);
  void DefaultSplitPartName(TObject* Sender, std::string& FName, int PartNum, TSplitPartType SplitType);

  // ---- extraction (archive/zip_extract.cpp)
  int UnZipFiles(rtl::TStream* Stream);
  void ExtractEntry(TExtractState& State, int Index);
  std::string BuildDestPath();
  void SkipEntry(TExtractState& State);
  // The steps of ExtractEntry, each on WorkEntry.
  // Reads the local header (opening the entry's part first); where the entry's data begins.
  int64_t ReadLocalHeader(TExtractState& State);
  // Stated sizes or encryption that no real data can have: such an entry fails
  // before anything is read or written.
  // (A size the compressed data cannot reach, stored sizes that differ.)
  bool EntryIsDamaged() const;
  // The space reserved for the entry's output before decoding.
  int64_t ReservedSize() const;
  void FailDamagedEntry(TExtractState& State, int Index);
  // Whether the data of WorkEntry, from DataStart, runs into the local header
  // of the entry after it.
  bool RunsIntoNextEntry(int64_t DataStart) const;
  // Bytes of encryption header ahead of the data (0 when not encrypted).
  int64_t EncryptionHeaderLength() const;
  // The password check of an encrypted entry, asking OnBadPassword again while it
  // supplies new passwords; false when the entry was given up.
  bool CheckEntryPassword(TExtractState& State, int Index);
  // Whether the existing file FName is to be replaced (a handler may rename it).
  bool ReplaceExisting(int Index, std::string& FName);
  // Runs the entry's decoder over the data at DataStart into Out, then reads
  // and compares an AES entry's authentication code.
  TEntryDecoding DecodeEntry(TExtractState& State, rtl::TStream& Out, int64_t DataStart);
  // Reads the stored AES authentication code behind the data and compares it.
  bool AuthenticationCodeMatches(TExtractState& State);
  // True for a good entry; a failed one fires its events (and may ask for a retry).
  bool EntryPassesVerdict(TExtractState& State, int Index, const TEntryDecoding& Decoding);
  void ExtractFolderEntry(TExtractState& State, const std::string& Dest, int Index);
  // True when a folder of Folder below DestDir is a symbolic link (a reparse
  // point on Windows); Folder in the reader's '\\' form.
  bool LinkBelowDestDir(const std::string& Folder) const;
  void GiveUpEntry(TExtractState& State, TSkipReason Reason, const std::string& FName, int Index);

  // ---- traditional decryption and CRC-32 (archive/zip_crypt.cpp, crc32.cpp)
  uint32_t CRCStep(uint32_t Crc, uint8_t B) const;
  void UpdateCRC(const uint8_t* Buffer, int64_t Count);
  void InitKeys(const std::string& APassword);
  void UpdateKeys(uint8_t B);
  uint8_t DecryptByte() const;
  uint8_t DecryptHeader(const std::string& APassword, const uint8_t* Header);
  uint8_t ReadEncryptionHeader(const std::string& APassword, rtl::TStream& Stream);
  void DecryptBuffer(uint8_t* Buffer, int64_t Count);
  // ---- AES (archive/zip_aes.cpp)
  bool CheckAESPassword(const std::string& APassword, rtl::TStream*& Stream);

  // ---- state shared by the reader's units
  int NumberOfParts = 1;
  bool Reading = false;
  int32_t StreamBufferSize = 8192;
  std::unique_ptr<TZipHeaderInfo> WorkEntry;
  std::unique_ptr<TSortedZip> EntryList;
  TSortedZip* SortedView = nullptr;  // EntryList itself, or OwnSortedView
  std::unique_ptr<TSortedZip> OwnSortedView;
  uint32_t ArchiveDate = 0;  // DOS date-time of the archive file; 0 when cleared
  // Its size and exact time beside that: an archive rewritten within one
  // 2-second step of the DOS date is still another archive.
  rtl::FileStamp ArchiveStamp;
  bool RecoveryTried = false;
  int CurrentPart = 0;  // 0-based
  std::unique_ptr<TLFNFileStream> ArchiveStream;
  uint32_t RunningCRC = 0;
  TLocalHeader LocalHeader{};
  std::unique_ptr<TEndCentral> EndCentral;
  std::string MessageText;
  uint32_t Key0 = 0, Key1 = 0, Key2 = 0;
  std::string BaseName;
  std::shared_ptr<TAESContext> AESContext;  // made by the AES layer on first use
  int64_t TotalUncompressed = 0;
  int64_t TotalWritten = 0;

  // The re-entry guard. LoadDirectory and UnZip hold a TBusyScope for their
  // duration; while one is held every guarded entry point raises
  // EZipException. The reader's own nested work does not go through them
  // (UnZip reads the directory through ReadDirectory, the run clears the
  // masks through ClearFilesListAfterRun).
  void CheckNotBusy(const char* What) const;
  bool Busy() const { return busy_; }
  class TBusyScope {
   public:
    TBusyScope(TZipReader& Reader, const char* What);
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

   private:
    TZipReader& reader_;
  };
  // The run's own clearing of the masks at its end (bypasses the guard).
  void ClearFilesListAfterRun();

 protected:
  bool IsDesigning() const { return false; }

 private:
  void CheckIndex(int Index) const;
  void ReleaseLists();
  void ReadDirectory();  // LoadDirectory's work, without the guard
  bool RecoverFromLocalHeaders(rtl::TStream*& Stream, std::unique_ptr<TZipHeaderInfo>& Entry);
  void ReadEntries(rtl::TStream*& Stream, bool FromSideFile);
  // Whether two listed entries claim the same bytes of the archive.
  bool EntriesOverlap() const;
  // Whether the next bytes of Stream start a central record (Stream stays put).
  bool CentralRecordFollows(rtl::TStream& Stream) const;
  uint32_t StreamDate(TLFNFileStream& Stream) const;
  void NoteArchiveVersion(TLFNFileStream& Stream);
  bool ArchiveChanged(TLFNFileStream& Stream) const;

  std::string FZipName;
  std::string FDestDir;
  std::string FRootDir;
  TZipSortMode FSortMode = ByNone;
  std::unique_ptr<rtl::TStringList> FFilesList;
  std::unique_ptr<rtl::TStringList> FRelativePathList;
  int FThisVersion = 451;
  int FThisBuild = 1;
  std::string FThisReleaseLevel = "Release";
  bool FCheckVolumeLabels = true;
  TMultiPartMode FMultiPartMode = mpNone;
  TLFNFileStream* side_file_ = nullptr;  // the ".zfc" stream while it stands in for the archive
  bool busy_ = false;
};

}  // namespace archive
