// The archive reader's message texts in the string table, by id.
#pragma once

#include <string>

namespace archive {

enum ZipStringId : int {
  sOpenZipFile = 176,             // "Open a Zip File"
  sZipFileFilter = 177,           // filter of the archive dialog
  sUserCanceledDestDir = 178,     // "User canceled Set Desination Directory"
  sIndexOutOfRange = 179,         // "Index %d is out of range"
  sIncompleteZip = 182,           // "Incomplete Zip File"
  sNotAValidZip = 183,            // "Not a valid zip file!"
  sInsertDisk = 184,              // "Please insert disk "
  sOfMultiDiskSet = 185,          // " of the multi-disk set."
  sUserCanceledZipName = 186,     // "User canceled setting zip file name."
  sSeekError = 190,               // "Seek error"
  sInvalidSeekOrigin = 191,       // "Invalid seek origin (%d)"
  sPutbackOverflow = 192,         // "Putback overflow"
  sInflateOutOfMemory = 193,      // "*** inflate out of memory ***"
  sPrematureEnd = 194,            // "Premature end of file reached"
  sReplaceExisting = 195,         // "Replace existing file "
  sFileExistsAlert = 196,         // "File Exists Alert"
  sUnknownMethod = 197,           // "Unknown Compression Method"
  sZipError = 198,                // "Zip Error"
  sBiggerThanUncompressed = 199,  // "File is larger than uncompressed size!"
  sCantWriteUCF = 207,            // "Cant write uncompressed file"
};

// Registers the texts (idempotent); every lookup below does it first.
void RegisterZipStrings();
// The text of Id from the string table.
std::string ZipStr(int id);

}  // namespace archive
