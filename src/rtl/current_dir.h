// The process's current folder and a test that a folder can be entered.
#pragma once

#include <string>

namespace rtl {

// The current folder without a trailing '/'; "" when it cannot be read.
std::string GetCurrentDir();
// True when Path names a folder this process may enter (search permission).
bool CanEnterDirectory(const std::string& path);

}  // namespace rtl
