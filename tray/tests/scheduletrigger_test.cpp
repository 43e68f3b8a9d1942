/*
 * Runs the schedule trigger against a fake clock and a host that turns the trigger's calls into
 * strings. A test puts ScheduleEntry rows into the table, moves the clock, ticks the trigger and
 * compares the recorded events, so order and repetition count as much as content. The clock has to
 * move before the tick, since the trigger takes the current minute from it. Stop times, the stop
 * queue and the due check are tested on their own, without clock or host.
 */
#include "tray/scheduletrigger.h"

#include "common/messages.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace quil::tray {
namespace {

// Keeps the calls in one list, so a test can check order across different kinds of call. The two
// queries, ViewerWindowExists and ReadViewerReady, add no event; only the ready reads are counted,
// in readyReads.
class RecordingHost : public ScheduleHost {
public:
    bool viewerWindow = true;
    int readyAfterReads = 0;  // ENABLE reads 1 from this read on (counting from 0)
    bool neverReady = false;
    int readyReads = 0;
    std::vector<std::string> events;

    bool ViewerWindowExists() override { return viewerWindow; }
    void StartViewer() override
    {
        // The window exists from here on, so a job that found no viewer sees one after starting
        // it.
        viewerWindow = true;
        events.push_back("start viewer");
    }
    int ReadViewerReady() override
    {
        // The count goes up even while the answer is 0. With readyAfterReads = 3, reads 0, 1 and 2
        // give 0 and read 3 gives 1.
        const int n = readyReads++;
        return !neverReady && n >= readyAfterReads ? 1 : 0;
    }
    void WriteRecordFileName(bool nameByTime, std::string_view fileName) override
    {
        events.push_back(nameByTime ? std::string("by time") : "file " + std::string(fileName));
    }
    void SendScheduleStart(WPARAM wParam, LPARAM lParam) override
    {
        events.push_back("start " + std::to_string(wParam) + "," + std::to_string(lParam));
    }
    void SendScheduleStop() override { events.push_back("stop"); }
    void RestoreRecordFileName() override { events.push_back("file name back"); }
    void ReportViewerNotReady() override { events.push_back("not ready"); }
    void ReportScheduleFileMissing(const std::filesystem::path& path) override
    {
        events.push_back("missing " + path.string());
    }
};

// An enabled TV job on channel 5 that only activates the viewer; tests change single fields from
// there. The channel comes back as the second number of "start 0,5". The day matters to weekly and
// monthly jobs only.
ScheduleEntry Job(int hour, int minute, int length, int repeat = kScheduleDaily, int day = 1)
{
    ScheduleEntry e;
    e.action = kScheduleActive;
    e.channel = 5;
    e.day = day;
    e.hour = hour;
    e.length = length;
    e.minute = minute;
    e.quality = kScheduleCompressed;
    e.source = kScheduleSourceTv;
    e.repeat = repeat;
    e.state = kScheduleOn;
    return e;
}

std::tm LocalTime(int year, int month, int day, int hour, int minute)
{
    return quil::MakeLocalTime(year, month, day, hour, minute);
}

struct StopCase {
    int hour, minute, length;
    StopTimeOfDay stop;
};

TEST(ScheduleStopTime, WrapsAroundTheDay)
{
    // Minutes are counted within a day of 1440. 23:50 + 20 is 1450, which wraps to 10, so 00:10;
    // 22:00 + 999 is 2319, less 1440 is 879, so 14:39. A negative length wraps backwards: 00:10 -
    // 20 is -10, so 23:50.
    const StopCase cases[] = {
        {10, 30, 30, {11, 0}},  {23, 50, 20, {0, 10}}, {10, 45, 120, {12, 45}},
        {22, 0, 999, {14, 39}}, {0, 0, 0, {0, 0}},     {0, 10, -20, {23, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hour << ":" << c.minute << "+" << c.length);
        EXPECT_EQ(ComputeStopTime(c.hour, c.minute, c.length), c.stop);
    }
}

TEST(StopTimeQueueTest, FirstInFirstOut)
{
    StopTimeQueue q;
    // Values no real time has, so the check below shows that Peek leaves its outputs alone when
    // the queue is empty.
    int minute = -7, hour = -7;
    EXPECT_FALSE(q.Peek(minute, hour));
    EXPECT_EQ(minute, -7);
    // Popping an empty queue is allowed and gives 0. Push and Pop return the number of entries
    // after the call, and Peek fills the minute before the hour.
    EXPECT_EQ(q.Pop(), 0);
    EXPECT_EQ(q.Push(10, 1), 1);
    EXPECT_EQ(q.Push(20, 2), 2);
    ASSERT_TRUE(q.Peek(minute, hour));
    EXPECT_EQ(minute, 10);
    EXPECT_EQ(hour, 1);
    EXPECT_EQ(q.Pop(), 1);
    ASSERT_TRUE(q.Peek(minute, hour));
    EXPECT_EQ(minute, 20);
    q.Clear();
    EXPECT_EQ(q.GetCount(), 0);
}

struct DueCase {
    const char* name;
    ScheduleEntry entry;
    std::tm now;
    bool due;
};

// Weekly days run from 1 for Monday to 7 for Sunday, while std::tm counts Sunday as 0; the weekly
// 7 rows guard that conversion. The daily rows keep day 1 although the date is the 8th, so a daily
// job must ignore its day. A job is due in its exact minute only, and a repeat value outside the
// three modes is not due.
TEST(ScheduleDue, ByRepeatMode)
{
    // 2024-06-08 is a Saturday, 2024-06-09 a Sunday, 2024-06-10 a Monday.
    const DueCase cases[] = {
        {"daily at its minute", Job(10, 30, 5), LocalTime(2024, 6, 8, 10, 30), true},
        {"daily a minute late", Job(10, 30, 5), LocalTime(2024, 6, 8, 10, 31), false},
        {"daily other hour", Job(10, 30, 5), LocalTime(2024, 6, 8, 11, 30), false},
        {"weekly 7 on Sunday", Job(10, 30, 5, kScheduleWeekly, 7), LocalTime(2024, 6, 9, 10, 30), true},
        {"weekly 7 on Saturday", Job(10, 30, 5, kScheduleWeekly, 7), LocalTime(2024, 6, 8, 10, 30), false},
        {"weekly 6 on Saturday", Job(10, 30, 5, kScheduleWeekly, 6), LocalTime(2024, 6, 8, 10, 30), true},
        {"weekly 1 on Monday", Job(10, 30, 5, kScheduleWeekly, 1), LocalTime(2024, 6, 10, 10, 30), true},
        {"monthly its day", Job(10, 30, 5, kScheduleMonthly, 8), LocalTime(2024, 6, 8, 10, 30), true},
        {"monthly other day", Job(10, 30, 5, kScheduleMonthly, 9), LocalTime(2024, 6, 8, 10, 30), false},
        {"unknown repeat", Job(10, 30, 5, 3), LocalTime(2024, 6, 8, 10, 30), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsScheduleEntryDue(c.entry, c.now), c.due);
    }
}

// The members depend on their order: the clock exists before ScopedClock takes it and the host
// before the trigger, and they are destroyed in reverse.
class TriggerTest : public ::testing::Test {
protected:
    FakeClock clock;
    ScopedClock scoped{clock};
    RecordingHost host;
    ScheduleTrigger trigger{host};
    ScheduleTable table{};

    // One minute before the usual 10:00 job, so RunMinutes(1) ends on the first tick of the job's
    // minute.
    void SetUp() override { clock.SetLocalTime(LocalTime(2024, 6, 8, 9, 59)); }

    // Fills the table from row 0; the rows after the given ones stay zeroed. The entries have to
    // fit the table, as the index is not checked.
    void Use(std::initializer_list<ScheduleEntry> entries)
    {
        std::size_t i = 0;
        for (const auto& e : entries) table[i++] = e;
        trigger.SetTable(table);
    }

    // Runs the 500 ms timer for `minutes` minutes.
    void RunMinutes(int minutes)
    {
        // 120 ticks of 500 ms make 60 s. The clock advances first, so from 09:59 the last tick of
        // one minute falls on 10:00.
        for (int i = 0; i < minutes * 120; ++i) {
            clock.Advance(500);
            trigger.Tick(true);
        }
    }
};

TEST_F(TriggerTest, AJobStartsOnceAndStopsAtItsEnd)
{
    Use({Job(10, 0, 30)});
    RunMinutes(1);
    EXPECT_EQ(host.events, std::vector<std::string>{"start 0,5"});
    RunMinutes(29);
    // Later ticks, those within 10:00 included, must not start the job again.
    EXPECT_EQ(host.events.size(), 1u);
    RunMinutes(1);
    EXPECT_EQ(host.events, (std::vector<std::string>{"start 0,5", "stop", "file name back"}));
    EXPECT_EQ(trigger.StopTimes().GetCount(), 0);
}

TEST_F(TriggerTest, OverlappingJobsStopOnceAtTheLaterEnd)
{
    // The stop times are queued as 10:30, then 10:15, so the job that started last has the earlier
    // end. The single stop comes at 10:15, and 10:30 must not bring a second one.
    Use({Job(10, 0, 30), Job(10, 10, 5)});
    RunMinutes(16);  // up to 10:15, the later job's end
    EXPECT_EQ(host.events, (std::vector<std::string>{"start 0,5", "start 0,5", "stop", "file name back"}));
    RunMinutes(20);  // past 10:30, the earlier job's end
    EXPECT_EQ(host.events.size(), 4u);
}

TEST_F(TriggerTest, ASwitchedOffEntryDoesNotHideTheNextOne)
{
    ScheduleEntry off = Job(10, 0, 30);
    off.state = kScheduleOff;
    ScheduleEntry on = Job(10, 0, 30);
    on.source = kScheduleSourceSVideo;
    // Both rows are due in the same minute. The scan has to go on past the disabled one, and the
    // 300 in the event shows that the S-Video row started.
    Use({off, on});
    RunMinutes(1);
    EXPECT_EQ(host.events, std::vector<std::string>{"start 0,300"});
}

TEST_F(TriggerTest, RecordJobsHandTheFileNameOverFirst)
{
    ScheduleEntry byTime = Job(10, 0, 60);
    byTime.action = kScheduleRecord;
    byTime.source = kScheduleSourceExtern;
    ASSERT_TRUE(byTime.SetText(kScheduleFileNameByTime));
    ScheduleEntry named = byTime;
    named.quality = kScheduleUncompressed;
    ASSERT_TRUE(named.SetText("/home/me/news.avi"));
    // Both jobs are due at 10:00 and run in table order. Each file name must reach the host before
    // its own start, or the second job's name would replace the first's before that recording
    // began.
    Use({byTime, named});
    RunMinutes(1);
    const auto w1 = std::to_string(EncodeScheduleRecordWParam(60, ScheduleQuality::Compressed));
    const auto w2 = std::to_string(EncodeScheduleRecordWParam(60, ScheduleQuality::Uncompressed));
    EXPECT_EQ(host.events, (std::vector<std::string>{"by time", "start " + w1 + ",200", "file /home/me/news.avi",
                                                     "start " + w2 + ",200"}));
}

TEST_F(TriggerTest, AJobWithABadSourceSendsNoStartButStillStops)
{
    ScheduleEntry bad = Job(10, 0, 1);
    bad.source = 7;
    Use({bad});
    RunMinutes(2);
    // The stop time, 10:01, is queued even though source 7 gives no start message, so the host
    // still gets the stop and the file name call.
    EXPECT_EQ(host.events, (std::vector<std::string>{"stop", "file name back"}));
}

TEST_F(TriggerTest, StartsTheViewerAndWaitsUntilItIsReady)
{
    host.viewerWindow = false;
    host.readyAfterReads = 3;
    Use({Job(10, 0, 30)});
    RunMinutes(1);
    EXPECT_EQ(host.events, (std::vector<std::string>{"start viewer", "start 0,5"}));
    // Three reads fail before the fourth succeeds, with 1000 ms slept for each failed one. The
    // start must come after the wait.
    EXPECT_EQ(clock.SleptMs(), 3000u);
}

TEST_F(TriggerTest, AViewerNeverReadyDropsTheJob)
{
    host.neverReady = true;
    Use({Job(10, 0, 30)});
    RunMinutes(1);
    EXPECT_EQ(host.events, std::vector<std::string>{"not ready"});
    // One read comes before the first wait and one after each wait. The viewer window exists here,
    // so the ready flag is checked even when no viewer had to be started.
    EXPECT_EQ(host.readyReads, ScheduleTrigger::kReadyWaits + 1);
    // A dropped job must leave no stop time, or a stop would later be sent for something that
    // never started.
    EXPECT_EQ(trigger.StopTimes().GetCount(), 0);
}

TEST_F(TriggerTest, TheFirstMinuteAfterMidnightStartIsNotExamined)
{
    clock.SetLocalTime(LocalTime(2024, 6, 8, 0, 0));
    Use({Job(0, 0, 30)});
    trigger.Tick(true);
    EXPECT_TRUE(host.events.empty());
}

TEST_F(TriggerTest, NothingRunsWhileTheFrameIsNotReady)
{
    Use({Job(10, 0, 30)});
    clock.SetLocalTime(LocalTime(2024, 6, 8, 10, 0));
    // A tick with false must not use up the minute: the next tick, still at 10:00, has to start
    // the job.
    trigger.Tick(false);
    EXPECT_TRUE(host.events.empty());
    trigger.Tick(true);
    EXPECT_EQ(host.events, std::vector<std::string>{"start 0,5"});
}

// A file that is not there (yet) is an empty schedule, nothing to report:
// the editor writes it at its first save.
TEST_F(TriggerTest, LoadScheduleReadsTheFileAndAMissingOneIsAnEmptySchedule)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tray_schedule_" + std::to_string(::getpid()) + ".dat");
    ScheduleTable written{};
    written[0] = Job(10, 0, 30);
    const auto bytes = StoreScheduleTable(written);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ASSERT_TRUE(trigger.LoadSchedule(path));
    EXPECT_EQ(trigger.Table()[0], written[0]);
    std::filesystem::remove(path);

    EXPECT_TRUE(trigger.LoadSchedule(path));
    EXPECT_TRUE(host.events.empty());
    // The row loaded before is gone: a missing file replaces the table with an empty one instead
    // of keeping the old jobs.
    EXPECT_EQ(CountEntriesForRunning(trigger.Table()), 0u);
}

// A file larger than the schedule's 2400 bytes, or a folder, is no schedule:
// reported with its path, nothing of it used, the table kept.
TEST_F(TriggerTest, LoadScheduleRefusesWhatCannotBeASchedule)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tray_schedule_bad_" + std::to_string(::getpid()) + ".dat");
    ScheduleTable kept{};
    kept[0] = Job(10, 0, 30);
    trigger.SetTable(kept);
    // A different hour from the kept job, so the comparison would show a load that took the valid
    // leading bytes and ignored the extra one.
    ScheduleTable other{};
    other[0] = Job(11, 0, 30);
    const auto bytes = StoreScheduleTable(other);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.put('x');
    }
    EXPECT_FALSE(trigger.LoadSchedule(path));
    EXPECT_EQ(trigger.Table()[0], kept[0]);
    // The file has to go first, since a folder cannot be created under a name that a file holds.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_FALSE(trigger.LoadSchedule(path));
    EXPECT_EQ(trigger.Table()[0], kept[0]);
    EXPECT_EQ(host.events, (std::vector<std::string>{"missing " + path.string(), "missing " + path.string()}));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace quil::tray
