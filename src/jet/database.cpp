/*
 * Joins a page file and the catalogue built on it into one database object. Names and table
 * definitions are answered from the catalogue, while row reads go to the pages with a definition
 * the caller got from it. Full reads and counts run through ForEachRow; ReadRow fetches a single
 * row by its id. The page file must exist before the catalogue, which is constructed from it.
 */
#include "jet/database.h"

#include "jet/catalogue.h"
#include "jet/page_file.h"
#include "jet/row_codec.h"
#include "jet/table_scan.h"
#include "rtl/strings.h"

namespace jet {

// Defined here, where PageFile and Catalogue are complete types: the header only forward-declares
// them, and unique_ptr needs the full type to delete its object.
Database::Database() = default;
Database::~Database() = default;

std::unique_ptr<Database> Database::Open(const std::string& path, bool writable) {
  std::unique_ptr<Database> db(new Database());
  db->writable_ = writable;
  db->pages_ = PageFile::Open(path, writable);
  db->catalogue_ = std::make_unique<Catalogue>(*db->pages_);
  return db;
}

std::unique_ptr<Database> Database::OpenImage(const std::string& name, const std::string& bytes) {
  std::unique_ptr<Database> db(new Database());
  // writable_ keeps its default of false, so an image reports itself as read-only.
  db->pages_ = PageFile::FromBytes(name, bytes);
  db->catalogue_ = std::make_unique<Catalogue>(*db->pages_);
  return db;
}

void Database::Reload() {
  // The cache goes first, so that the new catalogue is not built from stale pages. If building it
  // throws, the old catalogue stays in place.
  pages_->ClearCache();
  catalogue_ = std::make_unique<Catalogue>(*pages_);
}

const std::string& Database::Path() const { return pages_->Path(); }
int Database::JetVersion() const { return pages_->Version(); }
int Database::CodePage() const { return pages_->header().code_page; }
bool Database::Writable() const { return writable_; }

std::vector<std::string> Database::TableNames() const {
  std::vector<std::string> names;
  // Type 1 is a table and type 5 a query; entries of other types are left out.
  for (const CatalogueEntry& e : catalogue_->entries())
    if (!e.system && (e.type == 1 || e.type == 5)) names.push_back(e.name);
  return names;
}

std::vector<std::string> Database::UserTableNames() const {
  std::vector<std::string> names;
  for (const CatalogueEntry& e : catalogue_->entries())
    if (!e.system && e.type == 1) names.push_back(e.name);
  return names;
}

bool Database::IsQuery(const std::string& name) const {
  const CatalogueEntry* e = catalogue_->FindEntry(name);
  return e != nullptr && e->type == 5;
}

const Table* Database::FindTable(const std::string& name) const { return catalogue_->Find(name); }

const Table& Database::GetTable(const std::string& name) const {
  if (const Table* t = catalogue_->Find(name)) return *t;
  // Reached only after the table lookup fails; the query test just picks the clearer message.
  if (IsQuery(name)) throw JetError(Path(), "\"" + name + "\" is a query; only tables can be read");
  throw JetError(Path(), "no table named \"" + name + "\"");
}

std::vector<const Table*> Database::AllTables() const { return catalogue_->All(); }

void Database::ForEachRow(const Table& table, const std::function<void(const Row&)>& visit) const {
  RowDecoder decoder(*pages_, table);
  // One Row serves the whole scan, so its value storage is reused instead of allocated per row.
  Row row;
  ScanAllRows(*pages_, table, [&](RowId id, ByteView bytes) {
    row.id = id;
    decoder.Decode(bytes, id, row.values);
    visit(row);
  });
}

std::vector<Row> Database::ReadAll(const Table& table) const {
  std::vector<Row> rows;
  // push_back copies the row, which the next step of the scan overwrites.
  ForEachRow(table, [&](const Row& row) { rows.push_back(row); });
  return rows;
}

Row Database::ReadRow(const Table& table, RowId id) const {
  // Declared outside the call so that it lives until the bytes are decoded.
  PageRef keep;
  ByteView bytes = LiveRow(*pages_, table, id, keep);
  Row row;
  row.id = id;
  RowDecoder(*pages_, table).Decode(bytes, id, row.values);
  return row;
}

uint32_t Database::CountRows(const Table& table) const {
  uint32_t n = 0;
  // Each row is fully decoded just to be counted, so this costs a whole table read and throws if
  // decoding does; the stored Table::row_count is not consulted.
  ForEachRow(table, [&](const Row&) { ++n; });
  return n;
}

}  // namespace jet
