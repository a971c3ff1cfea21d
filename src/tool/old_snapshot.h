// The old database in memory (OldSnapshot), the listing of its tables
// (ListOldTables) and the read phase that fills the snapshot (ReadOldDatabase).
//
// Ids index the tables directly, as the old database stores them. Each table
// has its usual range held densely; an id outside that range (or a cell of a
// count-sized table) is kept in sparse storage, so every lookup answers as a
// table without limits would and no access ever falls outside storage. The
// writer's loop bounds, not these ranges, decide what is written.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ado/ado_connection.h"
#include "ado/ado_query.h"
#include "rtl/strings.h"

namespace tool {

// A table indexed by id: ids First..Last held densely, any other id sparsely.
// A missing id reads as T().
template <typename T>
class IdTable {
 public:
  IdTable(int32_t first, int32_t last) : first_(first), dense_(static_cast<size_t>(last - first + 1)) {}

  const T& operator[](int32_t id) const {
    if (InDense(id)) return dense_[static_cast<size_t>(int64_t{id} - first_)];
    const auto it = sparse_.find(id);
    return it == sparse_.end() ? empty_ : it->second;
  }
  void Set(int32_t id, T value) {
    if (InDense(id))
      dense_[static_cast<size_t>(int64_t{id} - first_)] = std::move(value);
    else
      sparse_[id] = std::move(value);
  }

 private:
  bool InDense(int32_t id) const {
    return id >= first_ && int64_t{id} - first_ < static_cast<int64_t>(dense_.size());
  }

  int32_t first_;
  std::vector<T> dense_;
  std::unordered_map<int32_t, T> sparse_;
  T empty_{};
};

// Cells keyed by two ids; only stored cells exist, a missing one reads as 0.
class CountTable {
 public:
  int32_t Get(int32_t a, int32_t b) const;
  bool Has(int32_t a, int32_t b) const;
  void Set(int32_t a, int32_t b, int32_t value) { cells_[Key(a, b)] = value; }

 private:
  static uint64_t Key(int32_t a, int32_t b) {
    return uint64_t{static_cast<uint32_t>(a)} << 32 | static_cast<uint32_t>(b);
  }
  std::unordered_map<uint64_t, int32_t> cells_;
};

struct TeachingAssignmentArrays {
  std::vector<int32_t> teacher, class_id, subject, lessons;  // sized to the query's row count
  int32_t Filled = 0;                                        // entries filled from index 0
};

struct TimetableEntryArrays {
  std::vector<int32_t> day, lesson, class_id, teacher, subject;  // one entry per row
  size_t Count() const { return day.size(); }
};

struct OldSnapshot {
  IdTable<std::string> GradeNames{0, 500};
  IdTable<std::string> ClassNames{0, 500};
  IdTable<int32_t> ClassGrade{0, 500};
  IdTable<int32_t> SubjectOfRow{0, 5000};
  IdTable<std::string> SubjectNames{0, 500};
  IdTable<std::string> SubjectShortNames{0, 500};
  IdTable<int32_t> SubjectMaxJie{0, 500};
  IdTable<int32_t> SubjectLianpai{0, 500};
  IdTable<std::string> TeacherNames{0, 500};
  IdTable<std::string> TeacherShortNames{0, 500};
  IdTable<std::string> PublicTimeTexts{1, 101};  // by GuDin id
  IdTable<std::string> LessonTimes{0, 100};      // by lesson number

  int32_t DaysPerWeek = 0;
  int32_t MorningLessons = 0;
  int32_t AfternoonLessons = 0;
  int32_t ClassCount = 0;  // rows of 2BanJi, taken as the highest class id
  int32_t GradeCount = 0;  // grade changes in grade order, taken as the highest grade id

  // Lessons per week of a subject in a grade: (subject id, grade id).
  CountTable LessonCounts;
  // A class's own count from the optional table: (subject id, class id).
  // Where present it replaces the count of the class's grade.
  CountTable ClassLessonCounts;

  // Fixed activities. Every class of a grade receives the same cells, so the
  // cells are kept once per grade: (day, lesson) -> text, in that order.
  using SlotCells = std::map<std::pair<int32_t, int32_t>, std::string>;
  std::unordered_map<int32_t, SlotCells> GradeSlots;
  // The cells of class c as the per-class table holds them; nullptr when it
  // has none or lies outside 1..ClassCount.
  const SlotCells* FixedSlotsOf(int32_t c) const;
  // The sizes of the per-class table: classes, days and lessons (in 64 bits).
  int64_t FixedSlotLessons() const { return int64_t{MorningLessons} + AfternoonLessons; }

  TeachingAssignmentArrays TeachingAssignments;
  TimetableEntryArrays TimetableEntries;
};

// The names of the old database's tables and views, as it spells them, in
// the listing's order; opens the connection when it is closed.
std::unique_ptr<rtl::TStringList> ListOldTables(ado::TADOConnection& con);

// Whether the optional lesson-count table is listed: an entry equal to
// "bankejie" byte for byte.
bool HasClassLessonTable(const rtl::TStrings& TableList);

// Runs the ten reading queries on Query in their fixed order and fills
// Snapshot, which must be fresh. Every failure is raised, except a failure
// inside one teaching-assignment row, which skips that row.
void ReadOldDatabase(ado::TADOQuery& Query, const rtl::TStrings& TableList, OldSnapshot& Snapshot);

}  // namespace tool
