/*
 * Reads the list of tables and queries once, then opens table definitions on demand. The
 * constructor decodes the rows of MSysObjects into entries_, refuses duplicate names and gives
 * tables_ one slot per entry. Find and All choose table entries and go through Load, which fills a
 * slot on first use, while FindEntry answers from entries_ alone. The PageFile is held by
 * reference and must outlive the object.
 */
#include "jet/catalogue.h"

#include <set>

#include "jet/page_file.h"
#include "jet/row_codec.h"
#include "jet/table_def.h"
#include "jet/table_scan.h"
#include "rtl/strings.h"

namespace jet {

namespace {
constexpr uint32_t kCataloguePage = 2;
constexpr int kTypeTable = 1;
constexpr int kTypeQuery = 5;
}  // namespace

Catalogue::Catalogue(const PageFile& pages) : pages_(pages) {
  msys_objects_ = ReadTableDef(pages, kCataloguePage, "MSysObjects");
  const Table& objects = *msys_objects_;
  const int id_col = objects.FindColumn("Id"), parent_col = objects.FindColumn("ParentId"),
            name_col = objects.FindColumn("Name"), type_col = objects.FindColumn("Type"),
            flags_col = objects.FindColumn("Flags");
  // The indexes are used below to subscript values without another check, so a missing column has
  // to stop here.
  if (id_col < 0 || parent_col < 0 || name_col < 0 || type_col < 0 || flags_col < 0)
    throw pages.Error("the catalogue (MSysObjects) lacks one of its columns Id, ParentId, Name, Type, Flags");

  RowDecoder decoder(pages, objects);
  std::vector<Value> values;
  ScanAllRows(pages, objects, [&](RowId id, ByteView bytes) {
    decoder.Decode(bytes, id, values);
    const Value& type = values[static_cast<size_t>(type_col)];
    if (type.IsNull() || !type.IsInteger()) return;
    CatalogueEntry e;
    e.type = static_cast<int>(type.AsInt64());
    e.id = static_cast<uint32_t>(values[static_cast<size_t>(id_col)].AsInt64());
    e.parent_id = static_cast<uint32_t>(values[static_cast<size_t>(parent_col)].AsInt64());
    e.flags = static_cast<uint32_t>(values[static_cast<size_t>(flags_col)].AsInt64());
    e.name = values[static_cast<size_t>(name_col)].AsText();
    e.system = (e.flags & 0x80000002u) != 0 || rtl::AsciiSameText(e.name.substr(0, 4), "MSys");
    if (e.type == kTypeTable || e.type == kTypeQuery) entries_.push_back(std::move(e));
  });

  // Names are unique within their parent (Access keeps a unique index on
  // ParentId and Name, and finds objects by name regardless of case): a name
  // listed twice would leave one of the two out of reach.
  std::set<std::pair<uint32_t, std::string>> names;
  for (const CatalogueEntry& e : entries_) {
    std::string folded = e.name;
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Tables and queries share one set, so a query "ORDERS" clashes with a table "Orders" under
    // the same parent; under different parents both may stand.
    if (!names.emplace(e.parent_id, std::move(folded)).second)
      throw pages.Error("the catalogue (MSysObjects) is damaged: it lists \"" + e.name + "\" twice");
  }

  // Sized once entries_ is final, so both share an index; the slots of queries stay null.
  tables_.resize(entries_.size());
}

// Table definitions are read when first asked for, so that a damaged
// definition only stops what needs that table.
const Table& Catalogue::Load(size_t i) const {
  if (!tables_[i]) {
    const CatalogueEntry& e = entries_[i];
    // The low 24 bits are the page: id 0x0100012C gives page 300.
    const uint32_t page = e.id & 0x00FFFFFF;
    if (page >= pages_.PageCount())
      throw pages_.Error("catalogue entry \"" + e.name + "\" points at page " + std::to_string(page) +
                         ", past the end of the file");
    std::unique_ptr<Table> t = ReadTableDef(pages_, page, e.name);
    t->catalogue_id = e.id;
    t->system = e.system;
    // Stored only when complete: if reading throws, the slot stays null and the next request tries
    // again. Tables live on the heap, so references handed out last as long as the catalogue.
    tables_[i] = std::move(t);
  }
  return *tables_[i];
}

const Table* Catalogue::Find(const std::string& name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].type == kTypeTable && rtl::AsciiSameText(entries_[i].name, name)) return &Load(i);
  return nullptr;
}

std::vector<const Table*> Catalogue::All() const {
  std::vector<const Table*> out;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].type == kTypeTable) out.push_back(&Load(i));
  return out;
}

// Matches queries too and reads no definition, so it also finds a table whose definition is
// damaged.
const CatalogueEntry* Catalogue::FindEntry(const std::string& name) const {
  for (const auto& e : entries_)
    if (rtl::AsciiSameText(e.name, name)) return &e;
  return nullptr;
}

}  // namespace jet
