// The recording panels on the panel engine: their tables, the lock while a
// tuner panel records, the status field and the switches that rebuild the
// graph.
#include "tv/panels/panellogic.h"
#include "tv/panels/panelselection.h"

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tv/panels/recordingcontrol.h"
#include "tv/panels/tests/fakehost.h"
#include "tv/panels/tests/fakerecorder.h"
#include "tv/panels/tests/fakeswitcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace {

// Stands in for the panel's window and only takes notes. No timer fires by itself, so a test calls
// OnTimer to make one expire.
class FakeWindow : public IPanelWindow {
public:
    // Timer id to interval in milliseconds. An id is present just while its timer runs: setting it
    // again overwrites the interval, and KillTimer removes it.
    std::map<UINT, UINT> timers;
    int hides = 0;
    int width = 0, height = 0;
    void Invalidate(const RECT&) override {}
    void SetTimer(UINT id, UINT ms) override { timers[id] = ms; }
    void KillTimer(UINT id) override { timers.erase(id); }
    void SetPanelSize(int w, int h) override
    {
        width = w;
        height = h;
    }
    void Minimize() override {}
    void Hide() override { ++hides; }
    void RunAboutBox() override {}
    void StartDrag() override {}
};

class RecordingPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the directory's name over the X's, so the pattern must be a writable
        // array and not a literal.
        char pattern[] = "/tmp/recordingpanel_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        setenv("MORVIX_WINDIR", m_dir.c_str(), 1);
        setenv("MORVIX_VIDEOS_DIR", m_dir.c_str(), 1);
        recorder.settings.FileName = m_dir + "/Capture.AVI";
        // These globals outlive a panel and a test; without the reset a test would start with the
        // kind or pad state left by the one before it.
        g_nPanelKind = PANEL_TV;
        g_bDialogOpen = 0;
        g_nVcrPadState = 0;
        g_rcPanel = RECT{50, 600, 0, 0};
    }
    void TearDown() override
    {
        panel.reset();
        unsetenv("MORVIX_WINDIR");
        unsetenv("MORVIX_VIDEOS_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    PanelLogic& Make(PanelClass c)
    {
        host.tunerStyle = PanelLayoutOf(c).withFm ? 1 : 0;
        // Made as the viewer's selection makes it: in its kind.
        g_nPanelKind = PanelKindOf(c);
        // The new panel is built before the assignment destroys the old one, and Start runs after
        // that. The host, window, switcher and recorder carry over with all they have noted, so a
        // test that calls Make twice clears what it is about to check.
        panel = std::make_unique<PanelLogic>(c, host, window, switcher, 0, &recorder);
        panel->Start();
        return *panel;
    }
    int Id(PanelSymbol symbol) const
    {
        for (const auto& b : panel->Layout().buttons)
            if (b.symbol == symbol) return b.id;
        // Button ids start at 1, so 0 means this layout has no such button.
        return 0;
    }
    void Click(PanelSymbol symbol)
    {
        // The button calls carry no position, so the move has to come first to put the pointer on
        // the button.
        const RECT r = panel->ButtonRect(Id(symbol));
        panel->OnMouseMove(r.left + 1, r.top + 1);
        panel->OnLButtonDown();
        panel->OnLButtonUp();
    }
    std::string Status() const { return panel->TextFields()[1].text; }

    std::string m_dir;
    quil::FakeClock clock{1000};
    quil::ScopedClock scoped{clock};
    quil::MessageBoxRecorder boxes;
    FakePanelHost host;
    FakeRecorder recorder;
    FakeWindow window;
    FakePanelSwitcher switcher;
    std::unique_ptr<PanelLogic> panel;
};

struct TableCase {
    PanelClass panelClass;
    const char* title;
    // One more than the number of buttons, as slot 0 counts too: 14 on the left, 21 on the right
    // and slot 0 make 36 for VcrTvBar.
    int rectangles;
    int play, record, pause, stop;
};

TEST_F(RecordingPanelTest, EachClassHasItsTransportWhereItsFaceShowsIt)
{
    // Without the FM button the left half is one shorter, so the ids after it drop by one: Play is
    // 15 with FM and 14 without.
    const TableCase cases[] = {
        {PanelClass::VcrTvBar, "USB VCR-TV Panel", 36, 15, 16, 21, 22},
        {PanelClass::NoFmVcrTvBar, "USB VCR-TV Panel", 35, 14, 15, 20, 21},
        {PanelClass::VcrSeBar, "USB VCR Video Panel", 22, 18, 19, 20, 21},
        {PanelClass::NoFmVcrSeBar, "USB VCR Video Panel", 21, 17, 18, 19, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(PanelLayoutOf(c.panelClass).className);
        PanelLogic& p = Make(c.panelClass);
        EXPECT_STREQ(p.Layout().title, c.title);
        EXPECT_EQ(p.ButtonCount(), c.rectangles);
        EXPECT_EQ(p.Width(), 455);
        EXPECT_EQ(Id(PanelSymbol::Play), c.play);
        EXPECT_EQ(Id(PanelSymbol::Record), c.record);
        EXPECT_EQ(Id(PanelSymbol::RecordPause), c.pause);
        EXPECT_EQ(Id(PanelSymbol::Stop), c.stop);
        // Construction enters the recording layout and shows the status field.
        EXPECT_EQ(g_nPanelKind, PANEL_VCR);
        EXPECT_TRUE(host.Called("EnterCaptureLayout"));
        EXPECT_EQ(Status(), "Capture Messages");
        // Otherwise the next class would pass on this one's EnterCaptureLayout.
        host.calls.clear();
    }
}

TEST_F(RecordingPanelTest, TunerPanelsAnswerOnlyPauseAndStopWhileRecording)
{
    for (PanelClass c : {PanelClass::VcrTvBar, PanelClass::NoFmVcrTvBar}) {
        SCOPED_TRACE(PanelLayoutOf(c).className);
        // A fresh recorder forgets the last round's calls, which the count of starts below relies
        // on. The file name goes with it and has to be set again.
        recorder = FakeRecorder{};
        recorder.settings.FileName = m_dir + "/Capture.AVI";
        Make(c);
        Click(PanelSymbol::Record);
        ASSERT_TRUE(panel->Recording()->IsRecording());
        // Set for the status line's first change, a tenth of a second on.
        EXPECT_EQ(window.timers.at(kStatusTimer), 101u);
        host.calls.clear();
        switcher.shown.clear();
        const int channel = host.channel;

        Click(PanelSymbol::ModeTv);
        Click(PanelSymbol::ChannelUp);
        Click(PanelSymbol::Record);
        panel->OnKeyDown(panelkey::M);
        panel->OnKeyUp(panelkey::M);
        panel->OnKeyDown(panelkey::Up);
        panel->OnKeyUp(panelkey::Up);
        // The streamed front() is evaluated only when the check fails, so it is not reached on an
        // empty list.
        EXPECT_TRUE(host.calls.empty()) << host.calls.front();
        EXPECT_EQ(host.channel, channel);
        EXPECT_TRUE(switcher.shown.empty());
        EXPECT_EQ(recorder.Count("start"), 1);

        // The 1500 ms become the 1.5 sec. of the status text, while the frame count is the
        // recorder's own.
        clock.Advance(1500);
        recorder.frames = 45;
        panel->OnTimer(kStatusTimer);
        EXPECT_EQ(Status(), "45 frames, 1.5 sec.   ");
        Click(PanelSymbol::RecordPause);
        EXPECT_TRUE(panel->Recording()->IsPaused());
        Click(PanelSymbol::Stop);
        EXPECT_FALSE(panel->Recording()->IsRecording());

        // Idle again, every button answers.
        Click(PanelSymbol::ChannelUp);
        // One above the channel read before the locked clicks, so the earlier ChannelUp was
        // dropped and not saved up.
        EXPECT_EQ(host.channel, channel + 1);
    }
}

TEST_F(RecordingPanelTest, VideoPanelsStopTheRecordingBeforeTheGraphIsRebuilt)
{
    // Unlike on the tuner panels these clicks get through: the recording ends, its status timer is
    // gone and the host is told to change layout.
    for (PanelSymbol button : {PanelSymbol::WindowSize, PanelSymbol::ModeTv}) {
        SCOPED_TRACE(static_cast<int>(button));
        recorder = FakeRecorder{};
        recorder.settings.FileName = m_dir + "/Capture.AVI";
        recorder.settings.ColorFormat = 1;
        host.source = 1;
        Make(PanelClass::VcrSeBar);
        Click(PanelSymbol::Record);
        ASSERT_TRUE(panel->Recording()->IsRecording());
        host.calls.clear();

        Click(button);
        EXPECT_FALSE(panel->Recording()->IsRecording());
        EXPECT_EQ(recorder.calls.back(), "stop");
        EXPECT_EQ(window.timers.count(kStatusTimer), 0u);
        // WindowSize enters the capture layout afresh and ModeTv leaves it. The calls were cleared
        // after Start, so the entry made on construction does not count.
        const char* rebuild = button == PanelSymbol::WindowSize ? "EnterCaptureLayout" : "LeaveCaptureLayout";
        EXPECT_TRUE(host.Called(rebuild));
    }
    // A source change keeps the graph, so the recording goes on.
    Make(PanelClass::VcrSeBar);
    Click(PanelSymbol::Record);
    Click(PanelSymbol::SvideoSource);
    EXPECT_EQ(host.source, 2);
    EXPECT_TRUE(panel->Recording()->IsRecording());
}

TEST_F(RecordingPanelTest, TunerPanelChannelLineAndSwitches)
{
    Make(PanelClass::VcrTvBar);
    EXPECT_EQ(panel->TextFields()[0].text, "TV Air CH  007");
    Click(PanelSymbol::Mute);
    EXPECT_EQ(panel->TextFields()[0].text, "MUTE TV Air CH  007");

    Click(PanelSymbol::ExternalSource);
    // The external source moves to the video panel but stays in the recording kind; ModeTv below
    // goes to the live TV panel and leaves that kind.
    EXPECT_EQ(switcher.shown, std::vector<PanelClass>{PanelClass::VcrSeBar});
    EXPECT_EQ(host.source, 1);
    EXPECT_EQ(g_nPanelKind, PANEL_VCR);

    switcher.shown.clear();
    Make(PanelClass::VcrTvBar);
    Click(PanelSymbol::ModeTv);
    EXPECT_EQ(switcher.shown, std::vector<PanelClass>{PanelClass::TvBar});
    EXPECT_EQ(g_nPanelKind, PANEL_TV);
    EXPECT_TRUE(host.Called("LeaveCaptureLayout"));
}

TEST_F(RecordingPanelTest, PadStateOfEachFamilyComesBack)
{
    Make(PanelClass::VcrTvBar);
    Click(PanelSymbol::NumberPad);
    EXPECT_EQ(g_nVcrPadState, 1);
    EXPECT_EQ(panel->Height(), kPadPanelHeight);
    Make(PanelClass::VcrTvBar);
    EXPECT_EQ(window.height, kPadPanelHeight);
    EXPECT_TRUE(panel->PadShown());

    // Set by hand here: 3 opens the pad on the class without FM, where the class with FM stored 1.
    g_nVcrPadState = 3;
    Make(PanelClass::NoFmVcrTvBar);
    EXPECT_TRUE(panel->PadShown());
    // The tenth pad key is digit 0, and its id is 13 left buttons + 11 right ones + 10 = 34.
    EXPECT_EQ(panel->ButtonAt(370 + 2, 94 + 2), 34) << "pad key 0";
    host.osd.clear();
    host.tuned.clear();
    for (UINT digit : {2u, 5u}) {
        panel->OnKeyDown(panelkey::Digit0 + digit);
        panel->OnKeyUp(panelkey::Digit0 + digit);
    }
    // Two digits give one tuning, to 25, and none to 2 on the way.
    EXPECT_EQ(host.tuned, std::vector<int>{25});
    EXPECT_TRUE(host.osd.empty()) << "digits shown on the picture while recording";
}

}  // namespace

// On the video-input recording panels both source buttons toggle between
// composite and S-video, whichever is active; the source field follows.
TEST_F(RecordingPanelTest, VideoPanelSourceButtonsEachToggleTheInput)
{
    for (PanelClass c : {PanelClass::VcrSeBar, PanelClass::NoFmVcrSeBar}) {
        SCOPED_TRACE(static_cast<int>(c));
        host.source = 1;
        Make(c);
        for (PanelSymbol button : {PanelSymbol::ExternalSource, PanelSymbol::ExternalSource, PanelSymbol::SvideoSource,
                                   PanelSymbol::SvideoSource}) {
            const int before = host.source;
            Click(button);
            // 3 - before swaps 1 and 2, so the four clicks take the source from 1 to 2, 1, 2 and
            // 1.
            EXPECT_EQ(host.source, 3 - before) << static_cast<int>(button);
        }
    }
}
