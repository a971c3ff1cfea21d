// Drives the archive reader's decoders the way an entry's extraction does,
// with the real component, extraction state, refills, flushes and CRC
// register: over an entry's bytes held in memory (synthetic streams, damaged
// copies, fuzzing, benchmarks) or over an entry of a real archive file.
// Shared by the archive tests, the fuzz targets and the benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/extract_state.h"
#include "archive/zip_reader.h"
#include "rtl/exception.h"
#include "rtl/stream.h"

namespace decodetest {

struct TDecoded {
  std::string Data;   // what reached the output stream
  uint32_t Crc = 0;   // the reader's CRC register, complemented: CRC-32 of Data
  std::string Error;  // "" or "<class>: <message>" of what the decoder raised
  bool Ok(uint32_t StoredCrc, size_t Size) const {
    return Error.empty() && Crc == StoredCrc && Data.size() == Size;
  }
};

// A stream that keeps nothing but its position: output for the benchmarks.
class TDiscardStream : public rtl::TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    pos_ += count;
    return count;
  }
  int64_t Seek(int64_t offset, int origin) override {
    pos_ = origin == rtl::soBeginning ? offset : origin == rtl::soCurrent ? pos_ + offset : pos_;
    return pos_;
  }

 private:
  int64_t pos_ = 0;
};

// Runs the decoder of Method over the prepared state, output into Out; fills Result.
inline void DecodeInto(archive::TZipReader& Z, archive::TExtractState& S, uint16_t Method, rtl::TStream& Out,
                       TDecoded& Result) {
  S.OutStream = &Out;
  try {
    if (!archive::RunDecoder(S, Method)) Result.Error = "no decoder for method " + std::to_string(Method);
  } catch (const rtl::Exception& e) {
    Result.Error = std::string(e.ClassName()) + ": " + e.what();
  }
  S.OutStream = nullptr;
  Result.Crc = ~Z.RunningCRC;
}

// An entry's data in memory: Bytes is what the archive holds from the first
// byte of the entry's data (encryption header included) to the end of the
// file, so bytes missing at its end are an archive cut short.
class TMemoryDecoder {
 public:
  TMemoryDecoder() : state_(reader_) { reader_.DoProcessMessages = false; }

  struct TEntry {
    uint16_t Method = 0;
    uint16_t Flags = 0;
    int64_t CompressedSize = -1;  // -1: all of Bytes
    int64_t UncompressedSize = 0;
    const char* Password = nullptr;  // traditional encryption when set
  };

  TDecoded Decode(const std::string& Bytes, const TEntry& E, rtl::TStream* Out = nullptr) {
    input_ = std::make_unique<rtl::TMemoryStream>(Bytes);
    return Decode(*input_, static_cast<int64_t>(Bytes.size()), E, Out);
  }

  // The same from Input, which stands at the entry's first data byte and
  // holds Available bytes from there.
  TDecoded Decode(rtl::TStream& Input, int64_t Available, const TEntry& E, rtl::TStream* Out = nullptr) {
    archive::TZipHeaderInfo& w = *reader_.WorkEntry;
    w.Clear();
    w.CompressionMethod = E.Method;
    w.Flags = E.Flags;
    if (E.Password != nullptr) w.Flags |= 0x0001;
    w.SetCompressedSize(E.CompressedSize < 0 ? Available : E.CompressedSize);
    w.SetUncompressedSize(E.UncompressedSize);
    w.AESStrength = 0;
    state_.ArchiveStream = &Input;
    if (E.Password != nullptr) reader_.ReadEncryptionHeader(E.Password, Input);
    state_.PrepareEntry(w.CompressedSize(), w.UncompressedSize());
    TDecoded result;
    rtl::TMemoryStream kept;
    DecodeInto(reader_, state_, E.Method, Out != nullptr ? *Out : kept, result);
    result.Data = kept.Bytes();
    return result;
  }

  archive::TZipReader& Reader() { return reader_; }
  archive::TExtractState& State() { return state_; }

 private:
  archive::TZipReader reader_;
  archive::TExtractState state_;
  std::unique_ptr<rtl::TMemoryStream> input_;
};

// The entries of a real archive (split parts included), read by the reader's
// own directory code and decoded as the entry extraction does: local header,
// password check, decoder, CRC register, AES authentication code.
class TArchiveDecoder {
 public:
  explicit TArchiveDecoder(const std::string& Path, const std::string& Password = "") {
    reader_.DoProcessMessages = false;
    reader_.KeepZipOpen = true;
    reader_.SetZipName(Path);
    reader_.Password = Password;
    reader_.LoadDirectory();
    reader_.OpenZipFile();
    state_ = std::make_unique<archive::TExtractState>(reader_);
    reader_.Reading = true;  // as during a run: the last split part keeps the archive's own name
  }

  int Count() const { return reader_.SortedView->Count(); }
  const archive::TZipHeaderInfo& Entry(int Index) const { return *reader_.SortedView->Entry(Index); }
  archive::TZipReader& Reader() { return reader_; }

  TDecoded Decode(int Index) {
    TDecoded result;
    archive::TZipHeaderInfo& w = *reader_.WorkEntry;
    w.Assign(reader_.SortedView->Entry(Index));
    archive::TExtractState& S = *state_;
    S.ArchiveStream = reader_.ArchiveStream.get();
    const int64_t data_start = reader_.ReadLocalHeader(S) + reader_.EncryptionHeaderLength();
    if (reader_.EntryIsDamaged()) {
      result.Error = "damaged entry";
      return result;
    }
    if (w.IsEncrypted() && !reader_.CheckEntryPassword(S, Index)) {
      result.Error = "bad password";
      return result;
    }
    S.PrepareEntry(w.CompressedSize(), w.UncompressedSize());
    S.ArchiveStream->Seek(data_start, rtl::soBeginning);
    rtl::TMemoryStream out;
    DecodeInto(reader_, S, w.ActualMethod(), out, result);
    result.Data = out.Bytes();
    if (w.AESStrength != 0 && result.Error.empty() && !reader_.AuthenticationCodeMatches(S))
      result.Error = "authentication code differs";
    return result;
  }

 private:
  archive::TZipReader reader_;
  std::unique_ptr<archive::TExtractState> state_;
};

}  // namespace decodetest
