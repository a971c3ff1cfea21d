// The integrity check: every invariant of a database file the engine relies on.
//
// Invariants (each holds on every Access-made sample in fixtures/mdb):
//  - Pages: page 0 is the header; page 1 holds the global map (row 0, bit set =
//    page free). Every page some structure uses (table definitions, the data
//    pages of owned-pages maps, index pages, bitmap pages of reference maps,
//    the pages holding map rows and long values) has exactly one owner, and
//    no used page is marked free. Data pages that hold maps or long values are
//    shared by design: they are checked for being data pages, not for a sole
//    owner.
//  - Tables: every page of an owned-pages map is a data page whose definition
//    pointer names the table, and every data page the global map counts as in
//    use that names the table is in its owned-pages map; the free-space map
//    lists only owned pages; every row decodes; the stored row count equals the
//    live rows; the stored last autonumber is not below any row's.
//  - Leftovers: Access leaves pages in use that nothing reaches (blank pages,
//    older definition pages, emptied long-value pages) until it compacts, and
//    lets the stored row counts of its own tables other than the catalogue
//    differ from their rows. Such findings lose no data and are reported apart
//    from the problems; Check(path), for files the engine wrote, counts them
//    as problems. Long-value pages whose values are all gone are only counted
//    in a note.
//  - Jet 4 table definitions on one page: free space = page size - 8 - the
//    definition's length (4 bytes at 8). (Jet 3 keeps "VC" in place of free space.)
//  - Data pages: free space = page size - row-table start - 2 per row - bytes
//    of rows; row offsets lie inside the page and do not overlap.
//  - Jet 4 Memo/OLE columns: the definition names two maps per column (its
//    long-value pages, and those with room); each is read and claimed like the
//    table's maps, names only long-value pages, and the second only pages of
//    the first.
//  - Indexes: the tree's pages are index pages of the table, all in the
//    index's usage map; leaves chain by previous/next pointers in order, the
//    root's tail names the last leaf; each page's free-space field is right;
//    entries are sorted by key bytes (ties by row pointer); every entry names a
//    live row, every live row appears exactly once (rows whose key columns are
//    all Null may be left out of an ignore-nulls index); each key equals the key
//    computed from the row's values where the engine can compute it (numbers,
//    dates, short Binary values, and text in the General sort order: every
//    character in Jet 4, the characters index_key knows in Jet 3); elsewhere
//    the key is counted as not verified in a note.
//
// Not checked, because Access's own files do not keep it: the distinct-key count
// stored beside each real index (stale after deletes in several samples), and
// the free space of definitions spanning pages and of Jet 3 definitions.
//
// A problem is reported in words naming the page, table or index; the check
// goes on after a problem wherever the rest can still be read.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "jet/bytes.h"
#include "jet/catalogue.h"
#include "jet/database.h"
#include "jet/index_key.h"
#include "jet/index_pages.h"
#include "jet/page_file.h"
#include "jet/row_codec.h"
#include "jet/table_def.h"
#include "jet/table_scan.h"
#include "jet/usage_map.h"

namespace jet {

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

constexpr uint32_t kLval = 0x4C41564C;  // "LVAL" as a little-endian number
const char* const kSharedOwner = "rows of maps or long values";

// The key a row's values give for a real index; false when it cannot be
// computed. The writer's own computation, in the file's format.
bool ComputeKey(bool jet4, const Table& t, const RealIndex& r, const std::vector<Value>& values,
                std::string& key) {
  return TryIndexKey(t, r, values, key, nullptr, jet4 ? KeyFormat::Jet4 : KeyFormat::Jet3);
}

class Checker {
 public:
  explicit Checker(const Database& db) : db_(db), pages_(db.Pages()), owner_(pages_.PageCount()) {}

  std::vector<std::string> Run() {
    Claim(0, "the header");
    Claim(1, "the global usage map");
    ReadGlobalMap();
    // One pass over the pages in use: the data pages each definition page is named by.
    for (uint32_t p = 2; p < pages_.PageCount(); ++p) {
      if (IsFree(p)) continue;
      PageRef page = pages_.Get(p);
      if ((*page)[0] == 0x01) data_pages_of_[Le32(page->data() + 4)].push_back(p);
    }
    for (const Table* t : db_.AllTables()) Guard("table \"" + t->name + "\"", [&] { CheckTable(*t); });
    for (uint32_t p = 0; p < pages_.PageCount(); ++p)
      if (!owner_[p].empty() && IsFree(p))
        Problem("page " + std::to_string(p) + " (" + owner_[p] + ") is marked free in the global map");
    if (unverified_keys_ > 0)
      notes_.push_back("note: key bytes not verified for " + std::to_string(unverified_keys_) +
                       " index entries (keys the engine cannot compute)");
    // Pages in use that nothing reaches: long-value pages (and pages of map
    // rows) whose rows are all gone are noted; anything else is a leftover.
    size_t spare = 0;
    for (uint32_t p = 2; p < pages_.PageCount(); ++p) {
      if (!owner_[p].empty() || IsFree(p)) continue;
      PageRef page = pages_.Get(p);
      const uint32_t definition = Le32(page->data() + 4);
      if ((*page)[0] == 0x01 && (definition == kLval || definition == 0))
        ++spare;
      else
        Leftover("page " + std::to_string(p) + " (type " + std::to_string((*page)[0]) +
                 ") is in use but no structure owns it");
    }
    if (spare) notes_.push_back("note: " + std::to_string(spare) + " long-value pages hold no live value");
    if (lv_counts_.inline_values + lv_counts_.single_row + lv_counts_.chained > 0)
      notes_.push_back("note: long values: " + std::to_string(lv_counts_.inline_values) + " inline, " +
                       std::to_string(lv_counts_.single_row) + " on one row, " +
                       std::to_string(lv_counts_.chained) + " chained");
    if (verified_keys_ > 0)
      notes_.push_back("note: key bytes verified for " + std::to_string(verified_keys_) + " index entries");
    return problems_;
  }

  const std::vector<std::string>& Notes() const { return notes_; }
  const std::vector<std::string>& Leftovers() const { return leftovers_; }

 private:
  void Problem(const std::string& what) { problems_.push_back(what); }
  void Leftover(const std::string& what) { leftovers_.push_back(what); }

  template <typename F>
  void Guard(const std::string& where, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      Problem(where + ": " + e.what());
    }
  }

  bool IsFree(uint32_t page) const { return page < free_.size() && free_[page]; }

  void Claim(uint32_t page, const std::string& who) {
    if (page >= owner_.size()) {
      Problem(who + " uses page " + std::to_string(page) + ", past the end of the file (" +
              std::to_string(owner_.size()) + " pages)");
      return;
    }
    // A page that so far only held map rows or long values may also be a table's data page.
    if (!owner_[page].empty() && owner_[page] != kSharedOwner) {
      Problem("page " + std::to_string(page) + " is used by both " + owner_[page] + " and " + who);
      return;
    }
    owner_[page] = who;
  }

  // A data page holding map rows or long values: shared by design. (That it is
  // a data page was checked when its row was read; that it is not marked free
  // is checked with every used page.)
  void Share(uint32_t page, const std::string& who) {
    if (page >= owner_.size()) {
      Problem(who + " lives on page " + std::to_string(page) + ", past the end of the file");
      return;
    }
    if (owner_[page].empty()) owner_[page] = kSharedOwner;
  }

  void ReadGlobalMap() {
    free_.assign(pages_.PageCount(), false);
    UsageMapView map = ReadUsageMap(pages_, 1u << 8, "the global usage map");
    for (uint32_t p : map.pages)
      if (p < free_.size()) free_[p] = true;
    for (uint32_t p : map.bitmap_pages) Claim(p, "the global usage map (bitmap page)");
    // Pages the map cannot reach count as used; nothing to record.
  }

  UsageMapView Map(uint32_t pointer, const std::string& what) {
    UsageMapView map = ReadUsageMap(pages_, pointer, what);
    Share(map.row_page, what);
    for (uint32_t p : map.bitmap_pages) Claim(p, what + " (bitmap page)");
    if (map.past_end)
      Problem(what + " names page " + std::to_string(map.first_past_end) + ", past the end of the file" +
              (map.past_end > 1 ? " (and " + std::to_string(map.past_end - 1) + " more)" : std::string()));
    return map;
  }

  void CheckDataPage(uint32_t page_number, const PageBuffer& page, const std::string& who) {
    const DataPageLayout L = DataLayout(pages_.IsJet4());
    const unsigned count = DataRowCount(pages_, page, page_number);
    size_t used = 0;
    uint32_t lowest = static_cast<uint32_t>(page.size());
    for (unsigned r = 0; r < count; ++r) {
      RowSlot s = DataRowSlot(pages_, page, page_number, r);
      used += s.end - s.start;
      if (s.end > lowest && s.end != s.start)
        Problem(who + ": rows of data page " + std::to_string(page_number) + " overlap at row " +
                std::to_string(r));
      lowest = std::min(lowest, s.start);
    }
    const size_t expect = page.size() - L.first_slot - 2 * static_cast<size_t>(count) - used;
    const uint16_t stored = Le16(page.data() + 2);
    if (stored != expect)
      Problem(who + ": data page " + std::to_string(page_number) + " records " + std::to_string(stored) +
              " free bytes, but has " + std::to_string(expect));
  }

  void CheckTable(const Table& t) {
    const std::string who = "table \"" + t.name + "\"";
    for (uint32_t p : t.definition_pages) Claim(p, who + " (definition)");
    // Jet 4 single-page definitions: free space = page size - 8 - the definition's length (at 8).
    if (pages_.IsJet4() && t.definition_pages.size() == 1) {
      PageRef def = pages_.Get(t.definition_page);
      const uint64_t length = Le32(def->data() + 8);
      const uint16_t stored = Le16(def->data() + 2);
      if (length + 8 > def->size() || stored != def->size() - 8 - length)
        Problem(who + ": definition page " + std::to_string(t.definition_page) + " records " +
                std::to_string(stored) + " free bytes, but its definition of " + std::to_string(length) +
                " bytes leaves " +
                std::to_string(static_cast<int64_t>(def->size()) - 8 - static_cast<int64_t>(length)));
    }
    UsageMapView owned = Map(t.owned_pages_map, "the owned-pages map of " + who);
    UsageMapView free_space = Map(t.free_space_map, "the free-space map of " + who);
    std::set<uint32_t> owned_set(owned.pages.begin(), owned.pages.end());
    for (uint32_t p : owned.pages) {
      Claim(p, who);
      PageRef page = pages_.Get(p);
      if ((*page)[0] != 0x01 || Le32(page->data() + 4) != t.definition_page) {
        Problem("the owned-pages map of " + who + " names page " + std::to_string(p) +
                ", which is not a data page of the table");
        continue;
      }
      Guard(who, [&] { CheckDataPage(p, *page, who); });
    }
    for (uint32_t p : free_space.pages)
      if (!owned_set.count(p))
        Problem("the free-space map of " + who + " names page " + std::to_string(p) +
                ", which the table does not own");
    // Per Memo/OLE column, the maps of its long-value pages (Jet 4; Access
    // leaves a pointer 0 where a column has no such map).
    Guard(who, [&] {
      for (const LongValueMapPointers& lv : ReadLongValueMapPointers(pages_, t.definition_page)) {
        const std::string column =
            "the long-value pages of column " + std::to_string(lv.column_number) + " of " + who;
        std::set<uint32_t> lv_set;
        if (lv.owned != 0) {
          UsageMapView lv_owned = Map(lv.owned, "the map of " + column);
          lv_set.insert(lv_owned.pages.begin(), lv_owned.pages.end());
          for (uint32_t p : lv_owned.pages) {
            PageRef page = pages_.Get(p);
            if ((*page)[0] != 0x01 || Le32(page->data() + 4) != kLval)
              Problem("the map of " + column + " names page " + std::to_string(p) +
                      ", which is not a long-value page");
            else
              Share(p, column);
          }
        }
        if (lv.free != 0)
          for (uint32_t p : Map(lv.free, "the free-space map of " + column).pages)
            if (!lv_set.count(p))
              Problem("the free-space map of " + column + " names page " + std::to_string(p) +
                      ", which its map does not");
      }
    });
    // Data pages in use that point back at the table must be in its map.
    auto named = data_pages_of_.find(t.definition_page);
    for (uint32_t p : named == data_pages_of_.end() ? std::vector<uint32_t>{} : named->second) {
      if (!owned_set.count(p))
        Problem("data page " + std::to_string(p) + " belongs to " + who +
                " but is missing from its owned-pages map");
    }

    // Rows: decode all, count them, note long-value pages.
    RowDecoder decoder(pages_, t);
    std::vector<uint32_t> lv_pages;
    decoder.RecordLongValuePages(&lv_pages, &lv_counts_);
    std::vector<Value> values;
    std::map<std::pair<uint32_t, uint16_t>, std::vector<Value>> rows;
    uint32_t live = 0;
    int64_t autonumber_max = 0;
    ScanRows(pages_, t, [&](RowId id, ByteView bytes) {
      ++live;
      try {
        decoder.Decode(bytes, id, values);
        if (!t.real_indexes.empty())
          rows.emplace(std::make_pair(id.page, id.row), values);  // for the index pass
        for (size_t c = 0; c < t.columns.size(); ++c)
          if (t.columns[c].autonumber && t.columns[c].type == ColumnType::Long && !values[c].IsNull())
            autonumber_max = std::max(autonumber_max, values[c].AsInt64());

      } catch (const JetError& e) {
        Problem(e.Message());
      }
    });
    std::sort(lv_pages.begin(), lv_pages.end());
    lv_pages.erase(std::unique(lv_pages.begin(), lv_pages.end()), lv_pages.end());
    for (uint32_t p : lv_pages) Share(p, "long values of " + who);
    // The definition keeps the last autonumber given out.
    if (autonumber_max > static_cast<int64_t>(t.autonumber))
      Problem(who + " records " + std::to_string(t.autonumber) +
              " as the last autonumber given, but a row holds " + std::to_string(autonumber_max));
    if (live != t.row_count) {
      // The reader counts the catalogue (definition page 2) and user tables exactly.
      const std::string what =
          who + " records " + std::to_string(t.row_count) + " rows but holds " + std::to_string(live);
      if (t.system && t.definition_page != 2)
        Leftover(what);
      else
        Problem(what);
    }

    for (const RealIndex& r : t.real_indexes)
      Guard(who + ", index " + std::to_string(r.number), [&] { CheckIndex(t, r, rows); });
  }

  void CheckIndex(const Table& t, const RealIndex& r,
                  const std::map<std::pair<uint32_t, uint16_t>, std::vector<Value>>& rows) {
    const std::string who = "index " + std::to_string(r.number) + " of table \"" + t.name + "\"";
    UsageMapView map = Map(r.usage_map, "the usage map of " + who);
    std::set<uint32_t> in_map(map.pages.begin(), map.pages.end());
    IndexTree tree = ReadIndexTree(pages_, r.first_page);
    if (tree.leaves.empty()) {
      // An intermediate root with no children (and no tail): nothing to walk.
      Problem(who + ": its root page " + std::to_string(r.first_page) + " leads to no leaf page");
      return;
    }
    std::vector<uint32_t> tree_pages = tree.intermediate;
    for (const IndexPage& leaf : tree.leaves) tree_pages.push_back(leaf.number);
    for (uint32_t p : tree_pages) {
      Claim(p, who);
      if (!in_map.count(p))
        Problem(who + ": page " + std::to_string(p) + " of its tree is missing from its usage map");
    }
    for (uint32_t p : map.pages)
      if (std::find(tree_pages.begin(), tree_pages.end(), p) == tree_pages.end() && p < pages_.PageCount()) {
        PageRef page = pages_.Get(p);
        // Emptied index pages stay in the map; they must still be index pages of the table.
        if (((*page)[0] != 3 && (*page)[0] != 4) || Le32(page->data() + 4) != t.definition_page)
          Problem(who + ": its usage map names page " + std::to_string(p) +
                  ", which is not one of its index pages");
        else
          Claim(p, who + " (spare page)");
      }

    // Pages: free space and definition pointers; the leaf chain.
    const IndexPageLayout L = IndexLayout(pages_.IsJet4());
    auto check_page = [&](const IndexPage& p) {
      const size_t expect = pages_.PageSize() - L.entries - p.used_bytes;
      if (p.free_space != expect)
        Problem(who + ": index page " + std::to_string(p.number) + " records " +
                std::to_string(p.free_space) + " free bytes, but has " + std::to_string(expect));
      if (p.definition_page != t.definition_page)
        Problem(who + ": index page " + std::to_string(p.number) + " names definition page " +
                std::to_string(p.definition_page));
    };
    for (uint32_t p : tree.intermediate) check_page(ReadIndexPage(pages_, p));
    for (size_t i = 0; i < tree.leaves.size(); ++i) {
      const IndexPage& leaf = tree.leaves[i];
      check_page(leaf);
      const uint32_t want_prev = i == 0 ? 0 : tree.leaves[i - 1].number;
      const uint32_t want_next = i + 1 == tree.leaves.size() ? 0 : tree.leaves[i + 1].number;
      if (leaf.prev != want_prev || leaf.next != want_next)
        Problem(who + ": leaf " + std::to_string(leaf.number) + " chains to " + std::to_string(leaf.prev) +
                "/" + std::to_string(leaf.next) + " but the tree orders it between " +
                std::to_string(want_prev) + " and " + std::to_string(want_next));
    }
    if (!tree.intermediate.empty()) {
      IndexPage root = ReadIndexPage(pages_, r.first_page);
      if (root.tail != tree.leaves.back().number)
        Problem(who + ": the root's tail pointer names page " + std::to_string(root.tail) +
                ", but the last leaf is " + std::to_string(tree.leaves.back().number));
    }
    // Intermediate entries carry their child's last key.
    for (uint32_t p : tree.intermediate) {
      IndexPage page = ReadIndexPage(pages_, p);
      for (const IndexEntry& e : page.entries) {
        auto leaf = std::find_if(tree.leaves.begin(), tree.leaves.end(),
                                 [&](const IndexPage& l) { return l.number == e.child; });
        if (leaf != tree.leaves.end() && !leaf->entries.empty() &&
            (leaf->entries.back().key != e.key || !(leaf->entries.back().row == e.row)))
          Problem(who + ": intermediate page " + std::to_string(p) + " names leaf " +
                  std::to_string(e.child) + " with a key other than its last entry's");
      }
    }

    // Entries: order, coverage, key bytes.
    std::map<std::pair<uint32_t, uint16_t>, int> seen;
    const IndexEntry* previous = nullptr;
    std::string computed;
    for (const IndexPage& leaf : tree.leaves)
      for (const IndexEntry& e : leaf.entries) {
        if (previous) {
          const int c = previous->key.compare(e.key);
          const bool row_order =
              std::make_pair(previous->row.page, previous->row.row) < std::make_pair(e.row.page, e.row.row);
          if (c > 0 || (c == 0 && !row_order))
            Problem(who + ": entries out of order at leaf " + std::to_string(leaf.number) + " (row " +
                    std::to_string(e.row.page) + ":" + std::to_string(e.row.row) + ")");
        }
        previous = &e;
        auto row = rows.find({e.row.page, e.row.row});
        if (row == rows.end()) {
          Problem(who + ": an entry names row " + std::to_string(e.row.page) + ":" +
                  std::to_string(e.row.row) + ", which is not a live row of the table");
          continue;
        }
        if (++seen[{e.row.page, e.row.row}] == 2)
          Problem(who + ": row " + std::to_string(e.row.page) + ":" + std::to_string(e.row.row) +
                  " has more than one entry");
        if (ComputeKey(pages_.IsJet4(), t, r, row->second, computed)) {
          ++verified_keys_;
          if (computed != e.key)
            Problem(who + ": the entry of row " + std::to_string(e.row.page) + ":" +
                    std::to_string(e.row.row) + " has key bytes " + Hex(e.key) + "; its values give " +
                    Hex(computed));
        } else {
          ++unverified_keys_;
        }
      }
    const bool ignore_nulls = (r.flags & 0x02) != 0;
    for (const auto& [id, values] : rows) {
      if (seen.count(id)) continue;
      bool all_null = true;
      for (const IndexColumn& c : r.columns)
        all_null = all_null && values[static_cast<size_t>(c.column)].IsNull();
      if (ignore_nulls && all_null) continue;
      Problem(who + ": row " + std::to_string(id.first) + ":" + std::to_string(id.second) + " has no entry");
    }
  }

  const Database& db_;
  const PageFile& pages_;
  std::vector<std::string> owner_;
  std::vector<bool> free_;
  std::unordered_map<uint32_t, std::vector<uint32_t>> data_pages_of_;
  std::vector<std::string> problems_;
  std::vector<std::string> notes_;
  std::vector<std::string> leftovers_;
  size_t unverified_keys_ = 0;
  size_t verified_keys_ = 0;
  RowDecoder::LongValueCounts lv_counts_;
};

}  // namespace

CheckReport CheckDatabase(const Database& db) {
  CheckReport report;
  try {
    Checker checker(db);
    report.problems = checker.Run();
    report.notes = checker.Notes();
    report.leftovers = checker.Leftovers();
  } catch (const JetError& e) {
    report.problems.push_back(e.Message());
  }
  return report;
}

CheckReport CheckDatabase(const std::string& path) {
  std::unique_ptr<Database> db;
  try {
    db = Database::Open(path, false);
  } catch (const JetError& e) {
    return CheckReport{{e.Message()}, {}, {}};
  }
  return CheckDatabase(*db);
}

std::vector<std::string> Check(const std::string& path) {
  CheckReport report = CheckDatabase(path);
  report.problems.insert(report.problems.end(), report.leftovers.begin(), report.leftovers.end());
  return report.problems;
}

}  // namespace jet
