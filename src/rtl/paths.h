// File-name parts and the program folder. Paths are in the platform's own
// form, as its users see them: '/' on POSIX; '\' on Windows, where '/' is
// taken too.
#pragma once

#include <string>

namespace rtl {

#ifdef _WIN32
constexpr char PathDelim = '\\';
#else
constexpr char PathDelim = '/';
#endif

std::string ExtractFilePath(const std::string& path);  // folder part, with its trailing separator
std::string ExtractFileName(const std::string& path);  // after the last separator
std::string ExtractFileExt(const std::string& path);   // ".ext" of the name part, or ""
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);
std::string ExpandFileName(const std::string& path);  // absolute, "." and ".." folded

// The folder of the running program with a trailing separator, formed anew at each
// call (never from the current folder). Tests may point it elsewhere.
std::string ProgramFolder();
void SetProgramFolderOverride(const std::string& folder);  // "" = the real one

namespace detail {
// The running program's folder as the system names it, with a trailing
// separator ("./" when the system does not tell).
std::string RunningProgramFolder();
}  // namespace detail

}  // namespace rtl
