// Page I/O: the database file as an array of fixed-size pages.
//
// Format facts this layer owns (checked on the samples in fixtures/mdb):
//  - Jet 3 pages are 2,048 bytes, Jet 4 pages 4,096; page 0 is the header
//    (see header.h), and the file is a whole number of pages (a trailing
//    partial page is reported as truncation).
//  - When the header's database key is not 0, every page but page 0 is RC4
//    encoded; the key of page N is the 4 little-endian bytes of
//    (database key XOR N). Pages are decoded as they are read and encoded as
//    they are written, so every layer above sees plain pages.
//  - Page numbers are 32-bit; a pointer at or past the page count is damage,
//    reported as a JetError naming the file and the page.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/database.h"
#include "jet/header.h"
#include "rtl/file_handle.h"

namespace jet {

// One decoded page. Shared, so a page stays valid while the cache moves on.
using PageBuffer = std::vector<uint8_t>;
using PageRef = std::shared_ptr<const PageBuffer>;

class PageFile {
 public:
  // Opens and reads the header; throws JetError (not a database, truncated, ...).
  static std::unique_ptr<PageFile> Open(const std::string& path, bool writable);
  // Reads pages from memory (the fuzz targets): Bytes is copied.
  static std::unique_ptr<PageFile> FromBytes(const std::string& name, const std::string& bytes);

  const std::string& Path() const { return path_; }
  const Header& header() const { return header_; }
  int Version() const { return header_.version; }
  bool IsJet4() const { return header_.version == 4; }
  uint32_t PageSize() const { return header_.page_size; }
  uint32_t PageCount() const { return page_count_; }
  bool Writable() const { return writable_; }

  // The decoded page N (cached). Throws JetError when N is past the end.
  PageRef Get(uint32_t page) const;
  // Reads page N, decoded, into Out (PageSize bytes), bypassing the cache.
  void Read(uint32_t page, uint8_t* out) const;
  // Encodes and writes page N (N may equal PageCount to extend the file by one page).
  void Write(uint32_t page, const uint8_t* data);
  // Drops cached pages (after writes by another handle).
  void ClearCache() const;

  // A JetError naming this file.
  JetError Error(const std::string& what) const { return JetError(path_, what); }

 private:
  PageFile() = default;
  void ReadRaw(uint32_t page, uint8_t* out) const;
  void Decode(uint32_t page, uint8_t* data) const;

  std::string path_;
  rtl::FileHandle file_;
  std::string memory_;  // FromBytes
  bool in_memory_ = false;
  bool writable_ = false;
  Header header_;
  uint32_t page_count_ = 0;

  // A small LRU cache of decoded pages.
  static constexpr size_t kCachePages = 256;
  mutable std::list<std::pair<uint32_t, PageRef>> lru_;
  mutable std::unordered_map<uint32_t, std::list<std::pair<uint32_t, PageRef>>::iterator> cached_;
};

}  // namespace jet
