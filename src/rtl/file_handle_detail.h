// Between file_handle.cpp and the platform files behind FileHandle.
#pragma once

#include <cstdint>
#include <string>

namespace rtl::detail {

// Sets errno and LastFileError() to Code; returns -1, for "return Failed(code);".
int64_t Failed(int code);
// Raise EFOpenError / EFCreateError with the system's words for Code.
[[noreturn]] void ThrowOpen(const std::string& path, int code);
[[noreturn]] void ThrowCreate(const std::string& path, int code);

// The system calls: a descriptor open for reading and writing, or -1 with
// Error set to an errno value.
int CreateOrTruncate(const std::string& path, int& error);  // creates Path or empties it
int CreateNew(const std::string& path, int& error);         // EEXIST when Path exists
// Closes a descriptor the handle owns, whatever the system says.
void CloseDescriptor(int fd);

}  // namespace rtl::detail
