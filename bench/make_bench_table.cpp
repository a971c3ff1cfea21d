// make_bench_table FILE ROWS: a new database whose table "kechen" (the old
// layout's timetable: xinqi, jie, banjiid, jiaoshiid, KeMuId, all Long) holds
// ROWS rows written through the engine, beside an empty table of the same
// shape, "kechenempty", for the baseline run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "jet/database.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_bench_table FILE ROWS\n");
    return 2;
  }
  const std::string path = argv[1];
  const long rows = std::atol(argv[2]);
  try {
    jet::CreateDatabase(path);
    auto db = jet::Database::Open(path, true);
    for (const char* name : {"kechen", "kechenempty"}) {
      jet::TableSpec spec;
      spec.name = name;
      for (const char* column : {"xinqi", "jie", "banjiid", "jiaoshiid", "KeMuId"})
        spec.columns.push_back(jet::ColumnSpec{column, jet::ColumnType::Long});
      jet::CreateTable(*db, spec);
    }
    const jet::Table& t = db->GetTable("kechen");
    for (long i = 0; i < rows; ++i)
      db->AppendRow(t, {{0, jet::Value::Long(static_cast<int32_t>(i % 5 + 1))},
                        {1, jet::Value::Long(static_cast<int32_t>(i % 8 + 1))},
                        {2, jet::Value::Long(static_cast<int32_t>(i % 40 + 1))},
                        {3, jet::Value::Long(static_cast<int32_t>(i % 97 + 1))},
                        {4, jet::Value::Long(static_cast<int32_t>(i % 23 + 1))}});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_bench_table: %s\n", e.what());
    return 1;
  }
  return 0;
}
