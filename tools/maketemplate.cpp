// maketemplate SCHEMA OUTPUT: creates the empty new-layout template database
// OUTPUT from the schema file SCHEMA (see resources/zel_template_schema.txt).
// The build then packs it into the template archive beside the program.
#include <cstdio>
#include <exception>

#include "jet/database.h"
#include "tool/template_schema.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: maketemplate SCHEMA OUTPUT\n");
    return 2;
  }
  try {
    tool::CreateTemplateDatabase(argv[2], tool::ReadTemplateSchema(argv[1]));
    const std::vector<std::string> problems = jet::Check(argv[2]);
    for (const std::string& p : problems) std::fprintf(stderr, "maketemplate: %s\n", p.c_str());
    return problems.empty() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "maketemplate: %s\n", e.what());
    return 1;
  }
}
