/*
 * Decodes index pages into whole entries and walks a tree from its root to collect its leaves.
 * ReadIndexPage cuts the entry area at the ends marked in the bitmask and restores shared
 * prefixes. ReadIndexTree calls it for each page it reaches, following child pointers and the
 * root's tail rather than the previous/next links. Damage raises an error, so a caller gets no
 * partial result.
 */
#include "jet/index_pages.h"

#include <unordered_set>

#include "jet/bytes.h"

namespace jet {

namespace {
uint32_t Be24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}
uint32_t Be32(const uint8_t* p) { return Be24(p) << 8 | p[3]; }
}  // namespace

IndexPage ReadIndexPage(const PageFile& pages, uint32_t page_number) {
  PageRef ref = pages.Get(page_number);
  const PageBuffer& p = *ref;
  const IndexPageLayout L = IndexLayout(pages.IsJet4());
  IndexPage page;
  page.number = page_number;
  page.type = p[0];
  if (page.type != 3 && page.type != 4)
    throw pages.Error("page " + std::to_string(page_number) + " should be an index page but has type " +
                      std::to_string(page.type));
  page.free_space = Le16(p.data() + 2);
  page.definition_page = Le32(p.data() + 4);
  page.prev = Le32(p.data() + L.prev);
  page.next = Le32(p.data() + L.next);
  page.tail = Le32(p.data() + L.tail);
  // Jet 4 keeps the prefix length in 2 bytes, Jet 3 in one (the byte after it is a flag).
  page.prefix_length = pages.IsJet4() ? Le16(p.data() + L.prefix) : p[L.prefix];
  const size_t area = p.size() - L.entries;
  const size_t pointer_size = page.type == 4 ? 4 : 8;
  size_t start = 0;
  std::string first;
  // Bit Area stands for an entry ending at the page's last byte.
  for (size_t k = 0; k <= area; ++k) {
    const uint8_t bits = p[L.bitmask + k / 8];
    if (bits == 0 && k % 8 == 0) {
      // The loop's own ++k completes the step to the next bitmask byte.
      k += 7;  // no entry ends in these eight bytes
      continue;
    }
    if (!(bits >> (k % 8) & 1)) continue;
    const size_t end = k;
    const uint8_t* e = p.data() + L.entries + start;
    const size_t len = end - start;
    auto damaged = [&](const std::string& what) {
      return pages.Error("index page " + std::to_string(page_number) + " is damaged: entry " +
                         std::to_string(page.entries.size()) + " " + what);
    };
    // Must come before the subtraction below, which is unsigned and would wrap to a huge key
    // length.
    if (len < pointer_size) throw damaged("is shorter than its row pointer");
    IndexEntry entry;
    const size_t key_len = len - pointer_size;
    if (page.entries.empty()) {
      entry.key.assign(reinterpret_cast<const char*>(e), key_len);
      first = entry.key;
      if (page.prefix_length > first.size()) throw damaged("is shorter than the page's shared prefix");
    } else {
      // With prefix length 3 and bits 9 and 14 set on a leaf, the first entry has a 5-byte key;
      // the second stores 5 bytes, 1 of key and 4 of pointer, so its key is 3 + 1 = 4 bytes.
      entry.key.assign(first, 0, page.prefix_length);
      entry.key.append(reinterpret_cast<const char*>(e), key_len);
    }
    entry.row.page = Be24(e + key_len);
    entry.row.row = e[key_len + 3];
    if (page.type == 3) entry.child = Be32(e + key_len + 4);
    page.entries.push_back(std::move(entry));
    start = end;
  }
  page.used_bytes = start;
  return page;
}

IndexTree ReadIndexTree(const PageFile& pages, uint32_t root) {
  IndexTree tree;
  std::unordered_set<uint32_t> seen;
  // Depth-first, children in order; the root's tail is the last leaf when no
  // entry names it.
  std::function<void(uint32_t, int)> visit = [&](uint32_t page, int depth) {
    if (depth > 32)
      throw pages.Error("index rooted at page " + std::to_string(root) + " is deeper than 32 levels");
    // The set spans the whole walk, so it stops a page shared by two parents as well as a loop.
    if (!seen.insert(page).second)
      throw pages.Error("index rooted at page " + std::to_string(root) + " reaches page " +
                        std::to_string(page) + " twice");
    IndexPage p = ReadIndexPage(pages, page);
    if (p.type == 4) {
      tree.leaves.push_back(std::move(p));
      return;
    }
    // Recorded before descending, which puts the root first.
    tree.intermediate.push_back(page);
    std::vector<uint32_t> children;
    for (const IndexEntry& e : p.entries) children.push_back(e.child);
    const uint32_t tail = p.tail;
    for (uint32_t child : children) visit(child, depth + 1);
    // The seen test matters: visiting a tail that an entry already named would throw as a repeat.
    if (depth == 0 && tail != 0 && !seen.count(tail)) visit(tail, depth + 1);
  };
  visit(root, 0);
  return tree;
}

}  // namespace jet
