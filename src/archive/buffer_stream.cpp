/*
 * Puts one memory block between callers and a wrapped stream, used for either reading or writing
 * at a time as mode_ tells. While reading, pos_ to end_ is the unread part and the wrapped stream
 * already stands at the block's end; while writing, the bytes before pos_ are pending and the
 * wrapped stream stands where they belong. The logical position is therefore the wrapped stream's
 * plus BufferOffset, and changing direction or seeking must first settle the block. A failed flush
 * loses its block and is remembered until Flush raises it.
 */
#include "archive/buffer_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/zip_strings.h"
#include "rtl/exception.h"
#include "rtl/files.h"
#include "rtl/format.h"

namespace archive {

TS_BufferStream::TS_BufferStream(rtl::TStream* AStream, int32_t ABufSize) : Stream(AStream), size_(ABufSize) {
  // A zero-sized block would make every Read and Write loop forever.
  if (ABufSize <= 0) throw rtl::EStreamError(rtl::Format("Invalid buffer size (%d)", ABufSize));
  buffer_ = std::make_unique<uint8_t[]>(static_cast<size_t>(ABufSize));
  end_ = buffer_.get() + size_;
}

TS_BufferStream::~TS_BufferStream() { ReleaseBuffer(); }

// May run twice: the first call leaves the mode idle and written_ false, so the second finds
// nothing to do. A null Stream ends it at once, which TLFNFileStream's destructor uses.
void TS_BufferStream::ReleaseBuffer() noexcept {
  if (Stream == nullptr) return;
  try {
    if (mode_ == bufWriting) FlushBuffer();
    if (FlushOnClose && written_) SyncToDisk();
  } catch (...) {
    // Destruction reports nothing; callers that must know call Flush first.
  }
  mode_ = bufIdle;
  written_ = false;
}

// A stream without a file handle has nothing to sync and counts as success; the check also makes
// the cast valid.
bool TS_BufferStream::SyncToDisk() {
  if (!Stream->IsHandleStream()) return true;
  return static_cast<rtl::THandleStream*>(Stream)->Flush();
}

// Negative while reading, positive while writing: with 100 bytes used of a 4096-byte block the
// offset is -3996, with 100 bytes pending it is +100.
int32_t TS_BufferStream::BufferOffset() const {
  switch (mode_) {
    case bufReading: return static_cast<int32_t>(pos_ - end_);
    case bufWriting: return static_cast<int32_t>(pos_ - buffer_.get());
    default: return 0;
  }
}

void TS_BufferStream::StartReading() {
  if (mode_ == bufWriting) FlushBuffer();
  if (mode_ != bufReading) {
    // After a Seek pos_ is null and the old block is stale. Setting both pointers to the same
    // place makes it empty, so the next Read fills it anew.
    if (pos_ == nullptr) end_ = buffer_.get();
    pos_ = end_;
  }
}

int64_t TS_BufferStream::Read(void* buffer, int64_t count) {
  StartReading();
  if (count <= 0) return 0;
  auto* dest = static_cast<uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // A short result therefore means that the wrapped stream delivered nothing more.
    if (pos_ == end_ && !FillBuffer()) break;
    const int64_t n = std::min<int64_t>(end_ - pos_, count - done);
    MoveBytes(dest + done, pos_, static_cast<int32_t>(n));
    pos_ += n;
    done += n;
  }
  return done;
}

// Spares large reads the copy through the block. With a 4096-byte block holding 100 unread bytes,
// a request for 10000 copies those 100 and reads 9900 straight into the destination; a request for
// 3000 leaves 2900, less than a block, and goes through Read.
int64_t TS_BufferStream::ReadThrough(void* buffer, int64_t count) {
  StartReading();
  if (count <= 0) return 0;
  auto* dest = static_cast<uint8_t*>(buffer);
  int64_t done = std::min<int64_t>(end_ - pos_, count);
  MoveBytes(dest, pos_, static_cast<int32_t>(done));
  pos_ += done;
  if (count - done < size_) return done + Read(dest + done, count - done);
  // The block stays used up (pos_ = end_), so the logical position is the
  // wrapped stream's own.
  while (done < count) {
    const int64_t n = Stream->Read(dest + done, count - done);
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TS_BufferStream::Write(const void* buffer, int64_t count) {
  if (mode_ == bufReading) {
    // The wrapped stream stands at the end of the block read ahead, so it is moved back to the
    // logical position; otherwise the new bytes would land too far on.
    Stream->Seek(Stream->Position() + BufferOffset(), rtl::soBeginning);
    mode_ = bufIdle;
  }
  if (mode_ != bufWriting) {
    pos_ = buffer_.get();
    end_ = buffer_.get() + size_;
  }
  const auto* src = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  int64_t flushed = 0;  // bytes of this call that reached the wrapped stream
  if (count > 0) {
    while (done < count) {
      const int64_t n = std::min<int64_t>(end_ - pos_, count - done);
      MoveBytes(pos_, src + done, static_cast<int32_t>(n));
      pos_ += n;
      done += n;
      // A full block is flushed at once, so the next call finds free space. With a 4-byte block
      // holding 3 bytes, a write of 6 flushes after its first byte and again after its fifth; if
      // the second flush fails, the result is 1.
      if (pos_ == end_) {
        if (!FlushBuffer()) {
          // The block is lost: none of its bytes count as written.
          done = flushed;
          break;
        }
        flushed = done;
      }
    }
  }
  if (pos_ != buffer_.get()) mode_ = bufWriting;
  written_ = true;
  return done;
}

bool TS_BufferStream::FillBuffer() {
  const int64_t n = Stream->Read(buffer_.get(), size_);
  pos_ = buffer_.get();
  end_ = buffer_.get() + std::max<int64_t>(n, 0);
  mode_ = n > 0 ? bufReading : bufIdle;
  DoAfterFill();
  return n > 0;
}

// The block is emptied whether or not the write succeeded, and a short write counts as a failure.
// Pointers and mode are reset before the hook runs, so it sees a consistent position.
bool TS_BufferStream::FlushBuffer() {
  const int64_t n = pos_ == nullptr ? 0 : pos_ - buffer_.get();
  const bool ok = n == 0 || Stream->Write(buffer_.get(), n) == n;
  pos_ = buffer_.get();
  end_ = buffer_.get() + size_;
  mode_ = bufIdle;
  if (!ok) flush_failed_ = true;
  DoAfterFlush();
  return ok;
}

int64_t TS_BufferStream::Seek(int64_t offset, int origin) {
  const int64_t current = Stream->Position() + BufferOffset();
  int64_t target = 0;
  bool overflow = false;
  switch (origin) {
    case rtl::soBeginning: target = offset; break;
    case rtl::soCurrent: overflow = __builtin_add_overflow(current, offset, &target); break;
    case rtl::soEnd:
      // The sign of the offset is ignored: 10 and -10 both mean ten bytes before the end. Pending
      // bytes can reach past the wrapped stream's size, hence the maximum: with size 1000 and 50
      // bytes pending at its end, the result is 1040. INT64_MIN is refused because it cannot be
      // negated.
      overflow = offset == INT64_MIN || __builtin_sub_overflow(std::max(Stream->Size(), current),
                                                               offset < 0 ? -offset : offset, &target);
      break;
    default: throw rtl::Exception(rtl::Format(ZipStr(sInvalidSeekOrigin).c_str(), origin));
  }
  // An offset taken from a damaged record must not wrap the position around.
  if (overflow) throw rtl::Exception(ZipStr(sSeekError));
  // Asking for the current position keeps the block and flushes nothing.
  if (target == current) return target;
  // Pending bytes must go out before the wrapped stream moves, or they would be written at the
  // target.
  if (mode_ == bufWriting && !FlushBuffer()) throw rtl::Exception(ZipStr(sSeekError));
  Stream->Seek(target, rtl::soBeginning);
  pos_ = nullptr;
  mode_ = bufIdle;
  return target;
}

// Found by seeking to the end and back, so unless the position is already at the end, pending
// bytes are flushed and a block read ahead is dropped.
int64_t TS_BufferStream::GetSize() {
  const int64_t pos = Seek(0, rtl::soCurrent);
  const int64_t size = Seek(0, rtl::soEnd);
  Seek(pos, rtl::soBeginning);
  return size;
}

void TS_BufferStream::PutBack(uint8_t b) {
  // Needs a byte already consumed from the current block, so it fails straight after a Seek that
  // moved.
  if (pos_ == nullptr || pos_ <= buffer_.get()) throw rtl::EStreamError(ZipStr(sPutbackOverflow));
  *--pos_ = b;
}

void TS_BufferStream::Flush() {
  if (mode_ == bufWriting) FlushBuffer();
  // Also raises failures from earlier flushes, such as one StartReading ignored.
  if (flush_failed_) throw rtl::EWriteError("Stream write error");
  if (FlushOnClose && written_ && !SyncToDisk()) {
    flush_failed_ = true;
    throw rtl::EWriteError("Stream write error: " + rtl::SysErrorMessage(rtl::LastFileError()));
  }
}

void TS_BufferStream::DoAfterFill() {
  if (OnAfterFill) OnAfterFill(this);
}

void TS_BufferStream::DoAfterFlush() {
  if (OnAfterFlush) OnAfterFlush(this);
}

TLFNFileStream::TLFNFileStream(const std::string& AFileName, uint16_t Mode, bool AFlushOnClose,
                               int32_t ABufSize)
    : TS_BufferStream(nullptr, ABufSize) {
  // The base is built with a null stream because file_ does not exist yet. If opening throws, the
  // base destructor finds no stream and does nothing.
  file_ = std::make_unique<rtl::TFileStream>(AFileName, Mode);
  Stream = file_.get();
  FlushOnClose = AFlushOnClose && (Mode & 3) != 0;
  const auto share = static_cast<uint16_t>(Mode & 0xF0);
  if (Mode != rtl::fmCreate && (share == rtl::fmShareExclusive || share == rtl::fmShareDenyWrite))
    hold_ = rtl::FileHold(AFileName);
}

TLFNFileStream::~TLFNFileStream() {
  // Pending bytes reach the file before the file stream (a member) closes.
  ReleaseBuffer();
  // By the time the base destructor runs, file_ is gone; the null keeps it from touching the file.
  Stream = nullptr;
}

int64_t TLFNFileStream::GetSize() { return TS_BufferStream::GetSize(); }

void TLFNFileStream::SetSize(int64_t new_size) {
  rtl::FileHandle& h = file_->Handle();
  const auto fail = [&] {
    // Read first, before the calls that build the message can change the last error.
    const int code = rtl::LastFileError();
    throw rtl::EInOutError(rtl::Format("Cannot set the size of \"%s\" to %lld bytes. %s", h.Path().c_str(),
                                       static_cast<long long>(new_size), rtl::SysErrorMessage(code).c_str()),
                           code);
  };
  if (new_size < 0) fail();
  // Reserving the blocks now makes a full disk (or an absurd size) fail here,
  // before any data is decoded.
  if (new_size > h.Size() && !h.Allocate(new_size)) fail();
  // The size is read again because Allocate may already have set it; this step also does the
  // shrinking.
  if (h.Size() != new_size && !h.Truncate(new_size)) fail();
  // Leaves the file at its new end, so data meant for the start needs a Seek first.
  if (h.Seek(new_size, SEEK_SET) < 0) fail();
}

void TLFNFileStream::Close() {
  if (closed_) return;
  // If this throws, closed_ is still false and the file stays open for the destructor to close.
  Flush();
  written_ = false;
  closed_ = true;
  file_->Close();
  hold_.Release();
}

// Zero or negative counts do nothing, and the areas may overlap.
void MoveBytes(void* Dest, const void* Source, int32_t Count) {
  if (Count > 0) std::memmove(Dest, Source, static_cast<size_t>(Count));
}

}  // namespace archive
