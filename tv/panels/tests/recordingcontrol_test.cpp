// Recording from the panels with the fake clock, a fake capture graph and
// real files in a private settings and videos folder.
#include "tv/panels/recordingcontrol.h"

#include "common/inifiles.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tv/panels/panelglobals.h"
#include "tv/panels/panelstrings.h"
#include "tv/panels/tests/fakehost.h"
#include "tv/panels/tests/fakerecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Tests RecordingControl without real time or video: a fake clock is moved by hand, and the status
// tick is called directly or when a fake timer falls due. The fake recorder plays the capture
// graph; its owner says whose recording runs, its frame count feeds the status line, and its call
// list shows what reached the graph and in which order. This window keeps the timers and counts
// redraws. Settings and videos are real files under a temporary root. Cases that replace the
// recorder must set its file name or time-name option again, as that resets the settings too.
class FakeWindow : public IPanelWindow {
public:
    // The period of each running timer in milliseconds. An id that is absent is stopped, which is
    // what the tests check with count().
    std::map<UINT, UINT> timers;
    std::map<UINT, DWORD> due;  // the tick each timer fires at next
    int invalidated = 0;
    void Invalidate(const RECT&) override { ++invalidated; }
    // Setting a timer that already runs restarts it from now: at tick 5000 a period of 101 makes
    // it due at 5101.
    void SetTimer(UINT id, UINT ms) override
    {
        timers[id] = ms;
        due[id] = timeGetTime() + ms;
    }
    void KillTimer(UINT id) override
    {
        timers.erase(id);
        due.erase(id);
    }
    // Timer `id` fires now (as often as a repeating timer would have).
    bool Fires(UINT id)
    {
        auto it = due.find(id);
        // The signed difference keeps the comparison right when the tick counter wraps: with a due
        // tick of 0xFFFFFFF0 and the clock at 5, it gives 21 and the timer fires.
        if (it == due.end() || static_cast<int>(timeGetTime() - it->second) < 0) return false;
        // The next due tick is counted from the last one, not from now, so a late poll adds no
        // drift. One call reports at most one firing.
        it->second += timers.at(id);
        return true;
    }
    void SetPanelSize(int, int) override {}
    void Minimize() override {}
    void Hide() override {}
    void RunAboutBox() override {}
    void StartDrag() override {}
};

// Sets an environment variable for the object's lifetime and puts the earlier state back. Only the
// pointer to the name is kept, so the name must outlive the object; the tests pass literals.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before the change, because setenv may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        // A variable that was set but empty comes back empty; one that was not set at all is
        // removed again.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class RecordingTest : public ::testing::Test {
protected:
    RecordingTest()
        : m_root(MakeRoot()), m_winEnv("MORVIX_WINDIR", (m_root / "win").string()),
          m_videoEnv("MORVIX_VIDEOS_DIR", (m_root / "videos").string()), m_scoped(m_clock)
    {
        fs::create_directories(m_root / "win");
        fs::create_directories(m_root / "videos");
        recorder.settings.FileName = (m_root / "videos" / "Capture.AVI").string();
    }
    ~RecordingTest() override
    {
        // The locked folder may still be read-only if a test stopped early, and its contents could
        // then not be removed. Errors are ignored because most tests never create that folder.
        std::error_code ignored;
        fs::permissions(m_root / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(m_root, ignored);
    }

    static fs::path MakeRoot()
    {
        // mkdtemp writes the chosen name over the X characters, so it needs a mutable string.
        std::string pattern = (fs::temp_directory_path() / "recording-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }

    RecordingControl Make(PanelClass panelClass = PanelClass::VcrSeBar)
    {
        // The object is built directly in the caller's variable, with no copy or move. The opener
        // answers before it returns, so a test can check the outcome of playing right after the
        // call.
        return RecordingControl(panelClass, host, recorder, window,
                                [this](const fs::path& file, const quil::OpenDone& done) {
                                    opened.push_back(file.string());
                                    done(openSucceeds ? quil::OpenResult::Opened : quil::OpenResult::Failed);
                                });
    }

    // Moves time 1 ms at a time, ticking timer 3 when it is due and running
    // the events due, until the recording stops or a minute has passed; the
    // box delivers 30 frames a second.
    void RunUntilStopped(RecordingControl& rec, const std::map<DWORD, std::function<void()>>& events)
    {
        // The minute is a guard: a limit that never takes effect ends in a failed assertion, not
        // an endless loop.
        for (DWORD t = 1; t <= 60000 && rec.IsRecording(); ++t) {
            m_clock.Advance(1);
            recorder.frames = static_cast<long>(t / 33);
            // Events run before the timer of the same millisecond, so a pause due at 3000 is in
            // force when a tick at 3000 looks at it.
            if (auto it = events.find(t); it != events.end()) it->second();
            if (window.Fires(kStatusTimer)) {
                ++ticks;
                rec.OnStatusTick();
            }
        }
        // A fatal assertion leaves only this helper. The calling test goes on with its own checks.
        ASSERT_FALSE(rec.IsRecording()) << "the time limit never stopped the recording";
    }

    fs::path Videos() const { return m_root / "videos"; }

    // Declared first because members are built in declaration order and both environment settings
    // below take their paths from it.
    fs::path m_root;
    ScopedEnv m_winEnv;
    ScopedEnv m_videoEnv;
    quil::FakeClock m_clock{5000};
    // Declared after the clock it installs, so it is destroyed first and the clock is never in use
    // after its end.
    quil::ScopedClock m_scoped;
    quil::MessageBoxRecorder boxes;
    FakePanelHost host;
    FakeRecorder recorder;
    FakeWindow window;
    std::vector<std::string> opened;
    bool openSucceeds = true;
    int ticks = 0;
};

// ---- the time limit ---------------------------------------------------------

struct LimitCase {
    const char* name;
    PanelClass panelClass;
    std::vector<std::pair<DWORD, DWORD>> pauses;  // start, length (0: never resumed)
    // Begins after the frame number, so a case fixes the time of the stop but not the exact count.
    const char* stopStatus;
    int finalLimit;
};

TEST_F(RecordingTest, TimeLimitGrowsByEachEndedPause)
{
    // Pauses extend the limit by whole seconds, each cut off on its own: 4.7 s adds 4 and gives
    // 14, while 3 s and 4.7 s add 3 and 4 and give 17. The clock runs on during a pause, so a
    // pause that never ends adds nothing and the recording stops at 10.0.
    const LimitCase cases[] = {
        {"no pause", PanelClass::VcrTvBar, {}, " frames, 10.0 sec.   ", 10},
        {"3 s then 4.7 s pause", PanelClass::VcrTvBar, {{3000, 4700}}, " frames, 14.0 sec.   ", 14},
        {"3 s and 4.7 s pauses", PanelClass::VcrSeBar, {{3000, 3000}, {8000, 4700}}, " frames, 17.0 sec.   ", 17},
        {"pause outlasting the limit", PanelClass::NoFmVcrTvBar, {{3000, 0}}, " frames, 10.0 sec.   ", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = FakeRecorder{};
        recorder.settings.FileName = (Videos() / "Capture.AVI").string();
        recorder.settings.EnableTime = 1;
        recorder.settings.nTimeLimit = 10;
        RecordingControl rec = Make(c.panelClass);
        rec.StartRecording();
        ASSERT_TRUE(rec.IsRecording());
        EXPECT_EQ(window.timers.at(kStatusTimer), 101u) << "not set for the first tenth of a second";

        std::map<DWORD, std::function<void()>> events;
        for (auto [start, length] : c.pauses) {
            // The same call starts and ends a pause. A length of 0 adds no second event, so the
            // recording is still paused when the limit comes.
            events[start] = [&rec] { rec.PauseRecording(); };
            if (length) events[start + length] = [&rec] { rec.PauseRecording(); };
        }
        RunUntilStopped(rec, events);
        EXPECT_NE(rec.Status().find(c.stopStatus), std::string::npos) << rec.Status();
        EXPECT_EQ(rec.TimeLimit(), c.finalLimit);
        EXPECT_FALSE(rec.IsPaused());
        EXPECT_EQ(recorder.Count("stop"), 1);
        EXPECT_EQ(window.timers.count(kStatusTimer), 0u);
    }
}

TEST_F(RecordingTest, StatusLineCountsFramesFromTheStartAndShowsThePause)
{
    struct Case {
        PanelClass panelClass;
        const char* paused;
    };
    for (const Case& c :
         {Case{PanelClass::VcrTvBar, "Pause 1.4 sec.   "}, Case{PanelClass::NoFmVcrTvBar, "Pause, 1.4 sec.   "},
          Case{PanelClass::NoFmVcrSeBar, "Pause 1.4 sec.   "}}) {
        // The graph's counter does not begin at zero here. The status line must subtract the 100
        // seen at the start, so 170 later reads as 70 frames.
        recorder.frames = 100;
        RecordingControl rec = Make(c.panelClass);
        EXPECT_EQ(rec.Status(), "Capture Messages");
        rec.StartRecording();
        m_clock.Advance(2345);
        recorder.frames = 170;
        rec.OnStatusTick();
        EXPECT_EQ(rec.Status(), "70 frames, 2.3 sec.   ");
        rec.PauseRecording();
        // 1450 ms is shown as 1.4: tenths are cut off, not rounded.
        m_clock.Advance(1450);
        rec.OnStatusTick();  // measures the pause
        rec.OnStatusTick();  // shows it
        EXPECT_EQ(rec.Status(), c.paused);
        rec.StopRecording();
    }
}

// ---- when the status line is redrawn ------------------------------------------

TEST_F(RecordingTest, StatusLineWakesAtEachTenthAndEndsOnTheFilesCount)
{
    for (PanelClass c : {PanelClass::VcrTvBar, PanelClass::NoFmVcrSeBar}) {
        SCOPED_TRACE(PanelLayoutOf(c).className);
        recorder = FakeRecorder{};
        recorder.settings.FileName = (Videos() / "Capture.AVI").string();
        // Clears the timers and the redraw count left by the previous panel class.
        window = FakeWindow{};
        RecordingControl rec = Make(c);
        rec.StartRecording();

        // Three seconds at 30 frames a second, 1 ms at a time: the timer
        // wakes ten times a second, and each wake-up redraws a new text.
        int wakes = 0;
        std::string last;
        // The wake-ups fall one millisecond past each tenth: 101, 201 and so on up to 3001, which
        // makes 30. Ending the loop at 3000 would miss the last one.
        for (DWORD t = 1; t <= 3001; ++t) {
            m_clock.Advance(1);
            recorder.frames = static_cast<long>(t / 33);
            if (!window.Fires(kStatusTimer)) continue;
            ++wakes;
            const int redrawn = window.invalidated;
            rec.OnStatusTick();
            EXPECT_EQ(window.invalidated, redrawn + 1) << "a wake-up without a change at " << t;
            EXPECT_NE(rec.Status(), last);
            last = rec.Status();
        }
        EXPECT_EQ(wakes, 30);
        EXPECT_EQ(rec.Status(), "90 frames, 3.0 sec.   ");

        // The pause shows at once; so does the count when it ends.
        rec.PauseRecording();
        // No tick has run since the pause, so the call itself has to refresh the text.
        EXPECT_EQ(rec.Status(), "Pause 0.0 sec.   ");
        m_clock.Advance(450);
        rec.PauseRecording();
        // The elapsed time includes the pause: 3001 plus 450 is 3451 ms, shown as 3.4.
        EXPECT_EQ(rec.Status(), "90 frames, 3.4 sec.   ");

        // The stop shows what the file ends with, not the count of the
        // last tenth of a second.
        m_clock.Advance(60);
        recorder.frames = 93;
        const int redrawn = window.invalidated;
        rec.StopRecording();
        // The clock stands at 3511 ms and the count has gone from 90 to 93 with no tick in
        // between, so both numbers must be read by the stop itself.
        EXPECT_EQ(rec.Status(), "93 frames, 3.5 sec.   ");
        EXPECT_EQ(window.invalidated, redrawn + 1);
        EXPECT_EQ(window.timers.count(kStatusTimer), 0u) << "a timer left running with nothing to show";
    }
}

TEST_F(RecordingTest, RecordingEndedElsewhereShowsTheFilesCount)
{
    RecordingControl rec = Make();
    rec.StartRecording();
    m_clock.Advance(1001);
    recorder.frames = 30;
    rec.OnStatusTick();
    // A full disk ends it in the graph: the file holds two more frames.
    recorder.frames = 32;
    // Naming the former owner here lets the panel claim the final count of 32 although it no
    // longer owns a recording.
    recorder.ended = recorder.owner;
    recorder.owner = nullptr;
    m_clock.Advance(100);
    rec.OnStatusTick();
    EXPECT_FALSE(rec.IsRecording());
    // The count is the file's, but the time is that of the last tick before the end: 1.0, although
    // 1101 ms have gone by.
    EXPECT_EQ(rec.Status(), "32 frames, 1.0 sec.   ");
    EXPECT_EQ(window.timers.count(kStatusTimer), 0u);
}

// ---- pause and stop ---------------------------------------------------------

TEST_F(RecordingTest, StopWhilePausedEndsTheRecordingAndLeavesTheButtonsIdle)
{
    RecordingControl rec = Make();
    rec.PauseRecording();
    rec.StopRecording();
    EXPECT_TRUE(recorder.calls.empty()) << "pause or stop with no recording reached the graph";

    rec.StartRecording();
    rec.PauseRecording();
    ASSERT_TRUE(rec.IsPaused());
    rec.StopRecording();
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_FALSE(rec.IsPaused());
    EXPECT_EQ(window.timers.count(kStatusTimer), 0u);
    const std::string status = rec.Status();
    // A tick or a pause press that arrives after the stop must neither change the final text nor
    // reach the graph.
    rec.OnStatusTick();
    rec.PauseRecording();
    EXPECT_EQ(rec.Status(), status);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "pause", "stop"}));

    rec.StartRecording();
    EXPECT_TRUE(rec.IsRecording());
    // The pause in force at the stop must not leak into the next recording.
    EXPECT_FALSE(rec.IsPaused());
}

TEST_F(RecordingTest, RecordWhileRecordingDoesNothing)
{
    RecordingControl rec = Make();
    rec.StartRecording();
    m_clock.Advance(3000);
    rec.StartRecording();
    // The second press is dropped in the control, before the graph is asked.
    EXPECT_EQ(recorder.Count("start"), 1);
    rec.OnStatusTick();
    EXPECT_NE(rec.Status().find("3.0 sec."), std::string::npos) << "the second press restarted the count";
}

// Another panel's recording runs to the same fixed file: the refusal comes
// first, so no question offers to replace the file it is writing.
TEST_F(RecordingTest, AnotherPanelsRecordingRefusesTheStartBeforeAnyFileQuestion)
{
    // The file has to exist, otherwise no question would come up in whatever order the checks ran.
    std::ofstream(recorder.settings.FileName) << "being recorded";
    // Any address other than the panel's own will do as a foreign owner; the value behind it plays
    // no part.
    const int other = 0;
    recorder.owner = &other;
    RecordingControl rec = Make();
    rec.StartRecording();
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"refused"});
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
    EXPECT_TRUE(fs::exists(recorder.settings.FileName));
    EXPECT_EQ(window.timers.count(kStatusTimer), 0u);
}

TEST_F(RecordingTest, RefusedFileLeavesThePanelIdle)
{
    recorder.refuse = true;
    RecordingControl rec = Make();
    rec.StartRecording();
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_EQ(window.timers.count(kStatusTimer), 0u);
    EXPECT_EQ(rec.Status(), "Capture Messages");
    // The video standard is left alone when the graph refuses the file.
    EXPECT_FALSE(host.Called("SetVideoStandard"));
    rec.StopRecording();
    // After a refused start there is nothing to stop, so the later stop is not passed on.
    EXPECT_EQ(recorder.Count("stop"), 0);
}

// ---- file names -------------------------------------------------------------

TEST_F(RecordingTest, FixedNameIsReplacedOnlyWithTheUsersSayAndWhenItCanBeWritten)
{
    // Directory puts a folder where the file should be, so opening it for writing fails.
    // Undeletable puts a writable file in a folder that does not allow removal.
    enum class Setup { Absent, Present, Directory, Undeletable };
    const std::string question = ReplaceRecordingQuestion((Videos() / "Capture.AVI").string());
    const std::string undeletableQuestion = ReplaceRecordingQuestion((m_root / "locked" / "Capture.AVI").string());
    struct Case {
        const char* name;
        Setup setup;
        RecordingStart how;
        int answer;
        std::vector<std::string> messages;
        bool records;
        // What the recording writes, relative to the fixed file's folder;
        // empty for the fixed file itself.
        const char* writes;
        // Checked only for the two setups that put an old file there.
        bool oldKept;
    };
    // A path that cannot be opened ends the start, while a file that merely cannot be deleted
    // brings a message and is recorded to all the same. A scheduled job asks nothing, even though
    // the box would answer no, and takes the next free name beside the old file.
    const Case cases[] = {
        {"absent", Setup::Absent, RecordingStart::ByUser, IDYES, {}, true, "", false},
        {"present, the user agrees", Setup::Present, RecordingStart::ByUser, IDYES, {question}, true, "", false},
        {"present, the user declines", Setup::Present, RecordingStart::ByUser, IDNO, {question}, false, "", true},
        {"present, for a scheduled job",
         Setup::Present,
         RecordingStart::Scheduled,
         IDNO,
         {},
         true,
         "Capture_2.AVI",
         true},
        {"cannot be opened for writing",
         Setup::Directory,
         RecordingStart::ByUser,
         IDYES,
         {PanelString(panelstr::FileInUse)},
         false,
         "",
         false},
        {"cannot be deleted",
         Setup::Undeletable,
         RecordingStart::ByUser,
         IDYES,
         {undeletableQuestion, PanelString(panelstr::DeleteFail)},
         true,
         "",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup == Setup::Undeletable && ::geteuid() == 0) continue;  // root deletes anything
        quil::MessageBoxRecorder shown(c.answer);
        recorder = FakeRecorder{};
        fs::path file = Videos() / "Capture.AVI";
        std::error_code ignored;
        // The path may hold a file or a folder from the case before; remove_all handles both.
        fs::remove_all(file, ignored);
        fs::remove(Videos() / "Capture_2.AVI", ignored);
        if (c.setup == Setup::Present) std::ofstream(file) << "old";
        if (c.setup == Setup::Directory) fs::create_directory(file);
        if (c.setup == Setup::Undeletable) {
            fs::create_directories(m_root / "locked");
            file = m_root / "locked" / "Capture.AVI";
            std::ofstream(file) << "old";
            // Removing a file needs write permission on its folder, not on the file. Without it
            // the file still opens for writing but the deletion fails.
            fs::permissions(m_root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        }
        recorder.settings.FileName = file.string();

        RecordingControl rec = Make();
        rec.StartRecording(c.how);
        EXPECT_EQ(rec.IsRecording(), c.records);
        EXPECT_EQ(shown.Texts(), c.messages);
        if (c.records) {
            // Tests the first character: an empty string means the fixed file itself.
            const fs::path written = *c.writes ? file.parent_path() / c.writes : file;
            EXPECT_EQ(recorder.files, std::vector<std::string>{written.string()});
        } else {
            EXPECT_TRUE(recorder.files.empty());
            EXPECT_EQ(rec.Status(), "Capture Messages");
        }
        if (c.setup == Setup::Present || c.setup == Setup::Undeletable) {
            EXPECT_EQ(fs::exists(file), c.oldKept);
        }
        rec.StopRecording();
        // Gives the folder its permissions back for the cleanup; for cases that never made it, the
        // error is ignored.
        fs::permissions(m_root / "locked", fs::perms::owner_all, ignored);
    }

    // No name at all is the graph's to refuse, with its own message.
    quil::MessageBoxRecorder shown;
    recorder = FakeRecorder{};
    recorder.refuse = true;
    RecordingControl rec = Make();
    rec.StartRecording();
    // The recorder lists the name it was asked for even when it refuses, which shows that the
    // request got that far.
    EXPECT_EQ(recorder.files, std::vector<std::string>{""});
    EXPECT_TRUE(shown.Texts().empty());
    EXPECT_FALSE(rec.IsRecording());
}

TEST_F(RecordingTest, TimeNamesCarryTheDateAndNeverReplaceARecording)
{
    // Switches from the fixed name to names made from the local time. The clock is not moved in
    // this test, so each start begins from the same name and has to look for a free one.
    recorder.settings.bFileCheck = 1;
    m_clock.SetLocalTime(quil::MakeLocalTime(2026, 12, 17, 23, 5, 9));
    const fs::path first = Videos() / "20261217-230509.AVI";
    std::ofstream(first) << "yesterday's";

    RecordingControl rec = Make();
    rec.StartRecording();
    rec.StopRecording();
    rec.StartRecording();
    rec.StopRecording();
    ASSERT_EQ(recorder.files.size(), 2u);
    // The plain name is taken by the earlier file, so the search goes on to _2.
    EXPECT_EQ(recorder.files[0], (Videos() / "20261217-230509_2.AVI").string());
    EXPECT_TRUE(fs::exists(first)) << "an earlier recording was deleted";
    // The fake graph writes nothing, so the same second gives the same name.
    std::ofstream(recorder.files[0]) << "first";
    rec.StartRecording();
    // With _2 now on disk as well, the next free name is _3.
    EXPECT_EQ(recorder.files.back(), (Videos() / "20261217-230509_3.AVI").string());
    rec.StopRecording();
    std::ofstream(recorder.files.back()) << "second";

    // Play finds the last one, also after a restart, and not one that was
    // refused.
    const std::string last = recorder.files.back();
    recorder.refuse = true;
    rec.StartRecording();
    // A new control has no memory of the earlier ones, so the name it plays must come from what
    // was stored. The refused start just before must not have replaced that name.
    RecordingControl restarted = Make();
    restarted.PlayRecording();
    EXPECT_EQ(opened, std::vector<std::string>{last});
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(RecordingTest, PlayShowsTheFailureWhenTheFileCannotBeOpened)
{
    struct Case {
        const char* name;
        bool fileExists;
        bool openerWorks;
    };
    // In the first case the opener would succeed, so the message can only come from the missing
    // file. In the second the file is there and the opener reports the failure.
    for (const Case& c : {Case{"missing", false, true}, Case{"no player", true, false}}) {
        SCOPED_TRACE(c.name);
        quil::MessageBoxRecorder shown;
        opened.clear();
        const fs::path file = Videos() / "Capture.AVI";
        std::error_code ignored;
        fs::remove(file, ignored);
        if (c.fileExists) std::ofstream(file) << "avi";
        openSucceeds = c.openerWorks;
        RecordingControl rec = Make();
        rec.PlayRecording();
        ASSERT_EQ(shown.Calls().size(), 1u);
        EXPECT_EQ(shown.Calls()[0].text, PanelString(panelstr::CannotOpenFile));
        // The type also holds button bits; the mask leaves just the icon to compare.
        EXPECT_EQ(shown.Calls()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
    }
}

// ---- capture size -----------------------------------------------------------

TEST_F(RecordingTest, SizeButtonStoresTheNextSizeAndRebuilds)
{
    struct Case {
        int color, size, next;
        bool message;
    };
    // With format 0 the sizes 1 and 2 alternate and 0 goes to 1. With format 1 the button runs 0,
    // 1, 2 and back to 0. Format 5 is reported as unknown, yet size 1 is stored again and the
    // layout is still rebuilt.
    const Case cases[] = {
        {0, 1, 2, false}, {0, 0, 1, false}, {0, 2, 1, false}, {1, 0, 1, false},
        {1, 1, 2, false}, {1, 2, 0, false}, {5, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "color " << c.color << " size " << c.size);
        quil::MessageBoxRecorder shown;
        recorder.savedSizes.clear();
        host.calls.clear();
        recorder.settings.ColorFormat = c.color;
        recorder.settings.VideoSize = c.size;
        RecordingControl rec = Make(PanelClass::NoFmVcrSeBar);
        rec.CycleCaptureSize();
        EXPECT_EQ(recorder.savedSizes, std::vector<int>{c.next});
        EXPECT_TRUE(host.Called("EnterCaptureLayout"));
        EXPECT_EQ(shown.Texts().size(), c.message ? 1u : 0u);
        if (c.message && !shown.Texts().empty()) {
            EXPECT_EQ(shown.Texts()[0], "Unknown color format detected ! ");
        }
    }
}

TEST_F(RecordingTest, TunerPanelSizeButtonOnlyMovesTheWindow)
{
    struct Case {
        const char* color;  // nullptr: not stored (1)
        int size, next;     // next -1: nothing happens
    };
    // This panel steps the other way: with format 1, size 0 goes to 2, 2 to 1 and 1 to 0. Size 0
    // under format 0 and the unknown format 7 do nothing and show no message.
    const Case cases[] = {
        {"0", 1, 2}, {"0", 2, 1}, {"0", 0, -1}, {nullptr, 0, 2}, {"1", 1, 0}, {"1", 2, 1}, {"7", 1, -1},
    };
    namespace key = ini::capture;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.color ? c.color : "default") << " size " << c.size);
        quil::MessageBoxRecorder shown;
        // A null value deletes the key, so the control falls back to its default format.
        WritePrivateProfileString(key::kSection, key::kColorFormat, c.color, ini::kSettingsFile);
        WritePrivateProfileString(key::kSection, key::kVideoSize, std::to_string(c.size).c_str(), ini::kSettingsFile);
        host.frame = RECT{100, 50, 500, 400};
        host.calls.clear();
        RecordingControl rec = Make(PanelClass::VcrTvBar);
        rec.CycleCaptureSize();
        // The default of 9 is no valid size, so a key that went missing fails the comparison.
        const int stored =
            static_cast<int>(GetPrivateProfileInt(key::kSection, key::kVideoSize, 9, ini::kSettingsFile));
        if (c.next < 0) {
            EXPECT_EQ(host.frame, (RECT{100, 50, 500, 400}));
            EXPECT_EQ(stored, c.size);
        } else {
            const SIZE sizes[] = {{176, 144}, {320, 240}, {640, 480}};
            // The top left corner stays and the window is 9 pixels larger than the picture each
            // way: size 2 gives a right edge of 100 + 640 + 9 = 749 and a bottom of 50 + 480 + 9 =
            // 539.
            EXPECT_EQ(host.frame, (RECT{100, 50, 100 + sizes[c.next].cx + 9, 50 + sizes[c.next].cy + 9}));
            EXPECT_EQ(stored, c.next);
            // The fake host notes the stored size at the moment it is moved, which makes the order
            // visible.
            EXPECT_EQ(host.sizeStoredAtMove, c.next) << "stored before the window moves";
        }
        EXPECT_TRUE(recorder.savedSizes.empty());
        EXPECT_FALSE(host.Called("EnterCaptureLayout"));
        EXPECT_TRUE(shown.Texts().empty());
    }
}

TEST_F(RecordingTest, DialogAndLayoutGoToTheViewer)
{
    RecordingControl rec = Make();
    rec.ApplyCaptureSize();
    rec.OpenCaptureDialog();
    EXPECT_TRUE(host.Called("EnterCaptureLayout"));
    // The layout request goes to the host and only the dialog reaches the recorder.
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"dialog"});
}

// The video-input panels answer the dialog button while recording: a
// changed size or format rebuilds the graph, which ends the file capture.
TEST_F(RecordingTest, CaptureDialogThatRebuildsStopsTheRecordingFirst)
{
    struct Case {
        const char* name;
        bool rebuilds;
        std::vector<std::string> calls;
        bool recording;
    };
    const Case cases[] = {
        {"size or format changed", true, {"start", "dialog", "stop", "rebuild"}, false},
        {"nothing changed", false, {"start", "dialog"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = FakeRecorder{};
        recorder.settings.FileName = (Videos() / "Capture.AVI").string();
        recorder.dialogRebuilds = c.rebuilds;
        window.timers.clear();
        RecordingControl rec = Make();
        rec.StartRecording();
        ASSERT_TRUE(rec.IsRecording());
        rec.OpenCaptureDialog();
        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_EQ(rec.IsRecording(), c.recording);
        EXPECT_EQ(window.timers.count(kStatusTimer), c.recording ? 1u : 0u);
        rec.StopRecording();
    }
}

}  // namespace

// ---- a recording that ends without the panel --------------------------------

// The graph ends a panel's recording on its own (a full disk, a lost
// stream, a rebuild): the panel leaves recording with its last count and
// stops nobody else's. A scheduled job's panel keeps its timer and records
// again into a new file once the recording layout runs; a user's does not.
TEST_F(RecordingTest, ARecordingEndedElsewhereLeavesThePanelAndOnlyAJobRecordsAgain)
{
    // The panel kind is a global that outlives the test, so it is put back at the end.
    const int savedKind = g_nPanelKind;
    g_nPanelKind = PANEL_VCR;
    for (RecordingStart how : {RecordingStart::ByUser, RecordingStart::Scheduled}) {
        SCOPED_TRACE(how == RecordingStart::ByUser ? "by the user" : "by a job");
        recorder = FakeRecorder{};
        host.calls.clear();
        recorder.settings.bFileCheck = 1;
        RecordingControl rec = Make(PanelClass::VcrTvBar);
        rec.StartRecording(how);
        ASSERT_TRUE(rec.IsRecording());
        const std::string first = rec.FileName();
        m_clock.Advance(1500);
        recorder.frames = 45;
        rec.OnStatusTick();
        // Unlike a full disk, no former owner is named here, so the zero below must not be taken
        // for the final count. The panel keeps the 45 frames and 1.5 s of its last tick.
        recorder.owner = nullptr;  // the graph ended it
        recorder.frames = 0;
        m_clock.Advance(1000);
        rec.OnStatusTick();
        EXPECT_FALSE(rec.IsRecording());
        EXPECT_EQ(rec.Status(), "45 frames, 1.5 sec.   ");
        // The recording is already over, and a stop sent now could hit one that another panel has
        // begun.
        EXPECT_EQ(recorder.Count("stop"), 0);
        if (how == RecordingStart::ByUser) {
            EXPECT_EQ(window.timers.count(kStatusTimer), 0u);
            continue;
        }
        // The stream is still lost, then back in the live layout, then in
        // the recording layout.
        recorder.layout = GraphLayout::None;
        rec.OnStatusTick();
        EXPECT_EQ(recorder.Count("start"), 1);
        recorder.layout = GraphLayout::Live;
        rec.OnStatusTick();
        EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "EnterCaptureLayout"), 1);
        EXPECT_EQ(recorder.Count("start"), 1);
        recorder.layout = GraphLayout::Recording;
        // File names carry the time, so the later clock gives the second recording a name of its
        // own.
        m_clock.Advance(1000);
        rec.OnStatusTick();
        ASSERT_TRUE(rec.IsRecording());
        EXPECT_NE(rec.FileName(), first);
        // The job's stop ends it for good.
        rec.StopRecording();
        EXPECT_EQ(recorder.Count("stop"), 1);
        EXPECT_EQ(window.timers.count(kStatusTimer), 0u);
        // The graph again reports no owner, but this time the job has stopped. The tick must not
        // take that for a lost recording, so the starts stay at 2.
        recorder.owner = nullptr;
        rec.OnStatusTick();
        EXPECT_EQ(recorder.Count("start"), 2);
    }

    // A hidden panel's limit ends only its own recording, never another
    // panel's that started after its own ended.
    recorder = FakeRecorder{};
    recorder.settings.bFileCheck = 1;
    recorder.settings.EnableTime = 1;
    recorder.settings.nTimeLimit = 3;
    // Both controls share one recorder and one window, as two panels of the viewer share one
    // graph.
    RecordingControl hidden = Make(PanelClass::VcrSeBar);
    RecordingControl shown = Make(PanelClass::VcrTvBar);
    hidden.StartRecording();
    m_clock.Advance(1000);
    recorder.owner = nullptr;  // the graph was rebuilt, which ended it
    shown.StartRecording();    // the recording is the shown panel's
    ASSERT_TRUE(shown.IsRecording());
    // No tick has run on the hidden panel yet, so the answer has to follow the graph's owner and
    // not a flag kept since the start.
    EXPECT_FALSE(hidden.IsRecording());
    // The hidden panel began 3.5 s ago, past its limit of 3, while the shown one has run 2.5 s. A
    // stop on this tick could only come from the hidden panel's old limit.
    m_clock.Advance(2500);
    hidden.OnStatusTick();
    EXPECT_TRUE(shown.IsRecording());
    EXPECT_EQ(recorder.Count("stop"), 0);
    g_nPanelKind = savedKind;
}
