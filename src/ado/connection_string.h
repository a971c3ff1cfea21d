// Connection strings of the form the tool builds:
//   Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password='';Data Source=<path>;...
// Keys are case-insensitive; a value may be quoted with ' or " (the quote
// doubled inside). Keys the layer has no use for are accepted and ignored.
#pragma once

#include <string>

namespace ado {

struct ConnectionSettings {
  std::string provider;           // "" when not given
  std::string data_source;        // the database file
  std::string database_password;  // "" when not given
};

// Raises EDatabaseError for a malformed string, another provider, no Data
// Source, or a database password (the engine opens no protected files).
ConnectionSettings ParseConnectionString(const std::string& text);

}  // namespace ado
