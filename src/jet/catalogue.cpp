#include "jet/catalogue.h"

#include "jet/page_file.h"
#include "rtl/strings.h"

namespace jet {

Catalogue::Catalogue(const PageFile& pages) { throw pages.Error("reading the catalogue is not implemented yet"); }

const Table* Catalogue::Find(const std::string& name) const {
  for (const auto& t : tables_)
    if (rtl::AsciiSameText(t->name, name)) return t.get();
  return nullptr;
}

const CatalogueEntry* Catalogue::FindEntry(const std::string& name) const {
  for (const auto& e : entries_)
    if (rtl::AsciiSameText(e.name, name)) return &e;
  return nullptr;
}

}  // namespace jet
