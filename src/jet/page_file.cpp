/*
 * Treats a database file, or a byte image in memory, as numbered pages and applies the per-page
 * RC4 step on the way in and out. Open and FromBytes parse the header before anything else,
 * because later offsets and keys are worked out from its page size and database key. Get serves
 * decoded pages from an LRU cache that Read fills, while Write goes to the file and then drops the
 * cached copy, so the next Get rereads the page. The const methods change that cache without a
 * lock; only the size limit is atomic.
 */
#include "jet/page_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "rtl/files.h"

namespace jet {

namespace {
// One limit for the whole process, shared by all open files. SetDatabaseSizeLimit hands back the
// old value, so a caller can restore it.
std::atomic<uint64_t> size_limit{kDatabaseSizeLimit};
}  // namespace

uint64_t DatabaseSizeLimit() { return size_limit.load(); }
uint64_t SetDatabaseSizeLimit(uint64_t bytes) { return size_limit.exchange(bytes); }
std::string DatabaseSizeLimitText() {
  const uint64_t limit = DatabaseSizeLimit();
  return limit == kDatabaseSizeLimit ? "2 GB" : std::to_string(limit) + " bytes";
}

std::unique_ptr<PageFile> PageFile::Open(const std::string& path, bool writable) {
  std::unique_ptr<PageFile> pf(new PageFile());
  pf->path_ = path;
  pf->writable_ = writable;
  try {
    pf->file_ = rtl::FileHandle::Open(path, writable ? rtl::OpenMode::ReadWrite : rtl::OpenMode::Read);
  } catch (const rtl::Exception& e) {
    throw JetError(path, std::string("cannot open: ") + e.what());
  }
  int64_t size = pf->file_.Size();
  if (size < 0) throw JetError(path, "cannot read the file size: " + rtl::SysErrorMessage(errno));
  // Large enough for either page size. A small file gives a short read, so ParseHeader is told how
  // many bytes really came.
  uint8_t first[4096] = {};
  int64_t got = pf->file_.PRead(first, sizeof first, 0);
  if (got < 0) throw JetError(path, "cannot read the header: " + rtl::SysErrorMessage(errno));
  std::string why;
  if (!ParseHeader(first, static_cast<size_t>(got), pf->header_, why)) throw JetError(path, why);
  // For example, 10,000 bytes at 4,096 per page leave 1,808 over, so the file is refused.
  if (size % pf->header_.page_size != 0)
    throw JetError(path, "truncated: " + std::to_string(size) + " bytes is not a whole number of " +
                             std::to_string(pf->header_.page_size) + "-byte pages");
  // Checked in 64 bits before the count is narrowed to uint32_t, where a larger value would wrap
  // to a small one.
  if (static_cast<uint64_t>(size) / pf->header_.page_size > 0xFFFFFFFFu)
    throw JetError(path, "file too large");
  pf->page_count_ = static_cast<uint32_t>(size / pf->header_.page_size);
  if (pf->page_count_ < 3)
    throw JetError(path, "truncated: only " + std::to_string(pf->page_count_) + " pages");
  return pf;
}

std::unique_ptr<PageFile> PageFile::FromBytes(const std::string& name, const std::string& bytes) {
  std::unique_ptr<PageFile> pf(new PageFile());
  pf->path_ = name;
  // writable_ stays false here, and Write also tests in_memory_, so an image is read-only.
  pf->in_memory_ = true;
  pf->memory_ = bytes;
  std::string why;
  if (!ParseHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pf->header_, why))
    throw JetError(name, why);
  if (bytes.size() % pf->header_.page_size != 0)
    throw JetError(name, "truncated: not a whole number of pages");
  pf->page_count_ = static_cast<uint32_t>(bytes.size() / pf->header_.page_size);
  if (pf->page_count_ < 3) throw JetError(name, "truncated: fewer than 3 pages");
  return pf;
}

void PageFile::ReadRaw(uint32_t page, uint8_t* out) const {
  if (page >= page_count_)
    throw Error("page " + std::to_string(page) + " is past the end of the file (" +
                std::to_string(page_count_) + " pages)");
  // Widened before multiplying: page 1,048,576 at 4,096 bytes starts at 2^32, which would wrap to
  // 0 in 32 bits.
  const uint64_t offset = static_cast<uint64_t>(page) * header_.page_size;
  if (in_memory_) {
    std::memcpy(out, memory_.data() + offset, header_.page_size);
    return;
  }
  int64_t got = file_.PRead(out, header_.page_size, static_cast<int64_t>(offset));
  if (got < 0) throw Error("cannot read page " + std::to_string(page) + ": " + rtl::SysErrorMessage(errno));
  if (static_cast<uint32_t>(got) != header_.page_size)
    throw Error("truncated: page " + std::to_string(page) + " is incomplete");
}

void PageFile::Decode(uint32_t page, uint8_t* data) const {
  if (page == 0 || header_.database_key == 0) return;
  // With database key 0x12345678, page 5 gives 0x1234567D, so the key bytes are 7D 56 34 12.
  const uint32_t k = header_.database_key ^ page;
  const uint8_t key[4] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8),
                          static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 24)};
  Rc4Apply(key, 4, data, header_.page_size);
}

void PageFile::Read(uint32_t page, uint8_t* out) const {
  ReadRaw(page, out);
  Decode(page, out);
}

PageRef PageFile::Get(uint32_t page) const {
  auto it = cached_.find(page);
  if (it != cached_.end()) {
    // splice moves the node without invalidating iterators, so the one stored in cached_ stays
    // right.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->second;
  }
  auto buf = std::make_shared<PageBuffer>(header_.page_size);
  // Read comes before any eviction or insertion, so a failed read leaves the cache as it was.
  Read(page, buf->data());
  // Eviction only drops the cache's reference; a caller that still holds the PageRef keeps the
  // bytes.
  if (lru_.size() >= kCachePages) {
    cached_.erase(lru_.back().first);
    lru_.pop_back();
  }
  lru_.emplace_front(page, buf);
  cached_[page] = lru_.begin();
  return buf;
}

void PageFile::Write(uint32_t page, const uint8_t* data) {
  if (!writable_ || in_memory_) throw Error("the database is open read-only");
  if (page > page_count_) throw Error("write of page " + std::to_string(page) + " past the end of the file");
  // The writer reserves what a call can add before it writes; this is the last stop.
  if (page == page_count_ && (static_cast<uint64_t>(page) + 1) * header_.page_size > DatabaseSizeLimit())
    throw Error("the database is full: it cannot grow past " + DatabaseSizeLimitText() +
                ", the most an Access database can hold");
  // Encoding works in place, so it runs on a copy; the caller's buffer must stay plain.
  std::vector<uint8_t> out(data, data + header_.page_size);
  if (page != 0 && header_.database_key != 0) Decode(page, out.data());  // RC4 is its own inverse
  int64_t put = file_.PWrite(out.data(), out.size(), static_cast<int64_t>(page) * header_.page_size);
  if (put != static_cast<int64_t>(out.size()))
    throw Error("cannot write page " + std::to_string(page) + ": " + rtl::SysErrorMessage(errno));
  // The count grows only after the whole page is written, so a failed append leaves it unchanged.
  if (page == page_count_) ++page_count_;
  auto it = cached_.find(page);
  if (it != cached_.end()) {
    lru_.erase(it->second);
    cached_.erase(it);
  }
  if (page == 0) {
    std::string why;
    ParseHeader(data, header_.page_size, header_, why);
  }
}

void PageFile::ClearCache() const {
  lru_.clear();
  cached_.clear();
}

}  // namespace jet
