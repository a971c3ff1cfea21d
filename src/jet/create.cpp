// Creating Jet 4 databases and tables from nothing, shaped like what the Jet
// engine itself writes (compared with emptyJet4.mdb and adox_jet4.mdb).
//
// Format facts (checked on those samples):
//  - Header page 0: 00 01 00 00 "Standard Jet DB\0", version 01 at 0x14; the
//    128 bytes from 0x18 are RC4-masked under C7 DA 39 6B. Unmasked: 00 01 00 00
//    01 01 00 00 and the pages of the four engine tables (2, 3, 4, 5) from 0x18,
//    code page 1252 at 0x3C, database key 0 at 0x3E, the 40-byte password at
//    0x42, sort order 0x0409 ("General") at 0x6E, creation date at 0x72. An
//    empty password is stored as the 4-byte whole part of the creation date,
//    repeated. After the masked region: 54 06 00 00 "4.0"; from 0xE00 to the
//    end of the page, 01 01 then 00 01 repeated.
//  - Page 1: a data page (table pointer 1) whose row 0 is the global map
//    (inline, start 0, bit set = free) and whose row 1 is an empty map row.
//  - Pages 2..5: MSysObjects, MSysACEs, MSysQueries, MSysRelationships. Their
//    usage maps are rows of one data page (table pointer 0), 69 bytes each
//    (inline, start 0, 64 bytes of bitmap).
//  - Table definition: 02 01, free space, next page, length of the
//    definition at 8, 59 06 00 00 at 12 (also at 1 in every column block and
//    0 in every logical index), 01 at 24, FF FF FF FF at 36 for user tables,
//    then the counts and pointers at 40..62, index slots, 25-byte columns
//    (sort order 0x0409 at 11 for every column; flags 0x10 on the engine's
//    own tables, 0x20 also on their owner ids Owner and SID; misc 0x01 on
//    user text columns: compression allowed), names, 52-byte real indexes (83 07 00 00
//    first; flags | 0x80), 28-byte logical indexes (04 04 at 21), names, then
//    for each Memo/OLE column its number and two usage maps (owned pages,
//    pages with room), ended by FF FF.
//  - Catalogue rows: containers "Tables" (Id 0x0F000001), "Databases"
//    (0x0F000002), "Relationships" (0x0F000003), all with parent 0x0F000000
//    and type 3; "MSysDb" (0x10000000, type 2, in "Databases"); tables (Id =
//    definition page, type 1, in "Tables"). The engine's objects carry flags
//    0x80000000; Owner is a 2-byte id (65 89 for objects, 64 8B for MSysDb).
//  - MSysACEs holds the access rights of the engine's objects, one row per
//    object and holder.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "jet/database.h"
#include "jet/header.h"
#include "jet/index_key.h"
#include "jet/page_file.h"
#include "jet/page_writer.h"
#include "jet/row_writer.h"
#include "jet/table_def.h"
#include "jet/table_writer.h"
#include "rtl/codepage.h"
#include "rtl/file_handle.h"
#include "rtl/files.h"
#include "rtl/strings.h"

namespace jet {

namespace {

constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kStamp = 0x0659;
constexpr uint32_t kTablesContainer = 0x0F000001;
constexpr uint32_t kDatabasesContainer = 0x0F000002;
constexpr uint32_t kRelationshipsContainer = 0x0F000003;
constexpr uint32_t kContainersParent = 0x0F000000;
constexpr uint32_t kDatabaseObject = 0x10000000;
constexpr uint32_t kSystemFlags = 0x80000000u;
constexpr uint32_t kMapRowLength = 69;
const std::string kOwnerObjects("\x65\x89", 2);
const std::string kOwnerDatabase("\x64\x8B", 2);

struct ColumnDef {
  std::string name;
  ColumnType type;
  int length = 0;  // bytes
  bool nullable = true;
  bool autonumber = false;
  uint8_t extra_flags = 0;  // the engine's tables: 0x10 on every column, 0x20 on the owner ids
};

struct IndexDef {
  std::string name;
  std::vector<int> columns;  // positions in the column list, ascending order
  uint8_t flags = 0;         // 0x01 unique, 0x02 ignore nulls, 0x08 required
  uint8_t kind = 0;          // 1 primary key
  bool descending = false;
};

struct TableDef {
  std::string name;
  bool system = false;
  std::vector<ColumnDef> columns;
  std::vector<IndexDef> indexes;
};

// Where a table's structures live.
struct TablePlace {
  uint32_t definition = 0;
  uint32_t owned_map = 0, free_map = 0;
  std::vector<uint32_t> index_maps, index_roots;
  std::vector<std::pair<uint32_t, uint32_t>> long_value_maps;  // per Memo/OLE column
};

bool IsLongValue(ColumnType t) { return t == ColumnType::Memo || t == ColumnType::OLE; }

bool IsFixed(ColumnType t) {
  switch (t) {
    case ColumnType::Boolean:
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency:
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::Guid: return true;
    default: return false;
  }
}

int FixedLength(ColumnType t) {
  switch (t) {
    case ColumnType::Boolean:
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long:
    case ColumnType::Single: return 4;
    case ColumnType::Guid: return 16;
    default: return 8;
  }
}

void Append16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  Append16(out, v & 0xFFFF);
  Append16(out, v >> 16);
}
void AppendName(std::vector<uint8_t>& out, const std::string& utf8) {
  const std::u16string u = rtl::Utf8ToUtf16(utf8);
  Append16(out, static_cast<uint32_t>(u.size() * 2));
  for (char16_t c : u) Append16(out, c);
}

// The definition page of Def (one page: the engine's and our tables fit).
std::vector<uint8_t> BuildDefinition(const std::string& path, const TableDef& def, const TablePlace& place) {
  std::vector<uint8_t> d;
  d.push_back(2);
  d.push_back(1);
  Append16(d, 0);  // free space, below
  Append32(d, 0);  // next page
  Append32(d, 0);  // length, below
  Append32(d, kStamp);
  Append32(d, 0);  // rows
  Append32(d, 0);  // autonumber
  Append32(d, 1);
  Append32(d, 0);
  Append32(d, 0);
  Append32(d, def.system ? 0 : 0xFFFFFFFFu);
  d.push_back(def.system ? 'S' : 'N');
  int variable = 0;
  for (const ColumnDef& c : def.columns)
    if (!IsFixed(c.type)) ++variable;
  Append16(d, static_cast<uint32_t>(def.columns.size()));
  Append16(d, static_cast<uint32_t>(variable));
  Append16(d, static_cast<uint32_t>(def.columns.size()));
  Append32(d, static_cast<uint32_t>(def.indexes.size()));
  Append32(d, static_cast<uint32_t>(def.indexes.size()));
  Append32(d, place.owned_map);
  Append32(d, place.free_map);
  for (size_t i = 0; i < def.indexes.size(); ++i) {
    Append32(d, 0);
    Append32(d, 0);  // distinct keys
    Append32(d, 0);
  }
  int fixed_offset = 0, var_index = 0;
  for (size_t i = 0; i < def.columns.size(); ++i) {
    const ColumnDef& c = def.columns[i];
    const bool fixed = IsFixed(c.type);
    d.push_back(static_cast<uint8_t>(c.type));
    Append32(d, kStamp);
    Append16(d, static_cast<uint32_t>(i));                      // number
    Append16(d, fixed ? 0 : static_cast<uint32_t>(var_index));  // variable slot
    Append16(d, def.system ? 0 : static_cast<uint32_t>(i));     // column index
    Append16(d, 0x0409);                                        // sort order
    Append16(d, 0);
    uint8_t flags = (fixed ? 0x01 : 0) | (c.nullable ? 0x02 : 0) | (c.autonumber ? 0x04 : 0);
    flags |= c.extra_flags;
    d.push_back(flags);
    d.push_back(!def.system && c.type == ColumnType::Text ? 0x01 : 0x00);
    Append32(d, 0);
    const bool boolean = c.type == ColumnType::Boolean;
    Append16(d, fixed && !boolean ? static_cast<uint32_t>(fixed_offset) : 0);
    Append16(d, static_cast<uint32_t>(fixed ? FixedLength(c.type) : c.length));
    if (fixed && !boolean) fixed_offset += FixedLength(c.type);
    if (!fixed) ++var_index;
  }
  for (const ColumnDef& c : def.columns) AppendName(d, c.name);
  for (size_t i = 0; i < def.indexes.size(); ++i) {
    const IndexDef& ix = def.indexes[i];
    Append32(d, 0x0783);
    for (size_t k = 0; k < 10; ++k) {
      if (k < ix.columns.size()) {
        Append16(d, static_cast<uint32_t>(ix.columns[k]));
        d.push_back(ix.descending ? 0 : 1);
      } else {
        Append16(d, 0xFFFF);
        d.push_back(0);
      }
    }
    Append32(d, place.index_maps[i]);
    Append32(d, place.index_roots[i]);
    Append32(d, 0);
    d.push_back(static_cast<uint8_t>(ix.flags | 0x80));
    for (int k = 0; k < 5; ++k) d.push_back(0);
  }
  for (size_t i = 0; i < def.indexes.size(); ++i) {
    Append32(d, kStamp);
    Append32(d, static_cast<uint32_t>(i));
    Append32(d, static_cast<uint32_t>(i));
    d.push_back(0);
    Append32(d, 0xFFFFFFFFu);
    Append32(d, 0);
    d.push_back(4);
    d.push_back(4);
    d.push_back(def.indexes[i].kind);
    Append32(d, 0);
  }
  for (const IndexDef& ix : def.indexes) AppendName(d, ix.name);
  size_t lv = 0;
  for (size_t i = 0; i < def.columns.size(); ++i) {
    if (!IsLongValue(def.columns[i].type)) continue;
    Append16(d, static_cast<uint32_t>(i));
    Append32(d, place.long_value_maps[lv].first);
    Append32(d, place.long_value_maps[lv].second);
    ++lv;
  }
  Append16(d, 0xFFFF);
  if (d.size() + 8 > kPageSize)
    throw JetError(path, "table \"" + def.name + "\": the definition does not fit one page");
  Put32(&d[8], static_cast<uint32_t>(d.size()));
  Put16(&d[2], kPageSize - 8 - static_cast<uint32_t>(d.size()));
  d.resize(kPageSize, 0);
  return d;
}

// An empty leaf: the root of an index without entries.
std::vector<uint8_t> EmptyLeaf(uint32_t definition) {
  std::vector<uint8_t> p(kPageSize, 0);
  p[0] = 4;
  p[1] = 1;
  Put16(&p[2], kPageSize - 0x1E0);
  Put32(&p[4], definition);
  return p;
}

// A data page of usage-map rows (table pointer Owner), Rows of them, empty.
std::vector<uint8_t> MapPage(uint32_t owner, size_t rows) {
  std::vector<uint8_t> p = NewDataPage(kPageSize, owner);
  const std::vector<uint8_t> row(kMapRowLength, 0);
  for (size_t i = 0; i < rows; ++i) InsertRow(p.data(), kPageSize, row);
  return p;
}

uint8_t* MapRow(std::vector<uint8_t>& page, uint32_t row) {
  uint32_t offset, length;
  uint16_t flags;
  SlotBounds(page.data(), kPageSize, row, offset, length, flags);
  return page.data() + offset;
}

void SetMapBit(std::vector<uint8_t>& page, uint32_t row, uint32_t bit, bool value) {
  uint8_t* r = MapRow(page, row);
  if (value)
    r[5 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  else
    r[5 + bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
}

double OleNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double seconds = std::chrono::duration<double>(now).count();
  return 25569.0 + seconds / 86400.0;
}

std::vector<uint8_t> HeaderPage(double created) {
  std::vector<uint8_t> h(kPageSize, 0);
  const uint8_t magic[] = {0x00, 0x01, 0x00, 0x00};
  std::memcpy(&h[0], magic, 4);
  std::memcpy(&h[4], "Standard Jet DB", 16);
  h[0x14] = 1;
  const uint8_t fixed[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                           0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
  std::memcpy(&h[0x18], fixed, sizeof fixed);
  Put16(&h[0x3C], 1252);
  const uint32_t mask = static_cast<uint32_t>(std::floor(created));
  for (uint32_t i = 0; i < 40; i += 4) Put32(&h[0x42 + i], mask);
  Put16(&h[0x6E], 0x0409);
  std::memcpy(&h[0x72], &created, 8);
  Rc4Apply(Header::kMaskKey, 4, &h[Header::kMaskStart], Header::MaskLength(4));
  Put32(&h[0x98], 0x0654);
  std::memcpy(&h[0x9C], "4.0", 4);
  h[0xE00] = 1;
  for (uint32_t i = 0xE01; i < kPageSize; i += 2) h[i] = 1;
  return h;
}

// The engine's four tables, as it defines them.
std::vector<TableDef> EngineTables() {
  using T = ColumnType;
  TableDef objects{"MSysObjects",
                   true,
                   {{"Id", T::Long},
                    {"ParentId", T::Long},
                    {"Name", T::Text, 510},
                    {"Type", T::Integer},
                    {"DateCreate", T::DateTime},
                    {"DateUpdate", T::DateTime},
                    {"Owner", T::Binary, 510, true, false, 0x20},
                    {"Flags", T::Long},
                    {"Database", T::Memo},
                    {"Connect", T::Memo},
                    {"ForeignName", T::Text, 510},
                    {"RmtInfoShort", T::Binary, 510},
                    {"RmtInfoLong", T::OLE},
                    {"Lv", T::OLE},
                    {"LvProp", T::OLE},
                    {"LvModule", T::OLE},
                    {"LvExtra", T::OLE}},
                   {{"ParentIdName", {1, 2}, 0x01, 0}, {"Id", {0}, 0x01, 1}}};
  TableDef aces{"MSysACEs",
                true,
                {{"ObjectId", T::Long},
                 {"SID", T::Binary, 510, true, false, 0x20},
                 {"ACM", T::Long},
                 {"FInheritable", T::Boolean}},
                {{"ObjectId", {0}, 0x08, 0}}};
  TableDef queries{"MSysQueries",
                   true,
                   {{"ObjectId", T::Long},
                    {"Attribute", T::Byte},
                    {"Order", T::Binary, 510},
                    {"Name1", T::Text, 510},
                    {"Name2", T::Text, 510},
                    {"Expression", T::Memo},
                    {"Flag", T::Integer},
                    {"LvExtra", T::Long}},
                   {{"ObjectIdAttribute", {0, 1, 2}, 0x01, 1}}};
  TableDef relationships{
      "MSysRelationships",
      true,
      {{"szRelationship", T::Text, 510},
       {"grbit", T::Long},
       {"ccolumn", T::Long},
       {"icolumn", T::Long},
       {"szObject", T::Text, 510},
       {"szColumn", T::Text, 510},
       {"szReferencedObject", T::Text, 510},
       {"szReferencedColumn", T::Text, 510}},
      {{"szRelationship", {0}, 0x02, 0}, {"szObject", {4}, 0x02, 0}, {"szReferencedObject", {6}, 0x02, 0}}};
  std::vector<TableDef> tables = {objects, aces, queries, relationships};
  for (TableDef& t : tables)
    for (ColumnDef& c : t.columns) c.extra_flags |= 0x10;
  return tables;
}

size_t MapRowsOf(const TableDef& def) {
  size_t n = 2 + def.indexes.size();
  for (const ColumnDef& c : def.columns)
    if (IsLongValue(c.type)) n += 2;
  return n;
}

// Map rows of a table in the engine's order: owned, free, long-value maps, index maps.
TablePlace PlaceMaps(const TableDef& def, uint32_t map_page, uint32_t& next_row) {
  TablePlace place;
  auto take = [&]() { return (map_page << 8) | next_row++; };
  place.owned_map = take();
  place.free_map = take();
  for (const ColumnDef& c : def.columns)
    if (IsLongValue(c.type)) {
      const uint32_t owned = take();
      place.long_value_maps.emplace_back(owned, take());
    }
  for (size_t i = 0; i < def.indexes.size(); ++i) place.index_maps.push_back(take());
  return place;
}

std::vector<std::pair<int, Value>> CatalogueRow(uint32_t id, uint32_t parent, const std::string& name,
                                                int type, double when, const std::string& owner,
                                                uint32_t flags) {
  return {{0, Value::Long(static_cast<int32_t>(id))},
          {1, Value::Long(static_cast<int32_t>(parent))},
          {2, Value::Text(name)},
          {3, Value::Integer(static_cast<int16_t>(type))},
          {4, Value::DateTime(when)},
          {5, Value::DateTime(when)},
          {6, Value::Binary(owner)},
          {7, Value::Long(static_cast<int32_t>(flags))}};
}

struct AccessRight {
  uint32_t object;
  uint32_t rights;
  uint16_t holder;
  bool inheritable;
};

// The rights the engine grants on its own objects (holders by their 2-byte id).
constexpr AccessRight kEngineRights[] = {
    {2, 0x00060000, 0x8B64, false},
    {3, 0x00060000, 0x8B64, false},
    {4, 0x00060000, 0x8B64, false},
    {5, 0x000E0000, 0x8B64, false},
    {kTablesContainer, 0x000F00FE, 0x8E65, true},
    {kTablesContainer, 0x00060001, 0x8B64, false},
    {kRelationshipsContainer, 0x000F00FE, 0x8E65, true},
    {kRelationshipsContainer, 0x00060001, 0x8B64, false},
    {kDatabasesContainer, 0x00060000, 0x8B64, false},
    {kDatabaseObject, 0x0006000E, 0x8B64, false},
    {kDatabaseObject, 0x0000000E, 0x8B65, false},
    {4, 0x00000014, 0x8B65, false},
    {5, 0x00000014, 0x8B65, false},
    {2, 0x00000014, 0x8B65, false},
    {kTablesContainer, 0x000FFEFF, 0x8B65, true},
    {kRelationshipsContainer, 0x000FFFFF, 0x8B65, true},
};

// The key of a name in the catalogue's name index; false with Why set when it has none.
bool NameKey(const std::string& name, std::string& key, std::string* why) {
  key.clear();
  return AppendKeyColumn(key, ColumnType::Text, true, Value::Text(name), why);
}

}  // namespace

void CreateDatabase(const std::string& path) {
  if (rtl::FileExists(path)) throw JetError(path, "cannot create the database: the file exists");
  std::string temp;
  {
    rtl::FileHandle file = rtl::FileHandle::CreateTempBeside(path, temp);
    const double created = OleNow();
    const std::vector<TableDef> tables = EngineTables();
    // Pages: 0 header, 1 global map, 2..5 definitions, 6 usage maps, then index roots.
    std::vector<std::vector<uint8_t>> pages;
    pages.push_back(HeaderPage(created));
    pages.push_back(MapPage(1, 2));
    size_t map_rows = 0;
    for (const TableDef& t : tables) map_rows += MapRowsOf(t);
    std::vector<TablePlace> places;
    uint32_t next_row = 0;
    for (const TableDef& t : tables) places.push_back(PlaceMaps(t, 6, next_row));
    std::vector<uint8_t> maps = MapPage(0, map_rows);
    uint32_t next_page = 7;
    for (size_t i = 0; i < tables.size(); ++i) {
      places[i].definition = static_cast<uint32_t>(2 + i);
      for (size_t k = 0; k < tables[i].indexes.size(); ++k) {
        places[i].index_roots.push_back(next_page);
        SetMapBit(maps, places[i].index_maps[k] & 0xFF, next_page, true);
        ++next_page;
      }
    }
    for (size_t i = 0; i < tables.size(); ++i) pages.push_back(BuildDefinition(temp, tables[i], places[i]));
    pages.push_back(maps);
    for (size_t i = 0; i < tables.size(); ++i)
      for (size_t k = 0; k < tables[i].indexes.size(); ++k) pages.push_back(EmptyLeaf(places[i].definition));
    // The global map: every page past the file's end is free.
    for (uint32_t p = static_cast<uint32_t>(pages.size()); p < 64 * 8; ++p) SetMapBit(pages[1], 0, p, true);
    for (size_t p = 0; p < pages.size(); ++p)
      if (file.PWrite(pages[p].data(), kPageSize, static_cast<int64_t>(p * kPageSize)) != kPageSize)
        throw JetError(path, "cannot write the new database: " + rtl::SysErrorMessage(errno));
    if (!file.Close()) throw JetError(path, "cannot write the new database: " + rtl::SysErrorMessage(errno));
  }
  try {
    // The catalogue rows and access rights go in through the writer, keys and all.
    std::unique_ptr<PageFile> pages = PageFile::Open(temp, true);
    WriteState state(*pages);
    std::unique_ptr<Table> objects = ReadTableDef(*pages, 2, "MSysObjects");
    std::unique_ptr<Table> aces = ReadTableDef(*pages, 3, "MSysACEs");
    TableWriter& catalogue = state.For(*objects);
    const double when = OleNow();
    catalogue.Append(*objects, CatalogueRow(kTablesContainer, kContainersParent, "Tables", 3, when,
                                            kOwnerObjects, kSystemFlags));
    catalogue.Append(*objects, CatalogueRow(kDatabasesContainer, kContainersParent, "Databases", 3, when,
                                            kOwnerObjects, kSystemFlags));
    catalogue.Append(*objects, CatalogueRow(kRelationshipsContainer, kContainersParent, "Relationships", 3,
                                            when, kOwnerObjects, kSystemFlags));
    catalogue.Append(*objects, CatalogueRow(kDatabaseObject, kDatabasesContainer, "MSysDb", 2, when,
                                            kOwnerDatabase, kSystemFlags));
    const char* names[] = {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships"};
    for (uint32_t i = 0; i < 4; ++i)
      catalogue.Append(*objects,
                       CatalogueRow(2 + i, kTablesContainer, names[i], 1, when, kOwnerObjects, kSystemFlags));
    TableWriter& rights = state.For(*aces);
    for (const AccessRight& r : kEngineRights) {
      const std::string holder{static_cast<char>(r.holder & 0xFF), static_cast<char>(r.holder >> 8)};
      rights.Append(*aces, {{0, Value::Long(static_cast<int32_t>(r.object))},
                            {1, Value::Binary(holder)},
                            {2, Value::Long(static_cast<int32_t>(r.rights))},
                            {3, Value::Boolean(r.inheritable)}});
    }
  } catch (...) {
    rtl::DeleteFile(temp);
    throw;
  }
  if (!rtl::RenameFile(temp, path)) {
    const int error = errno;
    rtl::DeleteFile(temp);
    throw JetError(path, "cannot create the database: " + rtl::SysErrorMessage(error));
  }
}

void CreateTable(Database& db, const TableSpec& spec) {
  const std::string& path = db.Path();
  auto refuse = [&](const std::string& what) {
    throw JetError(path, "cannot create table \"" + spec.name + "\": " + what);
  };
  if (spec.name.empty() || spec.name.size() > 64) refuse("a table name has 1 to 64 characters");
  if (db.FindTable(spec.name) || db.IsQuery(spec.name)) refuse("an object of that name exists");
  std::string key, why, other_key;
  if (!NameKey(spec.name, key, &why)) refuse(why);
  // The catalogue's name index is unique and its keys ignore case, width and
  // the characters the General order ignores: refuse before anything is written.
  std::vector<std::string> names = db.TableNames();
  for (const Table* t : db.AllTables()) names.push_back(t->name);
  for (const std::string& other : names)
    if (NameKey(other, other_key, nullptr) && other_key == key)
      refuse("its name sorts as that of \"" + other + "\", which exists");
  if (spec.columns.empty()) refuse("a table needs at least one column");
  if (spec.columns.size() > 255) refuse("a table has at most 255 columns");
  TableDef def;
  def.name = spec.name;
  for (const ColumnSpec& c : spec.columns) {
    for (const ColumnDef& other : def.columns)
      if (rtl::AsciiSameText(other.name, c.name)) refuse("column \"" + c.name + "\" is listed twice");
    if (c.name.empty() || c.name.size() > 64) refuse("a column name has 1 to 64 characters");
    ColumnDef col{c.name, c.type, 0, !c.required, c.autonumber};
    switch (c.type) {
      case ColumnType::Text:
        if (c.length < 1 || c.length > 255) refuse("column \"" + c.name + "\": Text length must be 1..255");
        col.length = 2 * c.length;
        break;
      case ColumnType::Boolean:
      case ColumnType::Byte:
      case ColumnType::Integer:
      case ColumnType::Long:
      case ColumnType::Currency:
      case ColumnType::Single:
      case ColumnType::Double:
      case ColumnType::DateTime:
      case ColumnType::Memo: break;
      default: refuse("column \"" + c.name + "\": " + ColumnTypeName(c.type) + " columns are not supported");
    }
    if (c.autonumber && c.type != ColumnType::Long)
      refuse("column \"" + c.name + "\": only Long columns count up");
    if (c.type == ColumnType::Boolean) col.nullable = false;
    def.columns.push_back(col);
  }
  bool have_primary = false;
  for (const IndexSpec& ix : spec.indexes) {
    IndexDef d;
    d.name = ix.name;
    d.descending = ix.descending;
    if (ix.name.empty() || ix.name.size() > 64) refuse("an index name has 1 to 64 characters");
    if (ix.columns.empty() || ix.columns.size() > 10)
      refuse("index \"" + ix.name + "\" needs 1 to 10 columns");
    for (const IndexDef& other : def.indexes)
      if (rtl::AsciiSameText(other.name, ix.name)) refuse("index \"" + ix.name + "\" is listed twice");
    for (const std::string& name : ix.columns) {
      int found = -1;
      for (size_t i = 0; i < def.columns.size(); ++i)
        if (rtl::AsciiSameText(def.columns[i].name, name)) found = static_cast<int>(i);
      if (found < 0) refuse("index \"" + ix.name + "\": no column \"" + name + "\"");
      const ColumnType t = def.columns[found].type;
      if (t == ColumnType::Memo)
        refuse("index \"" + ix.name + "\": " + ColumnTypeName(t) + " columns cannot be indexed");
      d.columns.push_back(found);
    }
    if (ix.primary) {
      if (have_primary) refuse("a table has one primary key");
      have_primary = true;
      d.flags = 0x01 | 0x08;
      d.kind = 1;
    } else if (ix.unique) {
      d.flags = 0x01;
    }
    def.indexes.push_back(d);
  }
  if (def.indexes.size() > 32) refuse("a table has at most 32 indexes");

  Writer& w = db.Writes().writer();
  const Table* objects = db.FindTable("MSysObjects");
  if (!objects) throw JetError(path, "the catalogue MSysObjects is missing");
  // The definition, its map page, the index roots and the catalogue row must all fit.
  TableWriter& catalogue = db.Writes().For(*objects);
  catalogue.ReservePages(*objects, 3 + def.indexes.size(), objects->real_indexes.size(),
                         2 + def.indexes.size(), "a new table in");
  // Checked: now allocate and write. Definition, map rows, empty index roots.
  const uint32_t definition = w.Allocate(nullptr);
  const uint32_t map_page = w.Allocate(nullptr);
  uint32_t next_row = 0;
  TablePlace place = PlaceMaps(def, map_page, next_row);
  place.definition = definition;
  w.PutBytes(map_page, MapPage(0, next_row));
  for (size_t i = 0; i < def.indexes.size(); ++i) {
    const uint32_t root = w.Allocate(&w.Map(place.index_maps[i]));
    w.PutBytes(root, EmptyLeaf(definition));
    place.index_roots.push_back(root);
  }
  w.PutBytes(definition, BuildDefinition(path, def, place));
  const double when = OleNow();
  catalogue.Append(*objects,
                   CatalogueRow(definition, kTablesContainer, spec.name, 1, when, kOwnerObjects, 0));
  db.Reload();
}

}  // namespace jet
