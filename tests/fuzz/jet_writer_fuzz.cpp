// Fuzz target for the writer: a file image is written to a scratch file and
// opened for writing; every user table is emptied and given a row, and the
// check runs over the result. Damage must come out as an exception of the
// program's tree, never as a crash, a hang or a write past a buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "jet/database.h"
#include "rtl/file_handle.h"
#include "rtl/files.h"

namespace {

jet::Value SampleValue(const jet::Column& c, int n) {
  switch (c.type) {
    case jet::ColumnType::Boolean: return jet::Value::Boolean(n % 2 != 0);
    case jet::ColumnType::Byte: return jet::Value::Byte(static_cast<uint8_t>(n));
    case jet::ColumnType::Integer: return jet::Value::Integer(static_cast<int16_t>(n));
    case jet::ColumnType::Long: return jet::Value::Long(n);
    case jet::ColumnType::Double: return jet::Value::Double(n / 4.0);
    case jet::ColumnType::DateTime: return jet::Value::DateTime(36526 + n);
    case jet::ColumnType::Text: return jet::Value::Text("k" + std::to_string(n));
    case jet::ColumnType::Memo: return jet::Value::Memo(std::string(static_cast<size_t>(n % 7) * 900, 'm'));
    default: return jet::Value();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path;
  {
    rtl::FileHandle file = rtl::FileHandle::CreateTempBeside("/tmp/jet_writer_fuzz.mdb", path);
    if (file.PWrite(data, size, 0) != static_cast<int64_t>(size)) return 0;
    file.Close();
  }
  try {
    auto db = jet::Database::Open(path, true);
    int n = 0;
    for (const std::string& name : db->UserTableNames()) {
      try {
        const jet::Table& t = db->GetTable(name);
        db->DeleteAllRows(t);
        for (int row = 0; row < 3; ++row) {
          std::vector<std::pair<int, jet::Value>> values;
          for (size_t c = 0; c < t.columns.size(); ++c)
            values.emplace_back(static_cast<int>(c), SampleValue(t.columns[c], ++n));
          db->AppendRow(t, values);
        }
      } catch (const rtl::Exception&) {
      }
    }
    db.reset();
    jet::Check(path);
  } catch (const rtl::Exception&) {
  }
  rtl::DeleteFile(path);
  return 0;
}
