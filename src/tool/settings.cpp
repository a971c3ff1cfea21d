#include "tool/settings.h"

#ifndef DBC_ARCHIVE_PASSWORD
#error "DBC_ARCHIVE_PASSWORD must be defined by the build"
#endif

namespace tool {

const std::string& ArchivePassword() {
  static const std::string password = DBC_ARCHIVE_PASSWORD;
  return password;
}

std::string JetConnectionString(const std::string& path) {
  // A ';' would end the value and a leading quote would open a quoted one:
  // such a path goes in double quotes, a quote inside it doubled.
  std::string source = path;
  if (path.find_first_of(";'\"") != std::string::npos) {
    source = "\"";
    for (const char ch : path) {
      if (ch == '"') source += '"';
      source += ch;
    }
    source += '"';
  }
  return "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password='';Data Source=" + source +
         ";Persist Security Info=True";
}

}  // namespace tool
