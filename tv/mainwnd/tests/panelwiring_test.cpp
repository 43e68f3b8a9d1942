// The viewer and its skinned panel windows together: a real main window on
// the in-process box, the panel windows the program uses, and the host the
// panels reach the window through.
#include "tv/mainwnd/tests/panel_clicks.h"
#include "tv/mainwnd/framepanelhost.h"
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/panelwindows.h"

#include "common/messages.h"
#include "common/window_titles.h"
#include "emulator/box.h"
#include "hwlib/morvixdll.h"
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "testing/inprocess_box.h"
#include "testing/qt_app.h"
#include "tv/mainwnd/tests/testdevices.h"
#include "tv/mainwnd/viewframe.h"
#include "tv/panels/fmbar.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/selectskindlg.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

using quil::viewer_test::Centre;
using quil::viewer_test::ClickPanelButton;

// The profile functions resolve this name inside the MORVIX_WINDIR directory, which is the
// fixture's temporary one.
const char* kIni = "MORVIX2K.ini";

// A tuner held in memory. It accepts any channel and steps without limits, so a test can predict
// the channel from the number of steps; the BYTE simply wraps, from 255 to 0.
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
    std::string GroupName(int group) override { return group == 0 ? "TV Air" : "TV Cable"; }
    // The name carries the channel number, which lets a test tell from a panel's text which
    // channel the panel believes is playing.
    std::string CurrentChannelName() override { return "Station " + std::to_string(m_channel); }

private:
    // The tests rely on this start value: one step up must give 6.
    BYTE m_channel = 5;
};

// One wait with a deadline for what the event loop does next. The deadline
// bounds a hang only: a loaded machine may take many times longer.
bool WaitUntil(const std::function<bool()>& done, int milliseconds = 30000)
{
    QDeadlineTimer deadline(milliseconds);
    // The condition is tested before any event runs, so one that already holds returns at once.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // processEvents alone does not carry out deleteLater when no event loop is running.
        // Without this line a wait for a window to be deleted that way would run into the
        // deadline.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Builds the real viewer, its services and panels over an in-process box. A test calls Start
// first, then acts through the frame, the services or a panel button and checks the windows, the
// globals and the box itself. A test that needs several viewers deletes one before starting the
// next, because the panels hang on process-wide pointers.
class PanelWiringTest : public quil::test::WindowTest {
public:
    static void SetUpTestSuite()
    {
        // This static function hides the base version, so the base setup has to be called by name.
        WindowTest::SetUpTestSuite();
        RegisterTestDeviceProvider();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Has to come before the first profile write, or the settings would land outside the
        // temporary directory.
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        SetTestDevices({{"QuilTV USB Capture", "Video/Source"}});
        // The window and its panel lie on the (800 x 600) screen.
        WritePrivateProfileString("WINSIZE", "LEFT", "100", kIni);
        WritePrivateProfileString("WINSIZE", "TOP", "100", kIni);
        // These globals outlive a test: FM mode leaves g_bTvMode at 0, for example, and the next
        // test must begin in TV mode.
        g_bFullScreenBarHidden = 0;
        g_bTvMode = 1;
        // The frame receives plain pointers to fixture members, so it must be gone before they are
        // destroyed; TearDown sees to that.
        deps.captureElements = &elements;
        deps.mixer = &mixer;
        deps.services = &services;
        // The element passed in is not used. The hardware object always works on the fixture's own
        // box, which is why tests can read the result of a command from box.box().
        deps.createHardware = [this](GstElement*) { return std::make_unique<CMorvixdll>(box.filter()); };
        deps.createTuner = [](CViewFrame&, CMorvixdll&) { return std::make_unique<FakeTuner>(); };
    }

    void TearDown() override
    {
        // The window goes first, while the host and services it works with still exist. If the
        // test already closed it, the QPointer is null and the delete does nothing.
        delete frame.data();
        // The host dies with the fixture, so the global must not keep pointing to it.
        SetPanelHost(nullptr);
        unsetenv("MORVIX_WINDIR");
        unsetenv("MORVIX_INSTALLDIR");
    }

    // Brings up a viewer of the given tuner family. It may be called again in one test once the
    // previous frame is deleted, since frame only watches the window and does not own it.
    void Start(int tunerStyle)
    {
        // Written before the frame is built, so that the new viewer starts with this style already
        // stored.
        WritePrivateProfileString("Hardware", "TunerStyle", std::to_string(tunerStyle).c_str(), kIni);
        frame = new CViewFrame(deps);
        services.Attach(*frame);
        // On a second start the new host is built before the assignment destroys the old one, and
        // the next line then points the global at the new one.
        host = std::make_unique<CFramePanelHost>(*frame, services);
        SetPanelHost(host.get());
        frame->show();
        // Fires the hardware start timer by hand, so the viewer is started when this function
        // returns and no test has to wait for it.
        frame->OnTimer(kHardwareStartTimer);
        ASSERT_TRUE(frame->IsStarted());
    }

    // Every panel object there is now, counted as it goes.
    void CountDeletions()
    {
        // Only panels that exist at the moment of the call are watched. Call it after the panels
        // are open and before the step that should delete them.
        for (PanelClass c : kAllPanelClasses)
            if (CPanelWnd* panel = PanelObject(c))
                QObject::connect(panel, &QObject::destroyed, [this, c] { ++deleted[c]; });
    }

    // The skins the Select Skin dialog lists: the test skin and a file that
    // is no skin at all.
    void InstallSkins()
    {
        const char* testSkin = std::getenv("QUIL_TEST_SKIN");
        // The skin file's path comes from the environment; without it the test fails here instead
        // of passing a null path on.
        ASSERT_NE(testSkin, nullptr);
        ASSERT_TRUE(QDir(dir.path()).mkpath("system"));
        // QFile::copy refuses to overwrite, which holds here because every test has a fresh
        // temporary directory.
        ASSERT_TRUE(QFile::copy(testSkin, dir.path() + "/system/SkinDLL_Test.rcc"));
        std::ofstream(dir.path().toStdString() + "/system/SkinDLL_Broken.rcc") << "not a resource file";
    }

    // The dialog's OK with the entry of that name chosen.
    void ChooseSkin(const std::string& name)
    {
        SkinChoice choice;
        const auto& entries = choice.Entries();
        // The dialog selects by position, so the name is first turned into its index in the list.
        const auto entry = std::find(entries.begin(), entries.end(), name);
        ASSERT_NE(entry, entries.end()) << name;
        choice.Select(static_cast<int>(entry - entries.begin()));
        // Goes through the host that Start made, so Start has to run first.
        choice.Apply(*host);
    }

    QTemporaryDir dir;
    MemoryMixerSystem mixer;
    TestCaptureElements elements;
    // Declared before services, which takes its address, so it is also destroyed after it.
    CPanelWindows panels;
    CViewServices services{&panels};
    std::unique_ptr<CFramePanelHost> host;
    quil::InProcessBox box;
    ViewFrameDeps deps;
    // Turns null by itself when the window is deleted, whoever deletes it. The tests that close
    // the viewer wait for exactly that.
    QPointer<CViewFrame> frame;
    // A class gets an entry only when its first panel is destroyed, so an empty map means none has
    // gone and a count of 2 would show a double deletion.
    std::map<PanelClass, int> deleted;
};

TEST_F(PanelWiringTest, PanelOfTheFamilyAndInputOpensUnderTheViewer)
{
    struct Case {
        int tunerStyle;
        int input;
        PanelClass expected;
    };
    // Each family is tried with the tuner and with an external input; composite and S-Video both
    // lead to the Se panel of their family.
    const Case cases[] = {
        {1, kInputTuner, PanelClass::TvBar},
        {0, kInputTuner, PanelClass::NoFmTvBar},
        {1, kInputComposite, PanelClass::TvSeBar},
        {0, kInputSVideo, PanelClass::NoFmTvSeBar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tuner style " + std::to_string(c.tunerStyle) + ", input " + std::to_string(c.input));
        Start(c.tunerStyle);
        frame->SetVideoSourceIndex(c.input);
        services.TogglePanel();
        CPanelWnd* panel = PanelObject(c.expected);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->pos(), QPoint(g_rcPanel.left, g_rcPanel.top));
        // QRect::bottom() is the last row inside the window, hence the + 1: a window at top 100
        // with height 300 has bottom 399 and its panel at 400. right() works the same way, and 481
        // is the panel's width.
        EXPECT_EQ(g_rcPanel.top, frame->geometry().bottom() + 1);
        EXPECT_EQ(g_rcPanel.left, frame->geometry().right() + 1 - 481);
        EXPECT_TRUE(services.IsPanelShown());

        services.TogglePanel();
        EXPECT_EQ(PanelObject(c.expected), panel) << "hidden, never destroyed";
        EXPECT_FALSE(panel->isVisible());
        EXPECT_FALSE(services.IsPanelShown());
        // Deleting the viewer must take its panels along and clear their pointers; otherwise the
        // next case could find a panel left by this one.
        delete frame.data();
        for (PanelClass any : kAllPanelClasses) EXPECT_EQ(PanelObject(any), nullptr);
    }
}

TEST_F(PanelWiringTest, FramePanelButtonOpensThePanel)
{
    Start(1);
    // The button's place is asked from the frame, so the test does not depend on the layout's
    // coordinates.
    const QPoint p = Centre(frame->ButtonRect(BTN_PANEL));
    QTest::mouseMove(frame.data(), p);
    QTest::mousePress(frame.data(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(frame.data(), Qt::LeftButton, Qt::NoModifier, p);
    ASSERT_NE(g_pTVBAR, nullptr);
    EXPECT_TRUE(g_pTVBAR->isVisible());
    EXPECT_EQ(g_pTVBAR->pos(), QPoint(g_rcPanel.left, g_rcPanel.top));
}

TEST_F(PanelWiringTest, ViewerKeysGoToTheShownPanelOnly)
{
    Start(1);
    services.TogglePanel();
    ASSERT_NE(g_pTVBAR, nullptr);

    // Up is the panel's channel key: one step, taken by the panel.
    frame->OnKeyDown(viewkey::Up);
    frame->OnKeyUp(viewkey::Up);
    // Exactly 6 shows that one receiver took the key. If window and panel both acted on it, the
    // channel would have gone from 5 to 7.
    EXPECT_EQ(frame->GetCurrentChannel(), 6);
    frame->OnKeyDown(viewkey::M);
    frame->OnKeyUp(viewkey::M);
    EXPECT_TRUE(frame->IsMuted());

    // With the panel hidden the window takes its keys itself again.
    services.TogglePanel();
    frame->OnKeyDown(viewkey::M);
    frame->OnKeyUp(viewkey::M);
    EXPECT_FALSE(frame->IsMuted());
}

TEST_F(PanelWiringTest, PanelButtonsDriveTheViewer)
{
    Start(1);
    services.TogglePanel();
    ASSERT_NE(g_pTVBAR, nullptr);

    ClickPanelButton(*g_pTVBAR, PanelSymbol::ChannelUp);
    EXPECT_EQ(frame->GetCurrentChannel(), 6);
    ClickPanelButton(*g_pTVBAR, PanelSymbol::Mute);
    EXPECT_TRUE(frame->IsMuted());
    // Read from the emulated sound chip, so the command is known to have reached the box and not
    // just the viewer's own flag.
    EXPECT_EQ(box.box().Sound().Source(), quil::emu::SoundProcessor::kSourceMute);
    const int volume = frame->Volume();
    ClickPanelButton(*g_pTVBAR, PanelSymbol::VolumeUp);
    // Only the direction is checked, not the size of a step.
    EXPECT_GT(frame->Volume(), volume);
}

TEST_F(PanelWiringTest, FullScreenShowsTheStripWhichClicksAndEscapeDrive)
{
    Start(1);
    services.TogglePanel();
    // Kept so that the end of the test can check that leaving full screen restores the exact place
    // and size.
    const QRect normal = frame->geometry();
    services.EnterFullScreen();
    ASSERT_NE(g_pFSCRBAR, nullptr);
    EXPECT_TRUE(g_pFSCRBAR->isVisible());
    // The panel is hidden for full screen, not deleted; the same object is shown again at the end.
    EXPECT_FALSE(g_pTVBAR->isVisible());
    const QRect screen = g_pFSCRBAR->screen()->geometry();
    EXPECT_EQ(frame->geometry(), screen);
    // The strip spans the full width and ends on the screen's last row. bottom() + 1 is the row
    // just past the screen, so subtracting the height gives the strip's top.
    EXPECT_EQ(g_pFSCRBAR->geometry(),
              QRect(screen.left(), screen.bottom() + 1 - kStripHeight, screen.width(), kStripHeight));

    // A left click toggles the strip: the first hides it, the second brings it back. It has to be
    // visible again for the Escape step below.
    services.FullScreenClick(true);
    EXPECT_FALSE(g_pFSCRBAR->isVisible());
    services.FullScreenClick(true);
    EXPECT_TRUE(g_pFSCRBAR->isVisible());

    // Escape goes to the strip, which leaves full screen with the panel back.
    frame->OnKeyDown(viewkey::Escape);
    frame->OnKeyUp(viewkey::Escape);
    EXPECT_FALSE(services.IsFullScreen());
    EXPECT_EQ(g_nPanelKind, PANEL_TV);
    EXPECT_FALSE(g_pFSCRBAR->isVisible());
    EXPECT_TRUE(g_pTVBAR->isVisible());
    EXPECT_TRUE(frame->IsFrameShown());
    EXPECT_EQ(frame->geometry(), normal);
}

TEST_F(PanelWiringTest, ModeSwitchBeforeAnyToggleOpensThePanelUnderTheViewer)
{
    Start(1);
    // No toggle has run yet, so the mode switch has to work out the panel's place by itself.
    services.OnWindowMessage(WM_MODE_SWITCH, MS_TV_PANEL, 0);
    ASSERT_NE(g_pTVBAR, nullptr);
    EXPECT_TRUE(g_pTVBAR->isVisible());
    // Compared with the frame's geometry, not with g_rcPanel, because a stale g_rcPanel would
    // agree with a wrongly placed panel.
    EXPECT_EQ(g_pTVBAR->pos(), QPoint(frame->geometry().right() + 1 - 481, frame->geometry().bottom() + 1));
    services.EnterFullScreen();
    EXPECT_FALSE(g_pTVBAR->isVisible()) << "a panel over the full-screen picture";
}

TEST_F(PanelWiringTest, RightClickInFullScreenLeavesThroughTheStrip)
{
    Start(1);
    services.EnterFullScreen();
    ASSERT_NE(g_pFSCRBAR, nullptr);
    // False stands for the right button. No panel was opened before, so leaving must also work
    // with the strip as the only panel window.
    services.FullScreenClick(false);
    EXPECT_FALSE(services.IsFullScreen());
    EXPECT_FALSE(g_pFSCRBAR->isVisible());
}

TEST_F(PanelWiringTest, ClosingTheViewerDeletesEveryPanelOnce)
{
    Start(1);
    services.TogglePanel();
    // Changing the input makes the toggles create a second panel, and full screen adds the strip.
    // Panels that are hidden by then still exist and must be deleted too.
    frame->SetVideoSourceIndex(kInputComposite);
    services.TogglePanel();
    services.TogglePanel();
    services.EnterFullScreen();
    // Connected only now, when all three panels exist; any made later would go uncounted.
    CountDeletions();
    ASSERT_EQ(deleted.size(), 0u);
    delete frame.data();
    // Comparing the whole map checks two things at once: each panel went exactly once, and no
    // other class had an object.
    EXPECT_EQ(deleted, (std::map<PanelClass, int>{
                           {PanelClass::TvBar, 1}, {PanelClass::TvSeBar, 1}, {PanelClass::FullScreenBar, 1}}));
    for (PanelClass c : kAllPanelClasses) EXPECT_EQ(PanelObject(c), nullptr);
}

TEST_F(PanelWiringTest, PowerButtonClosesTheViewerAndItsPanels)
{
    Start(1);
    services.TogglePanel();
    CountDeletions();
    ClickPanelButton(*g_pTVBAR, PanelSymbol::Power);
    // The close is allowed to finish through the event loop, so the test waits for the window to
    // disappear before it looks at the counts.
    ASSERT_TRUE(WaitUntil([this] { return frame.isNull(); })) << "the viewer did not close";
    EXPECT_EQ(deleted, (std::map<PanelClass, int>{{PanelClass::TvBar, 1}}));
    EXPECT_EQ(g_pTVBAR, nullptr);
}

// The panel's power off leaves the frame switched on for the next start, also
// when the person had switched it off: the window's own save at its end must
// not put its "0" back over the panel's "1".
TEST_F(PanelWiringTest, PanelPowerOffLeavesTheFrameSwitchedOnForTheNextStart)
{
    // Each click flips the frame: it is shown after 0 clicks, hidden after 1 and shown again after
    // 2. The middle round is the one where the window's own save would store "0".
    for (const int styleClicks : {0, 1, 2}) {
        SCOPED_TRACE(styleClicks);
        // Every round begins with the frame switched on, whatever the round before stored.
        WritePrivateProfileString("TVINFO", "FRM_ENABLE", "1", kIni);
        Start(1);
        services.TogglePanel();
        ASSERT_NE(g_pTVBAR, nullptr);
        for (int i = 0; i < styleClicks; ++i) ClickPanelButton(*g_pTVBAR, PanelSymbol::DisplayStyle);
        EXPECT_EQ(frame->IsFrameShown() != 0, styleClicks % 2 == 0);
        ClickPanelButton(*g_pTVBAR, PanelSymbol::Power);
        ASSERT_TRUE(WaitUntil([this] { return frame.isNull(); })) << "the viewer did not close";
        // The default of -1 makes a missing key fail as well, so the value must really have been
        // written.
        EXPECT_EQ(GetPrivateProfileInt("TVINFO", "FRM_ENABLE", -1, kIni), 1u);
        // The host refers to the frame that has just gone. The global is cleared before the host
        // is destroyed, so it never points to a dead object.
        SetPanelHost(nullptr);
        host.reset();
    }
}

// Whatever changed the channel, the panel names the channel that plays: a
// name left from the last channel would name another station.
TEST_F(PanelWiringTest, PanelNamesTheChannelAfterEveryRoadThatChangesIt)
{
    Start(1);
    services.TogglePanel();
    ASSERT_NE(g_pTVBAR, nullptr);
    // Searches the panel's text fields for the first one that starts with the fake tuner's
    // "Station " prefix. If none does, the fallback text makes the comparison fail with a readable
    // message.
    const auto shownName = [] {
        for (const PanelLogic::TextField& field : g_pTVBAR->Logic().TextFields())
            if (field.text.rfind("Station ", 0) == 0) return field.text;
        return std::string("(no name)");
    };
    // A function and not a value, because the channel has to be read after the change.
    const auto expected = [this] { return "Station " + std::to_string(frame->GetCurrentChannel()); };
    // The roads run one after another on the same viewer, so the channel goes from 5 to 6, then 7,
    // then 10.
    const std::vector<std::pair<const char*, std::function<void()>>> roads = {
        {"frame button",
         [this] { QTest::mouseClick(frame.data(), Qt::LeftButton, {}, Centre(frame->ButtonRect(BTN_CHANNEL_UP))); }},
        {"full screen",
         [this] {
             // The panel is hidden while the channel changes, so it must show the new name when it
             // comes back.
             services.EnterFullScreen();
             services.ChannelUp();
             services.LeaveFullScreen();
         }},
        {"typed on the window", [this] { frame->TuneChannel(frame->GetCurrentChannel() + 3); }},
    };
    for (const auto& [road, change] : roads) {
        SCOPED_TRACE(road);
        const BYTE before = frame->GetCurrentChannel();
        change();
        // Without this check a road that did nothing would pass, since the old name would still
        // fit the old channel.
        ASSERT_NE(frame->GetCurrentChannel(), before) << "the channel did not change";
        EXPECT_EQ(shownName(), expected());
    }
}

// Each press of the window-size button takes the shown panel along to the
// window's new bottom edge, its right edge on the window's, always on the
// screen.
TEST_F(PanelWiringTest, WindowSizeButtonTakesThePanelToTheWindowsNewBottomEdge)
{
    Start(1);
    services.TogglePanel();
    ASSERT_NE(g_pTVBAR, nullptr);
    // The sizes in the order the button steps through them. With the window at x 100 the panel's
    // left edge should be 0, then 100 + 462 - 481 = 81, then 259.
    for (const QSize size : {QSize(284, 269), QSize(462, 390), QSize(640, 480)}) {
        SCOPED_TRACE(size.width());
        ClickPanelButton(*g_pTVBAR, PanelSymbol::WindowSize);
        ASSERT_TRUE(WaitUntil([&] { return frame->size() == size; })) << "the window kept its size";
        // Waited for separately, as the panel may follow the window a little later.
        ASSERT_TRUE(WaitUntil([this] { return g_pTVBAR->geometry().top() == frame->geometry().bottom() + 1; }))
            << "the panel stayed at " << g_pTVBAR->geometry().top() << ", the window ends at "
            << frame->geometry().bottom();
        // Its right edge on the window's, unless that would push it off the
        // screen's left edge (the smallest window at x 100 would put it at -97).
        EXPECT_EQ(g_pTVBAR->geometry().left(), std::max(0, frame->geometry().right() + 1 - 481));
        EXPECT_TRUE(g_pTVBAR->isVisible());
    }
}

TEST_F(PanelWiringTest, SkinChangeReachesTheOpenPanelsOfTheFamily)
{
    const char* testSkin = std::getenv("QUIL_TEST_SKIN");
    ASSERT_NE(testSkin, nullptr);
    QDir(dir.path()).mkpath("system");
    ASSERT_TRUE(QFile::copy(testSkin, dir.path() + "/system/SkinDLL_Test.rcc"));
    Start(1);
    services.TogglePanel();
    // Full screen hides the TV panel, so the test also shows that a hidden panel takes the new
    // skin.
    services.EnterFullScreen();
    // A panel of the other family, left over from another start.
    ShowPanel(PanelClass::NoFmTvSeBar);
    // Copies taken before the change, one for each window. They serve to detect the change and,
    // after "Default", to check the exact return.
    const quil::SkinBitmaps tv = g_pTVBAR->Bitmaps();
    const quil::SkinBitmaps other = g_pNOFMTVSEBAR->Bitmaps();
    const quil::SkinBitmaps window = frame->Bitmaps();

    services.ChangeSkin("SkinDLL_Test.rcc");
    EXPECT_NE(g_pTVBAR->Bitmaps(), tv);
    EXPECT_NE(frame->Bitmaps(), window);
    // The panel of the other family must keep its bitmaps, although it is open at the same time.
    EXPECT_EQ(g_pNOFMTVSEBAR->Bitmaps(), other);

    services.ChangeSkin("Default");
    EXPECT_EQ(g_pTVBAR->Bitmaps(), tv);
    EXPECT_EQ(frame->Bitmaps(), window);
}

TEST_F(PanelWiringTest, SkinChoiceReachesTheViewerItsPanelsAndTheAlbumAndABadSkinChangesNothing)
{
    InstallSkins();
    std::vector<UINT> albumMessages;
    // Registers a receiver under the album's title, so messages meant for the album window are
    // recorded here. The list is declared first and therefore outlives the registration that
    // refers to it.
    const auto album = quil::RegisterWindow(kAlbumTitle, [&](UINT msg, WPARAM, LPARAM) {
        albumMessages.push_back(msg);
        return LRESULT{0};
    });
    Start(1);
    services.TogglePanel();
    // Opens the FM panel while the TV panel object stays in existence, so one choice has to reach
    // two panels and the frame.
    services.OnWindowMessage(WM_MODE_SWITCH, MS_FM_PANEL, 0);
    ASSERT_NE(g_pTVBAR, nullptr);
    ASSERT_NE(g_pFmBar, nullptr);
    const quil::SkinBitmaps ownWindow = frame->Bitmaps();
    const quil::SkinBitmaps ownTv = g_pTVBAR->Bitmaps();
    const quil::SkinBitmaps ownFm = g_pFmBar->Bitmaps();

    ChooseSkin("SkinDLL_Test.rcc");
    const quil::SkinBitmaps skinnedWindow = frame->Bitmaps();
    const quil::SkinBitmaps skinnedTv = g_pTVBAR->Bitmaps();
    const quil::SkinBitmaps skinnedFm = g_pFmBar->Bitmaps();
    EXPECT_NE(skinnedWindow, ownWindow);
    EXPECT_NE(skinnedTv, ownTv);
    EXPECT_NE(skinnedFm, ownFm);
    // A skin that loads must not produce a message, so the single one found later belongs to the
    // broken file.
    EXPECT_TRUE(messages.empty());

    // A file that does not load: every window keeps the skin it shows (not
    // the own bitmaps) and the user is told.
    ChooseSkin("SkinDLL_Broken.rcc");
    EXPECT_EQ(frame->Bitmaps(), skinnedWindow);
    EXPECT_EQ(g_pTVBAR->Bitmaps(), skinnedTv);
    EXPECT_EQ(g_pFmBar->Bitmaps(), skinnedFm);
    EXPECT_EQ(messages, std::vector<std::string>{"The skin SkinDLL_Broken.rcc could not be loaded."});

    ChooseSkin("Default");
    EXPECT_EQ(frame->Bitmaps(), ownWindow);
    EXPECT_EQ(g_pTVBAR->Bitmaps(), ownTv);
    EXPECT_EQ(g_pFmBar->Bitmaps(), ownFm);
    // The stored skin is the last choice, and the default text would show up if the key had never
    // been written.
    EXPECT_EQ(GetProfileStringValue("APPLICATION_INFO", "SHELL_FILE", "<missing>", kIni), "Default");
    // Three choices were made and the failed one counts as well, so three equal messages are
    // expected.
    EXPECT_EQ(albumMessages, std::vector<UINT>(3, WM_ALBUM_RELOAD_SKIN)) << "the album reloads after every choice";
}

// The started CD panel runs until the test lets it end; the viewer comes
// back with its panel and sound only then.
TEST_F(PanelWiringTest, CdModeStartsTheCdPanelOrBringsTheViewerBackWithAWarning)
{
    struct Case {
        const char* name;
        bool installed;
        std::function<void(PanelWiringTest&)> enter;
    };
    // Both ways into CD mode are tried with the program present and missing, since they should end
    // the same.
    const Case cases[] = {
        {"remote command, installed", true,
         [](PanelWiringTest& t) { t.services.OnWindowMessage(WM_REMOTE_COMMAND, 17, 0); }},
        {"remote command, missing", false,
         [](PanelWiringTest& t) { t.services.OnWindowMessage(WM_REMOTE_COMMAND, 17, 0); }},
        {"panel button, installed", true, [](PanelWiringTest&) { ClickPanelButton(*g_pTVBAR, PanelSymbol::ModeCd); }},
        {"panel button, missing", false, [](PanelWiringTest&) { ClickPanelButton(*g_pTVBAR, PanelSymbol::ModeCd); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, numbered by its place in the table (0 to 3). A
        // "started" or "quit" file from an earlier case would otherwise satisfy the waits at once.
        const std::filesystem::path install = dir.path().toStdString() + "/install-" + std::to_string(&c - cases);
        const std::filesystem::path started = install / "started";
        const std::filesystem::path quit = install / "quit";
        std::filesystem::create_directories(install);
        if (c.installed) {
            // A small shell script plays the CD panel. It creates "started" to show that it runs,
            // then polls until "quit" exists, so the test decides when it ends.
            std::ofstream(install / "rondisc") << "#!/bin/sh\ntouch '" << started.string() << "'\nwhile [ ! -e '"
                                               << quit.string() << "' ]; do sleep 0.05; done\n";
            // A newly written file is not executable, so the script could not be started without
            // this.
            std::filesystem::permissions(install / "rondisc", std::filesystem::perms::owner_all);
        }
        setenv("MORVIX_INSTALLDIR", install.c_str(), 1);
        // The messages collect over the whole test; clearing them keeps a warning from the
        // previous case out of this one.
        messages.clear();
        Start(1);
        services.TogglePanel();
        ASSERT_NE(g_pTVBAR, nullptr);

        c.enter(*this);
        if (c.installed) {
            EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(started); })) << "the CD panel never started";
            // While the script runs, viewer and panel must both be hidden and the box muted.
            EXPECT_FALSE(frame->isVisible());
            EXPECT_FALSE(g_pTVBAR->isVisible());
            EXPECT_EQ(box.box().Sound().Source(), quil::emu::SoundProcessor::kSourceMute);
            EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);

            // Creating the file is enough: the script sees it on its next poll and ends.
            std::ofstream(quit) << "";
            EXPECT_TRUE(WaitUntil([&] { return frame->isVisible() && g_pTVBAR->isVisible(); }))
                << "the viewer and its panel come back when the CD panel ends";
            EXPECT_EQ(box.box().Sound().Source(), quil::emu::SoundProcessor::kSourceTv);
            EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
        } else {
            // Checked without waiting, so a start that fails must have brought everything back by
            // the time the command returns.
            EXPECT_TRUE(frame->isVisible());
            EXPECT_TRUE(g_pTVBAR->isVisible());
            EXPECT_NE(box.box().Sound().Source(), quil::emu::SoundProcessor::kSourceMute);
            EXPECT_EQ(messages, std::vector<std::string>{kCdPanelNotStarted});
        }
        delete frame.data();
    }
}

TEST_F(PanelWiringTest, FmModeTunesTheBoxToTheStartFrequencyWithTheSettingsClamped)
{
    struct Case {
        const char* current;
        const char* volume;
        int preset;
        int expectedVolume;
    };
    // A value out of range does not go to the nearest limit: a stored volume of 40 becomes 1, just
    // as -1 does, and presets 25 and 0 both become 1.
    const Case cases[] = {
        {"4", "12", 4, 12},
        {"25", "40", 1, 1},
        {"0", "-1", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Current ") + c.current + ", Vol " + c.volume);
        // Stored before Start, so that the radio finds the values when its panel opens.
        WritePrivateProfileString("FM Tuner", "Current", c.current, kIni);
        WritePrivateProfileString("FM Tuner", "Vol", c.volume, kIni);
        Start(1);
        services.OnWindowMessage(WM_MODE_SWITCH, MS_FM_PANEL, 0);
        ASSERT_NE(g_pFmBar, nullptr);
        EXPECT_TRUE(g_pFmBar->isVisible());
        EXPECT_EQ(g_nPanelKind, PANEL_FM);
        EXPECT_EQ(g_bTvMode, 0);
        EXPECT_EQ(box.box().Sound().Source(), quil::emu::SoundProcessor::kSourceFm);
        EXPECT_TRUE(box.box().TunerChip().IsFm());
        // The start frequency is 103.3 MHz in every case, whichever preset was stored.
        EXPECT_EQ(box.box().TunerChip().FrequencyKhz(), 103300);
        EXPECT_EQ(g_pFmBar->Tuner().CurrentPreset(), c.preset);
        EXPECT_EQ(g_pFmBar->Tuner().Volume(), c.expectedVolume);
        delete frame.data();
        EXPECT_EQ(g_pFmBar, nullptr);
    }
}

TEST_F(PanelWiringTest, ClosingTheViewerDuringAnFmScanOrSeekStopsItAndSavesTheWholeRadio)
{
    struct Case {
        const char* name;
        std::function<void(FmTuner&)> start;
        // True once the run is well under way (and still running).
        std::function<bool(FmTuner&)> underWay;
        const char* firstPreset;  // as stored after the close
    };
    // The two runs differ in what they leave behind: a scan overwrites preset 1 with the station
    // it found, while a seek only moves the frequency and leaves the preset at its "9000".
    const Case cases[] = {
        // The first stereo station is stored and the scan goes on past it.
        {"scan", [](FmTuner& t) { t.AutoScan(); }, [](FmTuner& t) { return t.CurrentPreset() >= 2; }, "8810"},
        // Between the start frequency and the first station.
        {"seek", [](FmTuner& t) { t.SeekUp(); }, [](FmTuner& t) { return t.Frequency() > 90.2; }, "9000"},
    };
    // Exactly 25 characters, to check that a long station name survives loading and saving uncut.
    const std::string name25 = "Twenty-five characters ok";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called again in each round to put the globals back, as FM mode sets g_bTvMode to 0. The
        // file is removed after this, so the window position that SetUp stores goes too; no
        // position is checked here.
        SetUp();
        // Each run starts from the same stored radio.
        QFile::remove(dir.path() + "/" + kIni);
        WritePrivateProfileString("FM Tuner", "ChennalInfo7", name25.c_str(), kIni);
        WritePrivateProfileString("FM Tuner", "Channel20", "10590", kIni);
        Start(1);
        services.OnWindowMessage(WM_MODE_SWITCH, MS_FM_PANEL, 0);
        ASSERT_NE(g_pFmBar, nullptr);
        // Watches the panel object itself, so the test can tell that it was really deleted and not
        // just that the global was cleared.
        QPointer<CPanelWnd> fm = g_pFmBar;
        c.start(g_pFmBar->Tuner());
        ASSERT_TRUE(g_pFmBar->Tuner().Scanning());
        // The run moves on only while events are handled, and the pointer is tested first in case
        // the panel goes away during the wait.
        ASSERT_TRUE(WaitUntil([&] { return g_pFmBar && c.underWay(g_pFmBar->Tuner()); }, 20000))
            << "the run never got under way";
        // The run must still be active at the close; a finished one would not show that closing
        // stops it.
        ASSERT_TRUE(g_pFmBar->Tuner().Scanning());
        // Read before the close, because the tuner is gone afterwards.
        const int current = g_pFmBar->Tuner().CurrentPreset();

        frame->close();
        ASSERT_TRUE(WaitUntil([this] { return frame.isNull(); })) << "the viewer did not close";
        EXPECT_TRUE(fm.isNull());
        EXPECT_EQ(g_pFmBar, nullptr);

        // The default text separates a key that was never written from one stored empty.
        auto fmKey = [](const std::string& key) { return GetProfileStringValue("FM Tuner", key, "<missing>", kIni); };
        EXPECT_EQ(fmKey("Channel1"), c.firstPreset);
        EXPECT_EQ(fmKey("Channel20"), "10590");
        EXPECT_EQ(fmKey("ChennalInfo7"), name25);
        EXPECT_EQ(fmKey("Current"), std::to_string(current));
        // Every preset must be in the file, including those the run never reached, since the close
        // saves the whole radio. The odd spelling of the name key is the one in use.
        for (int i = 1; i <= kFmPresets; ++i) {
            EXPECT_NE(fmKey("Channel" + std::to_string(i)), "<missing>") << i;
            EXPECT_NE(fmKey("ChennalInfo" + std::to_string(i)), "<missing>") << i;
        }
        EXPECT_NE(fmKey("Vol"), "<missing>");
        EXPECT_NE(fmKey("b_ByFreqCh"), "<missing>");
    }
}

TEST_F(PanelWiringTest, FmPanelLeftOpenWhenTheBoxIsLostTunesNothing)
{
    Start(1);
    services.OnWindowMessage(WM_MODE_SWITCH, MS_FM_PANEL, 0);
    ASSERT_NE(g_pFmBar, nullptr);
    // Fixes the frequency before the loss. The last check compares with it to see that nothing
    // reached the box afterwards.
    ASSERT_EQ(box.box().TunerChip().FrequencyKhz(), 103300);
    // The source fails as an unplugged box does, from its streaming thread,
    // and the box is no longer listed (else the viewer takes it up again).
    SetTestDevices({});
    GstElement* source = frame->Graph()->GetCaptureFilter();
    // Messages on a GStreamer bus may be posted from any thread. Posting from a second one makes
    // the viewer take the error over into its own thread, as with a real source.
    std::thread streaming([source] {
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "device gone");
        gst_element_post_message(source, gst_message_new_error(GST_OBJECT(source), error, nullptr));
        // The message keeps its own copy of the error, so the original is freed here.
        g_error_free(error);
    });
    // After the join the message has been posted but not yet handled; the wait below runs the
    // events that deliver it.
    streaming.join();
    ASSERT_TRUE(WaitUntil([this] { return !messages.empty(); })) << "the lost box was not reported";
    // Kept for the windows that hold it, failing every request at once.
    ASSERT_NE(frame->Hardware(), nullptr);
    EXPECT_TRUE(frame->Hardware()->IsServiceGone());

    // The panel stays on the screen and its buttons still work, on no board.
    ASSERT_NE(g_pFmBar, nullptr);
    // Had this reached the box, the chip would read 95000 kHz instead of 103300.
    g_pFmBar->Tuner().SetFrequency(95.0);
    g_pFmBar->Tuner().SeekUp();
    EXPECT_FALSE(g_pFmBar->Tuner().IsStereo());
    EXPECT_EQ(box.box().TunerChip().FrequencyKhz(), 103300);
    // Ends the seek started above, so it is not left running when the fixture is taken down.
    g_pFmBar->Tuner().Stop();
}

}  // namespace
