/*
 * Walks the text once from left to right, cutting off one key=value item per pass and copying the
 * values of known keys into the settings. Syntax errors raise during the walk. The checks on
 * provider, source and password wait until the end, so the order of the keys does not matter, and
 * a repeated key keeps its last value.
 */
#include "ado/connection_string.h"

#include "ado/ado_error.h"
#include "rtl/strings.h"

namespace ado {

namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

[[noreturn]] void Fail(const std::string& why) { throw EDatabaseError("Invalid connection string: " + why); }

}  // namespace

ConnectionSettings ParseConnectionString(const std::string& text) {
  ConnectionSettings settings;
  bool have_source = false;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const size_t eq = text.find('=', i);
    const size_t semi = text.find(';', i);
    // No '=' before the next ';' means this item has no value. Looking for the '=' first lets a
    // quoted value hold semicolons: they are consumed by the quote loop below and never split the
    // item.
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      // A stray separator or an empty item between two separators is harmless.
      const std::string rest = Trim(text.substr(i, semi == std::string::npos ? n - i : semi - i));
      if (!rest.empty()) Fail("\"" + rest + "\" has no value");
      i = semi == std::string::npos ? n : semi + 1;
      continue;
    }
    const std::string key = Trim(text.substr(i, eq - i));
    size_t j = eq + 1;
    while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
    std::string value;
    if (j < n && (text[j] == '\'' || text[j] == '"')) {
      const char quote = text[j++];
      while (true) {
        if (j == n) Fail("unterminated quoted value of \"" + key + "\"");
        if (text[j] == quote) {
          // A doubled quote stands for one quote character, so 'it''s' yields it's; a single one
          // ends the value.
          if (j + 1 < n && text[j + 1] == quote) {
            value += quote;
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        value += text[j++];
      }
      while (j < n && (text[j] == ' ' || text[j] == '\t')) ++j;
      if (j < n && text[j] != ';') Fail("text after the quoted value of \"" + key + "\"");
    } else {
      const size_t end = text.find(';', j);
      value = Trim(text.substr(j, end == std::string::npos ? n - j : end - j));
      j = end == std::string::npos ? n : end;
    }
    // Here j is at the separator or at the end, so the next pass starts just past the ';'.
    i = j < n ? j + 1 : n;
    if (key.empty()) Fail("a value without a key");
    if (rtl::AsciiSameText(key, "Provider")) {
      settings.provider = value;
    } else if (rtl::AsciiSameText(key, "Data Source")) {
      settings.data_source = value;
      have_source = true;
    } else if (rtl::AsciiSameText(key, "Jet OLEDB:Database Password") ||
               rtl::AsciiSameText(key, "Password")) {
      settings.database_password = value;
    }
  }
  if (!settings.provider.empty() && !rtl::AsciiSameText(settings.provider, "Microsoft.Jet.OLEDB.4.0"))
    Fail("provider \"" + settings.provider + "\" is not available");
  // A Data Source key with an empty value is refused like a missing one.
  if (!have_source || settings.data_source.empty()) Fail("no Data Source");
  if (!settings.database_password.empty()) Fail("password-protected databases are not supported");
  return settings;
}

}  // namespace ado
