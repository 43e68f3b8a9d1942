/*
 * Drives CViewServices together with a real CViewFrame and checks the panels, the on-screen
 * display, the window layouts, full screen, remote commands and closing. The hardware sits on an
 * in-process box, the mixer lives in memory, the tuner is a counter and the panels only log calls.
 * SetUp fills the dependencies, and Start then builds the window, attaches the services and starts
 * the hardware. After that a test presses keys, sends window messages or calls the services
 * directly, and reads the panel log, the shown display, the window size and the global
 * g_nPanelKind. Profile values have to be written before the step that uses them.
 */
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/framerecordinghost.h"

#include "common/messages.h"
#include "common/window_titles.h"
#include "hwlib/morvixdll.h"
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "platform/winmsg.h"
#include "testing/inprocess_box.h"
#include "testing/qt_app.h"
#include "testing/wait.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/tests/testdevices.h"
#include "tv/mainwnd/viewframe.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

const char* kIni = "MORVIX2K.ini";

// The channel is a plain byte that starts at 5 and moves by one, so tests can predict it: tuning 9
// and then stepping up gives 10. Each channel counts as a member of the group, so membership never
// rejects one here.
class FakeTuner : public IViewTuner {
public:
    void LoadSettings() override {}
    void StartupCheck() override {}
    void SaveSettings() override {}
    void SetChannel(BYTE channel) override { m_channel = channel; }
    void ChannelUp() override { ++m_channel; }
    void ChannelDown() override { --m_channel; }
    BYTE GetCurrentChannel() override { return m_channel; }
    void ReloadBandAndTune(BYTE channel) override { m_channel = channel; }
    int CurrentGroup() override { return 0; }
    bool IsMember(BYTE) override { return true; }
    std::string CurrentGroupName() override { return "TV Air"; }

private:
    BYTE m_channel = 5;
};

// Panels that only remember what was done to them.
class PanelLog : public NoPanels {
public:
    // Exists answers from made, while Hide takes a panel out of shown only. That lets a test tell
    // a panel that was hidden from one that was never created.
    std::set<PanelOrNone> made;
    std::set<PanelOrNone> shown;
    std::vector<std::string> calls;
    bool Exists(PanelOrNone p) override { return made.count(p) != 0; }
    void Create(PanelOrNone p) override
    {
        // A new panel counts as shown at once and logs a single "create", with no "show" after it.
        made.insert(p);
        shown.insert(p);
        calls.push_back("create");
    }
    void Show(PanelOrNone p) override
    {
        shown.insert(p);
        calls.push_back("show");
    }
    void Hide(PanelOrNone p) override
    {
        shown.erase(p);
        calls.push_back("hide");
    }
    // Logs the Windows key code, so Qt's Up key appears as "key38", and answers true for whatever
    // key arrives.
    bool KeyDown(PanelOrNone, UINT key, bool) override
    {
        calls.push_back("key" + std::to_string(key));
        return true;
    }
    void DeleteAll() override { made.clear(); }
    void RedrawMute(PanelOrNone) override { calls.push_back("mute"); }
    void UpdateChannelDisplay(PanelOrNone, BYTE channel) override
    {
        calls.push_back("channel" + std::to_string(channel));
    }
};

// The window gets raw pointers to the mixer, the capture elements and the services of this
// fixture, so it must be gone before those members are destroyed. TearDown sees to that.
class FrameServicesTest : public quil::test::WindowTest {
public:
    static void SetUpTestSuite()
    {
        // This static method hides the base class's one of the same name, so the base setup has to
        // be called explicitly.
        WindowTest::SetUpTestSuite();
        RegisterTestDeviceProvider();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        // One video source and no sound input; the sound test replaces this list row by row.
        SetTestDevices({{"QuilTV USB Capture", "Video/Source"}});
        deps.captureElements = &elements;
        deps.mixer = &mixer;
        deps.services = &services;
        deps.createHardware = [this](GstElement*) { return std::make_unique<CMorvixdll>(box.filter()); };
        deps.createTuner = [](CViewFrame&, CMorvixdll&) { return std::make_unique<FakeTuner>(); };
    }

    // The pointer is already null when a test deleted the window or the viewer closed itself, and
    // deleting null does nothing.
    void TearDown() override
    {
        delete frame.data();
        unsetenv("MORVIX_WINDIR");
    }

    // The services are attached before the window shows and before the hardware starts. The start
    // timer's handler is called directly, so no test has to wait for the timer.
    void Start()
    {
        frame = new CViewFrame(deps);
        services.Attach(*frame);
        frame->show();
        frame->OnTimer(kHardwareStartTimer);
        ASSERT_TRUE(frame->IsStarted());
    }

    QTemporaryDir dir;
    MemoryMixerSystem mixer;
    TestCaptureElements elements;
    PanelLog panels;
    CViewServices services{&panels};
    quil::InProcessBox box;
    ViewFrameDeps deps;
    QPointer<CViewFrame> frame;
};

TEST_F(FrameServicesTest, PanelToggleMakesThePanelOnceThenHidesAndShowsIt)
{
    // With TunerStyle 1 the toggle makes TvBar; the mode switch test leaves the value unset and
    // gets the NoFm panels instead.
    WritePrivateProfileString("Hardware", "TunerStyle", "1", kIni);
    // A window that lies on the (800 x 600) screen: its panel opens right under it.
    WritePrivateProfileString("WINSIZE", "LEFT", "100", kIni);
    WritePrivateProfileString("WINSIZE", "TOP", "0", kIni);
    Start();
    services.TogglePanel();
    EXPECT_EQ(panels.made, std::set<PanelOrNone>{PanelClass::TvBar});
    EXPECT_TRUE(services.IsPanelShown());
    // The window covers x 100 to 740 and y 0 to 480, so the panel is expected at left 740 - 481 =
    // 259 and top 480.
    EXPECT_EQ(g_rcPanel.left, 100 + 640 - 481);
    EXPECT_EQ(g_rcPanel.top, 0 + 480);

    // Keys now go to the panel, not to the window's own table.
    QTest::keyClick(frame.data(), Qt::Key_Up);
    EXPECT_EQ(frame->GetCurrentChannel(), 5);

    services.TogglePanel();
    EXPECT_FALSE(services.IsPanelShown());
    services.TogglePanel();
    EXPECT_TRUE(services.IsPanelShown());
    // A single "create" shows that the third toggle reused the hidden panel, and "key38" shows
    // that the panel got the Up key while it was visible.
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"create", "key38", "hide", "show"}));
}

// What the window announces reaches the shown panel and repaints a shown
// display, whoever made the change; a request that changes nothing is not
// announced.
TEST_F(FrameServicesTest, PanelAndDisplayFollowTheWindowsSoundAndChannel)
{
    Start();
    services.TogglePanel();
    ASSERT_TRUE(services.IsPanelShown());
    // This kind draws both the channel box and the volume bar, so it has something to repaint for
    // channel and sound changes alike.
    services.ShowOSD(OSD_CHANNEL_VOLUME);
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> panelCalls;
        bool announced;
    };
    // The rows share one window and depend on their order: the channel goes from 5 to 9, stays at
    // 9, then steps to 10, and the second mute changes nothing only because the first came before
    // it. The volume step logs no panel call but must still repaint the display.
    const Case cases[] = {
        {"tuned by number", [&] { frame->TuneChannel(9); }, {"channel9"}, true},
        {"the same channel again", [&] { frame->TuneChannel(9); }, {}, false},
        {"a panel's channel up", [&] { services.ChannelUp(); }, {"channel10"}, true},
        {"muted", [&] { frame->SetMute(TRUE); }, {"mute"}, true},
        {"muted again", [&] { frame->SetMute(TRUE); }, {}, false},
        {"a volume step", [&] { frame->SetVolume(TRUE); }, {}, true},
    };
    for (const Case& c : cases) {
        panels.calls.clear();
        COSDWindow* display = services.ShownOSD();
        ASSERT_NE(display, nullptr) << c.what;
        // Painting happens later in the event loop, so the count is taken before the change and
        // the test waits for it to grow.
        const int paints = display->Paints();
        c.change();
        EXPECT_EQ(panels.calls, c.panelCalls) << c.what;
        if (!c.announced) continue;
        EXPECT_TRUE(quil::test::WaitUntil([&] { return display->Paints() > paints; }, std::chrono::seconds(5),
                                          std::string("the display repaints after ") + c.what));
    }
}

TEST_F(FrameServicesTest, LiveWindowKeepsItsMinimumAndTheRecordingLayoutItsFormat)
{
    Start();
    // Asks for less than the minimum; the window corrects itself to 278x263 afterwards, hence the
    // wait.
    frame->resize(200, 200);
    EXPECT_TRUE(quil::test::WaitUntil([&] { return frame->size() == QSize(278, 263); }, std::chrono::seconds(30),
                                      "the live window is 278x263"))
        << "live window is " << frame->width() << "x" << frame->height();

    WritePrivateProfileString("Capture", "VideoSize", "0", kIni);
    g_nPanelKind = PANEL_VCR;
    services.EnterCaptureLayout(false, false);
    EXPECT_EQ(frame->size(), QSize(176, 144));
    EXPECT_FALSE(frame->IsFrameShown());
    // A larger request also falls back to 176x144, so the recording layout has a fixed size and
    // not merely a minimum.
    frame->resize(500, 400);
    EXPECT_TRUE(quil::test::WaitUntil([&] { return frame->size() == QSize(176, 144); }, std::chrono::seconds(30),
                                      "the recording window is 176x144"))
        << "recording window is " << frame->width() << "x" << frame->height();

    // Back to live: the saved window size returns.
    g_nPanelKind = PANEL_TV;
    services.LeaveCaptureLayout();
    EXPECT_EQ(frame->size(), QSize(640, 480));
    EXPECT_TRUE(frame->IsFrameShown());
}

TEST_F(FrameServicesTest, DisplayShowsOnlyOverALargeEnoughLivePicture)
{
    Start();
    QTest::keyClick(frame.data(), Qt::Key_Up);
    ASSERT_NE(services.ShownOSD(), nullptr);
    EXPECT_EQ(services.ShownOSD()->Kind(), OSD_CHANNEL);

    QTest::keyClick(frame.data(), Qt::Key_4);
    ASSERT_NE(services.ShownOSD(), nullptr);
    EXPECT_EQ(services.ShownOSD()->Kind(), OSD_DIGITS);

    // The recording kind only takes a shown display away.
    g_nPanelKind = PANEL_VCR;
    services.ShowOSD(OSD_VOLUME);
    EXPECT_EQ(services.ShownOSD(), nullptr);
    g_nPanelKind = PANEL_TV;

    // 300x300 is above the 278x263 minimum, so the window keeps it, yet it is too small for a
    // display. The new width must be in effect before the next ShowOSD, or that call would be
    // judged by the old size.
    frame->resize(300, 300);
    ASSERT_TRUE(quil::test::WaitUntil([&] { return frame->width() == 300; }, std::chrono::seconds(30),
                                      "the window is 300 wide"));
    services.ShowOSD(OSD_VOLUME);
    EXPECT_EQ(services.ShownOSD(), nullptr);
}

TEST_F(FrameServicesTest, FullScreenMaximisesWithTheStripAndEscapeLeaves)
{
    Start();
    QTest::keyClick(frame.data(), Qt::Key_F5);
    EXPECT_TRUE(services.IsFullScreen());
    EXPECT_EQ(g_nPanelKind, PANEL_FULLSCREEN);
    EXPECT_TRUE(panels.made.count(PanelClass::FullScreenBar));
    EXPECT_FALSE(frame->IsFrameShown());

    services.LeaveFullScreen();
    EXPECT_FALSE(services.IsFullScreen());
    EXPECT_EQ(g_nPanelKind, PANEL_TV);
    // Checked in shown, because a hidden strip stays in made.
    EXPECT_FALSE(panels.shown.count(PanelClass::FullScreenBar));
    EXPECT_TRUE(frame->IsFrameShown());
}

TEST_F(FrameServicesTest, ModeSwitchesMoveBetweenTheLiveAndRecordingLayouts)
{
    Start();
    EXPECT_EQ(services.OnWindowMessage(WM_MODE_SWITCH, MS_VCR_PANEL, 0), 1);
    EXPECT_EQ(g_nPanelKind, PANEL_VCR);
    EXPECT_EQ(panels.made, std::set<PanelOrNone>{PanelClass::NoFmVcrTvBar});

    // The recording panel made now is shown again by the next switch, which
    // lays the window out at the capture size (VideoSize 1) and builds the
    // graph a recording writes from.
    EXPECT_EQ(services.OnWindowMessage(WM_MODE_SWITCH, MS_VCR_PANEL, 0), 1);
    EXPECT_EQ(frame->size(), QSize(320, 240));
    ASSERT_NE(frame->Graph(), nullptr);
    EXPECT_EQ(frame->Graph()->GetState(), GRAPH_CAPTURE);

    EXPECT_EQ(services.OnWindowMessage(WM_MODE_SWITCH, MS_TV_PANEL, 0), 1);
    EXPECT_EQ(g_nPanelKind, PANEL_TV);
    EXPECT_TRUE(panels.made.count(PanelClass::NoFmTvBar));
    // The family without FM has no FM panel: the switch does nothing.
    EXPECT_EQ(services.OnWindowMessage(WM_MODE_SWITCH, MS_FM_PANEL, 0), 1);
    // The switch answers 1 even when it does nothing, so only the panel kind tells whether the
    // layout changed.
    EXPECT_EQ(g_nPanelKind, PANEL_TV);
}

// A recording asks for sound only where the machine has a sound input:
// without one the Capture Dialog shows sound off, and the graph would refuse
// the whole recording for it.
TEST_F(FrameServicesTest, RecordingsAskForSoundOnlyWithASoundInput)
{
    struct Case {
        bool microphone;
        const char* captureAudio;
        const char* audioFormat;
        int asked;
    };
    // With a microphone and CaptureAudio 1, a saved AudioFormat of 2 is asked for as 2 and a saved
    // 0 as 1. The answer 0 means no sound, whether CaptureAudio is 0 or the microphone is absent.
    const Case cases[] = {
        {true, "1", "2", 2}, {true, "1", "0", 1}, {true, "0", "2", 0}, {false, "1", "2", 0}, {false, "1", "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.microphone ? "with" : "without") + " a sound input, CaptureAudio " + c.captureAudio +
                     ", AudioFormat " + c.audioFormat);
        std::vector<TestDeviceSpec> devices{{"QuilTV USB Capture", "Video/Source"}};
        if (c.microphone) devices.push_back({"Test microphone", "Audio/Source"});
        SetTestDevices(devices);
        WritePrivateProfileString("Capture", "CaptureAudio", c.captureAudio, kIni);
        WritePrivateProfileString("Capture", "AudioFormat", c.audioFormat, kIni);
        Start();
        CFrameRecordingHost recordings(*frame, services);
        EXPECT_EQ(recordings.LoadCaptureSettings().AudioFormat, c.asked);
        delete frame.data();
    }
}

TEST_F(FrameServicesTest, RemoteCommandsReachTheWindow)
{
    Start();
    const int volume = frame->Volume();
    services.OnWindowMessage(WM_REMOTE_COMMAND, RC_VOLUME, EncodeRemoteDirection(RemoteDirection::Up));
    EXPECT_EQ(frame->Volume(), volume + 1);
    services.OnWindowMessage(WM_REMOTE_COMMAND, RC_MUTE, 0);
    EXPECT_TRUE(frame->IsMuted());
    ASSERT_NE(services.ShownOSD(), nullptr);
    EXPECT_EQ(services.ShownOSD()->Kind(), OSD_VOLUME);

    // Full screen and back by the remote's full-screen key.
    services.OnWindowMessage(WM_REMOTE_COMMAND, RC_FULL_SCREEN, 0);
    EXPECT_TRUE(services.IsFullScreen());
    // Exists now answers false for the strip, so leaving full screen must not depend on that
    // panel.
    panels.made.erase(PanelClass::FullScreenBar);  // no strip: Escape still leaves
    services.OnWindowMessage(WM_REMOTE_COMMAND, RC_FULL_SCREEN, 0);
    EXPECT_FALSE(services.IsFullScreen());

    // The power key closes the viewer even when the user opened it.
    WritePrivateProfileString("APPLICATION_INFO", "SCHEDULE_INIT", "0", kIni);
    services.OnWindowMessage(WM_REMOTE_COMMAND, RC_POWER, 0);
    // The closed window is still a live object here, since its own IsDestroyed is being read.
    EXPECT_TRUE(frame->IsDestroyed());
}

TEST_F(FrameServicesTest, CloseDuringADialogWaitsUntilTheDialogIsGone)
{
    Start();
    bool tunerAliveAfterDialog = false;
    // This runs once WaitUntil below turns the event loop. The dialog's exec then starts a nested
    // loop, in which the inner timer posts WM_CLOSE to the viewer found by its title. Nothing in
    // the test ends the dialog, so the close itself must make exec return, with the window, tuner
    // and graph still alive at that moment.
    QTimer::singleShot(0, [&] {
        QDialog dialog;
        // Another program closes the viewer while the dialog runs.
        QTimer::singleShot(0, [&] { quil::PostMessage(quil::FindWindow(kTvViewerTitle), WM_CLOSE, 0, 0); });
        dialog.exec();
        tunerAliveAfterDialog = frame && !frame->IsDestroyed() && frame->Tuner() && frame->Graph();
    });
    EXPECT_TRUE(
        quil::test::WaitUntil([&] { return frame.isNull(); }, std::chrono::seconds(30), "the viewer has closed"));
    EXPECT_TRUE(tunerAliveAfterDialog);
    // The default "<missing>" separates a value that was never written from the "0" expected after
    // closing.
    EXPECT_EQ(GetProfileStringValue("APPLICATION_INFO", "ENABLE", "<missing>", kIni), "0");
}

}  // namespace
