// File-name parts and the program folder. Paths here use '/'; the archive reader
// converts its '\' separators at the file-system calls.
#pragma once

#include <string>

namespace rtl {

constexpr char PathDelim = '/';

std::string ExtractFilePath(const std::string& path);  // folder part, with trailing '/'
std::string ExtractFileName(const std::string& path);  // after the last '/'
std::string ExtractFileExt(const std::string& path);   // ".ext" of the name part, or ""
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);
std::string ExpandFileName(const std::string& path);  // absolute, "." and ".." folded

// The folder of the running program with a trailing '/', formed anew at each
// call (never from the current folder). Tests may point it elsewhere.
std::string ProgramFolder();
void SetProgramFolderOverride(const std::string& folder);  // "" = the real one

namespace detail {
// The running program's folder as the system names it, with a trailing '/'
// ("./" when the system does not tell).
std::string RunningProgramFolder();
}  // namespace detail

}  // namespace rtl
