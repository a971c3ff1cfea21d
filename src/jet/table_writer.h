// Writing rows of one Jet 4 table in place: append, delete all, update
// columns (fixed-width ones; Text and Binary ones while the row still fits its
// page), with every index of the table kept exact after each call.
//
// Format facts (checked on the samples in fixtures/mdb):
//  - The definition keeps the live row count at 16 and the last autonumber
//    value used at 20; real-index slots (12 bytes from 63) keep the count of
//    distinct keys at +4. A chained definition joins its pages: the first
//    whole, each next from its byte 8.
//  - The table's data pages are the pages of its owned-pages map whose type is
//    01 and whose table pointer names the definition. The free-space map lists
//    the owned pages that still have room: a page leaves it when a row no
//    longer fits, and comes back when its rows are deleted.
//  - Real-index flags: 0x01 unique, 0x02 ignore nulls, 0x08 required.
//
// Every call checks first (values, required columns, keys, unique indexes) and
// writes after, so a refused row leaves the file as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "jet/database.h"

namespace jet {

class PageFile;
class Writer;
class UsageMap;
class IndexEditor;

class TableWriter {
 public:
  TableWriter(Writer& writer, const Table& table);
  ~TableWriter();

  RowId Append(const Table& table, const std::vector<std::pair<int, Value>>& values);
  void DeleteAll(const Table& table);
  // Old holds the row's current values.
  void Update(const Table& table, RowId id, const std::vector<Value>& old,
              const std::vector<std::pair<int, Value>>& values);

  // What an appended row gets in the columns it does not set (Null = nothing);
  // Table::columns order. Known once SetDefaults ran.
  bool DefaultsKnown() const { return defaults_known_; }
  void SetDefaults(std::vector<Value> defaults) {
    defaults_ = std::move(defaults);
    defaults_known_ = true;
  }

  // The editor of real index I (tests and the creator).
  IndexEditor& Index(size_t i) { return *indexes_.at(i); }

  // Refuses the call (Writer::Reserve) unless the file can grow by what it may
  // add: Pages of rows and long values, Indexes inserts, Maps usage maps touched.
  void ReservePages(const Table& table, uint64_t pages, size_t indexes, size_t maps, const char* what);

 private:
  struct Keys {
    std::vector<std::string> key;  // per real index
    std::vector<bool> stored;      // false: an ignore-nulls index skips this row
  };
  // Keys of the real indexes (only those marked in Only, when given).
  Keys KeysOf(const Table& table, const std::vector<Value>& values, const std::vector<bool>* only) const;
  std::string IndexName(const Table& table, size_t real) const;
  void CheckRequired(const Table& table, const std::vector<Value>& values,
                     const std::vector<bool>* only) const;
  void PatchDefinition(uint32_t offset, uint32_t value);
  void WriteCounters(const Table& table, uint32_t rows, uint32_t autonumber);
  uint32_t PlaceRow(const std::vector<uint8_t>& row, uint16_t& slot);
  // Writes Data to the long-value pages of column Number; returns the field bytes.
  std::string StoreLongValue(const Table& table, int number, const std::string& data);
  size_t LongValueCapacity() const;            // data bytes of one long-value row
  uint64_t LongValueRows(size_t bytes) const;  // rows a long value of Bytes takes
  uint32_t PutLongValueRow(const Table& table, int number, const std::vector<uint8_t>& row);
  void ReadLongValueMaps();

  Writer& writer_;
  std::string path_;
  uint32_t definition_page_;
  std::vector<uint32_t> definition_pages_;
  std::unordered_set<uint32_t> touched_;  // definition pages patched, not yet written
  UsageMap& owned_;
  UsageMap& free_;
  std::vector<uint32_t> data_pages_;  // ascending
  size_t hint_ = 0;                   // pages before it had no room last time
  std::vector<std::unique_ptr<IndexEditor>> indexes_;
  std::vector<Value> defaults_;
  struct LongValueMaps {
    uint32_t owned = 0, free = 0;
    uint32_t last_page = 0;       // where the last long value went
    std::vector<uint32_t> empty;  // pages emptied by DeleteAll, taken before new ones
  };
  std::unordered_map<int, LongValueMaps> long_value_maps_;  // by column number
  bool defaults_known_ = false;
};

}  // namespace jet

namespace jet {

// Everything the writer keeps for one open database.
class WriteState {
 public:
  explicit WriteState(PageFile& pages);
  ~WriteState();
  Writer& writer() { return *writer_; }
  TableWriter& For(const Table& table);
  // Forgets what it knows of a table (after its definition changed).
  void Forget(uint32_t definition_page) { tables_.erase(definition_page); }
  // Ends a call: the page copies it left are let go past a few megabytes.
  void EndCall();
  static constexpr size_t kWorkingCopiesKept = 1024;

 private:
  std::unique_ptr<Writer> writer_;
  std::unordered_map<uint32_t, std::unique_ptr<TableWriter>> tables_;
};

}  // namespace jet
