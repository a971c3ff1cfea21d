/*
 * Keeps message texts in one mutex-guarded map, where a later registration of an id replaces the
 * earlier text.
 */
#include "rtl/string_table.h"

#include <map>
#include <mutex>

namespace rtl {

namespace {
// Built on first call, so static initializers elsewhere can register texts in any order.
std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
std::map<int, std::string>& Table() {
  static std::map<int, std::string> t;
  return t;
}
}  // namespace

void RegisterStrings(std::initializer_list<std::pair<int, const char*>> entries) {
  std::lock_guard lock(Mutex());
  for (const auto& [id, text] : entries) Table()[id] = text;
}

std::string LoadStr(int id) {
  std::lock_guard lock(Mutex());
  auto it = Table().find(id);
  return it == Table().end() ? std::string() : it->second;
}

}  // namespace rtl
