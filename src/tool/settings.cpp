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
  return "Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password='';Data Source=" + path +
         ";Persist Security Info=True";
}

}  // namespace tool
