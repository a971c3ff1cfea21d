// One real index held in memory while the writer edits it, and written back
// as Jet 4 index pages.
//
// Format facts (checked on the samples in fixtures/mdb, compIndexTestV2000 for
// two levels):
//  - Index page: type 03 (intermediate) or 04 (leaf), 01, free space (2),
//    table-definition page (4), 4 zero bytes, previous page (12), next page
//    (16), tail leaf (20), shared-prefix length (24), a byte that is 1 on
//    intermediate pages (26), the entry-end bitmask from 0x1B (bit k = an entry
//    ends at 0x1E0 + k), entries from 0x1E0. Free = page size - 0x1E0 - entry bytes.
//  - Leaf entry: key bytes, 3-byte big-endian data page, 1-byte row. Entries
//    sort by those bytes (key, then row pointer). Intermediate entry: the last
//    entry of the child, then the child page (4 bytes, big-endian).
//  - Entries after a page's first omit the prefix they share with it. Access
//    writes pages without that compression while their entries fit whole
//    (every small index of the samples) and compresses fuller ones.
//  - The root stays on the index's first page. With one leaf the root is that
//    leaf. With more, the last leaf is the tail: linked in the leaf chain and
//    named by the tail pointer of the intermediate pages on the right edge,
//    but not by an intermediate entry.
//  - The index's own usage map holds every page of the tree; the real-index
//    slot of the definition holds the count of distinct keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jet/database.h"

namespace jet {

class Writer;
class UsageMap;

class IndexEditor {
 public:
  IndexEditor(Writer& writer, uint32_t definition_page, uint32_t root, uint32_t usage_map);

  // Reads the stored tree.
  void Load();

  bool HasKey(const std::string& key) const;
  // True when an entry with Key belongs to a row other than Id.
  bool HasKeyOtherThan(const std::string& key, RowId id) const;
  void Insert(const std::string& key, RowId id);
  void Remove(const std::string& key, RowId id);  // no-op when absent
  void Clear();

  // Writes every page that changed.
  void Flush();

  uint32_t UniqueCount() const { return unique_; }
  size_t EntryCount() const;
  uint32_t Root() const { return root_; }
  // Every entry, in order (tests, the check).
  std::vector<std::string> Entries() const;

  // Decodes the entries of one index page (prefix restored); false when damaged.
  static bool DecodePage(const uint8_t* page, uint32_t page_size, std::vector<std::string>& entries);
  static std::string EntryBytes(const std::string& key, RowId id);

 private:
  struct Leaf {
    uint32_t page = 0;
    std::vector<std::string> entries;
    size_t bytes = 0;  // sum of entry lengths
    bool dirty = true;
    // The page image holds entries[0, clean) as they are now, with this prefix
    // and these links: a write only has to redo what follows.
    size_t clean = 0;
    size_t written_prefix = 0;
    uint32_t written_prev = 0, written_next = 0;
    size_t written_count = 0, written_bytes = 0;  // entries and bytes in the image
  };
  struct Position {
    size_t leaf;
    size_t entry;
  };
  Position Find(const std::string& entry) const;  // first entry >= Entry
  const std::string* At(Position p) const;        // null past the end
  size_t Encoded(const Leaf& leaf) const;
  void SplitIfFull(size_t leaf, bool appended);
  std::vector<uint8_t> EncodePage(uint8_t type, const std::vector<std::string>& entries, uint32_t prev,
                                  uint32_t next, uint32_t tail, size_t suffix) const;
  uint32_t TakePage();
  void WriteLeaf(Leaf& leaf, uint32_t prev, uint32_t next);

  Writer& writer_;
  uint32_t definition_page_;
  uint32_t root_;
  UsageMap& map_;
  std::vector<Leaf> leaves_;
  std::vector<uint32_t> upper_pages_;  // intermediate pages other than the root, for reuse
  uint32_t unique_ = 0;
  bool upper_dirty_ = true;  // intermediate pages must be built again
};

}  // namespace jet
