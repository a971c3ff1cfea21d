// The statement parser and the connection-string parser on arbitrary text:
// either a result or EDatabaseError, never anything else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ado/ado_error.h"
#include "ado/connection_string.h"
#include "ado/sql_statement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const ado::SqlStatement st = ado::ParseSql(text);
    if (st.table.empty()) __builtin_trap();
  } catch (const ado::EDatabaseError&) {
  }
  try {
    ado::ParseConnectionString(text);
  } catch (const ado::EDatabaseError&) {
  }
  return 0;
}
