/*
 * Carries a filled OldSnapshot into the new layout, then closes the gaps in the keys of the class,
 * grade, subject and teacher tables. Everything runs through one shared query: each step sets its
 * SQL, walks or appends rows, and closes the query before the next step reuses it. The writers
 * store ids as the snapshot holds them, so references stay in old numbering until RenumberKeys.
 * That step builds one old-to-new map per master table and only then applies the maps to the
 * referring tables, so it must run after the rows are written.
 */
#include "tool/new_database.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ado/ado_error.h"
#include "rtl/format.h"

namespace tool {

namespace {

using ado::TADOQuery;

// The query's SQL is a list of lines and the query is shared, so without the Clear the text would
// be added to the previous step's statement.
void Statement(TADOQuery& q, const std::string& text) {
  q.SQL().Clear();
  q.SQL().Add(text);
}

// Opens a table for appending, emptying it first when asked.
void OpenTable(TADOQuery& q, const char* table, bool empty_first) {
  // The delete returns no rows and therefore goes through ExecSQL, while the select needs Open.
  // Tables opened without emptying keep their existing rows, and the new ones are added to them.
  if (empty_first) {
    Statement(q, std::string("delete * from ") + table);
    q.ExecSQL();
  }
  Statement(q, std::string("select * from ") + table);
  q.Open();
}

// Appends one row: Set fills its fields, then it is posted.
template <typename F>
void AppendRow(TADOQuery& q, F set) {
  // The fields must be set between Append and Post, while the new row is being edited. If the
  // callback throws, Post is not reached.
  q.Append();
  set();
  q.Post();
}

void SetInt(TADOQuery& q, const char* field, int32_t v) { q.FieldByName(field).SetAsInteger(v); }
void SetStr(TADOQuery& q, const char* field, const std::string& v) { q.FieldByName(field).SetAsString(v); }

// Days count from 1 = Monday, so day 3 reads kNames[2], "星期三". Whatever lies outside 1..6 gives
// the Sunday name, which covers day 7 and keeps the index within the array.
const char* DayName(int32_t day) {
  static const char* const kNames[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
  return day >= 1 && day <= 6 ? kNames[day - 1] : "星期日";
}

// Presence decides, not the value: a class with its own stored 0 gets 0 even if its grade has 4.
// Testing the value instead would bring the grade's 4 back. With neither count stored the result
// is 0.
int32_t LessonsForClass(const OldSnapshot& s, int32_t subject, int32_t class_id) {
  if (s.ClassLessonCounts.Has(subject, class_id)) return s.ClassLessonCounts.Get(subject, class_id);
  return s.LessonCounts.Get(subject, s.ClassGrade[class_id]);
}

void WriteGrades(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "jibd", false);
  // The snapshot can hold ids beyond this range, but the loop bounds decide what is written. An
  // empty name marks an id without a row, so gaps in the old ids produce no blank rows.
  for (int32_t g = 1; g <= 500; ++g) {
    if (s.GradeNames[g].empty()) continue;
    AppendRow(q, [&] {
      SetInt(q, "jiid", g);
      SetStr(q, "jiname", s.GradeNames[g]);
    });
  }
  q.Close();
}

void WriteClasses(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "banbd", false);
  for (int32_t c = 1; c <= 500; ++c) {
    if (s.ClassNames[c].empty()) continue;
    AppendRow(q, [&] {
      SetInt(q, "banid", c);
      SetStr(q, "banname", s.ClassNames[c]);
      // This is still the old grade id; RenumberKeys maps it once the grades have their new keys.
      SetInt(q, "jiid", s.ClassGrade[c]);
      SetInt(q, "islock", 0);
    });
  }
  q.Close();
}

void WriteDays(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "daybd", true);
  // Counted in 64 bits: the last day may be the largest 32-bit value.
  for (int64_t day = 1; day <= s.DaysPerWeek; ++day) {
    const auto d = static_cast<int32_t>(day);
    AppendRow(q, [&] {
      SetInt(q, "dayid", d);
      SetStr(q, "dayname", DayName(d));
    });
  }
  q.Close();
}

// Classes, then days, then lessons, within the bounds of the lesson plan; the
// cells of a class are those of its grade, already in (day, lesson) order.
void WriteFixedActivities(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "gudinbd", true);
  // Runs on across all classes, so gudinid does not start again at 1 for the next class.
  int32_t number = 0;
  const int64_t lessons = s.FixedSlotLessons();
  if (s.DaysPerWeek >= 1 && lessons >= 1) {
    for (int32_t c = 1; c <= s.ClassCount; ++c) {
      const OldSnapshot::SlotCells* cells = s.FixedSlotsOf(c);
      if (cells == nullptr) continue;
      // Cells are sorted by day, then lesson, so this skips day 0 and lesson 0 of day 1. Lesson 0
      // of a later day, such as (2, 0), sorts after (1, 1) and is caught by the check on j below.
      for (auto it = cells->lower_bound({1, 1}); it != cells->end(); ++it) {
        const int32_t d = it->first.first;
        const int32_t j = it->first.second;
        // Later cells have the same day or a higher one, so the class is finished. A lesson out of
        // range only skips its own cell, because the next day may still hold valid ones.
        if (d > s.DaysPerWeek) break;
        if (j < 1 || j > lessons || it->second.empty()) continue;
        number += 1;
        AppendRow(q, [&] {
          SetInt(q, "gudinid", number);
          SetStr(q, "gudinname", it->second);
          SetInt(q, "theDay", d);
          SetInt(q, "theJie", j);
          SetInt(q, "theBan", c);
        });
      }
    }
  }
  q.Close();
}

void WriteLessonPlan(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "jieshu", true);
  // Exactly one row is written, even when the old plan had no row and the counts are still 0.
  AppendRow(q, [&] {
    SetInt(q, "mor", s.MorningLessons);
    SetInt(q, "aft", s.AfternoonLessons);
    SetInt(q, "nig", 0);
  });
  q.Close();
}

void WriteSubjects(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "kemubd", false);
  for (int32_t id = 1; id <= 500; ++id) {
    if (s.SubjectNames[id].empty()) continue;
    AppendRow(q, [&] {
      SetInt(q, "kemuid", id);
      SetStr(q, "kemuname", s.SubjectNames[id]);
      SetStr(q, "kemuname2", s.SubjectShortNames[id]);
      SetInt(q, "maxjie", s.SubjectMaxJie[id]);
      SetInt(q, "lianpai", s.SubjectLianpai[id]);
    });
  }
  q.Close();
}

// Subjects 1..300, and for each the classes from 1 up to the first class
// without a name (499 at most).
void WriteSubjectLessons(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "kemujieshu", false);
  for (int32_t subject = 1; subject <= 300; ++subject) {
    if (s.SubjectNames[subject].empty()) continue;
    for (int32_t c = 1; c <= 499; ++c) {
      if (s.ClassNames[c].empty()) break;
      const int32_t v = LessonsForClass(s, subject, c);
      // A missing count reads as 0, so pairs of subject and class without lessons get no row.
      if (v <= 0) continue;
      AppendRow(q, [&] {
        SetInt(q, "kemuid", subject);
        SetInt(q, "banid", c);
        SetInt(q, "jieshu", v);
      });
    }
  }
  q.Close();
}

void WritePublicTimes(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "publictimebd", false);
  for (int32_t b = 0; b <= 99; ++b) {
    // The new table counts from 0 where the old ids count from 1: the text with id 5 is written
    // with beforjie 4.
    const std::string& text = s.PublicTimeTexts[b + 1];
    if (text.empty()) continue;
    AppendRow(q, [&] {
      SetInt(q, "beforjie", b);
      SetStr(q, "timestr", text);
    });
  }
  q.Close();
}

void WriteTeachers(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "teabd", false);
  for (int32_t t = 1; t <= 499; ++t) {
    if (s.TeacherNames[t].empty()) continue;
    AppendRow(q, [&] {
      SetInt(q, "teaid", t);
      SetStr(q, "teaname", s.TeacherNames[t]);
      SetStr(q, "teaname2", s.TeacherShortNames[t]);
      SetInt(q, "islock", 0);
    });
  }
  q.Close();
}

void WriteLessonTimes(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "timebd", true);
  for (int32_t j = 0; j <= 99; ++j) {
    if (s.LessonTimes[j].empty()) continue;
    AppendRow(q, [&] {
      SetInt(q, "jieid", j);
      SetStr(q, "jietime", s.LessonTimes[j]);
    });
  }
  q.Close();
}

void WriteTeachingAssignments(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "renkebd", false);
  const TeachingAssignmentArrays& a = s.TeachingAssignments;
  // Filled, not the vector size, bounds the loop, because rows skipped while reading leave unused
  // zero entries at the end. With 10 rows read and 2 skipped, difid runs from 0 to 7.
  for (int32_t i = 0; i <= a.Filled - 1; ++i) {
    const auto k = static_cast<size_t>(i);
    AppendRow(q, [&] {
      SetInt(q, "difid", i);
      SetInt(q, "teaid", a.teacher[k]);
      SetInt(q, "banid", a.class_id[k]);
      SetInt(q, "keid", a.subject[k]);
      SetInt(q, "jieshu", a.lessons[k]);
      SetInt(q, "heban", 0);
    });
  }
  q.Close();
}

void WriteTimetable(TADOQuery& q, const OldSnapshot& s) {
  OpenTable(q, "kechenbd", false);
  const TimetableEntryArrays& t = s.TimetableEntries;
  for (size_t i = 0; i < t.Count(); ++i) {
    AppendRow(q, [&] {
      SetInt(q, "kechenid", static_cast<int32_t>(i));
      SetInt(q, "theday", t.day[i]);
      SetInt(q, "thejie", t.lesson[i]);
      SetInt(q, "theban", t.class_id[i]);
      SetInt(q, "thetea", t.teacher[i]);
      SetInt(q, "theke", t.subject[i]);
      SetInt(q, "teshu", 0);
    });
  }
  q.Close();
}

// ---- renumbering ----

struct MasterTable {
  const char* table;
  const char* key;
};

// In the order of the passes.
constexpr MasterTable kClasses{"banbd", "banid"};
constexpr MasterTable kGrades{"jibd", "jiid"};
constexpr MasterTable kSubjects{"kemubd", "kemuid"};
constexpr MasterTable kTeachers{"teabd", "teaid"};

// The ascending order is what lets the new numbers keep the rows' relative order.
std::string OrderedStatement(const MasterTable& m) {
  return std::string("select * from ") + m.table + " order by " + m.key;
}

using KeyMap = std::unordered_map<int32_t, int32_t>;  // old key -> new key

// One key twice would give one old id two new ones; nothing is changed then.
void CheckKeysUnique(TADOQuery& q, const MasterTable& m) {
  Statement(q, OrderedStatement(m));
  q.Open();
  std::unordered_set<int32_t> seen;
  while (!q.Eof()) {
    const int32_t key = q.FieldByName(m.key).AsInteger();
    if (!seen.insert(key).second) {
      // Closed before the throw so that the shared query is not left open on this table.
      q.Close();
      throw ado::EDatabaseError(rtl::Format(
          "Cannot renumber %s: the key %s = %d is held by more than one row", m.table, m.key, key));
    }
    q.Next();
  }
  q.Close();
}

// Each row, in the statement's order, takes the next number as its key; the
// snapshot keeps its order while the keys change under it.
KeyMap RenumberPass(TADOQuery& q, const MasterTable& m) {
  KeyMap map;
  Statement(q, OrderedStatement(m));
  q.Open();
  int32_t counter = 0;
  while (!q.Eof()) {
    // The old key has to be read before the field is overwritten, since the map needs both values.
    // Keys 2, 5, 9 become 1, 2, 3. With distinct keys of 1 or more, the nth smallest is at least
    // n, so a new key never equals one still held by a later row.
    const int32_t old_key = q.FieldByName(m.key).AsInteger();
    q.Edit();
    counter += 1;
    q.FieldByName(m.key).SetAsInteger(counter);
    q.Post();
    map.emplace(old_key, counter);
    q.Next();
  }
  q.Close();
  return map;
}

// The map is borrowed, not owned; it must outlive the RewriteReferences call that uses it.
struct Reference {
  const char* field;
  const KeyMap* map;
};

// Rewrites the reference fields of every row of Table, the template's own
// rows included, from old to new keys; a row is posted only when one of its
// references changes. Each row is visited once and mapped from the keys it
// held before, so a new key that equals another old one is not mapped again.
void RewriteReferences(TADOQuery& q, const char* table, const std::vector<Reference>& refs) {
  Statement(q, std::string("select * from ") + table);
  q.Open();
  // Changes are collected first so that Edit is entered only for rows that need it. A key absent
  // from the map, or mapped to itself, adds nothing.
  std::vector<std::pair<const Reference*, int32_t>> changes;
  while (!q.Eof()) {
    changes.clear();
    for (const Reference& r : refs) {
      const int32_t old_key = q.FieldByName(r.field).AsInteger();
      const auto it = r.map->find(old_key);
      if (it != r.map->end() && it->second != old_key) changes.emplace_back(&r, it->second);
    }
    if (!changes.empty()) {
      q.Edit();
      for (const auto& [r, key] : changes) q.FieldByName(r->field).SetAsInteger(key);
      q.Post();
    }
    q.Next();
  }
  q.Close();
}

}  // namespace

// Tables that others refer to come first: grades before classes, and classes, subjects and
// teachers before the rows that name them. Keep that when adding a table.
void WriteNewDatabase(ado::TADOQuery& Query, const OldSnapshot& Snapshot) {
  WriteGrades(Query, Snapshot);
  WriteClasses(Query, Snapshot);
  WriteDays(Query, Snapshot);
  WriteFixedActivities(Query, Snapshot);
  WriteLessonPlan(Query, Snapshot);
  WriteSubjects(Query, Snapshot);
  WriteSubjectLessons(Query, Snapshot);
  WritePublicTimes(Query, Snapshot);
  WriteTeachers(Query, Snapshot);
  WriteLessonTimes(Query, Snapshot);
  WriteTeachingAssignments(Query, Snapshot);
  WriteTimetable(Query, Snapshot);
}

void RenumberKeys(ado::TADOQuery& Query) {
  // All four tables are checked before the first pass, so a duplicate in teabd is found while
  // banbd still has its old keys.
  for (const MasterTable& m : {kClasses, kGrades, kSubjects, kTeachers}) CheckKeysUnique(Query, m);
  const KeyMap classes = RenumberPass(Query, kClasses);
  const KeyMap grades = RenumberPass(Query, kGrades);
  const KeyMap subjects = RenumberPass(Query, kSubjects);
  const KeyMap teachers = RenumberPass(Query, kTeachers);
  // banbd is both a master and a referring table: its banid was changed by its own pass, and only
  // jiid is mapped here.
  RewriteReferences(Query, "banbd", {{"jiid", &grades}});
  RewriteReferences(Query, "gudinbd", {{"theBan", &classes}});
  RewriteReferences(Query, "kemujieshu", {{"kemuid", &subjects}, {"banid", &classes}});
  // The same reference has a different field name in each table (keid here, theke in kechenbd), so
  // each field must be paired with the right map by hand.
  RewriteReferences(Query, "renkebd", {{"teaid", &teachers}, {"banid", &classes}, {"keid", &subjects}});
  RewriteReferences(Query, "kechenbd", {{"theban", &classes}, {"thetea", &teachers}, {"theke", &subjects}});
}

}  // namespace tool
