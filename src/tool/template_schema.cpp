/*
 * Turns a plain-text list of tables and columns into Jet table specs, and builds an empty database
 * file from such specs. Reading collects the whole file and passes it to the parser, which throws
 * on the first malformed line. Creation takes the finished list, so a schema that does not parse
 * yields nothing to build from.
 */
#include "tool/template_schema.h"

#include <charconv>
#include <sstream>

#include "rtl/exception.h"
#include "rtl/file_handle.h"
#include "rtl/files.h"

namespace tool {

namespace {

// Never returns, so the code after a failed check can rely on the condition that was tested.
[[noreturn]] void Fail(int line, const std::string& why) {
  throw rtl::Exception("Template schema, line " + std::to_string(line) + ": " + why);
}

jet::ColumnSpec ParseColumn(int line, const std::vector<std::string>& words) {
  if (words.size() < 2 || words.size() > 3) Fail(line, "expected \"<column> <type> [key]\"");
  jet::ColumnSpec column;
  column.name = words[0];
  const std::string& type = words[1];
  if (type == "Long") {
    column.type = jet::ColumnType::Long;
  } else if (type.rfind("Text(", 0) == 0 && type.back() == ')') {
    // The digits lie between the 5 characters of "Text(" and the closing parenthesis: "Text(50)"
    // gives 50. "Text()" leaves an empty range, which from_chars reports as an error, and
    // "Text(5x)" stops before last, so both are refused.
    int characters = 0;
    const char* first = type.data() + 5;
    const char* last = type.data() + type.size() - 1;
    const auto [end, ec] = std::from_chars(first, last, characters);
    if (ec != std::errc() || end != last || characters < 1 || characters > 255)
      Fail(line, "a text length must be 1 to 255 characters: " + type);
    column.type = jet::ColumnType::Text;
    column.length = characters;  // the engine counts Text lengths in characters
  } else {
    Fail(line, "unknown type \"" + type + "\" (Long or Text(<n>))");
  }
  if (words.size() == 3) {
    if (words[2] != "key") Fail(line, "unknown word \"" + words[2] + "\" (expected key)");
    // Besides marking the column, this flag tells ParseTemplateSchema to add the key index.
    column.required = true;
  }
  return column;
}

}  // namespace

std::vector<jet::TableSpec> ParseTemplateSchema(const std::string& text) {
  std::vector<jet::TableSpec> tables;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    // Blank and comment lines count too, so the number in a message matches the line in the file.
    ++line;
    // The comment is cut before the line is split, so a '#' ends the line even inside a word.
    if (const size_t hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream words_in(raw);
    std::vector<std::string> words;
    for (std::string w; words_in >> w;) words.push_back(w);
    if (words.empty()) continue;
    if (words[0] == "table") {
      if (words.size() != 2) Fail(line, "expected \"table <name>\"");
      for (const auto& t : tables)
        if (t.name == words[1]) Fail(line, "table \"" + words[1] + "\" listed twice");
      tables.push_back(jet::TableSpec{words[1], {}, {}});
      continue;
    }
    if (tables.empty()) Fail(line, "a column before the first table");
    jet::TableSpec& table = tables.back();
    jet::ColumnSpec column = ParseColumn(line, words);
    for (const auto& c : table.columns)
      if (c.name == column.name) Fail(line, "column \"" + column.name + "\" listed twice");
    if (column.required) {
      // Only a key column adds an index, so a non-empty list means the table already has its key.
      if (!table.indexes.empty()) Fail(line, "a second key in table \"" + table.name + "\"");
      // The name is copied here, before the column is moved into the table below.
      table.indexes.push_back(jet::IndexSpec{"PrimaryKey", {column.name}, true, true});
    }
    table.columns.push_back(std::move(column));
  }
  // A table's columns follow its header, so an empty table can be recognised only after the last
  // line.
  for (const auto& t : tables)
    if (t.columns.empty()) throw rtl::Exception("Template schema: table \"" + t.name + "\" has no columns");
  if (tables.empty()) throw rtl::Exception("Template schema: no tables");
  return tables;
}

std::vector<jet::TableSpec> ReadTemplateSchema(const std::string& path) {
  rtl::FileHandle file = rtl::FileHandle::Open(path, rtl::OpenMode::Read);
  std::string text;
  char buffer[4096];
  // Read gives 0 at the end and a negative value on failure. Parsing waits for the whole text
  // because a line may straddle two buffers.
  for (int64_t n; (n = file.Read(buffer, sizeof buffer)) != 0;) {
    if (n < 0)
      throw rtl::EReadError("Cannot read \"" + path + "\": " + rtl::SysErrorMessage(rtl::LastFileError()));
    text.append(buffer, static_cast<size_t>(n));
  }
  return ParseTemplateSchema(text);
}

void CreateTemplateDatabase(const std::string& path, const std::vector<jet::TableSpec>& tables) {
  // An existing file is removed first; if that fails, the error is raised before anything is
  // created.
  if (rtl::FileExists(path) && !rtl::DeleteFile(path))
    throw rtl::EFCreateError("Cannot replace \"" + path +
                             "\": " + rtl::SysErrorMessage(rtl::LastFileError()));
  jet::CreateDatabase(path);
  std::unique_ptr<jet::Database> db = jet::Database::Open(path, true);
  for (const jet::TableSpec& t : tables) jet::CreateTable(*db, t);
}

}  // namespace tool
