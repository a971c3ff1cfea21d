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
#include "synthetic_school.h"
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

using synthetic::SchoolSize;

SchoolSize SchoolOfPercent(int percent, int teacher_stride) {
  auto part = [&](int full) { return std::max(1, full * percent / 100); };
  return {part(500), part(499), part(50000), part(20000), teacher_stride};
}

const synthetic::SchoolNames kNames = {
    [](int g) { return "年级" + std::to_string(g); }, [](int, int c) { return "班级" + std::to_string(c); },
    [](int s) { return "科目" + std::to_string(s); }, [](int s) { return "科" + std::to_string(s); },
    [](int t) { return "教师" + std::to_string(t); },
};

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
// the template after the write phase.
struct Workbench {
  std::string folder, old_db, empty_template, written, work;
  std::unique_ptr<tool::OldSnapshot> snapshot;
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
  synthetic::BuildSchool(w.old_db, SchoolOfPercent(percent, teacher_stride), kNames);
  tool::CreateTemplateDatabase(w.empty_template, tool::ReadTemplateSchema(SchemaPath()));
  Components c;
  c.PointAt(w.old_db);
  w.snapshot = std::make_unique<tool::OldSnapshot>();
  tool::ReadOldDatabase(c.qry1, *tool::ListOldTables(c.con1), *w.snapshot);
  rtl::CopyFile(w.empty_template, w.written, false);
  c.PointAt(w.written);
  tool::WriteNewDatabase(c.qry1, *w.snapshot);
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

// The untimed start of a phase that writes: the previous components closed,
// a fresh copy of From at Work, and new components connected to it.
void ConnectToCopy(std::unique_ptr<Components>& c, const std::string& from, const std::string& work) {
  c.reset();
  rtl::CopyFile(from, work, false);
  c = std::make_unique<Components>();
  c->PointAt(work);
  c->con1.SetConnected(true);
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
      state, [&] { ConnectToCopy(c, w.empty_template, w.work); },
      [&] { tool::WriteNewDatabase(c->qry1, *w.snapshot); });
}

// Range 1 is the teacher-id stride: with 2 the teacher keys have gaps, and
// every reference to a renumbered teacher is rewritten.
void BM_RenumberKeys(benchmark::State& state) {
  Workbench& w = FilesFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::unique_ptr<Components> c;
  RunPhase(
      state, [&] { ConnectToCopy(c, w.written, w.work); }, [&] { tool::RenumberKeys(c->qry1); });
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
