/*
 * Fills the string table with the archive reader's message texts and looks them up by id. ZipStr
 * runs the registration before each lookup, so callers need no start-up call and there is no order
 * to keep between units.
 */
#include "archive/zip_strings.h"

#include <mutex>

#include "rtl/string_table.h"

namespace archive {

void RegisterZipStrings() {
  static std::once_flag once;
  // Threads that arrive during the first registration wait for it to end, so none looks up a text
  // in a half-filled table. If it throws, the flag stays unset and the next call tries again.
  std::call_once(once, [] {
    rtl::RegisterStrings({
        {sOpenZipFile, "Open a Zip File"},
        {sZipFileFilter,
         "Zip Files (*.ZIP)|*.zip|SFX Files (*.EXE)|*.exe|Jar Files (*.JAR)|*.jar|All Files (*.*)|*.*"},
        {sUserCanceledDestDir, "User canceled Set Desination Directory"},
        {sIndexOutOfRange, "Index %d is out of range"},
        {sIncompleteZip, "Incomplete Zip File"},
        {sNotAValidZip, "Not a valid zip file!"},
        {sInsertDisk, "Please insert disk "},
        {sOfMultiDiskSet, " of the multi-disk set."},
        {sUserCanceledZipName, "User canceled setting zip file name."},
        {sSeekError, "Seek error"},
        {sInvalidSeekOrigin, "Invalid seek origin (%d)"},
        {sPutbackOverflow, "Putback overflow"},
        {sInflateOutOfMemory, "*** inflate out of memory ***"},
        {sPrematureEnd, "Premature end of file reached"},
        {sReplaceExisting, "Replace existing file "},
        {sFileExistsAlert, "File Exists Alert"},
        {sUnknownMethod, "Unknown Compression Method"},
        {sZipError, "Zip Error"},
        {sBiggerThanUncompressed, "File is larger than uncompressed size!"},
        {sCantWriteUCF, "Cant write uncompressed file"},
    });
  });
}

// Placeholders come back unfilled: sIndexOutOfRange still holds its %d, which the caller must
// format.
std::string ZipStr(int id) {
  RegisterZipStrings();
  return rtl::LoadStr(id);
}

}  // namespace archive
