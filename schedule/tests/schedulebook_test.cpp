/*
 * Checks how a book of scheduled jobs behaves in memory: when two jobs clash, how rows stay packed
 * through changes, how header clicks sort them, how a row becomes text and which values are in
 * range. Most tests build jobs with Job, pass them to a ScheduleBook along with a fixed date, and
 * read the rows back by index. The date counts because a weekly and a monthly job clash if their
 * days meet in what is left of the year. Each test builds its own book or entry, so no state
 * passes between them.
 */
#include "schedule/schedulebook.h"

#include <gtest/gtest.h>

#include <vector>

namespace sched {
namespace {

// Uses the offsets of std::tm: Date(2026, 6, 1) gives tm_year 126, tm_mon 5 and tm_mday 1. tm_wday
// stays 0 (Sunday) although that day is a Monday, so code that needs the weekday has to work it
// out from the date.
std::tm Date(int year, int month, int day)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return t;
}

// Starts from NewEntryDefaults, so fields a test doesn't name hold ordinary values. Nothing is
// checked here, which lets a case carry a minute such as 1920103026. A weekly job counts day from
// 1 for Monday to 7 for Sunday.
ScheduleEntry Job(int repeat, int day, int hour, int minute, int length)
{
    ScheduleEntry e = NewEntryDefaults();
    e.repeat = repeat;
    e.day = day;
    e.hour = hour;
    e.minute = minute;
    e.length = length;
    return e;
}

// The order of the two jobs matters. In these cases they clash when the hours are equal and either
// the start minutes are equal or the existing job ends later. 10:00 for 60 minutes ends at minute
// 660 of the day, so 10:30 for 10 (640) clashes and 10:30 for 60 (690) does not. A job at 9:00 for
// 600 minutes still leaves 10:00 free, because the hours differ.
TEST(ScheduleClash, CasesByTimeAndDate)
{
    // june and july differ in whether 14 June is still ahead. From july the 14th must not meet a
    // Sunday, although 14 February 2027 is one, so the look ahead ends with the year.
    const std::tm june = Date(2026, 6, 1);
    const std::tm july = Date(2026, 7, 1);
    const std::tm november = Date(2026, 11, 1);
    struct Case {
        const char* name;
        ScheduleEntry existing, candidate;
        std::tm today;
        bool clash;
    };
    // In the last case the existing job ends at 1920103026 + 1920103026 = 3840206052, above the
    // 2147483647 that a signed 32-bit int holds. Wrapped to -454761244 it would seem to end before
    // the candidate, and the clash would be missed.
    const std::vector<Case> cases = {
        {"existing ends later in the same hour", Job(kScheduleDaily, 1, 10, 0, 60), Job(kScheduleDaily, 1, 10, 30, 10),
         june, true},
        {"candidate ends later", Job(kScheduleDaily, 1, 10, 0, 60), Job(kScheduleDaily, 1, 10, 30, 60), june, false},
        {"same start minute", Job(kScheduleDaily, 1, 10, 30, 1), Job(kScheduleDaily, 1, 10, 30, 90), june, true},
        {"other hour", Job(kScheduleDaily, 1, 9, 0, 600), Job(kScheduleDaily, 1, 10, 0, 1), june, false},
        {"monthly, other day", Job(kScheduleMonthly, 3, 10, 0, 5), Job(kScheduleMonthly, 4, 10, 0, 5), june, false},
        {"monthly, same day", Job(kScheduleMonthly, 4, 10, 0, 5), Job(kScheduleMonthly, 4, 10, 0, 5), june, true},
        {"weekly, other weekday", Job(kScheduleWeekly, 1, 10, 0, 5), Job(kScheduleWeekly, 2, 10, 0, 5), june, false},
        {"daily meets any monthly", Job(kScheduleMonthly, 17, 10, 0, 5), Job(kScheduleDaily, 1, 10, 0, 5), june, true},
        {"weekly meets daily", Job(kScheduleDaily, 1, 10, 0, 5), Job(kScheduleWeekly, 6, 10, 0, 5), june, true},
        // The 14th is a Sunday in June 2026 and in no later month of 2026.
        {"Sunday against the 14th, June ahead", Job(kScheduleMonthly, 14, 20, 0, 30),
         Job(kScheduleWeekly, 7, 20, 0, 30), june, true},
        {"Sunday against the 14th, June past", Job(kScheduleMonthly, 14, 20, 0, 30), Job(kScheduleWeekly, 7, 20, 0, 30),
         july, false},
        {"the 14th against Sunday", Job(kScheduleWeekly, 7, 20, 0, 30), Job(kScheduleMonthly, 14, 20, 0, 30), june,
         true},
        // 31 November is 1 December 2026, a Tuesday; 31 December is a Thursday.
        {"day past month end rolls over", Job(kScheduleWeekly, 2, 8, 0, 5), Job(kScheduleMonthly, 31, 8, 0, 5),
         november, true},
        {"no rolled-over match", Job(kScheduleWeekly, 3, 8, 0, 5), Job(kScheduleMonthly, 31, 8, 0, 5), november, false},
        // Values a damaged file once held ("rrrr"): the end times exceed 32 bits.
        {"minute and length of 1920103026", Job(kScheduleDaily, 1, 0, 1920103026, 1920103026),
         Job(kScheduleDaily, 1, 0, 0, 1920103026), june, true},
    };
    for (const Case& c : cases) {
        ScheduleBook book;
        book.LoadEmpty();
        // The first job must go in, or the second result would say nothing about a clash.
        ASSERT_EQ(book.Add(c.existing, c.today), AddResult::Added) << c.name;
        EXPECT_EQ(book.Add(c.candidate, c.today) == AddResult::Conflict, c.clash) << c.name;
    }
}

TEST(ScheduleClash, SwitchedOffEntriesCountAndEditSkipsItself)
{
    const std::tm today = Date(2026, 6, 1);
    ScheduleBook book;
    ASSERT_EQ(book.Add(Job(kScheduleDaily, 1, 10, 0, 60), today), AddResult::Added);
    ASSERT_TRUE(book.Toggle(0));
    // Row 0 is off by now, yet the equal start at 10:00 refuses the new job: an off job keeps its
    // time.
    EXPECT_EQ(book.Add(Job(kScheduleDaily, 1, 10, 0, 5), today), AddResult::Conflict);

    // Moving the entry a little within its own hour clashes with nothing.
    ScheduleEntry moved = Job(kScheduleDaily, 1, 10, 5, 60);
    ASSERT_TRUE(moved.SetText("news"));
    EXPECT_TRUE(book.Edit(0, moved, today));
    EXPECT_EQ(book.At(0).minute, 5);
    EXPECT_EQ(book.At(0).Text(), "news");
    EXPECT_EQ(book.At(0).state, kScheduleOff) << "editing keeps the on/off state";

    ASSERT_EQ(book.Add(Job(kScheduleDaily, 1, 11, 0, 5), today), AddResult::Added);
    // Row 0 now starts at 10:05, so moving row 1 there gives equal start minutes and is refused.
    EXPECT_FALSE(book.Edit(1, Job(kScheduleDaily, 1, 10, 5, 5), today));
    EXPECT_EQ(book.At(1).hour, 11) << "a refused edit changes nothing";
    EXPECT_FALSE(book.Edit(2, Job(kScheduleDaily, 1, 12, 0, 5), today)) << "row not in use";
}

TEST(ScheduleBookTest, AddStopsAtThirtyAndMarksChanges)
{
    const std::tm today = Date(2026, 6, 1);
    ScheduleBook book;
    book.LoadEmpty();
    EXPECT_FALSE(book.Changed());
    for (int i = 0; i < 30; ++i) {
        // Gives thirty jobs without a clash: the hour runs from 0 to 23, then starts over one
        // minute later. Job 24 is at 0:01 and ends at minute 2, later than job 0, which ends at
        // minute 1, so both fit in hour 0.
        ScheduleEntry e = Job(kScheduleDaily, 1, i % 24, i / 24, 1);
        e.state = kScheduleOff;  // a new job is always switched on
        ASSERT_EQ(book.Add(e, today), AddResult::Added) << i;
    }
    EXPECT_EQ(book.Count(), 30u);
    EXPECT_EQ(book.At(29).state, kScheduleOn);
    // 23:30 is free beside the job at 23:00, so the lack of room is what gets reported. The next
    // job meets the one at 0:00 and gets Conflict from the same full book: a clash is reported
    // ahead of a full table.
    EXPECT_EQ(book.Add(Job(kScheduleDaily, 1, 23, 30, 1), today), AddResult::Full);
    EXPECT_EQ(book.Add(Job(kScheduleDaily, 1, 0, 0, 1), today), AddResult::Conflict);
    EXPECT_TRUE(book.Changed());

    book.Load(book.Table());
    EXPECT_FALSE(book.Changed());
    EXPECT_EQ(book.Count(), 30u);
    book.DeleteAll();
    EXPECT_TRUE(book.Changed());
    EXPECT_EQ(book.Count(), 0u);
    for (const ScheduleEntry& e : book.Table()) EXPECT_EQ(e, ScheduleEntry::Empty());
}

TEST(ScheduleBookTest, DeleteMovesLaterEntriesUpWithTheirStates)
{
    const std::tm today = Date(2026, 6, 1);
    ScheduleBook book;
    for (int hour : {8, 9, 10, 11}) ASSERT_EQ(book.Add(Job(kScheduleDaily, 1, hour, 0, 5), today), AddResult::Added);
    ASSERT_TRUE(book.Toggle(1));
    ASSERT_TRUE(book.Toggle(3));

    // Row 1 (9:00, off) goes. The jobs at 10:00 (on) and 11:00 (off) move up to rows 1 and 2, and
    // slot 3 is emptied. Row 3 is then past the count, so deleting it fails.
    ASSERT_TRUE(book.Delete(1));
    ASSERT_EQ(book.Count(), 3u);
    EXPECT_EQ(book.At(0).hour, 8);
    EXPECT_EQ(book.At(0).state, kScheduleOn);
    EXPECT_EQ(book.At(1).hour, 10);
    EXPECT_EQ(book.At(1).state, kScheduleOn);
    EXPECT_EQ(book.At(2).hour, 11);
    EXPECT_EQ(book.At(2).state, kScheduleOff);
    EXPECT_EQ(book.At(3), ScheduleEntry::Empty());
    EXPECT_FALSE(book.Delete(3));
}

TEST(ScheduleBookTest, LoadCountsLeadingEntriesAndClearsTheRest)
{
    // The rows in use are the unbroken run from slot 0. Slot 2 is empty, so the count is 2 and the
    // job in slot 3 is dropped from the book's table.
    ScheduleTable table{};
    table[0] = Job(kScheduleDaily, 1, 8, 0, 5);
    table[1] = Job(kScheduleWeekly, 3, 9, 0, 5);
    table[1].state = kScheduleOff;
    table[3] = Job(kScheduleDaily, 1, 10, 0, 5);  // after a gap: not in use
    ScheduleBook book;
    book.Load(table);
    EXPECT_EQ(book.Count(), 2u);
    EXPECT_EQ(book.At(1).state, kScheduleOff);
    EXPECT_EQ(book.Table()[3], ScheduleEntry::Empty());
}

TEST(ScheduleBookTest, SortingFollowsClicks)
{
    const std::tm today = Date(2026, 6, 1);
    ScheduleBook book;
    ASSERT_EQ(book.Add(Job(kScheduleDaily, 1, 12, 0, 30), today), AddResult::Added);
    ASSERT_EQ(book.Add(Job(kScheduleWeekly, 5, 9, 0, 10), today), AddResult::Added);
    ASSERT_EQ(book.Add(Job(kScheduleMonthly, 20, 7, 0, 20), today), AddResult::Added);
    ASSERT_EQ(book.Add(Job(kScheduleWeekly, 2, 18, 0, 10), today), AddResult::Added);
    ASSERT_EQ(book.Add(Job(kScheduleMonthly, 3, 22, 0, 40), today), AddResult::Added);
    book.Load(book.Table());  // saved

    const auto hours = [&book] {
        std::vector<int> h;
        for (std::size_t i = 0; i < book.Count(); ++i) h.push_back(book.At(i).hour);
        return h;
    };
    // The direction follows the number of clicks, not the column: odd clicks sort ascending and
    // even ones descending, also when another header is clicked in between.
    book.ClickColumn(1);
    EXPECT_EQ(hours(), (std::vector<int>{7, 9, 12, 18, 22})) << "first click: ascending";
    book.ClickColumn(1);
    EXPECT_EQ(hours(), (std::vector<int>{22, 18, 12, 9, 7})) << "second click: descending";
    book.ClickColumn(6);
    EXPECT_EQ(book.SortColumn(), 1) << "Description sorts by the previous column";
    EXPECT_EQ(hours(), (std::vector<int>{7, 9, 12, 18, 22}));

    // Mode first (the 4th click sorts descending: daily, weekly, monthly),
    // and still days ascending within the weekly and the monthly entries.
    book.ClickColumn(0);
    EXPECT_EQ(hours(), (std::vector<int>{12, 18, 9, 22, 7}));
    book.ClickColumn(0);
    EXPECT_EQ(hours(), (std::vector<int>{22, 7, 18, 9, 12}));

    book.ClickColumn(2);  // 6th click: descending by length, equal lengths keep order
    // The two jobs of length 10, at 18:00 and 9:00, stay in the order the previous click left
    // them.
    EXPECT_EQ(hours(), (std::vector<int>{22, 12, 7, 18, 9}));
    EXPECT_FALSE(book.Changed()) << "sorting is not a change";
}

TEST(ScheduleRowTest, TextsPerColumn)
{
    ScheduleEntry e = Job(kScheduleMonthly, 9, 7, 5, 45);
    e.source = kScheduleSourceExtern;
    e.action = kScheduleRecord;
    e.quality = kScheduleCompressed;
    ASSERT_TRUE(e.SetText(kScheduleFileNameByTime));
    ScheduleRow row = FormatRow(e);
    EXPECT_EQ(row.day, "9");
    EXPECT_EQ(row.time, "07 : 05");
    EXPECT_EQ(row.length, "045");
    EXPECT_EQ(row.source, "Extern");
    EXPECT_EQ(row.action, "Record");
    EXPECT_EQ(row.quality, "Compressed");
    EXPECT_EQ(row.description, "File name by time.");
    EXPECT_TRUE(row.on);

    struct DayCase {
        int repeat, day;
        const char* text;
    };
    // A weekly day of 9 has no weekday name and is shown as its number; a daily job shows its mode
    // in place of the day.
    for (const DayCase& c : {DayCase{kScheduleWeekly, 1, "Mon"}, DayCase{kScheduleWeekly, 7, "Sun"},
                             DayCase{kScheduleWeekly, 9, "9"}, DayCase{kScheduleDaily, 1, "Daily"}}) {
        e.repeat = c.repeat;
        e.day = c.day;
        EXPECT_EQ(FormatRow(e).day, c.text) << c.repeat << "/" << c.day;
    }
    e.source = kScheduleSourceSVideo;
    e.quality = kScheduleUncompressed;
    e.action = kScheduleActive;
    e.state = kScheduleOff;
    row = FormatRow(e);
    EXPECT_EQ(row.source, "S-Video");
    EXPECT_EQ(row.quality, "Uncompressed");
    EXPECT_EQ(row.action, "Active");
    EXPECT_FALSE(row.on);
}

TEST(ScheduleRangeTest, EditorLimits)
{
    EXPECT_TRUE(EntryInRange(NewEntryDefaults()));
    struct Case {
        void (*change)(ScheduleEntry&);
        bool ok;
    };
    const Case cases[] = {
        {[](ScheduleEntry& e) { e.hour = 24; }, false},
        {[](ScheduleEntry& e) { e.minute = 60; }, false},
        {[](ScheduleEntry& e) { e.length = 0; }, false},
        {[](ScheduleEntry& e) { e.length = 999; }, true},
        {[](ScheduleEntry& e) { e.channel = 126; }, false},
        {[](ScheduleEntry& e) { e.day = 31; }, true},
        {[](ScheduleEntry& e) { e.day = 32; }, false},
        {[](ScheduleEntry& e) { e.repeat = kScheduleWeekly, e.day = 8; }, false},
        {[](ScheduleEntry& e) { e.repeat = kScheduleWeekly, e.day = 7; }, true},
        {[](ScheduleEntry& e) { e.repeat = kScheduleDaily, e.day = 40; }, true},
        {[](ScheduleEntry& e) { e.source = 3; }, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each case starts again from defaults that are in range, so its one change decides the
        // result. The cases that set just the day rely on the default mode, where 31 passes and 32
        // fails; weekly stops at 7, and daily accepts even 40.
        ScheduleEntry e = NewEntryDefaults();
        cases[i].change(e);
        EXPECT_EQ(EntryInRange(e), cases[i].ok) << "case " << i;
    }
}

}  // namespace
}  // namespace sched
