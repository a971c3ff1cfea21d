// The state of one extraction run and the byte plumbing under every decoder:
// ReadInputByte hands out an entry's compressed bytes from a 32 KB input
// buffer (refilled from the archive, continued into the next part, decrypted
// in place); FlushOutput writes the 32 KB output window to the output file,
// after a size check, and feeds the CRC and the progress events. UnStore and
// Inflate are the decoders of methods 0 and 8; the legacy decoders live in
// unshrink.h, unreduce.h and explode.h.
#pragma once

#include <cstdint>
#include <memory>

namespace rtl {
class TStream;
}

namespace archive {

class TZipReader;

// A refill puts at most this many bytes into InBuffer; the window is flushed
// when it holds this many.
constexpr uint16_t kBlockSize = 32768;
constexpr uint32_t kInBufferSize = 32769;
constexpr uint32_t kOutWindowSize = 32769;
// Window and tables of the legacy decoders.
constexpr uint32_t kWorkAreaSize = 32780;
// Inflate's output area: whole windows, flushed one window at a time.
constexpr uint32_t kInflateAreaSize = 4 * kBlockSize;

struct TExtractState {
  // Allocates the run's three buffers and takes the component's archive stream.
  explicit TExtractState(TZipReader& AOwner);
  TExtractState(const TExtractState&) = delete;
  TExtractState& operator=(const TExtractState&) = delete;

  // The per-entry reset done before a decoder runs: bit buffer, counters and
  // buffer positions cleared, the CRC register at 0xFFFFFFFF, CompressedLeft
  // and TargetSize set.
  void PrepareEntry(int64_t ACompressedLeft, int64_t ATargetSize);

  TZipReader& Owner;
  // The part being read; OpenPart may replace it during a refill.
  rtl::TStream* ArchiveStream = nullptr;

  std::unique_ptr<uint8_t[]> InBuffer;
  uint8_t* InPos = nullptr;
  uint16_t InCount = 0;  // bytes of InBuffer not yet handed out
  // Compressed bytes not yet handed out; every ReadInputByte call takes one off.
  int64_t CompressedLeft = 0;

  std::unique_ptr<uint8_t[]> OutWindow;
  uint8_t* OutPos = nullptr;
  uint16_t OutCount = 0;  // bytes waiting in OutWindow, at most kBlockSize

  rtl::TStream* OutStream = nullptr;  // owned by ExtractEntry
  int64_t BytesWritten = 0;
  int64_t TargetSize = 0;  // uncompressed size: what the legacy decoders produce

  // Bit buffer of Unshrink and Unreduce: bytes enter at bit BitCount.
  uint32_t BitBuffer = 0;
  uint16_t BitCount = 0;
  int32_t InputEnded = 0;  // -1 when the last fill got no byte at all
  uint16_t ByteScratch = 0;

  std::unique_ptr<uint8_t[]> WorkArea;
  // Allocated by the first deflated entry of the run.
  std::unique_ptr<uint8_t[]> InflateArea;

  // Bookkeeping of the run.
  int32_t SelectedCount = 0;
  int32_t ExtractedCount = 0;
  bool RetryEntry = false;
  bool SkipRetry = false;
  int32_t EntryIndex = 0;
  bool StopNow = false;
};

// 8 with the next compressed byte in B, or 0 (B untouched) when none is left.
int ReadInputByte(TExtractState& S, uint16_t& B);

// The hot path of ReadInputByte, for the decoders' bit readers: a byte from
// the buffer without a call, the refill and every end case out of line.
inline int NextInputByte(TExtractState& S, uint16_t& B) {
  if (S.CompressedLeft > 0 && S.InCount > 0) {
    --S.CompressedLeft;
    --S.InCount;
    B = *S.InPos++;
    return 8;
  }
  return ReadInputByte(S, B);
}

// Writes the OutCount bytes at the start of OutWindow and empties it.
void FlushOutput(TExtractState& S);

// Appends Count bytes to the output window, flushing it whenever it fills.
void PutOutput(TExtractState& S, const uint8_t* Data, uint32_t Count);

// Decoders of methods 0 (stored) and 8 (deflated).
void UnStore(TExtractState& S);
void Inflate(TExtractState& S);

// Runs the decoder of compression method Method; false when there is none.
bool RunDecoder(TExtractState& S, uint16_t Method);

// What the decoders need to know of the entry being extracted.
uint16_t EntryMethod(const TExtractState& S);
uint16_t EntryFlags(const TExtractState& S);
// Shows "*** inflate out of memory ***" through the component's message hook.
void ReportDecoderOutOfMemory(TExtractState& S);

// zlib glue: memory for zlib from the general heap, a copy, and the mapping of
// a negative zlib result to EZCompressionError "error".
void* ZAlloc(void* Opaque, unsigned Items, unsigned Size);
void ZFree(void* Opaque, void* Block);
void ZMemCopy(void* Dest, const void* Source, unsigned Count);
int ZCheck(int Result);

}  // namespace archive
