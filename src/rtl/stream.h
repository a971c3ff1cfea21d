// Byte streams: the abstract TStream, THandleStream over an rtl::FileHandle,
// TFileStream (a handle stream that owns its file) and TMemoryStream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/file_handle.h"

namespace rtl {

// Seek origins, with the platform's values.
constexpr int soBeginning = 0;
constexpr int soCurrent = 1;
constexpr int soEnd = 2;

// File-open modes of TFileStream, with the platform's values: an access mode in
// the low bits, a sharing mode above it, or fmCreate.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFFFF;

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Bytes moved; short only at the end of the data or on a failure (0 or fewer).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual int64_t GetSize();
  // Default: changes nothing (the platform's base behaviour).
  virtual void SetSize(int64_t new_size);
  // True for THandleStream and its descendants.
  virtual bool IsHandleStream() const { return false; }

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  int64_t Size() { return GetSize(); }

  // Raise EReadError "Stream read error" / EWriteError "Stream write error"
  // unless exactly Count bytes moved.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies Count bytes from Source (all of it from its start when Count is 0).
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over an open file handle it does not own.
class THandleStream : public TStream {
 public:
  explicit THandleStream(FileHandle& handle) : handle_(&handle) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t GetSize() override;
  // Moves the position to NewSize and ends the file there; EInOutError on failure.
  void SetSize(int64_t new_size) override;
  bool IsHandleStream() const override { return true; }
  FileHandle& Handle() { return *handle_; }
  // Forces written data to the disk (the platform's FlushFileBuffers).
  bool Flush() { return handle_->Sync(); }

 protected:
  THandleStream() = default;
  void SetHandle(FileHandle& handle) { handle_ = &handle; }

 private:
  FileHandle* handle_ = nullptr;
};

// Opens or creates its file; the file closes with the stream. The sharing bits
// of Mode have no meaning here (no mandatory locks); fmCreate creates or
// truncates, any other mode opens an existing file with its access bits.
class TFileStream : public THandleStream {
 public:
  TFileStream(const std::string& file_name, uint16_t mode);
  ~TFileStream() override;
  const std::string& FileName() const { return file_.Path(); }
  // Closes now, reporting a failure of the close (EWriteError).
  void Close();

 private:
  FileHandle file_;
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t new_size) override;
  const std::string& Bytes() const { return data_; }
  void Clear();

 private:
  std::string data_;
  int64_t pos_ = 0;
};

}  // namespace rtl
