/*
 * Moves bytes to and from a file or an in-memory string through one Read/Write/Seek contract. Read
 * and Write report how much moved, and ReadBuffer, WriteBuffer and CopyFrom build on them, turning
 * a short transfer into an exception. The memory stream shares one position between reading and
 * writing, so data just written must be sought back to before it can be read; handle streams leave
 * positioning to their FileHandle.
 */
#include "rtl/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "rtl/exception.h"
#include "rtl/files.h"
#include "rtl/format.h"

namespace rtl {

// Measures by seeking to the end and then back, so the caller's position is kept.
int64_t TStream::GetSize() {
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    // A count of 0 rewinds the source first; any other count copies from its current position.
    source.SetPosition(0);
    count = source.Size();
  }
  const int64_t total = count;
  char block[65536];
  while (count > 0) {
    // 150000 bytes go as 65536, 65536 and 18928. A source that ends early makes ReadBuffer throw,
    // with the earlier blocks already written.
    const int64_t n = std::min<int64_t>(count, sizeof block);
    source.ReadBuffer(block, n);
    WriteBuffer(block, n);
    count -= n;
  }
  return total;
}

int64_t THandleStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t n = handle_->Read(buffer, static_cast<size_t>(count));
  // A failure looks like the end of the data here; ReadBuffer throws for both.
  return n < 0 ? 0 : n;
}

int64_t THandleStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t n = handle_->Write(buffer, static_cast<size_t>(count));
  return n < 0 ? 0 : n;
}

int64_t THandleStream::Seek(int64_t offset, int origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  return handle_->Seek(offset, whence);
}

int64_t THandleStream::GetSize() { return handle_->Size(); }

void THandleStream::SetSize(int64_t new_size) {
  if (handle_->Seek(new_size, SEEK_SET) < 0 || !handle_->Truncate(new_size)) {
    const int code = LastFileError();
    throw EInOutError(SysErrorMessage(code), code);
  }
}

TFileStream::TFileStream(const std::string& file_name, uint16_t mode) {
  // Must be tested before the access bits: fmCreate & 3 is 3, which would fall through to Read
  // below.
  if (mode == fmCreate) {
    file_ = FileHandle::Create(file_name);
  } else {
    const int access = mode & 3;
    file_ = FileHandle::Open(file_name, access == fmOpenWrite       ? OpenMode::Write
                                        : access == fmOpenReadWrite ? OpenMode::ReadWrite
                                                                    : OpenMode::Read);
  }
  // The base is constructed before file_, so it starts without a handle and gets it here.
  SetHandle(file_);
}

TFileStream::~TFileStream() = default;

void TFileStream::Close() {
  if (file_.IsOpen() && !file_.Close()) {
    throw EWriteError(Format("Cannot close file \"%s\". %s", file_.Path().c_str(),
                             SysErrorMessage(LastFileError()).c_str()));
  }
}

TMemoryStream::TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = static_cast<int64_t>(data_.size());
  if (count <= 0 || pos_ >= size) return 0;
  const int64_t n = std::min(count, size - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto end = static_cast<size_t>(pos_ + count);
  // After a seek past the end, the gap is filled with zero bytes: size 4, position 10 and 2 bytes
  // written give size 12.
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, int origin) {
  switch (origin) {
    case soBeginning: pos_ = offset; break;
    case soCurrent: pos_ += offset; break;
    case soEnd: pos_ = static_cast<int64_t>(data_.size()) + offset; break;
    default: break;
  }
  // Positions before the start become 0, but ones past the end are kept: Read returns 0 there and
  // Write extends the data.
  if (pos_ < 0) pos_ = 0;
  return pos_;
}

void TMemoryStream::SetSize(int64_t new_size) {
  data_.resize(static_cast<size_t>(std::max<int64_t>(new_size, 0)));
  pos_ = std::min(pos_, static_cast<int64_t>(data_.size()));
}

void TMemoryStream::Clear() {
  data_.clear();
  pos_ = 0;
}

}  // namespace rtl
