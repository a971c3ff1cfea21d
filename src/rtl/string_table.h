// The string table: message texts by numeric id. Each layer registers the
// texts it owns (see RegisterStrings) from a static initializer or at first use.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace rtl {

void RegisterStrings(std::initializer_list<std::pair<int, const char*>> entries);
// The text of Id, or "" when no text has that id.
std::string LoadStr(int id);

}  // namespace rtl
