// Fuzz target for the page and row parsers: every table's rows are decoded,
// every index tree is read and the integrity check runs. Damage must come out
// as a JetError, never as a crash, a hang, a huge allocation or a read past a
// buffer.
//
// An input that is a whole database image (the seeds are the Access-made
// samples) is opened as it is. Any other input is a list of edits to a small
// database the engine makes once per run: an index two levels deep, memos
// inline, on one long-value row and chained, rows over several pages. Edits
// aim at pages and rows by what they hold, and can plant row pointers and
// page numbers, so mutations reach index trees and long-value chains rather
// than the header.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/database.h"
#include "jet/page_file.h"
#include "jet/row_codec.h"
#include "rtl/file_handle.h"
#include "rtl/files.h"

namespace {

using T = jet::ColumnType;

constexpr uint32_t kLval = 0x4C41564C;  // "LVAL"

// Where edits can land.
enum Role { kAnyPage, kIndexPage, kLongValuePage, kDataPage, kDefinitionPage, kMapRowPage, kRoles };

struct Base {
  std::string image;
  uint32_t page_size = 4096;
  std::vector<uint32_t> pages[kRoles];
  struct Row {
    uint32_t page;
    uint16_t row;
    uint32_t start, size;  // bytes in the page
  };
  std::vector<Row> rows;  // every row of every data page
};

std::string MakeImage() {
  std::string path;
  const std::string beside = (std::filesystem::temp_directory_path() / "jet_pages_fuzz_base.mdb").string();
  rtl::FileHandle::CreateTempBeside(beside, path).Close();
  rtl::DeleteFile(path);
  jet::CreateDatabase(path);
  {
    auto db = jet::Database::Open(path, true);
    jet::CreateTable(*db, {"t",
                           {{"id", T::Long, 0, true},
                            {"name", T::Text, 255},
                            {"note", T::Memo},
                            {"when", T::DateTime},
                            {"small", T::Integer}},
                           {{"PrimaryKey", {"id"}, true, false},
                            {"byname", {"name"}, false, true},
                            {"bywhen", {"when", "small"}, false, false}}});
    jet::CreateTable(*db, {"u", {{"a", T::Byte}, {"b", T::Text, 10}}, {{"bya", {"a"}, false, false}}});
    const jet::Table& t = db->GetTable("t");
    for (int i = 0; i < 44; ++i) {
      std::vector<std::pair<int, jet::Value>> v{
          {0, jet::Value::Long(i)},
          {1, jet::Value::Text(std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i) +
                               std::string(80, 'k'))},
          {3, jet::Value::DateTime(40000 + i / 3)},
          {4, jet::Value::Integer(static_cast<int16_t>(i % 5))}};
      if (i % 20 == 1) v.emplace_back(2, jet::Value::Memo("short note " + std::to_string(i)));
      if (i % 20 == 2) v.emplace_back(2, jet::Value::Memo(std::string(300, 'm')));
      if (i % 20 == 3) v.emplace_back(2, jet::Value::Memo(std::string(4200, 'c')));
      db->AppendRow(t, v);
    }
    const jet::Table& u = db->GetTable("u");
    for (int i = 0; i < 8; ++i)
      db->AppendRow(u, {{0, jet::Value::Byte(static_cast<uint8_t>(i % 4))}, {1, jet::Value::Text("u")}});
  }
  rtl::FileHandle file = rtl::FileHandle::Open(path, rtl::OpenMode::Read);
  std::string image(static_cast<size_t>(file.Size()), '\0');
  file.PRead(image.data(), image.size(), 0);
  file.Close();
  rtl::DeleteFile(path);
  return image;
}

const Base& TheBase() {
  static const Base base = [] {
    Base b;
    b.image = MakeImage();
    auto db = jet::Database::OpenImage("base.mdb", b.image);
    const jet::PageFile& pages = db->Pages();
    b.page_size = pages.PageSize();
    for (uint32_t p = 0; p < pages.PageCount(); ++p) {
      jet::PageRef page = pages.Get(p);
      const uint8_t type = (*page)[0];
      b.pages[kAnyPage].push_back(p);
      if (type == 3 || type == 4) b.pages[kIndexPage].push_back(p);
      if (type == 2) b.pages[kDefinitionPage].push_back(p);
      if (type != 1) continue;
      const uint32_t owner = jet::Le32(page->data() + 4);
      b.pages[owner == kLval ? kLongValuePage : owner == 0 ? kMapRowPage : kDataPage].push_back(p);
      const unsigned count = jet::DataRowCount(pages, *page, p);
      for (unsigned r = 0; r < count; ++r) {
        const jet::RowSlot s = jet::DataRowSlot(pages, *page, p, r, count);
        if (s.end > s.start) b.rows.push_back({p, static_cast<uint16_t>(r), s.start, s.end - s.start});
      }
    }
    for (auto& list : b.pages)
      if (list.empty()) list.push_back(1);
    return b;
  }();
  return base;
}

uint32_t Take(const uint8_t*& p, const uint8_t* end, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n && p < end; ++i, ++p) v |= static_cast<uint32_t>(*p) << (8 * i);
  return v;
}

// Applies the edits of Data to a copy of the base image. Each edit: an
// operation byte, then its operands.
//   op % 4 == 0: bytes into a page of a role      role, page, offset (2), count, bytes
//   op % 4 == 1: bytes into a row                 row (2), offset (2), count, bytes
//   op % 4 == 2: a row's pointer into a row       row (2), offset (2), target row (2)
//   op % 4 == 3: a page number into a page        role, page, offset (2), role, page; op & 4 big-endian
std::string Edited(const uint8_t* data, size_t size) {
  const Base& b = TheBase();
  std::string image = b.image;
  auto* img = reinterpret_cast<uint8_t*>(image.data());
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  // A page by role, then by number among the pages of that role (two operand bytes).
  auto page_of = [&]() {
    const std::vector<uint32_t>& list = b.pages[Take(p, end, 1) % kRoles];
    return list[Take(p, end, 1) % list.size()];
  };
  auto put = [&](size_t at, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n && at + i < image.size(); ++i) img[at + i] = bytes[i];
  };
  for (int edits = 0; p < end && edits < 64; ++edits) {
    const uint32_t op = Take(p, end, 1);
    switch (op % 4) {
      case 0: {
        const uint32_t page = page_of();
        const uint32_t offset = Take(p, end, 2) % b.page_size;
        const size_t n = std::min<size_t>(Take(p, end, 1) % 16 + 1, static_cast<size_t>(end - p));
        put(static_cast<size_t>(page) * b.page_size + offset, p, n);
        p += n;
        break;
      }
      case 1:
      case 2: {
        if (b.rows.empty()) return image;
        const Base::Row& row = b.rows[Take(p, end, 2) % b.rows.size()];
        const size_t at =
            static_cast<size_t>(row.page) * b.page_size + row.start + Take(p, end, 2) % row.size;
        if (op % 4 == 1) {
          const size_t n = std::min<size_t>(Take(p, end, 1) % 16 + 1, static_cast<size_t>(end - p));
          put(at, p, n);
          p += n;
        } else {
          const Base::Row& target = b.rows[Take(p, end, 2) % b.rows.size()];
          uint8_t bytes[4];
          jet::PutLe32(bytes, target.page << 8 | target.row);
          put(at, bytes, 4);
        }
        break;
      }
      default: {
        const uint32_t page = page_of();
        const uint32_t offset = Take(p, end, 2) % b.page_size;
        const uint32_t value = page_of();
        uint8_t bytes[4];
        if (op & 4) {
          for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        } else {
          jet::PutLe32(bytes, value);
        }
        put(static_cast<size_t>(page) * b.page_size + offset, bytes, 4);
        break;
      }
    }
  }
  return image;
}

bool IsImage(const uint8_t* data, size_t size) {
  static const char kMagic[] = "\x00\x01\x00\x00Standard Jet DB";
  return size >= 2048 && std::memcmp(data, kMagic, sizeof kMagic - 1) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string image =
      IsImage(data, size) ? std::string(reinterpret_cast<const char*>(data), size) : Edited(data, size);
  try {
    auto db = jet::Database::OpenImage("fuzz.mdb", image);
    for (const jet::Table* t : db->AllTables()) {
      try {
        size_t values = 0;
        db->ForEachRow(*t, [&](const jet::Row& row) { values += row.values.size(); });
      } catch (const jet::JetError&) {
      }
    }
    jet::CheckDatabase(*db);
  } catch (const jet::JetError&) {
  }
  return 0;
}
