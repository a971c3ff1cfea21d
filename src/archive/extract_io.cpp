// Extraction input and output: the refills of the input buffer, the flushes of
// the output window, and the stored and deflate decoders over them.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "archive/buffer_stream.h"
#include "archive/extract_state.h"
#include "archive/zip_reader.h"
#include "archive/zip_strings.h"
#include "archive/zip_support.h"
#include "rtl/ui_services.h"

namespace archive {

TExtractState::TExtractState(TZipReader& AOwner)
    : Owner(AOwner),
      ArchiveStream(AOwner.ArchiveStream.get()),
      // Not cleared: every byte is written before it is read (the legacy
      // decoders clear the work area themselves), and pages a run never
      // touches (a deflate-only run's window) take no memory.
      InBuffer(std::make_unique_for_overwrite<uint8_t[]>(kInBufferSize)),
      OutWindow(std::make_unique_for_overwrite<uint8_t[]>(kOutWindowSize)),
      WorkArea(std::make_unique_for_overwrite<uint8_t[]>(kWorkAreaSize)) {
  InPos = InBuffer.get();
  OutPos = OutWindow.get();
}

void TExtractState::PrepareEntry(int64_t ACompressedLeft, int64_t ATargetSize) {
  BitCount = 0;
  BitBuffer = 0;
  InputEnded = 0;
  ByteScratch = 0;
  BytesWritten = 0;
  InCount = 0;
  OutCount = 0;
  InPos = InBuffer.get();
  OutPos = OutWindow.get();
  Owner.RunningCRC = 0xFFFFFFFF;
  CompressedLeft = ACompressedLeft;
  TargetSize = ATargetSize;
}

namespace {

// Takes the next Min(32768, remaining) bytes of the entry off its remaining
// compressed size: the length of one refill or stored chunk.
uint16_t TakeChunk(TZipReader& Z) {
  const int64_t left = Z.WorkEntry->CompressedSize();
  const int64_t n = std::clamp<int64_t>(left, 0, kBlockSize);
  Z.WorkEntry->SetCompressedSize(left - n);
  return static_cast<uint16_t>(n);
}

// Reads N bytes of the entry's data into Dest, going on into the following
// parts of a multi-part archive; a single-part archive that ends early raises.
// A chunk is several blocks of the archive's buffered stream: it is read in
// one call where the stream allows it.
int64_t ReadArchive(rtl::TStream* Stream, uint8_t* Dest, int64_t N) {
  if (auto* buffered = dynamic_cast<TS_BufferStream*>(Stream)) return buffered->ReadThrough(Dest, N);
  return Stream->Read(Dest, N);
}

uint16_t ReadChunk(TExtractState& S, uint8_t* Dest, uint16_t N) {
  TZipReader& Z = S.Owner;
  int64_t got = std::max<int64_t>(ReadArchive(S.ArchiveStream, Dest, N), 0);
  if (got < N && Z.EndCentral->ThisDisk() == 0) throw EFatalUnzipError(ZipStr(sPrematureEnd));
  while (got < N) {
    // A part that cannot be had, or none after the last, raises and ends the loop.
    S.ArchiveStream = Z.OpenNextPart();
    got += std::max<int64_t>(ReadArchive(S.ArchiveStream, Dest + got, N - got), 0);
  }
  return static_cast<uint16_t>(got);
}

}  // namespace

int ReadInputByte(TExtractState& S, uint16_t& B) {
  if (S.CompressedLeft <= 0) {
    --S.CompressedLeft;
    return 0;
  }
  --S.CompressedLeft;
  if (S.InCount == 0) {
    TZipReader& Z = S.Owner;
    if (Z.DoProcessMessages) PumpMessages();
    const uint16_t n = TakeChunk(Z);
    S.InCount = ReadChunk(S, S.InBuffer.get(), n);
    if (Z.WorkEntry->IsEncrypted()) {
      if (Z.OnDecrypt)
        Z.OnDecrypt(&Z, S.InBuffer.get(), n, Z.Password);
      else
        Z.DecryptBuffer(S.InBuffer.get(), n);
    }
    if (S.InCount == 0) return 0;
    S.InPos = S.InBuffer.get();
  }
  B = *S.InPos++;
  --S.InCount;
  return 8;
}

namespace {

// Steps 2 to 8 of a flush for N bytes at Data: the stored entry's decryption,
// the size check, the write, the CRC and the progress events.
void WriteBlock(TExtractState& S, uint8_t* Data, uint16_t N) {
  TZipReader& Z = S.Owner;
  const TZipHeaderInfo& entry = *Z.WorkEntry;
  // Stored data never passes through a refill, so it is decrypted here, also
  // when the password is empty (an entry encrypted with the empty password).
  if (entry.IsEncrypted() && entry.ActualMethod() == 0) Z.DecryptBuffer(Data, N);
  if (S.OutStream->Position() + N > entry.UncompressedSize())
    throw EBiggerThanUncompressed(ZipStr(sBiggerThanUncompressed));
  if (S.OutStream->Write(Data, N) != N) throw ECantWriteUCF(ZipStr(sCantWriteUCF));
  Z.UpdateCRC(Data, N);
  S.BytesWritten += N;
  if (Z.OnFilePercentDone) Z.OnFilePercentDone(&Z, Percent(entry.UncompressedSize(), S.BytesWritten));
  if (Z.OnTotalPercentDone) {
    Z.TotalWritten += N;
    Z.OnTotalPercentDone(&Z, Percent(Z.TotalUncompressed, Z.TotalWritten));
  }
}

}  // namespace

void FlushOutput(TExtractState& S) {
  const uint16_t n = S.OutCount;
  if (n == 0) return;
  S.OutPos = S.OutWindow.get();
  WriteBlock(S, S.OutWindow.get(), n);
  S.OutCount = 0;
  S.OutPos = S.OutWindow.get();
}

void PutOutput(TExtractState& S, const uint8_t* Data, uint32_t Count) {
  while (Count > 0) {
    const uint32_t piece = std::min<uint32_t>(Count, kBlockSize - S.OutCount);
    std::memcpy(S.OutPos, Data, piece);
    S.OutPos += piece;
    S.OutCount = static_cast<uint16_t>(S.OutCount + piece);
    Data += piece;
    Count -= piece;
    if (S.OutCount == kBlockSize) FlushOutput(S);
  }
}

void UnStore(TExtractState& S) {
  TZipReader& Z = S.Owner;
  while (Z.WorkEntry->CompressedSize() > 0) {
    if (Z.DoProcessMessages) PumpMessages();
    const uint16_t n = TakeChunk(Z);
    S.InCount = ReadChunk(S, S.OutWindow.get(), n);
    S.OutCount = n;
    FlushOutput(S);
  }
}

namespace {

// Raises for a negative zlib result; memory exhaustion keeps its own class.
int CheckZ(int Result) {
  if (Result == Z_MEM_ERROR) throw rtl::EOutOfMemory("Out of memory");
  return ZCheck(Result);
}

// Owns an initialised inflate state until End(), so that an exception from a
// refill or a flush does not leak zlib's memory.
class TInflateStream {
 public:
  explicit TInflateStream(z_stream& Z) : z_(Z) {
    CheckZ(inflateInit2_(&z_, -15, ZLIB_VERSION, sizeof(z_stream)));
  }
  ~TInflateStream() {
    if (open_) inflateEnd(&z_);
  }
  TInflateStream(const TInflateStream&) = delete;
  TInflateStream& operator=(const TInflateStream&) = delete;
  void End() {
    open_ = false;
    CheckZ(inflateEnd(&z_));
  }

 private:
  z_stream& z_;
  bool open_ = true;
};

// One whole refill of InBuffer; the bytes it brought (0 at the end of the data).
unsigned RefillForInflate(TExtractState& S) {
  S.InCount = 0;
  return ReadInputByte(S, S.ByteScratch) != 0 ? S.InCount + 1u : 0u;
}

}  // namespace

void Inflate(TExtractState& S) {
  // zlib decodes into an area of several windows: the fewer the calls, the
  // less of its output it copies into its own history. The area is handed on
  // window by window, so the flushes (size check, CRC, progress) stay those
  // of a 32 KB output window.
  if (!S.InflateArea) S.InflateArea = std::make_unique_for_overwrite<uint8_t[]>(kInflateAreaSize);
  uint8_t* const area = S.InflateArea.get();
  z_stream z{};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  z.opaque = nullptr;
  z.next_in = S.InBuffer.get();
  z.next_out = area;
  z.avail_out = kInflateAreaSize;
  z.avail_in = RefillForInflate(S);
  TInflateStream stream(z);
  int flush = Z_NO_FLUSH;
  uint32_t handed = 0;  // bytes at the start of the area already flushed
  for (;;) {
    if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
      z.avail_in = RefillForInflate(S);
      z.next_in = S.InBuffer.get();
      if (z.avail_in == 0) flush = Z_FINISH;
    }
    const int result = inflate(&z, flush);
    // The whole windows decoded before a failure are flushed first, as they
    // would have been had zlib stopped at each of them.
    const uint32_t made = kInflateAreaSize - z.avail_out;
    for (; made - handed >= kBlockSize; handed += kBlockSize) {
      S.OutCount = kBlockSize;
      WriteBlock(S, area + handed, kBlockSize);
      S.OutCount = 0;
    }
    CheckZ(result);
    if (result == Z_STREAM_END) {
      if (made > handed) {
        S.OutCount = static_cast<uint16_t>(made - handed);
        WriteBlock(S, area + handed, S.OutCount);
        S.OutCount = 0;
      }
      break;
    }
    if (z.avail_out == 0) {
      z.next_out = area;
      z.avail_out = kInflateAreaSize;
      handed = 0;
    }
  }
  stream.End();
}

uint16_t EntryMethod(const TExtractState& S) { return S.Owner.WorkEntry->ActualMethod(); }

uint16_t EntryFlags(const TExtractState& S) { return S.Owner.WorkEntry->Flags; }

void ReportDecoderOutOfMemory(TExtractState& S) {
  TZipReader& Z = S.Owner;
  Z.MessageText = ZipStr(sInflateOutOfMemory);
  Z.DoMessage(sInflateOutOfMemory, Z.MessageText, "Error", rtl::MB_OK);
}

void* ZAlloc(void* /*Opaque*/, unsigned Items, unsigned Size) {
  // zlib is C: a null block, never an exception, reports the failure.
  if (Size != 0 && Items > std::numeric_limits<size_t>::max() / Size) return nullptr;
  return std::malloc(static_cast<size_t>(Items) * Size);
}

void ZFree(void* /*Opaque*/, void* Block) { std::free(Block); }

void ZMemCopy(void* Dest, const void* Source, unsigned Count) { std::memcpy(Dest, Source, Count); }

int ZCheck(int Result) {
  if (Result < 0) throw EZCompressionError("error");
  return Result;
}

}  // namespace archive
