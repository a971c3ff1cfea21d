// Unix permission bits of a file or folder, for archives made on Unix that
// store them. Only the nine rwx bits are ever applied: never set-user-id,
// set-group-id or sticky.
#pragma once

#include <string>

namespace rtl {

constexpr unsigned kPermissionBits = 0777;

// Sets the rwx bits of Path to Mode & 0777; false on failure.
bool FileSetPermissions(const std::string& path, unsigned mode);

}  // namespace rtl
