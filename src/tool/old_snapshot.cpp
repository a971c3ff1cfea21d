#include "tool/old_snapshot.h"

#include <unordered_set>

#include "rtl/exception.h"
#include "rtl/format.h"

namespace tool {

namespace {

using ado::TADOQuery;

void OpenStatement(TADOQuery& q, const char* statement) {
  q.SQL().Clear();
  q.SQL().Add(statement);
  q.Open();
}

// Runs Statement and calls Row for each row from the first, then closes.
template <typename F>
void ForEachRecord(TADOQuery& q, const char* statement, F row) {
  OpenStatement(q, statement);
  while (!q.Eof()) {
    row();
    q.Next();
  }
  q.Close();
}

int32_t Int(TADOQuery& q, const char* field) { return q.FieldByName(field).AsInteger(); }
std::string Str(TADOQuery& q, const char* field) { return q.FieldByName(field).AsString(); }

// 1: classes and grades, in grade order.
void ReadClasses(TADOQuery& q, OldSnapshot& s) {
  int32_t previous_grade = 0;
  ForEachRecord(q, "select * from 2BanJi order by JiId,id", [&] {
    s.ClassCount += 1;
    const int32_t c = Int(q, "id");
    const int32_t grade = Int(q, "JiId");
    if (grade != previous_grade) {
      s.GradeCount += 1;
      previous_grade = grade;
      s.GradeNames.Set(grade, Str(q, "Ji"));
    }
    s.ClassNames.Set(c, Str(q, "banjiname"));
    s.ClassGrade.Set(c, grade);
  });
}

// 2: days per week and lessons per half-day, from the first row alone.
void ReadLessonPlan(TADOQuery& q, OldSnapshot& s) {
  OpenStatement(q, "select * from 3jieshu");
  if (!q.Eof()) {
    s.DaysPerWeek = Int(q, "XqNum");
    s.MorningLessons = Int(q, "ShangWu");
    s.AfternoonLessons = Int(q, "XiaWu");
  }
  q.Close();
  // LessonCounts keeps only its stored cells, so sizing it costs nothing and
  // cannot fail.
}

// The grades that have a class among the ids 1..ClassCount.
std::unordered_set<int32_t> GradesWithClasses(const OldSnapshot& s) {
  std::unordered_set<int32_t> grades;
  for (int32_t k = 1; k <= s.ClassCount; ++k) grades.insert(s.ClassGrade[k]);
  return grades;
}

// 3: subjects, and their lessons per week in each grade.
void ReadSubjects(TADOQuery& q, OldSnapshot& s, const std::unordered_set<int32_t>& grades) {
  int32_t previous_subject = 0;
  ForEachRecord(q, "select * from 4Kemu order by kemuid,id", [&] {
    const int32_t subject = Int(q, "Kemuid");
    if (subject != previous_subject) {
      previous_subject = subject;
      s.SubjectNames.Set(subject, Str(q, "name"));
      s.SubjectShortNames.Set(subject, Str(q, "Name_Jian"));
      s.SubjectMaxJie.Set(subject, Int(q, "XiaoMaxJie"));
      s.SubjectLianpai.Set(subject, Int(q, "lianpai"));
    }
    s.SubjectOfRow.Set(Int(q, "id"), Int(q, "KemuId"));
    const int32_t grade = Int(q, "JiId");
    if (grades.count(grade) != 0) s.LessonCounts.Set(Int(q, "Kemuid"), grade, Int(q, "JieShu"));
  });
}

// 4: a class's own lessons per week of a subject; a later row wins.
void ReadClassLessonCounts(TADOQuery& q, OldSnapshot& s) {
  ForEachRecord(q, "select * from BanKeJie", [&] {
    const int32_t class_id = Int(q, "BanID");
    const int32_t subject = Int(q, "KemuID");
    const int32_t lessons = Int(q, "JieShu");
    s.ClassLessonCounts.Set(subject, class_id, lessons);
  });
}

// 5: teachers.
void ReadTeachers(TADOQuery& q, OldSnapshot& s) {
  ForEachRecord(q, "select * from 5Jiaoshi order by id", [&] {
    const int32_t t = Int(q, "id");
    s.TeacherNames.Set(t, Str(q, "name"));
    s.TeacherShortNames.Set(t, Str(q, "Name_Jian"));
  });
}

// 6: teaching assignments; a row that cannot be read is left out.
void ReadTeachingAssignments(TADOQuery& q, OldSnapshot& s) {
  OpenStatement(q, "select * from 6Renke");
  TeachingAssignmentArrays& a = s.TeachingAssignments;
  const auto rows = static_cast<size_t>(q.RecordCount());
  a.teacher.assign(rows, 0);
  a.class_id.assign(rows, 0);
  a.subject.assign(rows, 0);
  a.lessons.assign(rows, 0);
  a.Filled = 0;
  for (size_t read = 0; read < rows && !q.Eof(); ++read) {
    try {
      const int32_t teacher = Int(q, "JiaoShiId");
      const int32_t class_id = Int(q, "BanJi");
      const int32_t subject = s.SubjectOfRow[Int(q, "Kemu")];
      const int32_t lessons = Int(q, "JieShu");
      const auto i = static_cast<size_t>(a.Filled);
      a.teacher[i] = teacher;
      a.class_id[i] = class_id;
      a.subject[i] = subject;
      a.lessons[i] = lessons;
      a.Filled += 1;
    } catch (const rtl::Exception&) {
      // The row is skipped silently; the next row read whole takes its index.
    }
    q.Next();
  }
  q.Close();
}

// 7: public times, by GuDin id.
void ReadPublicTimes(TADOQuery& q, OldSnapshot& s) {
  ForEachRecord(q, "select * from GuDin", [&] {
    const int32_t id = Int(q, "Id");
    s.PublicTimeTexts.Set(id, Str(q, "info"));
  });
}

// 8: the time label of each lesson.
void ReadLessonTimes(TADOQuery& q, OldSnapshot& s) {
  ForEachRecord(q, "select * from Kechenall where JiId=0 and xinqi=1 order by jie", [&] {
    const int32_t lesson = Int(q, "Jie");
    s.LessonTimes.Set(lesson, Str(q, "ShiJian"));
  });
}

// The per-class table of fixed activities spans [0..ClassCount][0..DaysPerWeek]
// [0..lessons]; a negative extent cannot be sized. The cells themselves are
// kept per grade as they are read, so nothing else is allocated here.
void SizeFixedSlots(const OldSnapshot& s) {
  const int64_t days = int64_t{s.DaysPerWeek} + 1;
  const int64_t lessons = s.FixedSlotLessons() + 1;
  if (days < 0 || lessons < 0)
    throw rtl::ERangeError(
        rtl::Format("Range check error: the fixed activities cannot be sized for %d days per week and %d + "
                    "%d lessons per day",
                    s.DaysPerWeek, s.MorningLessons, s.AfternoonLessons));
}

// 9: fixed activities, which every class of the row's grade receives.
void ReadFixedActivities(TADOQuery& q, OldSnapshot& s) {
  ForEachRecord(q, "select * from KeChenAll where gudinName<>''", [&] {
    std::string v = Str(q, "GudinName");
    if (v == "IsNoKe") v = "无课";
    const int32_t grade = Int(q, "JiId");
    const int32_t day = Int(q, "xinqi");
    const int32_t lesson = Int(q, "Jie");
    s.GradeSlots[grade][{day, lesson}] = std::move(v);
  });
}

// 10: the timetable, one entry per row with a subject.
void ReadTimetable(TADOQuery& q, OldSnapshot& s) {
  OpenStatement(q, "select * from kechen where kemuid>=1");
  TimetableEntryArrays& t = s.TimetableEntries;
  const auto rows = static_cast<size_t>(q.RecordCount());
  t.day.assign(rows, 0);
  t.lesson.assign(rows, 0);
  t.class_id.assign(rows, 0);
  t.teacher.assign(rows, 0);
  t.subject.assign(rows, 0);
  // The count was taken when the query opened; the loop keeps to it even if
  // the rows end later than it said.
  for (size_t i = 0; i < rows && !q.Eof(); ++i) {
    t.day[i] = Int(q, "xinqi");
    t.lesson[i] = Int(q, "jie");
    t.class_id[i] = Int(q, "banjiid");
    t.teacher[i] = Int(q, "jiaoshiid");
    t.subject[i] = s.SubjectOfRow[Int(q, "KeMuId")];
    q.Next();
  }
  q.Close();
}

}  // namespace

int32_t CountTable::Get(int32_t a, int32_t b) const {
  const auto it = cells_.find(Key(a, b));
  return it == cells_.end() ? 0 : it->second;
}

bool CountTable::Has(int32_t a, int32_t b) const { return cells_.count(Key(a, b)) != 0; }

const OldSnapshot::SlotCells* OldSnapshot::FixedSlotsOf(int32_t c) const {
  if (c < 1 || c > ClassCount) return nullptr;
  const auto grade = GradeSlots.find(ClassGrade[c]);
  return grade == GradeSlots.end() ? nullptr : &grade->second;
}

std::unique_ptr<rtl::TStringList> ListOldTables(ado::TADOConnection& con) {
  auto list = std::make_unique<rtl::TStringList>();
  con.GetTableNames(*list, false);
  return list;
}

bool HasClassLessonTable(const rtl::TStrings& TableList) {
  for (int i = 0; i < TableList.Count(); ++i)
    if (TableList.Get(i) == "bankejie") return true;
  return false;
}

void ReadOldDatabase(ado::TADOQuery& Query, const rtl::TStrings& TableList, OldSnapshot& Snapshot) {
  ReadClasses(Query, Snapshot);
  ReadLessonPlan(Query, Snapshot);
  const std::unordered_set<int32_t> grades = GradesWithClasses(Snapshot);
  ReadSubjects(Query, Snapshot, grades);
  if (HasClassLessonTable(TableList)) ReadClassLessonCounts(Query, Snapshot);
  ReadTeachers(Query, Snapshot);
  ReadTeachingAssignments(Query, Snapshot);
  ReadPublicTimes(Query, Snapshot);
  ReadLessonTimes(Query, Snapshot);
  SizeFixedSlots(Snapshot);
  ReadFixedActivities(Query, Snapshot);
  ReadTimetable(Query, Snapshot);
}

}  // namespace tool
