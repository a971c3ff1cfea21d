/*
 * Turns the records of a zip archive into objects and back into plain values: an entry's central
 * or local header, the end record with its Zip64 companions, and the ordering of a list of
 * entries. Reading fills the raw 16- and 32-bit fields first, then converts the name, and then
 * walks the extra fields, because each step depends on what the one before it stored. A raw field
 * holding all ones defers to an optional Zip64 block, and the getters and setters hide that choice
 * from callers. The record signatures are globals that must be set before the first read, which a
 * static initializer here sees to.
 */
#include "archive/zip_obj.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/zip_strings.h"
#include "archive/zip_support.h"
#include "rtl/codepage.h"
#include "rtl/dos_date.h"

namespace archive {

// Process-wide and not per archive: a call to SetZipSignatures changes what later reads accept and
// what TEndCentral::Clear stores.
uint32_t CentralSignature;
uint32_t LocalSignature;
uint32_t EndSignature;
uint32_t Zip64EndSignature;
uint32_t Zip64LocatorSignature;
std::array<uint8_t, 4> LocalSignatureBytes;
uint8_t EndSignatureFirstByte;

// A zero argument selects the standard value, so SetZipSignatures(0, 0, 0) restores all three. The
// two Zip64 signatures cannot be overridden.
void SetZipSignatures(uint32_t Central, uint32_t Local, uint32_t End) {
  CentralSignature = Central != 0 ? Central : 0x02014B50;
  LocalSignature = Local != 0 ? Local : 0x04034B50;
  EndSignature = End != 0 ? End : 0x06054B50;
  Zip64EndSignature = 0x06064B50;
  Zip64LocatorSignature = 0x07064B50;
  // The same signature in file order, lowest byte first: 0x04034B50 becomes 50 4B 03 04. It is
  // derived from LocalSignature and so must follow its assignment.
  LocalSignatureBytes = {static_cast<uint8_t>(LocalSignature), static_cast<uint8_t>(LocalSignature >> 8),
                         static_cast<uint8_t>(LocalSignature >> 16),
                         static_cast<uint8_t>(LocalSignature >> 24)};
  // Lets the backward scan in ReadFromStream reject most positions on one byte before it assembles
  // a 32-bit value.
  EndSignatureFirstByte = static_cast<uint8_t>(EndSignature);
}

namespace {

// The unit's initialization: the standard signatures are in force before any reader runs.
const bool g_signatures_set = (SetZipSignatures(0, 0, 0), true);

// All ones in a raw field means that the real value is in the Zip64 data. The setters therefore
// never store these values as ordinary ones.
constexpr uint32_t Marker32 = 0xFFFFFFFF;
constexpr uint16_t Marker16 = 0xFFFF;

// Reads Count bytes; true only when all arrived.
bool ReadExact(rtl::TStream& s, void* buf, int64_t count) {
  // A count of zero or less succeeds without touching the stream; a short read is a failure,
  // though the bytes that did arrive have been consumed.
  return count <= 0 || s.Read(buf, count) == count;
}

}  // namespace

// ---------------------------------------------------------------- TZipHeaderInfo

TZipHeaderInfo::TZipHeaderInfo() { Clear(); }
TZipHeaderInfo::~TZipHeaderInfo() = default;

void TZipHeaderInfo::Clear() {
  // Versions are stored as ten times the number: 45 stands for 4.5 and 20 for 2.0. The defaults
  // describe a deflated file (method 8) with the DOS archive attribute (0x20).
  VersionMadeBy = 45;
  VersionNeeded = 20;
  Flags = 0;
  DosDateTime = 0;
  CRC32 = 0xFFFFFFFF;
  RawCompressedSize = 0;
  RawUncompressedSize = 0;
  FileNameLength = 0;
  ExtraLength = 0;
  LocalExtraLength = 0;
  CommentLength = 0;
  RawDiskStart = 0;
  InternalAttributes = 1;
  ExternalAttributes = 0x20;
  RawRelativeOffset = 0;
  CentralPosition = 0;
  file_name_.clear();
  directory_.clear();
  zip64_.reset();
  file_comment_.clear();
  Selected = false;
  OEMConvert = oemNever;
  CompressionMethod = 8;
  SizesUnknown = false;
}

// Shared part of Assign and AssignTo. It leaves out the sizes, offset, disk number and comment,
// since the two callers transfer those differently: one copies raw fields, the other goes through
// the setters.
void TZipHeaderInfo::CopyFieldsAndBlocks(const TZipHeaderInfo& Src) {
  VersionMadeBy = Src.VersionMadeBy;
  VersionNeeded = Src.VersionNeeded;
  Flags = Src.Flags;
  CompressionMethod = Src.CompressionMethod;
  DosDateTime = Src.DosDateTime;
  CRC32 = Src.CRC32;
  FileNameLength = Src.FileNameLength;
  ExtraLength = Src.ExtraLength;
  LocalExtraLength = Src.LocalExtraLength;
  InternalAttributes = Src.InternalAttributes;
  ExternalAttributes = Src.ExternalAttributes;
  CentralPosition = Src.CentralPosition;
  // The setters recompute FileNameLength from the converted text whenever a part changes, so the
  // length copied above lasts only if both parts were already equal.
  SetFileName(Src.FileName());
  SetDirectory(Src.Directory());
  AESStrength = Src.AESStrength;
  // One copy serves every entry in turn: a block the source lacks must not
  // survive from the entry before, or it would lend that entry's 64-bit
  // sizes or AES settings to this one.
  if (Src.aes_)
    GetAESExtra() = *Src.aes_;
  else
    aes_.reset();
  // The contents are copied into a block of this object's own, so later changes to either entry do
  // not reach the other.
  if (Src.zip64_)
    GetZip64Extra() = *Src.zip64_;
  else
    zip64_.reset();
  if (Src.upath_)
    GetUnicodePathExtra() = *Src.upath_;
  else
    upath_.reset();
  Selected = Src.Selected;
  SizesUnknown = Src.SizesUnknown;
}

// Makes an exact copy: a raw marker arrives together with the Zip64 block it refers to, so the
// getters give the same results on both objects. A source that is null or of another type goes to
// the base class.
void TZipHeaderInfo::Assign(const rtl::TPersistent* Source) {
  const auto* src = dynamic_cast<const TZipHeaderInfo*>(Source);
  if (src == nullptr) {
    rtl::TPersistent::Assign(Source);
    return;
  }
  if (src == this) return;
  CopyFieldsAndBlocks(*src);
  // The raw fields as they stand, markers included.
  RawCompressedSize = src->RawCompressedSize;
  RawUncompressedSize = src->RawUncompressedSize;
  RawDiskStart = src->RawDiskStart;
  RawRelativeOffset = src->RawRelativeOffset;
  CommentLength = src->CommentLength;
  // A length above zero with an empty text is a normal state: ReadCentralFromStream records the
  // length but does not read the comment. The length is copied in either case.
  if (src->CommentLength > 0 && !src->file_comment_.empty())
    file_comment_ = src->file_comment_;
  else
    file_comment_.clear();
}

// Copies by value instead of by raw field. A source with a marker but no Zip64 block reports
// 4294967295 as its size; the setter then gives the destination a block holding that number.
void TZipHeaderInfo::AssignTo(rtl::TPersistent* Dest) const {
  auto* dst = dynamic_cast<TZipHeaderInfo*>(Dest);
  if (dst == nullptr) {
    rtl::TPersistent::AssignTo(Dest);
    return;
  }
  // Must come first: it replaces or drops the destination's Zip64 block, and would wipe out 64-bit
  // values that the setters below had already put there.
  dst->CopyFieldsAndBlocks(*this);
  // The 64-bit values through the setters: one beyond 32 (or 16) bits lands
  // in the destination's Zip64 block.
  dst->SetCompressedSize(CompressedSize());
  dst->SetUncompressedSize(UncompressedSize());
  dst->SetRelativeOffset(RelativeOffset());
  dst->SetDiskStart(DiskStart());
  dst->SetFileComment(CommentLength > 0 ? file_comment_ : std::string());
  // SetFileComment has just set the length from the text, which is 0 when the comment was never
  // loaded. This line puts the recorded length back.
  dst->CommentLength = CommentLength;
}

// A marker without a Zip64 block is taken at face value, as 4294967295. The other getters of this
// kind follow the same rule.
int64_t TZipHeaderInfo::CompressedSize() const {
  return RawCompressedSize == Marker32 && zip64_ ? zip64_->CompressedSize : RawCompressedSize;
}

// The marker value itself also has to go to the block: 4294967294 is stored inline, 4294967295 is
// not. Going back to a small value leaves the block in place, but the getter ignores its size once
// the raw field is no longer the marker.
void TZipHeaderInfo::SetCompressedSize(int64_t Value) {
  if (Value >= static_cast<int64_t>(Marker32)) {
    GetZip64Extra().CompressedSize = Value;
    RawCompressedSize = Marker32;
  } else {
    RawCompressedSize = static_cast<uint32_t>(Value);
  }
}

int64_t TZipHeaderInfo::UncompressedSize() const {
  return RawUncompressedSize == Marker32 && zip64_ ? zip64_->UncompressedSize : RawUncompressedSize;
}

void TZipHeaderInfo::SetUncompressedSize(int64_t Value) {
  if (Value >= static_cast<int64_t>(Marker32)) {
    GetZip64Extra().UncompressedSize = Value;
    RawUncompressedSize = Marker32;
  } else {
    RawUncompressedSize = static_cast<uint32_t>(Value);
  }
}

int64_t TZipHeaderInfo::RelativeOffset() const {
  return RawRelativeOffset == Marker32 && zip64_ ? zip64_->RelativeOffset : RawRelativeOffset;
}

void TZipHeaderInfo::SetRelativeOffset(int64_t Value) {
  if (Value >= static_cast<int64_t>(Marker32)) {
    GetZip64Extra().RelativeOffset = Value;
    RawRelativeOffset = Marker32;
  } else {
    RawRelativeOffset = static_cast<uint32_t>(Value);
  }
}

uint32_t TZipHeaderInfo::DiskStart() const {
  return RawDiskStart == Marker16 && zip64_ ? zip64_->DiskStart : RawDiskStart;
}

// The raw field has only 16 bits, so the switch comes earlier than for sizes: disk 65534 is stored
// inline, disk 65535 in the block.
void TZipHeaderInfo::SetDiskStart(uint32_t Value) {
  if (Value >= Marker16) {
    GetZip64Extra().DiskStart = Value;
    RawDiskStart = Marker16;
  } else {
    RawDiskStart = static_cast<uint16_t>(Value);
  }
}

// Method 99 only says that the entry is AES-encrypted; the compression method is then in the AES
// block. ReadCentralFromStream already replaces the 99, while ReadLocalFromStream leaves it for
// this method to resolve.
uint16_t TZipHeaderInfo::ActualMethod() const {
  return CompressionMethod == 99 && aes_ ? aes_->Method : CompressionMethod;
}

// Counts the bytes of the converted names, which can differ from the stored count: a character may
// take one byte in an OEM page and two or more in UTF-8.
void TZipHeaderInfo::RecomputeNameLength() {
  FileNameLength = static_cast<uint16_t>(directory_.size() + file_name_.size());
}

void TZipHeaderInfo::SetFileName(const std::string& Value) {
  if (Value == file_name_) return;
  file_name_ = Value;
  RecomputeNameLength();
}

// Keeps the rule that a folder is either empty or ends in a backslash, so that Directory() +
// FileName() is a full path. The separator is added before the comparison, which makes "a\b" and
// "a\b\" the same folder.
void TZipHeaderInfo::SetDirectory(const std::string& Value) {
  std::string v = Value;
  if (!v.empty() && v.back() != '\\') v += '\\';
  if (v == directory_) return;
  directory_ = std::move(v);
  RecomputeNameLength();
}

void TZipHeaderInfo::SetFileComment(const std::string& Value) {
  file_comment_ = Value;
  CommentLength = static_cast<uint16_t>(Value.size());
}

void TZipHeaderInfo::SetPath(const std::string& Name) {
  SetFileName(UExtractFileName(Name));
  SetDirectory(UExtractFilePath(Name));
}

// Creates the block on first use, so merely calling this changes the entry. Code that only wants
// to know whether a block exists must test zip64_, as the getters do.
TZip64Block& TZipHeaderInfo::GetZip64Extra() {
  if (!zip64_) zip64_ = std::make_unique<TZip64Block>();
  return *zip64_;
}

TAESBlock& TZipHeaderInfo::GetAESExtra() {
  if (!aes_) aes_ = std::make_unique<TAESBlock>();
  return *aes_;
}

TUnicodePathBlock& TZipHeaderInfo::GetUnicodePathExtra() {
  if (!upath_) upath_ = std::make_unique<TUnicodePathBlock>();
  return *upath_;
}

// Reads Flags, VersionMadeBy and OEMConvert, so the first two must already hold the record's
// values when a header reader calls it. The result uses backslashes only as far as
// ForwardToBackslash makes them, whichever decoding was chosen.
std::string TZipHeaderInfo::ConvertName(const std::string& Raw) const {
  // A stored NUL ends the name (what a C-string based tool would have seen).
  const std::string bytes = Raw.substr(0, Raw.find('\0'));
  if (bytes.empty()) return {};
  // UTF-8 decoding; when the bytes are no valid UTF-8 the OEM page is tried
  // before giving up, and bytes that neither accepts become '_', so a name
  // never comes out empty (an empty name would turn a file into a folder entry).
  const auto as_utf8 = [&bytes]() -> std::string {
    std::string s = Utf8ToAnsiString(bytes);
    if (!s.empty()) return s;
    if (auto oem = rtl::OemToUtf8(bytes); oem && !oem->empty()) return *oem;
    return rtl::ConvertCodePageLossy(bytes, rtl::OemCodePage(), rtl::CP_UTF8, '_');
  };
  std::string name;
  bool oem_attempt = false;
  // The UTF-8 flag of the entry overrides the caller's OEMConvert setting.
  if ((Flags & flagUtf8) != 0) {
    oem_attempt = false;
  } else if (OEMConvert == oemNever) {
    oem_attempt = false;
  } else if (OEMConvert == oemFlexible) {
    // The OEM attempt is skipped when bits 8, 9 and 11 of VersionMadeBy are all set, as for host
    // number 11 (0x0B14, for example). A value of 0x0014 has none of them and is tried.
    oem_attempt = (VersionMadeBy & 0x0B00) != 0x0B00;
  } else {
    oem_attempt = true;
  }
  if (oem_attempt) {
    const auto converted = rtl::OemToUtf8(bytes);
    const auto back = converted ? rtl::Utf8ToOem(*converted) : std::nullopt;
    // The OEM reading counts only if converting it back gives the stored name again; otherwise the
    // bytes go through the UTF-8 path with its own fallbacks.
    if (converted && back && UCompareText(bytes, *back) == 0)
      name = *converted;
    else
      name = as_utf8();
  } else {
    name = as_utf8();
  }
  return ForwardToBackslash(std::move(name));
}

// Expects the raw sizes, offset and disk number to be set already, because their markers decide
// which Zip64 values are present. It can also replace the name, so it has to run after the name
// from the record was stored.
void TZipHeaderInfo::ParseExtraFields(const uint8_t* Data, size_t Length) {
  size_t off = 0;
  // Every sub-field is read only inside its own declared data, and only when
  // that data lies wholly inside the block: a truncated field ends the walk.
  while (off + 4 <= Length) {
    const uint16_t id = GetU16(Data + off);
    const uint16_t size = GetU16(Data + off + 2);
    off += 4;
    // The loop condition keeps off at or below Length here, so the subtraction cannot wrap around.
    if (size > Length - off) break;
    const uint8_t* p = Data + off;
    switch (id) {
      case 0x0001: {
        // Values in the table's order, each only when its marker asks for it
        // and its bytes lie inside the field; the block is made on the first one.
        size_t at = 0;
        // Moves past the next value, which the caller then reads just behind the new position. Too
        // few bytes close the field for good: with 12 bytes and both sizes marked, the first take
        // uses 8, the second fails and sets at to 12, and a marked disk number then fails too
        // instead of being read from the 4 leftover bytes.
        const auto take = [&](size_t width) -> bool {
          if (at + width > size) {
            at = size;
            return false;
          }
          at += width;
          return true;
        };
        if (RawUncompressedSize == Marker32 && take(8))
          GetZip64Extra().UncompressedSize = static_cast<int64_t>(GetU64(p + at - 8));
        if (RawCompressedSize == Marker32 && take(8))
          GetZip64Extra().CompressedSize = static_cast<int64_t>(GetU64(p + at - 8));
        if (RawRelativeOffset == Marker32 && take(8))
          GetZip64Extra().RelativeOffset = static_cast<int64_t>(GetU64(p + at - 8));
        if (RawDiskStart == Marker16 && take(4)) GetZip64Extra().DiskStart = GetU32(p + at - 4);
        break;
      }
      case 0x7075: {
        // One version byte and a four-byte CRC come before the path. This break leaves only the
        // switch, so the walk goes on with the next sub-field.
        if (size < 5) break;
        TUnicodePathBlock& u = GetUnicodePathExtra();
        u.DataSize = size;
        u.Version = p[0];
        u.NameCRC32 = GetU32(p + 1);
        const std::string path =
            Utf8ToAnsiString(std::string(reinterpret_cast<const char*>(p + 5), size - 5u));
        // A path that does not decode keeps the names from the record.
        if (!path.empty()) SetPath(ForwardToBackslash(path));
        break;
      }
      case 0x9901: {
        // Seven bytes are read below: version (2), vendor (2), strength (1) and method (2).
        if (size < 7) break;
        TAESBlock& a = GetAESExtra();
        a.HeaderID = id;
        a.DataSize = size;
        a.VendorVersion = GetU16(p);
        a.VendorID = {p[2], p[3]};
        a.Strength = p[4];
        a.Method = GetU16(p + 5);
        break;
      }
      default: break;
    }
    // Moves by the declared size, not by what a case consumed, so unknown, short and oversized
    // fields are all stepped over correctly.
    off += size;
  }
}

void TZipHeaderInfo::ReadExtraFields(rtl::TStream& Stream, uint16_t Length) {
  std::vector<uint8_t> buf(Length, 0);  // bytes the stream does not deliver count as zeros
  // Where the missing bytes would have held sub-field headers, the zeros read as id 0 with size 0,
  // which the walk passes over four bytes at a time.
  if (Length > 0) Stream.Read(buf.data(), Length);
  ParseExtraFields(buf.data(), buf.size());
}

// On success the stream stands just behind the name, so the caller still has ExtraLength and
// CommentLength bytes to pass. Stream is a reference to the pointer because NextPart may put
// another part's stream in its place.
bool TZipHeaderInfo::ReadCentralFromStream(rtl::TStream*& Stream, const TNextPartEvent& NextPart) {
  const int64_t start = Stream->Position();
  uint8_t r[CentralRecordSize];
  int64_t n = std::max<int64_t>(Stream->Read(r, CentralRecordSize), 0);
  // A record can continue in the next part. That part is requested only if nothing was left here
  // or the piece read begins with the central signature; other short data is not a record and
  // fails below.
  if (n < CentralRecordSize && NextPart && (n == 0 || (n >= 4 && GetU32(r) == CentralSignature))) {
    NextPart(this, Stream);
    n += std::max<int64_t>(Stream->Read(r + n, CentralRecordSize - n), 0);
  }
  if (n != CentralRecordSize || GetU32(r) != CentralSignature) {
    Stream->SetPosition(start);
    return false;
  }
  // The name is read before any field is assigned, so a truncated name returns false without this
  // function having overwritten the entry's fields.
  const uint16_t name_len = GetU16(r + 28);
  std::string raw(name_len, '\0');
  if (name_len > 0 && !ReadExact(*Stream, raw.data(), name_len)) {
    Stream->SetPosition(start);
    return false;
  }
  VersionMadeBy = GetU16(r + 4);
  VersionNeeded = GetU16(r + 6);
  Flags = GetU16(r + 8);
  CompressionMethod = GetU16(r + 10);
  // The record stores the time before the date; the date becomes the high half. Time 0x6000 and
  // date 0x5A21 give 0x5A216000 before the fix-up.
  DosDateTime = FixDosDateTime((static_cast<uint32_t>(GetU16(r + 14)) << 16) | GetU16(r + 12));
  CRC32 = GetU32(r + 16);
  RawCompressedSize = GetU32(r + 20);
  RawUncompressedSize = GetU32(r + 24);
  FileNameLength = name_len;
  ExtraLength = GetU16(r + 30);
  CommentLength = GetU16(r + 32);
  RawDiskStart = GetU16(r + 34);
  InternalAttributes = GetU16(r + 36);
  ExternalAttributes = GetU32(r + 38);
  RawRelativeOffset = GetU32(r + 42);
  CentralPosition = start;
  file_comment_.clear();
  Selected = false;
  SizesUnknown = false;
  // The record alone decides the entry's blocks.
  zip64_.reset();
  aes_.reset();
  upath_.reset();
  AESStrength = 0;
  // Comes after Flags and VersionMadeBy, which steer the conversion, and before the extra fields,
  // whose Unicode path takes precedence over this name.
  SetPath(ConvertName(raw));
  if (ExtraLength > 0) {
    ExtraPosition = Stream->Position();
    ReadExtraFields(*Stream, ExtraLength);
    // Goes back to the start of the extra data, so the position on return is the same with and
    // without extra fields.
    Stream->SetPosition(ExtraPosition);
  }
  // From here on CompressionMethod is the real method and AESStrength tells that AES is in use. If
  // no usable AES field was found, GetAESExtra creates a block and its initial values are taken.
  if (CompressionMethod == 99) {
    AESStrength = GetAESExtra().Strength;
    CompressionMethod = GetAESExtra().Method;
  }
  return true;
}

// Success leaves the stream behind the name; failure puts it back to the start with the entry's
// fields unchanged.
bool TZipHeaderInfo::ReadLocalFromStream(rtl::TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t r[LocalHeaderSize];
  if (!ReadExact(Stream, r, LocalHeaderSize) || GetU32(r) != LocalSignature) {
    Stream.SetPosition(start);
    return false;
  }
  const uint16_t name_len = GetU16(r + 26);
  std::string raw(name_len, '\0');
  if (name_len > 0 && !ReadExact(Stream, raw.data(), name_len)) {
    Stream.SetPosition(start);
    return false;
  }
  VersionNeeded = GetU16(r + 4);
  Flags = GetU16(r + 6);
  CompressionMethod = GetU16(r + 8);
  DosDateTime = FixDosDateTime((static_cast<uint32_t>(GetU16(r + 12)) << 16) | GetU16(r + 10));
  CRC32 = GetU32(r + 14);
  RawCompressedSize = GetU32(r + 18);
  RawUncompressedSize = GetU32(r + 22);
  FileNameLength = name_len;
  LocalExtraLength = GetU16(r + 28);
  // A local header has none of these fields. The zeros matter to the steps below: VersionMadeBy 0
  // lets oemFlexible try the OEM page, and zero offset and disk fields keep the Zip64 walk from
  // looking for values of their own.
  VersionMadeBy = 0;
  CommentLength = 0;
  RawDiskStart = 0;
  RawRelativeOffset = 0;
  InternalAttributes = 0;
  ExternalAttributes = 0;
  CentralPosition = 0;
  file_comment_.clear();
  Selected = false;
  SizesUnknown = false;
  zip64_.reset();
  aes_.reset();
  upath_.reset();
  SetPath(ConvertName(raw));
  if (LocalExtraLength > 0) {
    const int64_t pos = Stream.Position();
    ReadExtraFields(Stream, LocalExtraLength);
    Stream.SetPosition(pos);
  }
  // Set only after the extra fields: a start at or beyond 4294967295 stores the marker, which
  // would have made the walk take 8 bytes of the field as an offset.
  SetRelativeOffset(start);
  return true;
}

// ---------------------------------------------------------------- TEndCentral

TEndCentral::TEndCentral() { Clear(); }
TEndCentral::~TEndCentral() = default;

void TEndCentral::Clear() {
  Signature = EndSignature;
  RawThisDisk = 0;
  RawCentralDisk = 0;
  EntriesThisDisk = 0;
  RawTotalEntries = 0;
  CentralSize = 0;
  RawCentralOffset = 0;
  CommentLength = 0;
  zip_comment_.clear();
  CommentPosition = 0;
  Modified = false;
  zip64_end_.reset();
  zip64_locator_.reset();
}

void TEndCentral::Assign(const rtl::TPersistent* Source) {
  const auto* src = dynamic_cast<const TEndCentral*>(Source);
  if (src == nullptr) {
    rtl::TPersistent::Assign(Source);
    return;
  }
  // Both directions use AssignTo, so the list of copied fields exists once and the test for
  // copying onto itself covers both.
  src->AssignTo(this);
}

void TEndCentral::AssignTo(rtl::TPersistent* Dest) const {
  auto* dst = dynamic_cast<TEndCentral*>(Dest);
  if (dst == nullptr) {
    rtl::TPersistent::AssignTo(Dest);
    return;
  }
  if (dst == this) return;
  dst->Signature = Signature;
  dst->RawThisDisk = RawThisDisk;
  dst->RawCentralDisk = RawCentralDisk;
  dst->EntriesThisDisk = EntriesThisDisk;
  dst->RawTotalEntries = RawTotalEntries;
  dst->CentralSize = CentralSize;
  dst->RawCentralOffset = RawCentralOffset;
  dst->CommentLength = CommentLength;
  if (CommentLength > 0 && !zip_comment_.empty()) dst->SetZipComment(zip_comment_);
  dst->CommentPosition = CommentPosition;
}

void TEndCentral::SetZipComment(const std::string& Value) {
  zip_comment_ = Value;
  CommentLength = static_cast<uint16_t>(Value.size());
}

uint32_t TEndCentral::ThisDisk() const {
  return RawThisDisk == Marker16 && zip64_end_ ? zip64_end_->ThisDisk : RawThisDisk;
}

void TEndCentral::SetThisDisk(uint32_t Value) {
  if (Value > 0xFFFE) {
    GetZip64End().ThisDisk = Value;
    RawThisDisk = Marker16;
  } else {
    RawThisDisk = static_cast<uint16_t>(Value);
  }
}

uint32_t TEndCentral::CentralDisk() const {
  return RawCentralDisk == Marker16 && zip64_end_ ? zip64_end_->CentralDisk : RawCentralDisk;
}

int64_t TEndCentral::TotalEntries() const {
  return RawTotalEntries == Marker16 && zip64_end_ ? zip64_end_->TotalEntries : RawTotalEntries;
}

// A small count is also written to an existing Zip64 record, so the two counts do not drift apart.
void TEndCentral::SetTotalEntries(int64_t Value) {
  if (Value > 0xFFFE) {
    GetZip64End().TotalEntries = Value;
    RawTotalEntries = Marker16;
  } else {
    RawTotalEntries = static_cast<uint16_t>(Value);
    if (zip64_end_) zip64_end_->TotalEntries = Value;
  }
}

int64_t TEndCentral::CentralOffset() const {
  return RawCentralOffset == Marker32 && zip64_end_ ? zip64_end_->CentralOffset : RawCentralOffset;
}

int64_t TEndCentral::DirectorySize() const {
  return CentralSize == Marker32 && zip64_end_ ? zip64_end_->CentralSize : CentralSize;
}

void TEndCentral::SetCentralOffset(int64_t Value) {
  if (Value >= static_cast<int64_t>(Marker32)) {
    GetZip64End().CentralOffset = Value;
    RawCentralOffset = Marker32;
  } else {
    RawCentralOffset = static_cast<uint32_t>(Value);
  }
}

TZip64EndBlock& TEndCentral::GetZip64End() {
  if (!zip64_end_) {
    zip64_end_ = std::make_unique<TZip64EndBlock>();
    zip64_end_->Signature = Zip64EndSignature;
  }
  return *zip64_end_;
}

// Creating the locator has a side effect: its mere presence makes ReadFromStream treat 16-bit
// markers as references to a Zip64 record.
TZip64LocatorBlock& TEndCentral::GetZip64Locator() {
  if (!zip64_locator_) {
    zip64_locator_ = std::make_unique<TZip64LocatorBlock>();
    zip64_locator_->Signature = Zip64LocatorSignature;
  }
  return *zip64_locator_;
}

bool TEndCentral::NeedsZip64() const {
  return RawThisDisk == Marker16 || RawCentralDisk == Marker16 || RawTotalEntries == Marker16 ||
         RawCentralOffset == Marker32;
}

// Finds the end record by searching the tail of the stream, then follows the Zip64 locator if
// there is one. False means no usable end record.
bool TEndCentral::ReadFromStream(rtl::TStream& Stream) {
  // A re-read never keeps the previous archive's values.
  Clear();
  const int64_t size = Stream.Size();
  // An empty stream counts as a valid archive without entries and leaves the cleared values; one
  // that has bytes but too few for the record does not.
  if (size < EndRecordSize) return size == 0;
  const int64_t n = std::min<int64_t>(size, MaxEndSearch);
  std::vector<uint8_t> buf(static_cast<size_t>(n));
  Stream.Seek(-n, rtl::soEnd);
  if (Stream.Read(buf.data(), n) != n) return false;
  // Starts at the last position where a whole record still fits, so the fixed fields are always
  // inside the buffer. Searching backwards finds the signature nearest the end.
  int64_t i = n - EndRecordSize;
  for (; i >= 0; --i) {
    if (buf[static_cast<size_t>(i)] != EndSignatureFirstByte) continue;
    if (GetU32(&buf[static_cast<size_t>(i)]) == EndSignature) break;
  }
  if (i < 0) return false;
  const uint8_t* r = &buf[static_cast<size_t>(i)];
  Signature = GetU32(r);
  RawThisDisk = GetU16(r + 4);
  RawCentralDisk = GetU16(r + 6);
  EntriesThisDisk = GetU16(r + 8);
  RawTotalEntries = GetU16(r + 10);
  CentralSize = GetU32(r + 12);
  RawCentralOffset = GetU32(r + 16);
  CommentLength = GetU16(r + 20);
  // Turns the buffer index into a stream position. If the last 66000 bytes of a 100000-byte file
  // were read and the 22-byte record is at index 65978, the comment begins at 34000 + 65978 + 22 =
  // 100000, the end of the file.
  CommentPosition = (size - n) + i + EndRecordSize;
  bool zip64_ok = false;
  // The locator directly precedes the end record. The test on i keeps the look back inside the
  // buffer.
  if (i >= Zip64LocatorSize && GetU32(r - Zip64LocatorSize) == Zip64LocatorSignature) {
    const uint8_t* l = r - Zip64LocatorSize;
    TZip64LocatorBlock& loc = GetZip64Locator();
    loc.Signature = GetU32(l);
    loc.Zip64EndDisk = GetU32(l + 4);
    loc.Zip64EndOffset = static_cast<int64_t>(GetU64(l + 8));
    loc.TotalDisks = GetU32(l + 16);
    uint8_t z[Zip64EndReadSize] = {};
    int64_t got = 0;
    // The Zip64 end record lies wholly before its locator.
    const int64_t locator_pos = (size - n) + i - Zip64LocatorSize;
    // An offset of 2^63 or more has become negative by the cast and is refused here. If the test
    // fails nothing is read, z stays zero and the signature check below fails.
    if (loc.Zip64EndOffset >= 0 && loc.Zip64EndOffset <= locator_pos - Zip64EndReadSize) {
      Stream.Seek(loc.Zip64EndOffset, rtl::soBeginning);
      got = Stream.Read(z, Zip64EndReadSize);
    }
    zip64_ok = got == Zip64EndReadSize && GetU32(z) == Zip64EndSignature;
    TZip64EndBlock& e = GetZip64End();
    e.Signature = GetU32(z);
    e.RecordSize = GetU64(z + 4);
    e.VersionMadeBy = GetU16(z + 12);
    e.VersionNeeded = GetU16(z + 14);
    e.ThisDisk = GetU32(z + 16);
    e.CentralDisk = GetU32(z + 20);
    e.EntriesThisDisk = static_cast<int64_t>(GetU64(z + 24));
    e.TotalEntries = static_cast<int64_t>(GetU64(z + 32));
    e.CentralSize = static_cast<int64_t>(GetU64(z + 40));
    e.CentralOffset = static_cast<int64_t>(GetU64(z + 48));
    // Without the block the getters fall back to the raw fields. The locator stays, because the
    // check below uses it to tell a broken Zip64 archive from an older one that has none.
    if (!zip64_ok) zip64_end_.reset();
  }
  // A field that defers to the Zip64 record while that record is unusable
  // leaves the archive's layout unknown: the archive is incomplete, not empty,
  // and the incomplete-archive modes decide (a rebuild can still find the
  // entries). (Without any locator a 16-bit marker is taken at its face value,
  // as older tools wrote it.)
  if (NeedsZip64() && !zip64_ok && (zip64_locator_ || RawCentralOffset == Marker32)) {
    // Drops the values read so far, so a failed read does not expose half a layout.
    Clear();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- TSortedZip

TSortedZip::TSortedZip(uint8_t Dup) : TSortedObjectList(Dup) {}

int32_t TSortedZip::Add(TObject* Item) { return TSortedObjectList::Add(Item); }

namespace {

// Days since 30 December 1899 with the time as a fraction; 0 for a date the
// calendar rejects (30 February survives the clamp).
double DosToDateTime(uint32_t dos) {
  const uint32_t date = dos >> 16, time = dos & 0xFFFF;
  const int year = 1980 + static_cast<int>(date >> 9), month = static_cast<int>((date >> 5) & 15),
            day = static_cast<int>(date & 31);
  // Seconds are stored in steps of two, so 29 means 58; the stored values 30 and 31 give 60 and 62
  // and are rejected below.
  const int hour = static_cast<int>(time >> 11), minute = static_cast<int>((time >> 5) & 63),
            sec = static_cast<int>((time & 31) * 2);
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month has to be checked before it is used as an index into kDays.
  if (month < 1 || month > 12 || day < 1) return 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return 0;
  if (hour > 23 || minute > 59 || sec > 59) return 0;
  // Days from the civil date (proleptic Gregorian).
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int yoe = y - era * 400;
  // Years are counted from March, which puts the leap day last. For 1 January 1980, y is 1979, era
  // 4, yoe 379, mp 10, doy 306 and doe 138732, which gives 3652 days since 1970.
  const int mp = (month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days_from_1970 = static_cast<long>(era) * 146097 + doe - 719468;
  // 25569 is the number of days from 30 December 1899 to 1 January 1970, so 1 January 1980 becomes
  // 29221. The time adds a fraction: 18:00 is 0.75.
  const double serial = static_cast<double>(days_from_1970 + 25569);
  return serial + (hour * 3600 + minute * 60 + sec) / 86400.0;
}

}  // namespace

// Names and the physical order sort upwards; dates, sizes and rates compare the second key against
// the first, so larger values come first. The casts are unchecked, so the list may hold only
// TZipHeaderInfo objects.
int32_t TSortedZip::Compare(const TObject* Key1, const TObject* Key2) const {
  const auto* e1 = static_cast<const TZipHeaderInfo*>(Key1);
  const auto* e2 = static_cast<const TZipHeaderInfo*>(Key2);
  switch (SortMode) {
    case ByName: return UCompareText(e1->Directory() + e1->FileName(), e2->Directory() + e2->FileName());
    case ByFileName: return UCompareText(e1->FileName(), e2->FileName());
    case ByDirectoryName: return UCompareText(e1->Directory(), e2->Directory());
    // A date the calendar rejects counts as 0 and so ranks behind the valid ones.
    case ByDate: return DosToDateTime(e2->DosDateTime) > DosToDateTime(e1->DosDateTime) ? 1 : -1;
    case ByCompressedSize: return e2->CompressedSize() > e1->CompressedSize() ? 1 : -1;
    case ByUnCompressedSize: return e2->UncompressedSize() > e1->UncompressedSize() ? 1 : -1;
    case ByRate:
      return Percent(e2->UncompressedSize(), e2->CompressedSize()) -
             Percent(e1->UncompressedSize(), e1->CompressedSize());
    // Order in the archive itself: by disk, then by offset on that disk. UnZipFiles relies on it
    // to go through a multi-part archive without jumping back.
    case ByNone: {
      const uint32_t d1 = e1->DiskStart(), d2 = e2->DiskStart();
      // Compared, not subtracted: two 32-bit disk numbers can differ by more than 2^31.
      if (d1 != d2) return d1 < d2 ? -1 : 1;
      const int64_t o1 = e1->RelativeOffset(), o2 = e2->RelativeOffset();
      // Compared for the same reason as the disks: the difference of two 64-bit offsets need not
      // fit the 32-bit result.
      return o1 > o2 ? 1 : (o1 == o2 ? 0 : -1);
    }
    default: return -1;
  }
}

}  // namespace archive
