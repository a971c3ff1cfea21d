// Settings of the build that the conversion shares: the archive password of
// the old backups and of the template, and the connection string for a file.
#pragma once

#include <string>

namespace tool {

// Eight decimal digits, set when the program is built (DBC_ARCHIVE_PASSWORD).
const std::string& ArchivePassword();

// The Jet connection string for the database file Path, with an empty
// database password. Path is quoted only when it holds ';' or a quote.
std::string JetConnectionString(const std::string& path);

}  // namespace tool
