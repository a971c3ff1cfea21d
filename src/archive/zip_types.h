// Enumerations, event types and exception classes of the archive reader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "archive/containers.h"  // TObject
#include "rtl/exception.h"
#include "rtl/persistent.h"

namespace rtl {
class TStream;
}

namespace archive {

enum TZipSortMode : uint8_t {
  ByName,
  ByFileName,
  ByDirectoryName,
  ByDate,
  ByCompressedSize,
  ByUnCompressedSize,
  ByRate,
  ByNone
};

enum TUZOverwriteMode : uint8_t { Prompt, Always, Never, ifNewer, ifOlder };

enum TIncompleteZipMode : uint8_t { izAssumeMulti, izAssumeBad, izAssumeNotAZip };

enum TBlockMode : uint8_t { bmStandard, bmClassic };

enum TOEMConvert : uint8_t { oemAlways, oemNever, oemFlexible };

enum TSkipReason : uint8_t {
  srBadPassword,
  srNoOverwrite,
  srFileOpenError,
  srCreateError,
  srExcludeList,
  srArchiveBitNotSet,
  srNoFileToFreshen,
  srSkippedInStartZip
};

enum TSplitPartType : uint8_t { spFirst, spMiddle, spLast };

// Kind of archive: one file, one part per removable disk, numbered split files.
enum TMultiPartMode : uint8_t { mpNone = 0, mpSpannedDisks = 1, mpSplitFiles = 2 };

// Events. Sender is the component (for TNextPartEvent: the entry being read).
// An empty function means the built-in behaviour; reference parameters are the
// "var" parameters, whose changed value takes effect at once.
using TStartUnzipInfo = std::function<void(TObject* Sender, int NumFiles, int64_t TotalBytes, bool& StopNow)>;
using TFilePercentDone = std::function<void(TObject* Sender, int Percent)>;
using TTotalPercentDone = std::function<void(TObject* Sender, int Percent)>;
using TStartUnZipEvent = std::function<void(TObject* Sender, int FileIndex, std::string& FName, bool& Skip)>;
using TEndUnZipEvent = std::function<void(TObject* Sender, int FileIndex, const std::string& FName)>;
using TPromptForOverwrite =
    std::function<void(TObject* Sender, bool& OverWriteIt, int FileIndex, std::string& FName)>;
using TSkippingFile = std::function<void(TObject* Sender, TSkipReason Reason, const std::string& FName,
                                         int FileIndex, bool& Retry)>;
using TBadPassword = std::function<void(TObject* Sender, int FileIndex, std::string& NewPassword)>;
using TBadCRC = std::function<void(TObject* Sender, int CalcCRC, int StoredCRC, int FileIndex)>;
using TIncompleteZip = std::function<void(TObject* Sender, TIncompleteZipMode& IncompleteMode)>;
using TGetNextDisk = std::function<void(TObject* Sender, int NextDisk, std::string& FName)>;
using TUnZipComplete = std::function<void(TObject* Sender, int FileCount)>;
using TGetNextBuffer = std::function<void(TObject* Sender, char*& Buffer, const std::string& FName,
                                          int AmountUsed, int BufferNum, bool& Quit)>;
using TDecryptEvent =
    std::function<void(TObject* Sender, uint8_t* Buffer, int Length, const std::string& Password)>;
using TFileNameForSplitPartEvent =
    std::function<void(TObject* Sender, std::string& FName, int PartNum, TSplitPartType SplitType)>;
using THandleMessageEvent = std::function<void(TObject* Sender, int MessageID, const std::string& Msg1,
                                               const std::string& Msg2, uint32_t Flags, int& Return)>;
// Replaces Stream by the next part's stream, positioned at its start.
using TNextPartEvent = std::function<void(TObject* Sender, rtl::TStream*& Stream)>;

// The reader's exceptions: each carries only its message.
using Exception = rtl::Exception;
RTL_EXCEPTION_CLASS(EZipException, Exception);
RTL_EXCEPTION_CLASS(EBadZipFile, EZipException);
RTL_EXCEPTION_CLASS(EIncompleteZip, EZipException);
RTL_EXCEPTION_CLASS(ENotAZipFile, EZipException);
RTL_EXCEPTION_CLASS(EFatalUnzipError, EZipException);
RTL_EXCEPTION_CLASS(EUserCanceled, EZipException);
RTL_EXCEPTION_CLASS(EBiggerThanUncompressed, EZipException);
RTL_EXCEPTION_CLASS(ECantWriteUCF, EZipException);
RTL_EXCEPTION_CLASS(EZLibError, Exception);
RTL_EXCEPTION_CLASS(EZCompressionError, EZLibError);

}  // namespace archive
