// Buffered streams: TS_BufferStream puts one block buffer in front of any
// stream, so the record readers' small reads and the decoders' byte-wise
// refills cost one call on the wrapped stream per block. TLFNFileStream is a
// TS_BufferStream over a file stream it owns; every archive, archive part and
// extracted file is opened as one.
//
// Logical position = wrapped stream's position + BufferOffset():
//   idle: 0; reading: BufPos - BufEnd (<= 0); writing: BufPos - Buffer (> 0).
// Every Seek that moves drops the buffer; a Seek to the current position keeps it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/files.h"
#include "rtl/stream.h"

namespace archive {

enum TBufferMode : uint8_t { bufIdle = 0, bufReading = 1, bufWriting = 2 };

class TS_BufferStream : public rtl::TStream {
 public:
  using TNotifyEvent = std::function<void(TS_BufferStream* Sender)>;

  // AStream is not owned. ABufSize must be above 0 (EStreamError otherwise).
  TS_BufferStream(rtl::TStream* AStream, int32_t ABufSize);
  // Flushes pending bytes (a failure is not reported here: call Close first
  // when it matters), forces them to disk when FlushOnClose and Written.
  ~TS_BufferStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  // Read for large requests: the buffered bytes first, then, when at least a
  // whole block is still wanted, one read of the wrapped stream straight into
  // buffer instead of a fill and a copy per block. Same bytes, same position.
  int64_t ReadThrough(void* buffer, int64_t count);
  // Bytes taken; a block whose flush failed is not counted and Write stops.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t GetSize() override;

  virtual bool FillBuffer();
  // True when every pending byte reached the wrapped stream.
  virtual bool FlushBuffer();
  // Steps back over the last byte handed out and stores B there.
  virtual void PutBack(uint8_t b);
  int32_t BufferOffset() const;

  // Writes pending bytes and, with FlushOnClose, forces them to the disk;
  // raises EWriteError when either fails. For callers that must know.
  virtual void Flush();

  TBufferMode BufMode() const { return mode_; }
  int32_t BufSize() const { return size_; }
  bool Written() const { return written_; }
  bool FlushOnClose = false;
  TNotifyEvent OnAfterFill;
  TNotifyEvent OnAfterFlush;

 protected:
  virtual void DoAfterFill();
  virtual void DoAfterFlush();
  // The steps of destruction (flush pending bytes, force them to disk); runs once.
  void ReleaseBuffer() noexcept;
  rtl::TStream* Stream;  // the wrapped stream
  bool written_ = false;

 private:
  bool SyncToDisk();
  void StartReading();  // pending writes out, the stream in reading mode
  std::unique_ptr<uint8_t[]> buffer_;
  uint8_t* pos_ = nullptr;  // BufPos; nullptr when not set up
  uint8_t* end_ = nullptr;  // BufEnd
  int32_t size_ = 0;
  TBufferMode mode_ = bufIdle;
  bool flush_failed_ = false;  // a flush lost bytes since the last Flush()
};

// A buffered stream over a TFileStream that it creates and frees.
class TLFNFileStream : public TS_BufferStream {
 public:
  // Opens (or with fmCreate creates) AFileName; EFOpenError/EFCreateError on failure.
  // FlushOnClose applies only to modes that can write.
  TLFNFileStream(const std::string& AFileName, uint16_t Mode, bool AFlushOnClose, int32_t ABufSize);
  ~TLFNFileStream() override;

  int64_t GetSize() override;
  // Sets the file's size and moves its position there. Growing reserves real
  // space where the file system can (so a full disk fails here, EInOutError).
  void SetSize(int64_t new_size) override;
  rtl::FileHandle& Handle() { return file_->Handle(); }
  const std::string& FileName() const { return file_->FileName(); }
  // Flush, then close the file; raises EWriteError when anything fails.
  void Close();

 private:
  std::unique_ptr<rtl::TFileStream> file_;
  // A file opened to be read with writing by others denied stays held while
  // open: this platform's file routines then refuse to replace or delete it
  // (the system enforces the sharing mode only on Windows).
  rtl::FileHold hold_;
  bool closed_ = false;
};

inline const uint8_t* AddToPointer(const uint8_t* P, int32_t N) { return P + N; }
inline uint8_t* AddToPointer(uint8_t* P, int32_t N) { return P + N; }
void MoveBytes(void* Dest, const void* Source, int32_t Count);

}  // namespace archive
