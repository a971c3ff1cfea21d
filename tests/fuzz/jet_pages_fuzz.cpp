// Fuzz target for the page and row parsers: a file image is opened, every
// table's rows are decoded and the integrity check runs over it. Damage must
// come out as a JetError, never as a crash or a read past a buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "jet/database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string image(reinterpret_cast<const char*>(data), size);
  try {
    auto db = jet::Database::OpenImage("fuzz.mdb", image);
    for (const jet::Table* t : db->AllTables()) {
      try {
        size_t values = 0;
        db->ForEachRow(*t, [&](const jet::Row& row) { values += row.values.size(); });
      } catch (const jet::JetError&) {
      }
    }
    jet::CheckDatabase(*db);
  } catch (const jet::JetError&) {
  }
  return 0;
}
