// The two database phases on real files: old-layout databases built by the
// engine, read into the snapshot, written into the default template and
// renumbered; the new tables read back and compared, the file checked by the
// engine's integrity check and by mdbtools.
#include <gtest/gtest.h>

#include "ado/ado_error.h"
#include "old_layout.h"
#include "rtl/exception.h"

namespace tool {
namespace {

using testsupport::L;
using testsupport::N;
using testsupport::OldSchool;
using testsupport::T;

// A small school: grades 1 and 2, classes 1..3, two subjects over four
// subject rows, two teachers, two assignments, a fixed activity, two lesson
// labels and two timetable entries (plus one without a subject).
OldSchool SmallSchool() {
  // Later rows of the same grade or subject differ from the first (初一x, 语文b with 9 and 9), so a
  // result shows which row was used. Kemu rows 1 and 2 are subject 1 for grades 1 and 2; rows 3
  // and 4 are subject 2, whose count for grade 2 is 0.
  OldSchool s;
  s.banji = {{L(1), L(1), T("初一"), T("初一(1)")},
             {L(2), L(1), T("初一x"), T("初一(2)")},
             {L(3), L(2), T("初二"), T("初二(1)")}};
  s.jieshu = {{L(5), L(4), L(3)}};
  s.kemu = {{L(1), L(1), T("语文"), T("语"), L(2), L(1), L(1), L(5)},
            {L(2), L(1), T("语文b"), T("语b"), L(9), L(9), L(2), L(6)},
            {L(3), L(2), T("数学"), T("数"), L(1), L(0), L(1), L(4)},
            {L(4), L(2), T("数学b"), T("数b"), L(1), L(0), L(2), L(0)}};
  s.jiaoshi = {{L(1), T("张三"), T("张")}, {L(2), T("李四"), T("李")}};
  // The third value is the id of a kemu row, not a subject: row 3 here means subject 2. The same
  // holds for the last value of each kechen row.
  s.renke = {{L(1), L(1), L(1), L(5)}, {L(2), L(3), L(3), L(4)}};
  s.gudin = {{L(1), T("早操")}, {L(3), T("午休")}};
  s.kechenall = {{L(0), L(1), L(1), T("8:00"), T("")},
                 {L(0), L(1), L(2), T("8:50"), N()},
                 {L(1), L(2), L(3), T(""), T("班会")}};
  s.kechen = {{L(1), L(1), L(1), L(1), L(1)}, {L(2), L(3), L(3), L(2), L(3)}, {L(1), L(2), L(1), L(1), L(0)}};
  return s;
}

using Lines = std::vector<std::string>;

// The fixed activity of class C on day D in lesson J; "" when none.
std::string FixedSlot(const OldSnapshot& s, int32_t c, int32_t d, int32_t j) {
  // A class may have no cell map at all, hence the null check. Within a map the key is the day
  // first, then the lesson.
  const OldSnapshot::SlotCells* cells = s.FixedSlotsOf(c);
  if (cells == nullptr) return "";
  const auto cell = cells->find({d, j});
  return cell == cells->end() ? "" : cell->second;
}
using testsupport::kNewTables;
using testsupport::TableLines;

// GoogleTest makes a new object for each test, so each has its own scratch folder and components.
// One set of components serves both phases: it is pointed at the old database for reading and then
// at the work database for writing, and its connection stays on the one used last.
class ConversionTest : public ::testing::Test {
 protected:
  std::string OldPath() const { return dir_ / "info.dll"; }
  std::string WorkPath() const { return dir_ / "Zel.tmp"; }

  // The connection is still open on the old file when this returns. Tests that need a second old
  // database build it in another TempDir, not over this path.
  std::unique_ptr<OldSnapshot> Read(const OldSchool& school) {
    testsupport::BuildOldDatabase(OldPath(), school);
    return testsupport::ReadOld(parts_, OldPath());
  }

  // Reads School, writes it into a fresh default template, renumbers.
  std::unique_ptr<OldSnapshot> Convert(const OldSchool& school) {
    auto snapshot = Read(school);
    // An existing work file is kept, so a test can put rows into the template first and then see
    // what the conversion does with them.
    if (!rtl::FileExists(WorkPath())) testsupport::BuildTemplate(WorkPath());
    testsupport::WriteNew(parts_, WorkPath(), *snapshot);
    // The snapshot still goes by the ids of the old database; the new keys are found in the work
    // file.
    return snapshot;
  }

  Lines Rows(const char* table) { return TableLines(WorkPath(), table); }

  // Members are destroyed in reverse order, so the components go before the folder is removed.
  // Windows may refuse to delete a database file that is still open.
  testsupport::TempDir dir_;
  testsupport::Components parts_;
};

TEST_F(ConversionTest, SmallSchoolConvertsToTheTwelveTables) {
  Convert(SmallSchool());
  EXPECT_EQ(Rows("jibd"), (Lines{"1|初一", "2|初二"}));
  EXPECT_EQ(Rows("banbd"), (Lines{"1|初一(1)|1|0", "2|初一(2)|1|0", "3|初二(1)|2|0"}));
  EXPECT_EQ(Rows("daybd"), (Lines{"1|星期一", "2|星期二", "3|星期三", "4|星期四", "5|星期五"}));
  // The columns are number, name, day, lesson and class. One activity of grade 1 becomes two rows,
  // for its classes 1 and 2.
  EXPECT_EQ(Rows("gudinbd"), (Lines{"1|班会|2|3|1", "2|班会|2|3|2"}));
  EXPECT_EQ(Rows("jieshu"), (Lines{"4|3|0"}));
  EXPECT_EQ(Rows("kemubd"), (Lines{"1|语文|语|2|1", "2|数学|数|1|0"}));
  // The columns are subject, class and count. Class 3 is in grade 2 and so takes 6 from the second
  // kemu row; subject 2 has count 0 there, so no line starts with "2|3".
  EXPECT_EQ(Rows("kemujieshu"), (Lines{"1|1|5", "1|2|5", "1|3|6", "2|1|4", "2|2|4"}));
  // Written ids are one below the old ones: 1 becomes 0 and 3 becomes 2.
  EXPECT_EQ(Rows("publictimebd"), (Lines{"0|早操", "2|午休"}));
  EXPECT_EQ(Rows("teabd"), (Lines{"1|张三|张|0", "2|李四|李|0"}));
  EXPECT_EQ(Rows("timebd"), (Lines{"1|8:00", "2|8:50"}));
  EXPECT_EQ(Rows("renkebd"), (Lines{"0|1|1|1|5|0", "1|2|3|2|4|0"}));
  // The columns start with number, day, lesson, class, teacher and subject. Kemu row 3 becomes
  // subject 2, and the entry with subject 0 leaves no line.
  EXPECT_EQ(Rows("kechenbd"), (Lines{"0|1|1|1|1|1|0", "1|2|3|3|2|2|0"}));

  // The connection stays open on the work database, and a copy taken now is
  // the complete database.
  EXPECT_TRUE(parts_.con1.Connected());
  const std::string copy = dir_ / "saved.hvn";
  ASSERT_TRUE(rtl::CopyFile(WorkPath(), copy, false));
  EXPECT_EQ(jet::Check(copy), std::vector<std::string>{});
  if (testsupport::HaveCommand("mdb-json")) {
    for (const char* table : kNewTables) {
      SCOPED_TRACE(table);
      EXPECT_EQ(testsupport::MdbJson(copy, table), testsupport::RenderJson(copy, table));
    }
  }
}

TEST_F(ConversionTest, ReadingLeavesTheOldDatabaseUnchanged) {
  testsupport::BuildOldDatabase(OldPath(), SmallSchool());
  const std::string before = testsupport::ReadFileBytes(OldPath());
  testsupport::ReadOld(parts_, OldPath());
  EXPECT_TRUE(parts_.con1.Connected());
  // The connection is closed before the comparison, so a write held back until closing would be
  // caught as well.
  parts_.con1.Close();
  EXPECT_EQ(testsupport::ReadFileBytes(OldPath()), before);
}

TEST_F(ConversionTest, ClassesAndGradesFollowTheGradeOrder) {
  OldSchool s = SmallSchool();
  // Grade 0 leads; grade names come from each grade's class with the lowest id.
  s.banji = {{L(4), L(1), T("初一"), T("d")},
             {L(2), L(1), T("初一y"), T("b")},
             {L(1), L(0), T("无"), T("零班")},
             {L(3), L(2), T("初二"), T("c")}};
  const auto snap = Read(s);
  // The class of grade 0 is counted here, but grade 0 itself is not in GradeCount: 4 classes, 2
  // grades. Names are looked up by old id, so entry 1 is 零班.
  EXPECT_EQ(snap->ClassCount, 4);
  EXPECT_EQ(snap->GradeCount, 2);
  EXPECT_EQ(snap->GradeNames[0], "");
  EXPECT_EQ(snap->GradeNames[1], "初一y");
  EXPECT_EQ(snap->GradeNames[2], "初二");
  EXPECT_EQ(snap->ClassNames[1], "零班");
  EXPECT_EQ(snap->ClassGrade[1], 0);
  EXPECT_EQ(snap->ClassGrade[4], 1);
}

TEST_F(ConversionTest, OnlyTheFirstLessonPlanRowCounts) {
  OldSchool s = SmallSchool();
  s.jieshu = {{L(6), L(2), L(1)}, {L(7), L(9), L(9)}};
  auto snap = Read(s);
  EXPECT_EQ(snap->DaysPerWeek, 6);
  EXPECT_EQ(snap->MorningLessons, 2);
  EXPECT_EQ(snap->AfternoonLessons, 1);

  s.jieshu.clear();
  testsupport::TempDir other;
  testsupport::BuildOldDatabase(other / "old.mdb", s);
  snap = testsupport::ReadOld(parts_, other / "old.mdb");
  EXPECT_EQ(snap->DaysPerWeek, 0);
  EXPECT_EQ(snap->MorningLessons, 0);
  EXPECT_EQ(snap->AfternoonLessons, 0);
  // Without days there are no fixed activities to write.
  testsupport::BuildTemplate(WorkPath());
  testsupport::WriteNew(parts_, WorkPath(), *snap);
  EXPECT_EQ(Rows("gudinbd"), Lines{});
  EXPECT_EQ(Rows("daybd"), Lines{});
  EXPECT_EQ(Rows("jieshu"), (Lines{"0|0|0"}));
}

TEST_F(ConversionTest, SubjectTakesItsFirstRowAndCountsPerGrade) {
  OldSchool s = SmallSchool();
  s.banji.push_back({L(4), L(3), T("初三"), T("初三(1)")});
  // The rows are out of id order. Row 10 has the lowest id and supplies the names and the values 1
  // and 2, although row 12 stands first. Each row still gives the count for its own grade: 2, 3
  // and 4 for grades 1 to 3.
  s.kemu = {{L(12), L(7), T("物理c"), T("c"), L(3), L(3), L(3), L(4)},
            {L(10), L(7), T("物理"), T("物"), L(1), L(2), L(1), L(2)},
            {L(11), L(7), T("物理b"), T("b"), L(2), L(2), L(2), L(3)},
            {L(13), L(7), T("物理d"), T("d"), L(4), L(4), L(4), L(9)}};
  const auto snap = Read(s);
  EXPECT_EQ(snap->SubjectNames[7], "物理");
  EXPECT_EQ(snap->SubjectShortNames[7], "物");
  EXPECT_EQ(snap->SubjectMaxJie[7], 1);
  EXPECT_EQ(snap->SubjectLianpai[7], 2);
  EXPECT_EQ(snap->LessonCounts.Get(7, 1), 2);
  EXPECT_EQ(snap->LessonCounts.Get(7, 2), 3);
  EXPECT_EQ(snap->LessonCounts.Get(7, 3), 4);
  EXPECT_FALSE(snap->LessonCounts.Has(7, 4));  // no class of grade 4
  EXPECT_EQ(snap->SubjectOfRow[13], 7);
}

TEST_F(ConversionTest, ClassCountsApplyOnlyUnderTheExactTableName) {
  OldSchool s = SmallSchool();
  s.class_lessons = {{L(2), L(1), L(9)}, {L(3), L(1), L(0)}};
  s.class_lessons_table = "BanKeJie";
  Convert(s);
  EXPECT_EQ(Rows("kemujieshu"), (Lines{"1|1|5", "1|2|5", "1|3|6", "2|1|4", "2|2|4"}));

  testsupport::TempDir other;
  s.class_lessons_table = "bankejie";
  testsupport::BuildOldDatabase(other / "old.mdb", s);
  const auto snap = testsupport::ReadOld(parts_, other / "old.mdb");
  testsupport::BuildTemplate(other / "Zel.tmp");
  testsupport::WriteNew(parts_, other / "Zel.tmp", *snap);
  // Class 2's own count replaces its grade's; class 3's 0 writes no row.
  EXPECT_EQ(TableLines(other / "Zel.tmp", "kemujieshu"), (Lines{"1|1|5", "1|2|9", "2|1|4", "2|2|4"}));
}

TEST_F(ConversionTest, UnreadableAssignmentRowsAreSkippedWithoutAHole) {
  OldSchool s = SmallSchool();
  // A Text column lets one row hold "x", which cannot be read as a number.
  s.renke_lessons_as_text = true;
  s.renke.clear();
  for (int i = 0; i < 10; ++i) s.renke.push_back({L(1), L(1), L(1), T(i == 3 ? "x" : std::to_string(i))});
  const auto snap = Convert(s);
  // Filled counts the rows kept, while the vector has a place for each of the ten rows read. Its
  // size must not be taken for the number of assignments.
  EXPECT_EQ(snap->TeachingAssignments.Filled, 9);
  EXPECT_EQ(snap->TeachingAssignments.lessons.size(), 10u);
  Lines expected;
  int difid = 0;
  for (int i = 0; i < 10; ++i)
    if (i != 3) expected.push_back(std::to_string(difid++) + "|1|1|1|" + std::to_string(i) + "|0");
  EXPECT_EQ(Rows("renkebd"), expected);
}

TEST_F(ConversionTest, AssignmentsWithoutALessonFieldAreAllSkipped) {
  OldSchool s = SmallSchool();
  // A missing class name field ends the read phase, but a missing JieShu field costs only the
  // assignment rows.
  s.renke_without_lessons = true;
  s.renke = {{L(1), L(1), L(1)}, {L(2), L(3), L(3)}};
  const auto snap = Convert(s);
  EXPECT_EQ(snap->TeachingAssignments.Filled, 0);
  EXPECT_EQ(Rows("renkebd"), Lines{});
  EXPECT_EQ(Rows("kechenbd").size(), 2u);  // the conversion went on
}

TEST_F(ConversionTest, FixedActivitiesReachEveryClassOfTheGrade) {
  OldSchool s = SmallSchool();
  s.banji.push_back({L(4), L(2), T("初二"), T("初二(2)")});
  s.banji.push_back({L(5), L(2), T("初二"), T("初二(3)")});
  // IsNoKe in this exact spelling is stored as 无课. The lower-case form stays as it is, which the
  // last part of the test shows.
  s.kechenall = {{L(2), L(1), L(1), T(""), T("IsNoKe")},
                 {L(1), L(3), L(2), T(""), T("isnoke")},
                 {L(1), L(3), L(2), T(""), T("升旗")},  // a later row for the same cell wins
                 {L(1), L(1), L(4), T(""), T("自习")}};
  const auto snap = Convert(s);
  EXPECT_EQ(FixedSlot(*snap, 3, 1, 1), "无课");
  EXPECT_EQ(FixedSlot(*snap, 5, 1, 1), "无课");
  EXPECT_EQ(FixedSlot(*snap, 1, 1, 1), "");
  // Two classes of grade 1 get two activities each and three classes of grade 2 get one each: 2 *
  // 2 + 3 * 1 = 7 rows.
  EXPECT_EQ(Rows("gudinbd"), (Lines{"1|自习|1|4|1", "2|升旗|3|2|1", "3|自习|1|4|2", "4|升旗|3|2|2",
                                    "5|无课|1|1|3", "6|无课|1|1|4", "7|无课|1|1|5"}));

  OldSchool t = SmallSchool();
  t.kechenall = {{L(1), L(1), L(1), T(""), T("isnoke")}};
  testsupport::TempDir other;
  testsupport::BuildOldDatabase(other / "old.mdb", t);
  EXPECT_EQ(FixedSlot(*testsupport::ReadOld(parts_, other / "old.mdb"), 1, 1, 1), "isnoke");
}

TEST_F(ConversionTest, FixedActivitiesAreNumberedClassThenDayThenLesson) {
  OldSchool s = SmallSchool();
  // The activity of grade 2 is listed first and falls on an earlier day, yet class 1 comes first
  // in the result, so the class outranks the day.
  s.kechenall = {{L(2), L(1), L(1), T(""), T("B")}, {L(1), L(2), L(3), T(""), T("A")}};
  s.banji = {{L(1), L(1), T("g1"), T("c1")}, {L(2), L(2), T("g2"), T("c2")}};
  Convert(s);
  EXPECT_EQ(Rows("gudinbd"), (Lines{"1|A|2|3|1", "2|B|1|1|2"}));
}

TEST_F(ConversionTest, TimetableAndAssignmentsTranslateSubjectRows) {
  OldSchool s = SmallSchool();
  // Entries with subject 0 or -1 are dropped. Row 99 does not exist, so that entry is kept with
  // subject 0, as is the assignment with row 77 below; row 4 becomes subject 2.
  s.kechen = {{L(1), L(1), L(1), L(1), L(0)},
              {L(1), L(1), L(1), L(1), L(-1)},
              {L(3), L(4), L(2), L(2), L(99)},
              {L(4), L(5), L(3), L(1), L(4)}};
  s.renke = {{L(1), L(1), L(77), L(2)}};
  const auto snap = Convert(s);
  EXPECT_EQ(snap->TimetableEntries.Count(), 2u);
  EXPECT_EQ(Rows("kechenbd"), (Lines{"0|3|4|2|2|0|0", "1|4|5|3|1|2|0"}));
  EXPECT_EQ(Rows("renkebd"), (Lines{"0|1|1|0|2|0"}));
}

TEST_F(ConversionTest, PublicTimesAndLessonLabelsKeepTheirBounds) {
  OldSchool s = SmallSchool();
  // Old id 100 is written as 99, while 101 is held in the snapshot but does not reach the table.
  s.gudin = {{L(1), T("first")}, {L(100), T("hundredth")}, {L(101), T("last")}};
  // Labels keep their numbers: 0 and 99 are written, 100 is only read. The row of day 2 supplies
  // no label.
  s.kechenall = {{L(0), L(1), L(0), T("7:30"), T("")},
                 {L(0), L(1), L(99), T("21:00"), T("")},
                 {L(0), L(1), L(100), T("22:00"), T("")},
                 {L(0), L(2), L(5), T("not day 1"), T("")}};
  const auto snap = Convert(s);
  EXPECT_EQ(snap->PublicTimeTexts[1], "first");
  EXPECT_EQ(snap->PublicTimeTexts[101], "last");
  EXPECT_EQ(snap->LessonTimes[100], "22:00");
  EXPECT_EQ(Rows("publictimebd"), (Lines{"0|first", "99|hundredth"}));
  EXPECT_EQ(Rows("timebd"), (Lines{"0|7:30", "99|21:00"}));
}

TEST_F(ConversionTest, AClassWithoutANameEndsTheClassesOfEverySubject) {
  OldSchool s = SmallSchool();
  // All five classes are in grade 1, so the counts are 5 and 4 throughout. The null name at id 4
  // is merely skipped in banbd, but in kemujieshu it also cuts off class 5, which has a name.
  s.banji = {{L(1), L(1), T("g"), T("c1")},
             {L(2), L(1), T("g"), T("c2")},
             {L(3), L(1), T("g"), T("c3")},
             {L(4), L(1), T("g"), N()},
             {L(5), L(1), T("g"), T("c5")}};
  Convert(s);
  EXPECT_EQ(Rows("banbd"), (Lines{"1|c1|1|0", "2|c2|1|0", "3|c3|1|0", "4|c5|1|0"}));
  // Class 5 was renumbered to 4 and is not in kemujieshu; the rows for classes
  // 1..3 stay as they were.
  EXPECT_EQ(Rows("kemujieshu"), (Lines{"1|1|5", "1|2|5", "1|3|5", "2|1|4", "2|2|4", "2|3|4"}));
}

TEST_F(ConversionTest, LoopBoundsDecideWhatIsWritten) {
  OldSchool s = SmallSchool();
  // The count is a plain 3 for grade 1, so it is the id 301 that keeps this subject out of
  // kemujieshu.
  s.kemu.push_back({L(5), L(301), T("选修"), T("选"), L(1), L(0), L(1), L(3)});
  s.kemu.push_back({L(6), L(3), T("音乐"), T("音"), L(1), L(0), L(1), L(-2)});
  s.jiaoshi.push_back({L(500), T("五百"), T("五")});
  s.jiaoshi.push_back({L(499), T("四九九"), T("四")});
  Convert(s);
  EXPECT_EQ(Rows("kemubd"), (Lines{"1|语文|语|2|1", "2|数学|数|1|0", "3|音乐|音|1|0", "4|选修|选|1|0"}));
  // Subject 301 (now 4) and subject 3's negative count write no kemujieshu row.
  EXPECT_EQ(Rows("kemujieshu"), (Lines{"1|1|5", "1|2|5", "1|3|6", "2|1|4", "2|2|4"}));
  EXPECT_EQ(Rows("teabd"), (Lines{"1|张三|张|0", "2|李四|李|0", "3|四九九|四|0"}));
}

TEST_F(ConversionTest, DaysBeyondSixAreSunday) {
  OldSchool s = SmallSchool();
  s.jieshu = {{L(9), L(1), L(0)}};
  Convert(s);
  EXPECT_EQ(Rows("daybd"), (Lines{"1|星期一", "2|星期二", "3|星期三", "4|星期四", "5|星期五", "6|星期六",
                                  "7|星期日", "8|星期日", "9|星期日"}));
}

TEST_F(ConversionTest, IdsOutsideTheUsualRangesAreKeptButNotWritten) {
  OldSchool s = SmallSchool();
  s.banji.push_back({L(600), L(1000), T("大"), T("六百班")});
  s.kemu.push_back({L(6000), L(900), T("九百"), T("九"), L(1), L(1), L(1000), L(2)});
  s.jiaoshi.push_back({L(700), T("七百"), T("七")});
  s.jiaoshi.push_back({L(-5), T("负"), T("负")});
  s.gudin.push_back({L(200), T("二百")});
  s.kechenall.push_back({L(1000), L(20), L(30), T(""), T("远")});
  s.kechenall.push_back({L(0), L(1), L(150), T("远时"), T("")});
  // Kemu row 6000 still translates, to subject 900. The entry gets number 2 because the one with
  // subject 0 before it was dropped.
  s.kechen.push_back({L(1), L(1), L(600), L(700), L(6000)});
  const auto snap = Convert(s);
  // This is the number of classes, not the highest id, so work bounded by it passes over class 600
  // although the snapshot holds its data.
  EXPECT_EQ(snap->ClassCount, 4);
  EXPECT_EQ(snap->ClassNames[600], "六百班");
  EXPECT_EQ(snap->ClassGrade[600], 1000);
  EXPECT_EQ(snap->SubjectOfRow[6000], 900);
  EXPECT_EQ(snap->SubjectNames[900], "九百");
  EXPECT_EQ(snap->TeacherNames[700], "七百");
  EXPECT_EQ(snap->TeacherNames[-5], "负");
  EXPECT_EQ(snap->PublicTimeTexts[200], "二百");
  EXPECT_EQ(snap->LessonTimes[150], "远时");
  EXPECT_FALSE(snap->LessonCounts.Has(900, 1000));  // grade 1000's only class is beyond ClassCount
  EXPECT_EQ(FixedSlot(*snap, 600, 20, 30), "");     // class 600 lies beyond ClassCount
  EXPECT_EQ(Rows("jibd"), (Lines{"1|初一", "2|初二"}));
  EXPECT_EQ(Rows("teabd"), (Lines{"1|张三|张|0", "2|李四|李|0"}));
  // The timetable row is written as read, its ids untouched by the renumbering.
  EXPECT_EQ(Rows("kechenbd").back(), "2|1|1|600|700|900|0");
}

TEST_F(ConversionTest, NegativeLessonCountsCannotSizeTheFixedActivities) {
  OldSchool s = SmallSchool();
  // The lessons of a day add up to -2, too low even for an empty extent. The message has to show
  // both parts of the sum.
  s.jieshu = {{L(5), L(-3), L(1)}};
  try {
    Read(s);
    FAIL() << "read";
  } catch (const rtl::ERangeError& e) {
    EXPECT_NE(std::string(e.what()).find("-3 + 1"), std::string::npos) << e.what();
  }
  // A count of -1 gives an empty extent, which is no error.
  s.jieshu = {{L(-1), L(2), L(1)}};
  testsupport::TempDir other;
  testsupport::BuildOldDatabase(other / "old.mdb", s);
  EXPECT_EQ(testsupport::ReadOld(parts_, other / "old.mdb")->DaysPerWeek, -1);
}

TEST_F(ConversionTest, AMissingOldFieldEndsTheReadPhase) {
  // The other old tables are absent too, so the exact message also shows that the classes are read
  // before them.
  testsupport::TestTable banji = testsupport::MakeTable(
      "2BanJi", {{"id", false}, {"JiId", false}, {"Ji", true}}, {{L(1), L(1), T("初一")}});
  testsupport::BuildDatabase(OldPath(), {banji});
  try {
    testsupport::ReadOld(parts_, OldPath());
    FAIL() << "read";
  } catch (const ado::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "qry1: Field 'banjiname' not found");
  }
  // A missing table fails too, after the classes were read.
  testsupport::TempDir other;
  testsupport::BuildDatabase(
      other / "old.mdb",
      {testsupport::MakeTable("2BanJi", {{"id", false}, {"JiId", false}, {"Ji", true}, {"banjiname", true}},
                              {})});
  EXPECT_THROW(testsupport::ReadOld(parts_, other / "old.mdb"), rtl::Exception);
}

TEST_F(ConversionTest, JieshuEndsWithOneRowWhateverTheTemplateHeld) {
  testsupport::BuildTemplate(WorkPath());
  {
    auto db = jet::Database::Open(WorkPath(), true);
    testsupport::AppendRows(*db, "jieshu", {{L(1), L(1), L(1)}, {L(2), L(2), L(2)}});
    testsupport::AppendRows(*db, "daybd", {{L(1), T("旧")}});
  }
  Convert(SmallSchool());
  EXPECT_EQ(Rows("jieshu"), (Lines{"4|3|0"}));
  EXPECT_EQ(Rows("daybd").size(), 5u);
}

TEST_F(ConversionTest, RenumberingClosesGapsAndRewritesTheWrittenReferences) {
  OldSchool s;
  // Classes 2 and 5 become 1 and 2, grades 1 and 3 become 1 and 2, teachers 3 and 8 become 1 and
  // 2, and subject 4 becomes 1.
  s.banji = {{L(2), L(1), T("g1"), T("c2")}, {L(5), L(3), T("g3"), T("c5")}};
  s.jieshu = {{L(1), L(1), L(0)}};
  s.kemu = {{L(10), L(4), T("s4"), T("4"), L(1), L(0), L(1), L(2)},
            {L(11), L(4), T("s4"), T("4"), L(1), L(0), L(3), L(3)}};
  s.jiaoshi = {{L(3), T("t3"), T("3")}, {L(8), T("t8"), T("8")}};
  s.renke = {{L(8), L(5), L(10), L(2)}};
  s.kechenall = {{L(3), L(1), L(1), T(""), T("升旗")}};
  s.kechen = {{L(1), L(1), L(5), L(8), L(11)}, {L(1), L(1), L(2), L(3), L(10)}};
  Convert(s);
  EXPECT_EQ(Rows("jibd"), (Lines{"1|g1", "2|g3"}));
  // Class ids 2 and 5 are not 1..n, so kemujieshu sees no class (class 1 has no name).
  EXPECT_EQ(Rows("banbd"), (Lines{"1|c2|1|0", "2|c5|2|0"}));
  EXPECT_EQ(Rows("kemubd"), (Lines{"1|s4|4|1|0"}));
  EXPECT_EQ(Rows("teabd"), (Lines{"1|t3|3|0", "2|t8|8|0"}));
  EXPECT_EQ(Rows("kemujieshu"), Lines{});
  // ClassCount is 2, so only class ids 1..2 carry fixed activities: class 2 is grade 1.
  EXPECT_EQ(Rows("gudinbd"), Lines{});
  // The old row names teacher 8, class 5 and kemu row 10. That row gives subject 4, and
  // renumbering then gives teacher 2, class 2 and subject 1; the lesson count 2 is not a key and
  // stays.
  EXPECT_EQ(Rows("renkebd"), (Lines{"0|2|2|1|2|0"}));
  EXPECT_EQ(Rows("kechenbd"), (Lines{"0|1|1|2|2|1|0", "1|1|1|1|1|1|0"}));
  EXPECT_EQ(jet::Check(WorkPath()), std::vector<std::string>{});
}

TEST_F(ConversionTest, TemplateRowsAreRenumberedAndTheirReferencesFollow) {
  testsupport::BuildTemplate(WorkPath());
  {
    auto db = jet::Database::Open(WorkPath(), true);
    // New keys follow the ascending old ones: grade 10 comes after 1 and 2 and becomes 3, and
    // class 7 comes after 1 to 3 and becomes 4. The rows themselves do not move, so the template's
    // stay first.
    testsupport::AppendRows(*db, "jibd", {{L(10), T("模板级")}});
    testsupport::AppendRows(*db, "banbd", {{L(7), T("模板班"), L(10), L(0)}});
    // The second value is the teacher, the third the class and the fourth the subject. The leading
    // 100 is the row's own number and is not renumbered.
    testsupport::AppendRows(*db, "renkebd", {{L(100), L(7), L(7), L(7), L(1), L(0)}});
  }
  Convert(SmallSchool());
  EXPECT_EQ(Rows("jibd"), (Lines{"3|模板级", "1|初一", "2|初二"}));
  // The template's class names its grade by the grade's new key; of its
  // assignment only the class exists, so teacher and subject 7 stay.
  EXPECT_EQ(Rows("banbd"), (Lines{"4|模板班|3|0", "1|初一(1)|1|0", "2|初一(2)|1|0", "3|初二(1)|2|0"}));
  EXPECT_EQ(Rows("renkebd"), (Lines{"100|7|4|7|1|0", "0|1|1|1|5|0", "1|2|3|2|4|0"}));
}

TEST_F(ConversionTest, DuplicateMasterKeysStopTheRenumberingBeforeAnyChange) {
  // A template whose grade table has no key can hold a grade id twice.
  std::vector<jet::TableSpec> tables = ReadTemplateSchema(testsupport::ShippedSchemaPath());
  // Without a unique index the table accepts the conversion's grade 1 beside the one added below,
  // so the clash is first met by the renumbering.
  for (auto& t : tables) t.indexes.clear();
  CreateTemplateDatabase(WorkPath(), tables);
  {
    auto db = jet::Database::Open(WorkPath(), true);
    testsupport::AppendRows(*db, "jibd", {{L(1), T("重复")}});
  }
  const auto snap = Read(SmallSchool());
  parts_.PointAt(WorkPath());
  WriteNewDatabase(parts_.qry1, *snap);
  // Closing here and again after the failure means both byte copies are taken from a file at rest,
  // with nothing still waiting to be written.
  parts_.con1.Close();
  const std::string before = testsupport::ReadFileBytes(WorkPath());
  try {
    RenumberKeys(parts_.qry1);
    FAIL() << "renumbered";
  } catch (const ado::EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("jibd"), std::string::npos) << e.what();
  }
  parts_.con1.Close();
  EXPECT_EQ(testsupport::ReadFileBytes(WorkPath()), before);
}

TEST_F(ConversionTest, EmptyOldDatabaseEmptiesTheFourTablesOnly) {
  testsupport::BuildTemplate(WorkPath());
  {
    auto db = jet::Database::Open(WorkPath(), true);
    // The two seeded tables behave differently when there are no old rows: the public time
    // survives, while the lesson label is removed although nothing replaces it.
    testsupport::AppendRows(*db, "publictimebd", {{L(0), T("保留")}});
    testsupport::AppendRows(*db, "timebd", {{L(1), T("清除")}});
  }
  // The old tables exist but hold no rows, unlike a missing table, which raises an exception.
  Convert(OldSchool{});
  EXPECT_EQ(Rows("publictimebd"), (Lines{"0|保留"}));
  EXPECT_EQ(Rows("timebd"), Lines{});
  EXPECT_EQ(Rows("jieshu"), (Lines{"0|0|0"}));
  for (const char* table :
       {"jibd", "banbd", "daybd", "gudinbd", "kemubd", "kemujieshu", "teabd", "renkebd", "kechenbd"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(Rows(table), Lines{});
  }
}

}  // namespace
}  // namespace tool
