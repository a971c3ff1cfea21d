// Support routines of the archive reader: name and file wrappers (paths here
// use '\'; the wrappers convert to '/' at the file-system call), UTF-8 name
// decoding, percentages, DOS date clamping, byte substrings, the folder test
// and the message pump.
#pragma once

#include <cstdint>
#include <string>

namespace archive {

// '\' of the archive reader's paths to the file system's separator ('/' on
// POSIX; '\' on Windows, so names keep the form users see) and back.
std::string ToSystemPath(const std::string& Name);
std::string FromSystemPath(const std::string& Path);

// File descriptor of an existing file opened for reading, -1 on failure (the
// caller closes it with UFileClose).
int UFileOpen(const std::string& Name, int Mode);
void UFileClose(int Handle);
bool UDirectoryExists(const std::string& Name);
// Creates Dir and every missing parent; an empty Dir raises EInOutError.
bool UForceDirectories(const std::string& Dir);
bool UFileExists(const std::string& Name);
bool UDeleteFile(const std::string& Name);
int UFileGetAttr(const std::string& Name);
int UFileSetAttr(const std::string& Name, int Attr);  // 0 or an error code
// Last-write time as a DOS date-time, -1 when the file does not exist.
int64_t UFileAge(const std::string& Name);
const char* UStrScan(const char* P, char C);
// Byte comparison with only 'a'..'z' folded to upper case.
int UCompareText(const std::string& S1, const std::string& S2);
std::string UExtractFileDir(const std::string& Name);
std::string UExtractFilePath(const std::string& Name);
std::string UExtractFileExt(const std::string& Name);
std::string UExtractFileName(const std::string& Name);
std::string UChangeFileExt(const std::string& Name, const std::string& Ext);
// Lower case of the ASCII letters; the bytes of multi-byte characters stay.
std::string UAnsiLowerCase(const std::string& S);

// UTF-8 bytes as the program's text (UTF-8, so: the bytes when they are valid
// UTF-8, else ""). An embedded NUL ends the text.
std::string Utf8ToAnsiString(const std::string& S);
int64_t Min64(int64_t A, int64_t B);
int64_t Max64(int64_t A, int64_t B);
// Part * 100 / Total, nearest (halves to even), at most 100; 0 when Total <= 0.
int32_t Percent(int64_t Total, int64_t Part);
char* ForwardToBackslash(char* P);
std::string ForwardToBackslash(std::string S);
std::string RightStr(const std::string& S, int32_t N);
std::string LeftStr(const std::string& S, int32_t N);
uint32_t FixDosDateTime(uint32_t Value);
// The current directory (no drives here: any Drive gives the process's own), with '\'.
std::string GetDirectory(uint8_t Drive);
// No drive letters on this platform: never removable.
bool IsRemovableDrive(const std::string& Root);
// No volume labels on this platform: always "".
std::string GetVolumeLabel(const std::string& Root);
const char* StringAsPChar(const std::string& S);
// True when Path is a folder that can be entered.
bool FolderExists(const std::string& Path);
// Processes pending window events; true when a quit request was seen (it stays
// pending for the application's own loop).
bool PumpMessages();
// How many PumpMessages calls are running on this thread (for the re-entry guard).
int PumpDepth();

}  // namespace archive
