// The schema of the new-layout template database, read from its text file
// (resources/zel_template_schema.txt), and the creation of an empty template.
#pragma once

#include <string>
#include <vector>

#include "jet/database.h"

namespace tool {

// Parses the schema text: "table <name>" lines, each followed by column lines
// "<name> Long|Text(<n>) [key]"; '#' starts a comment. Raises rtl::Exception
// naming the line for anything else.
std::vector<jet::TableSpec> ParseTemplateSchema(const std::string& text);
std::vector<jet::TableSpec> ReadTemplateSchema(const std::string& path);

// Creates Path as a new, empty database holding Tables. An existing file is
// replaced.
void CreateTemplateDatabase(const std::string& path, const std::vector<jet::TableSpec>& tables);

}  // namespace tool
