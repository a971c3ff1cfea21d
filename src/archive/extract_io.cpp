// Extraction input and output: the refills of the input buffer, the flushes of
// the output window, and the stored and deflate decoders over them.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "archive/extract_state.h"
#include "archive/zip_reader.h"
#include "archive/zip_strings.h"
#include "archive/zip_support.h"
#include "rtl/ui_services.h"

namespace archive {

TExtractState::TExtractState(TZipReader& AOwner)
    : Owner(AOwner),
      ArchiveStream(AOwner.ArchiveStream.get()),
      InBuffer(std::make_unique<uint8_t[]>(kInBufferSize)),
      OutWindow(std::make_unique<uint8_t[]>(kOutWindowSize)),
      WorkArea(std::make_unique<uint8_t[]>(kWorkAreaSize)) {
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
uint16_t ReadChunk(TExtractState& S, uint8_t* Dest, uint16_t N) {
  TZipReader& Z = S.Owner;
  int64_t got = std::max<int64_t>(S.ArchiveStream->Read(Dest, N), 0);
  if (got < N && Z.EndCentral->ThisDisk() == 0) throw EFatalUnzipError(ZipStr(sPrematureEnd));
  while (got < N) {
    // A part that cannot be had, or none after the last, raises and ends the loop.
    S.ArchiveStream = Z.OpenNextPart();
    got += std::max<int64_t>(S.ArchiveStream->Read(Dest + got, N - got), 0);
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

void FlushOutput(TExtractState& S) {
  const uint16_t n = S.OutCount;
  if (n == 0) return;
  S.OutPos = S.OutWindow.get();
  TZipReader& Z = S.Owner;
  const TZipHeaderInfo& entry = *Z.WorkEntry;
  // Stored data never passes through a refill, so it is decrypted here, also
  // when the password is empty (an entry encrypted with the empty password).
  if (entry.IsEncrypted() && entry.ActualMethod() == 0) Z.DecryptBuffer(S.OutWindow.get(), n);
  if (S.OutStream->Position() + n > entry.UncompressedSize())
    throw EBiggerThanUncompressed(ZipStr(sBiggerThanUncompressed));
  if (S.OutStream->Write(S.OutWindow.get(), n) != n) throw ECantWriteUCF(ZipStr(sCantWriteUCF));
  Z.UpdateCRC(S.OutWindow.get(), n);
  S.BytesWritten += n;
  if (Z.OnFilePercentDone) Z.OnFilePercentDone(&Z, Percent(entry.UncompressedSize(), S.BytesWritten));
  if (Z.OnTotalPercentDone) {
    Z.TotalWritten += n;
    Z.OnTotalPercentDone(&Z, Percent(Z.TotalUncompressed, Z.TotalWritten));
  }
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
  z_stream z{};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  z.opaque = nullptr;
  z.next_in = S.InBuffer.get();
  z.next_out = S.OutWindow.get();
  z.avail_out = kBlockSize;
  z.avail_in = RefillForInflate(S);
  TInflateStream stream(z);
  int flush = Z_NO_FLUSH;
  for (;;) {
    if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
      z.avail_in = RefillForInflate(S);
      z.next_in = S.InBuffer.get();
      if (z.avail_in == 0) flush = Z_FINISH;
    }
    const int result = CheckZ(inflate(&z, flush));
    if (z.avail_out == 0 || result == Z_STREAM_END) {
      S.OutCount = static_cast<uint16_t>(kBlockSize - z.avail_out);
      FlushOutput(S);
      z.next_out = S.OutWindow.get();
      z.avail_out = kBlockSize;
    }
    if (result == Z_STREAM_END) break;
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
