// The catalogue: MSysObjects, whose table definition is always page 2.
//
// Format facts (checked on the samples in fixtures/mdb):
//  - Columns include Id, ParentId, Name, Type, Flags. Type 1 is a local table,
//    5 a query; Id & 0x00FFFFFF is the page of a table's definition.
//  - Flags 0x80000000 or 0x2 mark system objects; names starting "MSys" are
//    the engine's own tables as well.
//  - Objects of other types (containers 3, relationships 8, ...) are not
//    tables and are not listed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

class PageFile;

struct CatalogueEntry {
  std::string name;  // as stored
  uint32_t id = 0;
  uint32_t parent_id = 0;
  int type = 0;  // 1 table, 5 query
  uint32_t flags = 0;
  bool system = false;
};

class Catalogue {
 public:
  // Reads MSysObjects; a table's definition is read when it is first asked for.
  explicit Catalogue(const PageFile& pages);

  const std::vector<CatalogueEntry>& entries() const { return entries_; }
  const Table& objects() const { return *msys_objects_; }
  // Every table in catalogue order (system ones included); throws JetError
  // when a definition is damaged.
  std::vector<const Table*> All() const;
  const Table* Find(const std::string& name) const;  // case-insensitive; throws like All
  const CatalogueEntry* FindEntry(const std::string& name) const;

 private:
  const Table& Load(size_t entry) const;

  const PageFile& pages_;
  std::vector<CatalogueEntry> entries_;
  std::unique_ptr<Table> msys_objects_;
  mutable std::vector<std::unique_ptr<Table>> tables_;  // by entry, read on first use
};

}  // namespace jet
