// The Access (.mdb) database engine: the one header the rest of the program
// uses. Reads Jet 3 (Access 97) and Jet 4 (Access 2000/2003) files; writes
// Jet 4 files in place; creates new Jet 4 databases and tables.
//
// Layers below this header, one per file, each stating the on-disk format it
// owns: page_file (page I/O and page encoding), header (page 0), usage_map,
// table_def (table definition pages), row_codec (data rows and long values),
// text_codec (stored text), table_scan (a table's rows in storage order),
// catalogue (MSysObjects), index_pages (reading index trees), index_key (key
// bytes), check (integrity check); the writer's layers are named in
// table_writer.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtl/exception.h"

namespace jet {

// Every failure of the engine: a message naming the file and what is wrong.
class JetError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
  // "Database "<path>": <what>"
  JetError(const std::string& path, const std::string& what);
  const char* ClassName() const noexcept override { return "JetError"; }
};

// Column types with the values stored in table definitions.
enum class ColumnType : uint8_t {
  Boolean = 1,
  Byte = 2,
  Integer = 3,
  Long = 4,
  Currency = 5,
  Single = 6,
  Double = 7,
  DateTime = 8,
  Binary = 9,
  Text = 10,
  OLE = 11,
  Memo = 12,
  Guid = 15,  // Replication ID
  Numeric = 16,
};
const char* ColumnTypeName(ColumnType type);

// A typed value as stored: Null, Boolean, an integer (Byte/Integer/Long),
// Currency (scaled by 10,000), Single/Double, DateTime (days since 1899-12-30
// as a double), Text/Memo (UTF-8), Binary/OLE (bytes), Guid (16 bytes as
// stored), Numeric (decimal text, e.g. "-12.50").
class Value {
 public:
  Value() = default;  // Null
  static Value Null() { return Value(); }
  static Value Boolean(bool v) { return Value(ColumnType::Boolean, int64_t{v ? 1 : 0}); }
  static Value Byte(uint8_t v) { return Value(ColumnType::Byte, int64_t{v}); }
  static Value Integer(int16_t v) { return Value(ColumnType::Integer, int64_t{v}); }
  static Value Long(int32_t v) { return Value(ColumnType::Long, int64_t{v}); }
  static Value Currency(int64_t scaled) { return Value(ColumnType::Currency, scaled); }
  static Value Single(float v) { return Value(ColumnType::Single, static_cast<double>(v)); }
  static Value Double(double v) { return Value(ColumnType::Double, v); }
  static Value DateTime(double days) { return Value(ColumnType::DateTime, days); }
  static Value Text(std::string utf8) { return Value(ColumnType::Text, std::move(utf8)); }
  static Value Memo(std::string utf8) { return Value(ColumnType::Memo, std::move(utf8)); }
  static Value Binary(std::string bytes) { return Value(ColumnType::Binary, std::move(bytes)); }
  static Value OLE(std::string bytes) { return Value(ColumnType::OLE, std::move(bytes)); }
  static Value Guid(const std::array<uint8_t, 16>& bytes);
  static Value Numeric(std::string decimal) { return Value(ColumnType::Numeric, std::move(decimal)); }

  bool IsNull() const { return null_; }
  ColumnType Type() const { return type_; }  // meaningless when IsNull()
  bool IsInteger() const;                    // Boolean, Byte, Integer, Long, Currency (raw scaled)
  bool IsFloat() const;                      // Single, Double, DateTime
  bool IsString() const;                     // Text, Memo, Binary, OLE, Guid, Numeric

  bool AsBool() const { return int_ != 0; }
  int64_t AsInt64() const { return int_; }              // integers; Currency as stored (scaled)
  double AsDouble() const;                              // floats; integers converted; Currency / 10,000
  const std::string& AsText() const { return text_; }   // Text/Memo UTF-8; bytes otherwise
  const std::string& AsBytes() const { return text_; }  // Binary/OLE/Guid bytes
  // A display form (integers in decimal, text as is, Null as ""), for messages and tools.
  std::string ToString() const;

  bool operator==(const Value& other) const;

  // In-place setters, so a reader can reuse one row's storage across rows.
  void SetNull() { null_ = true; }
  void SetInt(ColumnType type, int64_t v) { type_ = type, null_ = false, int_ = v; }
  void SetFloat(ColumnType type, double v) { type_ = type, null_ = false, double_ = v; }
  std::string& SetString(ColumnType type) {
    type_ = type, null_ = false;
    text_.clear();
    return text_;
  }

 private:
  Value(ColumnType type, int64_t v) : type_(type), null_(false), int_(v) {}
  Value(ColumnType type, double v) : type_(type), null_(false), double_(v) {}
  Value(ColumnType type, std::string s) : type_(type), null_(false), text_(std::move(s)) {}

  ColumnType type_ = ColumnType::Long;
  bool null_ = true;
  int64_t int_ = 0;
  double double_ = 0;
  std::string text_;
};

// A Date/Time value (days since 1899-12-30; the fraction is the time of day,
// also for days before that date) as calendar fields, to the nearest second.
struct DateTimeParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  int weekday = 6;    // 0 = Sunday
  int yearday = 363;  // 0 = 1 January
};
DateTimeParts SplitDateTime(double days);

struct Column {
  std::string name;  // as stored
  ColumnType type = ColumnType::Long;
  // The type code as stored. A code outside ColumnType (Access's own tables use
  // 0x11) is presented as Binary: its raw bytes.
  uint8_t stored_type = 4;
  bool known_type() const { return stored_type == static_cast<uint8_t>(type); }
  int number = 0;        // column number in the row (gaps after deleted columns)
  int var_index = 0;     // slot among the variable-length columns
  int fixed_offset = 0;  // offset among the fixed-length data
  int length = 0;        // bytes (Text: Jet 4 stores 2 per character)
  bool nullable = true;
  bool autonumber = false;
  bool fixed = true;                 // stored in the fixed part of the row
  bool compressed = false;           // Jet 4 text: compressed UCS-2 allowed
  uint8_t flags = 0;                 // raw column flags byte
  uint16_t sort_order = 0;           // text columns: collation of their keys
  uint8_t sort_version = 0;          // Jet 4 text columns: version of that collation
  uint16_t code_page = 0;            // Jet 3 text columns
  uint8_t precision = 0, scale = 0;  // Numeric
};

struct IndexColumn {
  int column = 0;  // position in Table::columns
  bool ascending = true;
};

// A real index: the stored B-tree. Several logical indexes may share one.
struct RealIndex {
  int number = 0;
  std::vector<IndexColumn> columns;
  uint32_t unique_count = 0;  // distinct keys, as stored
  uint32_t usage_map = 0;     // page << 8 | row of its own usage map
  uint32_t first_page = 0;    // root page of the tree
  uint8_t flags = 0;          // 0x01 unique, 0x02 ignore nulls, 0x08 required
};

// A logical index: a name with a kind, mapped onto a real index.
struct Index {
  std::string name;  // as stored
  int number = 0;
  int real_index = 0;  // position in Table::real_indexes
  uint8_t kind = 0;    // 1 primary key, 2 foreign-key reference, 0 otherwise
  bool primary() const { return kind == 1; }
  // Foreign-key fields, as stored.
  uint32_t rel_index = 0, rel_table = 0;
  uint8_t cascade_update = 0, cascade_delete = 0;
};

class Table {
 public:
  std::string name;              // as stored in the catalogue
  uint32_t definition_page = 0;  // first page of the table definition
  uint32_t catalogue_id = 0;     // MSysObjects Id
  bool system = false;           // an engine table (MSys*), or flagged as system
  char table_type = 'N';         // 'N' user, 'S' system (from the definition)
  uint32_t row_count = 0;        // as stored in the definition
  uint32_t autonumber = 0;       // last autonumber value used
  int variable_columns = 0;
  std::vector<Column> columns;  // in the order the engine presents them
  std::vector<RealIndex> real_indexes;
  std::vector<Index> indexes;              // logical indexes, in stored order
  uint32_t owned_pages_map = 0;            // page << 8 | row
  uint32_t free_space_map = 0;             // page << 8 | row
  std::vector<uint32_t> definition_pages;  // every page of the chained definition

  // Case-insensitive (ASCII) lookup; -1 / nullptr when missing.
  int FindColumn(const std::string& name) const;
  const Column* FindColumnPtr(const std::string& name) const;
  const Index* FindIndex(const std::string& name) const;
};

struct RowId {
  uint32_t page = 0;
  uint16_t row = 0;
  bool operator==(const RowId&) const = default;
};

struct Row {
  RowId id;
  std::vector<Value> values;  // in the table's column order
};

class PageFile;
class Catalogue;
class WriteState;  // the writer's, see table_writer.h

class Database {
 public:
  // Opens Path (read-only, or read/write for the writer). Throws JetError when the
  // file is not a database, is truncated or is damaged in what opening reads.
  static std::unique_ptr<Database> Open(const std::string& path, bool writable = false);
  // Opens a file image held in memory, read-only (the fuzz targets); Name stands for the path in messages.
  static std::unique_ptr<Database> OpenImage(const std::string& name, const std::string& bytes);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& Path() const;
  int JetVersion() const;  // 3 or 4
  int CodePage() const;    // the header's code page (Jet 3 text)
  bool Writable() const;

  // User tables and queries (views), stored spelling, catalogue order; system objects excluded.
  std::vector<std::string> TableNames() const;
  // User tables only (no queries), stored spelling, catalogue order.
  std::vector<std::string> UserTableNames() const;
  bool IsQuery(const std::string& name) const;
  // Case-insensitive; GetTable throws JetError when missing or a query. A
  // definition is read on first use: both throw JetError when it is damaged.
  const Table& GetTable(const std::string& name) const;
  const Table* FindTable(const std::string& name) const;  // also system tables
  // Every table the catalogue lists, system tables included.
  std::vector<const Table*> AllTables() const;

  // Live rows in storage order (owned pages ascending, row slots ascending). A
  // row moved to another page (an overflow row) comes at its stub's place and
  // keeps the stub's RowId, the address its index entries name.
  // The Row passed is reused between calls: copy what must outlive the call.
  void ForEachRow(const Table& table, const std::function<void(const Row&)>& visit) const;
  std::vector<Row> ReadAll(const Table& table) const;
  Row ReadRow(const Table& table, RowId id) const;  // throws when the slot holds no live row
  uint32_t CountRows(const Table& table) const;     // live rows, by reading the pages

  // Writer (Jet 4 only): every call leaves a complete, valid file on disk when it returns.
  void DeleteAllRows(const Table& table);
  RowId AppendRow(const Table& table, const std::vector<std::pair<int /*column index*/, Value>>& values);
  void UpdateRow(const Table& table, RowId id, const std::vector<std::pair<int, Value>>& values);

  // For the engine's own layers (writer, check).
  PageFile& Pages() const { return *pages_; }
  // Reads the catalogue again, and each definition again on its next use (after
  // the writer changed them): Table references taken before are invalid.
  void Reload();
  // The writer's working state (page copies, index images), made on the first write.
  WriteState& Writes();

 private:
  Database();
  std::unique_ptr<PageFile> pages_;
  std::unique_ptr<Catalogue> catalogue_;
  std::unique_ptr<WriteState, void (*)(WriteState*)> writes_{nullptr, nullptr};
  bool writable_ = false;
};

// Creating (writer): a new empty Jet 4 database, and tables in it.
void CreateDatabase(const std::string& path);
struct ColumnSpec {
  std::string name;
  ColumnType type;
  int length = 0;
  bool required = false;
  bool autonumber = false;
};
struct IndexSpec {
  std::string name;
  std::vector<std::string> columns;
  bool primary = false;
  bool unique = false;
  bool descending = false;  // every column of the index sorts descending
};
struct TableSpec {
  std::string name;
  std::vector<ColumnSpec> columns;
  std::vector<IndexSpec> indexes;
};
// Adds a table (Long, Integer, Byte, Text(1..255), Memo and the other fixed-size
// types; keys on numbers, dates and text in the General sort order). The
// catalogue is read again afterwards (Database::Reload): Table references taken
// before are invalid.
void CreateTable(Database& db, const TableSpec& spec);

// The most a database file may hold: 2 GB (2^31 bytes), as in Access. A write
// that would take a file past the limit is refused with a JetError before it
// writes anything, and the file stays as it was.
constexpr uint64_t kDatabaseSizeLimit = uint64_t{1} << 31;
uint64_t DatabaseSizeLimit();
// Sets the limit for every database of the process (tests reach it without
// writing 2 GB); returns the previous one.
uint64_t SetDatabaseSizeLimit(uint64_t bytes);
// "2 GB" for the standard limit, else the limit in bytes: for messages.
std::string DatabaseSizeLimitText();

// Integrity check of a file the engine wrote: every invariant the engine relies
// on, leftovers included (the engine leaves none); empty result = sound.
std::vector<std::string> Check(const std::string& path);
// The check of any file: its problems (damage), apart from the leftovers Access
// leaves in its own files and reclaims when it compacts (pages in use that
// nothing owns, stored row counts of its own tables off from their rows), with
// notes on what could not be verified (index keys the engine cannot compute)
// and what was seen.
struct CheckReport {
  std::vector<std::string> problems;
  std::vector<std::string> notes;
  std::vector<std::string> leftovers;
};
CheckReport CheckDatabase(const std::string& path);
CheckReport CheckDatabase(const Database& db);

}  // namespace jet
