// Zip records (PKWARE's published format; little-endian, packed):
//   central directory record  46 bytes + name + extra + comment
//   local file header         30 bytes + name + extra, then the data
//   end of central directory  22 bytes + comment (searched in the last 65557 bytes)
//   Zip64 locator             20 bytes, directly before the end record
//   Zip64 end record          first 56 bytes read
// Extra fields understood: 0x0001 Zip64, 0x7075 Unicode path, 0x9901 AES.
// A record field keeps its 32/16-bit width; its all-ones value says the real
// value is in a Zip64 block. Read such values only through the accessors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/containers.h"
#include "archive/zip_types.h"
#include "rtl/persistent.h"
#include "rtl/stream.h"

namespace archive {

// Record signatures (process-wide; SetZipSignatures(0, 0, 0) at start-up).
extern uint32_t CentralSignature;
extern uint32_t LocalSignature;
extern uint32_t EndSignature;
extern uint32_t Zip64EndSignature;
extern uint32_t Zip64LocatorSignature;
extern std::array<uint8_t, 4> LocalSignatureBytes;  // LocalSignature in file order
extern uint8_t EndSignatureFirstByte;
// 0 selects the standard value.
void SetZipSignatures(uint32_t Central, uint32_t Local, uint32_t End);

constexpr int CentralRecordSize = 46;
constexpr int LocalHeaderSize = 30;
constexpr int EndRecordSize = 22;
constexpr int Zip64LocatorSize = 20;
constexpr int Zip64EndReadSize = 56;
constexpr int MaxEndSearch = 65557;  // 22-byte record + the longest comment

constexpr uint16_t flagEncrypted = 0x0001;
constexpr uint16_t flagDataDescriptor = 0x0008;
constexpr uint16_t flagUtf8 = 0x0800;

using TLocalHeader = std::array<uint8_t, LocalHeaderSize>;

// Little-endian field access for the record buffers.
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t GetU64(const uint8_t* p) {
  return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}

// The Zip64 extended information of one entry.
struct TZip64Block {
  uint16_t HeaderID = 1;
  uint16_t DataSize = 0;
  int64_t UncompressedSize = 0;
  int64_t CompressedSize = 0;
  int64_t RelativeOffset = 0;
  uint32_t DiskStart = 0;
};

// The 0x9901 field as stored (11 bytes).
struct TAESBlock {
  uint16_t HeaderID = 0x9901;
  uint16_t DataSize = 7;
  uint16_t VendorVersion = 1;  // 1 = AE-1, 2 = AE-2
  std::array<uint8_t, 2> VendorID{{'A', 'E'}};
  uint8_t Strength = 0;  // 1 = 128, 2 = 192, 3 = 256-bit key
  uint16_t Method = 0;   // compression method of the data
};

// Header of the 0x7075 field as read.
struct TUnicodePathBlock {
  uint16_t HeaderID = 0x7075;
  uint16_t DataSize = 0;
  uint8_t Version = 1;
  uint32_t NameCRC32 = 0;
};

// One archive entry.
class TZipHeaderInfo : public rtl::TPersistent {
 public:
  TZipHeaderInfo();
  ~TZipHeaderInfo() override;
  TZipHeaderInfo(const TZipHeaderInfo&) = delete;
  TZipHeaderInfo& operator=(const TZipHeaderInfo&) = delete;
  const char* ClassName() const override { return "TZipHeaderInfo"; }

  void Clear();
  // Copies every field and name; blocks the source lacks are dropped here too
  // (the copy is reused for every entry extracted).
  void Assign(const rtl::TPersistent* Source) override;

  // Reads a central record; on success the stream stands just after the
  // name, on failure it is back where it was. NextPart, when given, continues
  // a record cut by the end of a part.
  bool ReadCentralFromStream(rtl::TStream*& Stream, const TNextPartEvent& NextPart);
  bool ReadLocalFromStream(rtl::TStream& Stream);
  void ReadExtraFields(rtl::TStream& Stream, uint16_t Length);
  // The same walk over bytes in hand.
  void ParseExtraFields(const uint8_t* Data, size_t Length);

  // 64-bit accessors (Zip64 block value when the raw field holds its marker).
  int64_t CompressedSize() const;
  void SetCompressedSize(int64_t Value);
  int64_t UncompressedSize() const;
  void SetUncompressedSize(int64_t Value);
  int64_t RelativeOffset() const;
  void SetRelativeOffset(int64_t Value);
  uint32_t DiskStart() const;
  void SetDiskStart(uint32_t Value);

  bool IsEncrypted() const { return (Flags & flagEncrypted) != 0 || CompressionMethod == 99; }
  bool HasDataDescriptor() const { return (Flags & flagDataDescriptor) != 0; }
  uint16_t ActualMethod() const;
  bool HasComment() const { return CommentLength > 0; }

  const std::string& FileName() const { return file_name_; }
  const std::string& Directory() const { return directory_; }
  const std::string& FileComment() const { return file_comment_; }
  void SetFileName(const std::string& Value);
  void SetDirectory(const std::string& Value);
  void SetFileComment(const std::string& Value);
  // Splits a converted name ('\' separators) into Directory and FileName.
  void SetPath(const std::string& Name);

  TZip64Block& GetZip64Extra();
  TAESBlock& GetAESExtra();
  TUnicodePathBlock& GetUnicodePathExtra();
  const TZip64Block* Zip64Extra() const { return zip64_.get(); }
  const TAESBlock* AESExtra() const { return aes_.get(); }
  const TUnicodePathBlock* UnicodePathExtra() const { return upath_.get(); }

  // The stored name's bytes as the program's text, by the flags and OEMConvert.
  std::string ConvertName(const std::string& Raw) const;

  uint16_t VersionMadeBy = 45;
  uint16_t VersionNeeded = 20;
  uint16_t Flags = 0;
  uint32_t DosDateTime = 0;  // time in the low word, date in the high word
  uint32_t CRC32 = 0xFFFFFFFF;
  uint32_t RawCompressedSize = 0;
  uint32_t RawUncompressedSize = 0;
  uint16_t FileNameLength = 0;
  uint16_t ExtraLength = 0;
  uint16_t LocalExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t RawDiskStart = 0;
  uint16_t InternalAttributes = 1;
  uint32_t ExternalAttributes = 0x20;
  uint32_t RawRelativeOffset = 0;
  int64_t CentralPosition = 0;
  uint8_t AESStrength = 0;
  bool Selected = false;
  TOEMConvert OEMConvert = oemNever;
  int64_t ExtraPosition = 0;
  uint16_t CompressionMethod = 8;
  // Set by the rebuild from local headers when the sizes are deferred to a
  // data descriptor and nothing filled them in: extraction must fail the entry.
  bool SizesUnknown = false;

 protected:
  void AssignTo(rtl::TPersistent* Dest) const override;

 private:
  void RecomputeNameLength();
  // What Assign and AssignTo copy alike: the plain fields, the names and the blocks.
  void CopyFieldsAndBlocks(const TZipHeaderInfo& Src);
  std::string file_name_;
  std::string directory_;
  std::string file_comment_;
  std::unique_ptr<TZip64Block> zip64_;
  std::unique_ptr<TAESBlock> aes_;
  std::unique_ptr<TUnicodePathBlock> upath_;
};

struct TZip64EndBlock {
  uint32_t Signature = 0x06064B50;
  uint64_t RecordSize = 44;
  uint16_t VersionMadeBy = 45;
  uint16_t VersionNeeded = 45;
  uint32_t ThisDisk = 0;
  uint32_t CentralDisk = 0;
  int64_t EntriesThisDisk = 0;
  int64_t TotalEntries = 0;
  int64_t CentralSize = 0;
  int64_t CentralOffset = 0;
};

struct TZip64LocatorBlock {
  uint32_t Signature = 0x07064B50;
  uint32_t Zip64EndDisk = 0;
  int64_t Zip64EndOffset = 0;
  uint32_t TotalDisks = 1;
};

// The end-of-central-directory record, with its Zip64 locator and record.
class TEndCentral : public rtl::TPersistent {
 public:
  TEndCentral();
  ~TEndCentral() override;
  TEndCentral(const TEndCentral&) = delete;
  TEndCentral& operator=(const TEndCentral&) = delete;
  const char* ClassName() const override { return "TEndCentral"; }

  void Clear();
  void Assign(const rtl::TPersistent* Source) override;
  // Finds the record in the stream's last 65557 bytes. False when there is
  // none; EBadZipFile when a field defers to a Zip64 record that is unusable.
  bool ReadFromStream(rtl::TStream& Stream);

  bool HasComment() const { return CommentLength > 0; }
  const std::string& ZipComment() const { return zip_comment_; }
  void SetZipComment(const std::string& Value);

  uint32_t ThisDisk() const;
  void SetThisDisk(uint32_t Value);
  uint32_t CentralDisk() const;
  int64_t TotalEntries() const;
  void SetTotalEntries(int64_t Value);
  int64_t CentralOffset() const;
  void SetCentralOffset(int64_t Value);
  // The stated size of the central directory in bytes.
  int64_t DirectorySize() const;

  TZip64EndBlock& GetZip64End();
  TZip64LocatorBlock& GetZip64Locator();
  const TZip64EndBlock* Zip64End() const { return zip64_end_.get(); }
  const TZip64LocatorBlock* Zip64Locator() const { return zip64_locator_.get(); }

  uint32_t Signature = 0x06054B50;
  uint16_t RawThisDisk = 0;
  uint16_t RawCentralDisk = 0;
  uint16_t EntriesThisDisk = 0;
  uint16_t RawTotalEntries = 0;
  uint32_t CentralSize = 0;
  uint32_t RawCentralOffset = 0;
  uint16_t CommentLength = 0;
  int64_t CommentPosition = 0;
  bool Modified = false;

 protected:
  void AssignTo(rtl::TPersistent* Dest) const override;

 private:
  bool NeedsZip64() const;
  std::string zip_comment_;
  std::unique_ptr<TZip64EndBlock> zip64_end_;
  std::unique_ptr<TZip64LocatorBlock> zip64_locator_;
};

// The entry list: TZipHeaderInfo records ordered by SortMode.
class TSortedZip : public TSortedObjectList {
 public:
  explicit TSortedZip(uint8_t Dup);
  const char* ClassName() const override { return "TSortedZip"; }
  int32_t Add(TObject* Item) override;
  int32_t Compare(const TObject* Key1, const TObject* Key2) const override;
  TZipHeaderInfo* Entry(int32_t Index) const { return static_cast<TZipHeaderInfo*>(GetItem(Index)); }

  TZipSortMode SortMode = ByNone;
};

}  // namespace archive
