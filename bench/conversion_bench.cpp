// The three database phases of a conversion on a synthetic large school:
// reading the old database into the snapshot, writing the new tables into a
// fresh default template, and renumbering the master keys. Each runs at a
// tenth of the size and at full size (500 classes, 499 teachers, 50,000
// timetable rows, 20,000 teaching assignments), so growth can be compared.
// Counters: heap_MB is the most heap memory the phase held at once beyond
// what was held when it began (every allocation is counted); rss_MB is the
// process's resident set at its peak during the phase.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ado/ado_connection.h"
#include "ado/ado_query.h"
#include "jet/database.h"
#include "rtl/files.h"
#include "rtl/memory_usage.h"
#include "rtl/paths.h"
#include "tool/new_database.h"
#include "tool/old_snapshot.h"
#include "tool/settings.h"
#include "tool/template_schema.h"

// Heap accounting: each block carries its size in front of it.
namespace heap {
std::atomic<int64_t> live{0}, peak{0};
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t size) {
  void* block = std::malloc(size + kHeader);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  const int64_t now = live.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  for (int64_t p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
  }
  return static_cast<char*>(block) + kHeader;
}

void Release(void* pointer) {
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - kHeader;
  live.fetch_sub(static_cast<int64_t>(*static_cast<size_t*>(block)));
  std::free(block);
}
}  // namespace heap

void* operator new(size_t size) { return heap::Allocate(size); }
void* operator new[](size_t size) { return heap::Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return heap::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { heap::Release(p); }
void operator delete[](void* p) noexcept { heap::Release(p); }
void operator delete(void* p, size_t) noexcept { heap::Release(p); }
void operator delete[](void* p, size_t) noexcept { heap::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { heap::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { heap::Release(p); }

namespace {

using jet::Value;

struct Size {
  int classes, teachers, timetable, assignments;
  int teacher_stride = 1;  // 2: teacher ids 1, 3, 5 ... so the renumbering rewrites references
};

Size SchoolOfPercent(int percent, int teacher_stride) {
  auto part = [&](int full) { return std::max(1, full * percent / 100); };
  return {part(500), part(499), part(50000), part(20000), teacher_stride};
}

jet::ColumnSpec Long(const char* name) { return {name, jet::ColumnType::Long}; }
jet::ColumnSpec Text(const char* name) { return {name, jet::ColumnType::Text, 50}; }

void Append(jet::Database& db, const char* table, const std::vector<std::vector<Value>>& rows) {
  const jet::Table& t = db.GetTable(table);
  for (const auto& r : rows) {
    std::vector<std::pair<int, Value>> values;
    for (size_t i = 0; i < r.size(); ++i) values.emplace_back(static_cast<int>(i), r[i]);
    db.AppendRow(t, values);
  }
}

// Ten grades with an equal share of the classes; 30 subjects taught in every
// grade; five days of 4 + 4 lessons; three fixed activities per grade.
void BuildOldSchool(const std::string& path, const Size& size) {
  jet::CreateDatabase(path);
  auto db = jet::Database::Open(path, true);
  jet::CreateTable(*db, {"2BanJi", {Long("id"), Long("JiId"), Text("Ji"), Text("banjiname")}, {}});
  jet::CreateTable(*db, {"3jieshu", {Long("XqNum"), Long("ShangWu"), Long("XiaWu")}, {}});
  jet::CreateTable(*db, {"4Kemu",
                         {Long("id"), Long("Kemuid"), Text("name"), Text("Name_Jian"), Long("XiaoMaxJie"),
                          Long("lianpai"), Long("JiId"), Long("JieShu")},
                         {}});
  jet::CreateTable(*db, {"5Jiaoshi", {Long("id"), Text("name"), Text("Name_Jian")}, {}});
  jet::CreateTable(*db, {"6Renke", {Long("JiaoShiId"), Long("BanJi"), Long("Kemu"), Long("JieShu")}, {}});
  jet::CreateTable(*db, {"GuDin", {Long("Id"), Text("info")}, {}});
  jet::CreateTable(
      *db, {"KeChenAll", {Long("JiId"), Long("xinqi"), Long("Jie"), Text("ShiJian"), Text("GudinName")}, {}});
  jet::CreateTable(
      *db, {"kechen", {Long("xinqi"), Long("jie"), Long("banjiid"), Long("jiaoshiid"), Long("KeMuId")}, {}});

  const int grades = 10, subjects = 30;
  const int per_grade = std::max(1, size.classes / grades);
  std::vector<std::vector<Value>> rows;
  for (int c = 1; c <= size.classes; ++c) {
    const int g = std::min(grades, (c - 1) / per_grade + 1);
    rows.push_back({Value::Long(c), Value::Long(g), Value::Text("年级" + std::to_string(g)),
                    Value::Text("班级" + std::to_string(c))});
  }
  Append(*db, "2BanJi", rows);
  Append(*db, "3jieshu", {{Value::Long(5), Value::Long(4), Value::Long(4)}});
  rows.clear();
  for (int s = 1; s <= subjects; ++s)
    for (int g = 1; g <= grades; ++g)
      rows.push_back({Value::Long((s - 1) * grades + g), Value::Long(s),
                      Value::Text("科目" + std::to_string(s)), Value::Text("科" + std::to_string(s)),
                      Value::Long(2), Value::Long(1), Value::Long(g), Value::Long(1 + (s + g) % 5)});
  Append(*db, "4Kemu", rows);
  rows.clear();
  auto teacher_id = [&](int t) { return (t - 1) * size.teacher_stride + 1; };
  for (int t = 1; t <= size.teachers; ++t)
    rows.push_back({Value::Long(teacher_id(t)), Value::Text("教师" + std::to_string(t)),
                    Value::Text("师" + std::to_string(t))});
  Append(*db, "5Jiaoshi", rows);
  rows.clear();
  for (int i = 0; i < size.assignments; ++i)
    rows.push_back({Value::Long(teacher_id(i % size.teachers + 1)), Value::Long(i % size.classes + 1),
                    Value::Long(i % (subjects * grades) + 1), Value::Long(4)});
  Append(*db, "6Renke", rows);
  rows.clear();
  for (int b = 1; b <= 20; ++b) rows.push_back({Value::Long(b), Value::Text("公共时间" + std::to_string(b))});
  Append(*db, "GuDin", rows);
  rows.clear();
  for (int j = 1; j <= 8; ++j)
    rows.push_back({Value::Long(0), Value::Long(1), Value::Long(j),
                    Value::Text(std::to_string(7 + j) + ":00"), Value::Text("")});
  for (int g = 1; g <= grades; ++g)
    for (int k = 0; k < 3; ++k)
      rows.push_back({Value::Long(g), Value::Long(k + 1), Value::Long(8 - k), Value::Text(""),
                      Value::Text(k == 0 ? "IsNoKe" : "活动" + std::to_string(k))});
  Append(*db, "KeChenAll", rows);
  rows.clear();
  for (int i = 0; i < size.timetable; ++i)
    rows.push_back({Value::Long(i % 5 + 1), Value::Long(i / 5 % 8 + 1), Value::Long(i % size.classes + 1),
                    Value::Long(teacher_id(i % size.teachers + 1)),
                    Value::Long(i % (subjects * grades) + 1)});
  Append(*db, "kechen", rows);
}

struct Components {
  Components() { qry1.SetConnection(&con1); }
  void PointAt(const std::string& path) {
    con1.SetConnected(false);
    con1.SetConnectionString(tool::JetConnectionString(path));
  }
  ado::TADOConnection con1;
  ado::TADOQuery qry1;
};

std::string SchemaPath() { return rtl::ExtractFilePath(__FILE__) + "../resources/zel_template_schema.txt"; }

// Files of one size, made once: the old database, the empty template, and
// the template after the write phase (with the rows it wrote).
struct Workbench {
  std::string folder, old_db, empty_template, written, work;
  std::unique_ptr<tool::OldSnapshot> snapshot;
  tool::WrittenRows written_rows;
};

Workbench& FilesFor(int percent, int teacher_stride = 1) {
  static std::map<std::pair<int, int>, std::unique_ptr<Workbench>> benches;
  auto& slot = benches[{percent, teacher_stride}];
  if (slot) return *slot;
  slot = std::make_unique<Workbench>();
  Workbench& w = *slot;
  w.folder = rtl::ProgramFolder() + "conversion-bench-" + std::to_string(percent) + "-" +
             std::to_string(teacher_stride) + "/";
  rtl::ForceDirectories(w.folder);
  w.old_db = w.folder + "info.dll";
  w.empty_template = w.folder + "template.mdb";
  w.written = w.folder + "written.mdb";
  w.work = w.folder + "Zel.tmp";
  for (const std::string& f : {w.old_db, w.empty_template, w.written, w.work}) rtl::DeleteFile(f);
  BuildOldSchool(w.old_db, SchoolOfPercent(percent, teacher_stride));
  tool::CreateTemplateDatabase(w.empty_template, tool::ReadTemplateSchema(SchemaPath()));
  Components c;
  c.PointAt(w.old_db);
  w.snapshot = std::make_unique<tool::OldSnapshot>();
  tool::ReadOldDatabase(c.qry1, *tool::ListOldTables(c.con1), *w.snapshot);
  rtl::CopyFile(w.empty_template, w.written, false);
  c.PointAt(w.written);
  w.written_rows = tool::WriteNewDatabase(c.qry1, *w.snapshot);
  return w;
}

// Runs Phase once per iteration after Prepare (not timed) and reports the
// memory counters of its most demanding run.
template <typename Prepare, typename Phase>
void RunPhase(benchmark::State& state, Prepare prepare, Phase phase) {
  int64_t heap_rise = 0, rss = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    const int64_t base = heap::live.load();
    heap::peak.store(base);
    rtl::ResetPeakResident();
    state.ResumeTiming();
    phase();
    state.PauseTiming();
    heap_rise = std::max(heap_rise, heap::peak.load() - base);
    rss = std::max(rss, rtl::PeakResidentBytes());
    state.ResumeTiming();
  }
  constexpr double kMB = 1024.0 * 1024.0;
  state.counters["heap_MB"] = static_cast<double>(heap_rise) / kMB;
  state.counters["rss_MB"] = static_cast<double>(rss) / kMB;
}

void BM_ReadPhase(benchmark::State& state) {
  Workbench& w = FilesFor(static_cast<int>(state.range(0)));
  std::unique_ptr<Components> c;
  std::unique_ptr<tool::OldSnapshot> snapshot;
  RunPhase(
      state,
      [&] {
        snapshot.reset();
        c = std::make_unique<Components>();
        c->PointAt(w.old_db);
      },
      [&] {
        snapshot = std::make_unique<tool::OldSnapshot>();
        tool::ReadOldDatabase(c->qry1, *tool::ListOldTables(c->con1), *snapshot);
      });
  state.counters["timetable_rows"] = static_cast<double>(snapshot->TimetableEntries.Count());
}

void BM_WritePhase(benchmark::State& state) {
  Workbench& w = FilesFor(static_cast<int>(state.range(0)));
  std::unique_ptr<Components> c;
  RunPhase(
      state,
      [&] {
        c.reset();
        rtl::CopyFile(w.empty_template, w.work, false);
        c = std::make_unique<Components>();
        c->PointAt(w.work);
        c->con1.SetConnected(true);
      },
      [&] { tool::WriteNewDatabase(c->qry1, *w.snapshot); });
}

// Range 1 is the teacher-id stride: with 2 the teacher keys have gaps, and
// every reference to a renumbered teacher is rewritten.
void BM_RenumberKeys(benchmark::State& state) {
  Workbench& w = FilesFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::unique_ptr<Components> c;
  RunPhase(
      state,
      [&] {
        c.reset();
        rtl::CopyFile(w.written, w.work, false);
        c = std::make_unique<Components>();
        c->PointAt(w.work);
        c->con1.SetConnected(true);
      },
      [&] { tool::RenumberKeys(c->qry1, w.written_rows); });
}

BENCHMARK(BM_ReadPhase)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WritePhase)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RenumberKeys)
    ->Args({10, 1})
    ->Args({100, 1})
    ->Args({10, 2})
    ->Args({100, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
