/*
 * Drives a real CViewFrame through start-up, mouse and key input and shutdown, with fakes or an
 * emulated box in place of the devices around it. The fixture fills ViewFrameDeps with an
 * in-memory mixer, a tuner and a service object that log calls as strings, and a hardware object
 * on the box's filter. Create() makes the window, Start() also fires the hardware timer by hand,
 * and Settle() carries out the deletion that a closed window has posted. Results are read from the
 * logs, the box, the mixer and the ini keys. The frame uses the fixture's objects, so it has to be
 * gone before they are.
 */
#include "tv/mainwnd/viewframe.h"

#include "hwlib/morvixdll.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/channel_table_fixture.h"
#include "testing/inprocess_box.h"
#include "testing/qt_app.h"
#include "testing/wait.h"
#include "tv/channels/tv_tuner.h"
#include "tv/mainwnd/tests/testdevices.h"
#include "tv/mainwnd/videowidget.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Bounds a hang only: a loaded machine or the sanitizer build may take many
// times longer than an idle one.
constexpr auto kHangLimit = std::chrono::seconds(30);

const char* kIni = "MORVIX2K.ini";

// An absent key is asked for with the default "<missing>", which no expectation here matches, so a
// key that was never written cannot pass for one holding an empty string.
std::string Ini(const char* section, const char* key) { return GetProfileStringValue(section, key, "<missing>", kIni); }

// A filter without a property interface: the hardware object made on it
// fails every operation.
class DeadFilter : public RefCounted<IBaseFilter> {
public:
    HRESULT QueryInterface(const IID&, void** object) override
    {
        // COM asks for the out pointer to be cleared when an interface is refused, so a caller
        // that tests the pointer and not the result sees the failure too.
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
};

// Logs the calls that act on the tuner and answers the queries without logging. The frame owns the
// tuner and destroys it at shutdown, so the log is a reference to the fixture's vector: the final
// "save" can still be read afterwards.
class FakeTuner : public IViewTuner {
public:
    explicit FakeTuner(std::vector<std::string>& log) : m_log(log) {}
    void LoadSettings() override { m_log.push_back("load"); }
    void StartupCheck() override { m_log.push_back("check"); }
    void SaveSettings() override { m_log.push_back("save"); }
    void SetChannel(BYTE channel) override
    {
        m_log.push_back("tune" + std::to_string(channel));
        m_channel = channel;
    }
    // The log entry carries no number, unlike "tune25" from SetChannel(). A test can therefore
    // tell a step from a direct tune even when both end on the same channel.
    void ChannelUp() override
    {
        m_log.push_back("up");
        ++m_channel;
    }
    void ChannelDown() override
    {
        m_log.push_back("down");
        --m_channel;
    }
    BYTE GetCurrentChannel() override { return m_channel; }
    void ReloadBandAndTune(BYTE channel) override
    {
        m_log.push_back("reload" + std::to_string(channel));
        m_channel = channel;
    }
    int CurrentGroup() override { return 0; }
    // Every channel counts as a member and there is one group, so membership never gives the frame
    // a reason to pass over a channel.
    bool IsMember(BYTE) override { return true; }

private:
    std::vector<std::string>& m_log;
    // One step up from this start gives 4, the number that the "channel4" entry in the button test
    // relies on.
    BYTE m_channel = 3;
};

class RecordingServices : public IViewServices {
public:
    void ShowOSD(int kind) override { log.push_back("osd" + std::to_string(kind)); }
    void TogglePanel() override { log.push_back("panel"); }
    void EnterFullScreen() override { log.push_back("fullscreen"); }
    void DeletePanels() override { log.push_back("delete panels"); }
    std::vector<std::string> log;
};

// These four lines and two control types name what SetUp() fills and MixerIsAsTheUserLeftIt()
// reads back. The speakers get a volume only, with no mute value.
constexpr DWORD kLine = MIXERLINE_COMPONENTTYPE_SRC_LINE;
constexpr DWORD kAux = MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
constexpr DWORD kWaveIn = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
constexpr DWORD kSpeakers = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
constexpr DWORD kVolume = MIXERCONTROL_CONTROLTYPE_VOLUME;
constexpr DWORD kMute = MIXERCONTROL_CONTROLTYPE_MUTE;

class ViewFrameTest : public quil::test::WindowTest {
public:
    // This static function hides the one of the base class, so the base has to be called by name,
    // and first. The provider is registered once for the suite; which devices it offers is set per
    // test through SetTestDevices().
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        RegisterTestDeviceProvider();
    }

    // Also called directly, once per case, by the start-up failure test, so it has to stay
    // repeatable. It sets the mixer, the devices and the deps anew, but leaves elements.missing,
    // the logs and the messages as they are.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        SetTestDevices({{"QuilTV USB Capture", "Video/Source"}});
        // As a program starts: an earlier test's window may have ended with
        // a frame button held, and the state is the program's.
        g_nPanelButtonState = PANEL_BUTTON_FREE;
        // The sound card as the user left it: eleven values to put back.
        mixer.SetValues(kLine, kVolume, {1000, 2000});
        // Two channels on each of four lines make eight volumes, and three mutes make up the
        // eleven. No two volumes are equal, so a value put back on the wrong line or channel shows
        // up.
        mixer.SetValues(kAux, kVolume, {3000, 4000});
        mixer.SetValues(kWaveIn, kVolume, {5000, 6000});
        mixer.SetValues(kSpeakers, kVolume, {7000, 8000});
        mixer.SetValues(kLine, kMute, {1});
        mixer.SetValues(kAux, kMute, {0});
        mixer.SetValues(kWaveIn, kMute, {1});
        deps.captureElements = &elements;
        deps.mixer = &mixer;
        deps.services = &services;
        // The factories capture the fixture and run only when the frame starts its hardware, so a
        // test may replace them at any point before Start().
        deps.createHardware = [this](GstElement*) { return std::make_unique<CMorvixdll>(box.filter()); };
        deps.createTuner = [this](CViewFrame&, CMorvixdll&) { return std::make_unique<FakeTuner>(tunerLog); };
    }

    void TearDown() override
    {
        // After a test that closed its window the pointer is already null, and deleting null does
        // nothing. Otherwise the frame must go here, while the mixer, services and box that it
        // points to still exist.
        delete frame.data();
        unsetenv("MORVIX_WINDIR");
    }

    void Create()
    {
        // No smart pointer owns the window. It is deleted either by itself after DestroyWindow()
        // or by TearDown().
        frame = new CViewFrame(deps);
        frame->show();
    }
    void Start()
    {
        Create();
        // Calling the handler directly makes start-up synchronous: when Start() returns, the frame
        // is either started or has already failed, and no test has to wait for the timer.
        frame->OnTimer(kHardwareStartTimer);
    }
    // Runs the deletion a destroyed window asked for.
    void Settle()
    {
        // Outside a running event loop processEvents() alone does not deliver deferred deletions,
        // so they are sent explicitly. The null receiver means the posted deletions of all
        // objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // The numbers repeat those in SetUp(), so change both together.
    bool MixerIsAsTheUserLeftIt()
    {
        return mixer.Values(kLine, kVolume) == std::vector<long>{1000, 2000} &&
               mixer.Values(kAux, kVolume) == std::vector<long>{3000, 4000} &&
               mixer.Values(kWaveIn, kVolume) == std::vector<long>{5000, 6000} &&
               mixer.Values(kSpeakers, kVolume) == std::vector<long>{7000, 8000} &&
               mixer.Values(kLine, kMute) == std::vector<long>{1} &&
               mixer.Values(kAux, kMute) == std::vector<long>{0} &&
               mixer.Values(kWaveIn, kMute) == std::vector<long>{1};
    }
    // Takes the rectangle from the frame at the time of the call, so clicks follow the layout. For
    // {597, 454, 625, 474} the result is (611, 464).
    QPoint Center(int button) const
    {
        const RECT& r = frame->ButtonRect(button);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    QTemporaryDir dir;
    std::vector<std::string> tunerLog;
    MemoryMixerSystem mixer;
    TestCaptureElements elements;
    RecordingServices services;
    quil::InProcessBox box;
    ViewFrameDeps deps;
    // Qt clears this pointer when the window is deleted, so isNull() after Settle() proves that
    // the window deleted itself.
    QPointer<CViewFrame> frame;
};

// Each case breaks one step that comes before the tuner is made. The window must then show the
// message, close itself, drop graph and hardware, leave both ini flags at 0 and give the mixer
// back.
TEST_F(ViewFrameTest, StartUpFailingAtEachStepReleasesEverything)
{
    struct Case {
        const char* name;
        // Runs after SetUp() and before Start(). It gets the fixture as an argument so that a
        // lambda without captures can change the devices, the elements or the deps.
        std::function<void(ViewFrameTest&)> arrange;
        std::string message;
    };
    DeadFilter* dead = new DeadFilter;
    const std::vector<Case> cases{
        {"no device", [](ViewFrameTest&) { SetTestDevices({}); }, "Can not get USB Capture device."},
        // (A stored size the box does not offer no longer fails: it gives the default size.)
        {"preview fails", [](ViewFrameTest& t) { t.elements.missing = {"capsfilter"}; },
         "Can not create Graph Builder."},
        {"no hardware object", [](ViewFrameTest& t) { t.deps.createHardware = [](GstElement*) { return nullptr; }; },
         "Fail to initialize HardWare."},
        {"sound processor does not start",
         [dead](ViewFrameTest& t) {
             // Here a hardware object does exist, but its operations fail. The user sees the same
             // message as when none could be made.
             t.deps.createHardware = [dead](GstElement*) { return std::make_unique<CMorvixdll>(dead); };
         },
         "Fail to initialize HardWare."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // SetUp() does not touch the elements, so without this the missing capsfilter of one case
        // would also break the cases after it.
        elements.missing.clear();
        c.arrange(*this);
        int tunersMade = 0;
        // The copy is taken before the factory is replaced. If the counting lambda called
        // deps.createTuner instead, it would call itself without end.
        auto makeTuner = deps.createTuner;
        deps.createTuner = [&](CViewFrame& f, CMorvixdll& h) {
            ++tunersMade;
            return makeTuner(f, h);
        };
        Start();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), c.message);
        // The window is closed but the object still exists until Settle() runs, which is why its
        // getters can be asked here.
        EXPECT_TRUE(frame->IsDestroyed());
        EXPECT_FALSE(frame->IsStarted());
        EXPECT_EQ(frame->Graph(), nullptr);
        EXPECT_EQ(frame->Hardware(), nullptr);
        EXPECT_EQ(frame->Tuner(), nullptr);
        EXPECT_EQ(tunersMade, 0);
        EXPECT_EQ(Ini("APPLICATION_INFO", "ENABLE"), "0");
        EXPECT_EQ(Ini("APPLICATION_INFO", "SCHEDULE_INIT"), "0");
        EXPECT_TRUE(MixerIsAsTheUserLeftIt());
        Settle();
        EXPECT_TRUE(frame.isNull());
        messages.clear();
        // A null key removes the whole section, so no view setting written in one case reaches the
        // next.
        WritePrivateProfileString("VIEW_INFO", nullptr, nullptr, kIni);
    }
    dead->Release();
}

TEST_F(ViewFrameTest, StartBringsUpHardwareAndShutdownPutsEverythingBack)
{
    // Differs from the level 10 a frame has when nothing is saved, so finding 20 below proves that
    // the saved value was read.
    WritePrivateProfileString("HW_INFO", "VOLUME_NUMBER", "20", kIni);
    Create();
    EXPECT_EQ(Ini("APPLICATION_INFO", "ENABLE"), "0");
    // While the viewer runs the lines are open and at a fixed level.
    EXPECT_EQ(mixer.Values(kLine, kMute), std::vector<long>{0});
    EXPECT_EQ(mixer.Values(kSpeakers, kVolume), (std::vector<long>{50000, 50000}));

    frame->OnTimer(kHardwareStartTimer);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    ASSERT_TRUE(frame->IsStarted());
    EXPECT_EQ(Ini("APPLICATION_INFO", "ENABLE"), "1");
    EXPECT_EQ(tunerLog, (std::vector<std::string>{"load", "check"}));
    EXPECT_EQ(frame->Volume(), 20);
    EXPECT_EQ(box.box().Sound().Volume(), VolumeAttenuation(20));
    ASSERT_NE(frame->VideoWindow(), nullptr);
    EXPECT_EQ(frame->VideoWindow()->parentWidget(), frame.data());
    // QRect takes a width and height, here 596 by 417. As edges that is {22, 31, 618, 448}, the
    // rectangle VideoRect() gives for a framed 640 by 480 window.
    EXPECT_EQ(frame->VideoWindow()->geometry(), QRect(22, 31, 640 - 44, 480 - 63));

    // The checks up to Settle() cover what DestroyWindow() must do itself, before it returns: save
    // the tuner, mute the box, restore the mixer and clear the flags. The keys after it are read
    // once the object is gone.
    frame->DestroyWindow();
    EXPECT_EQ(tunerLog.back(), "save");
    EXPECT_EQ(box.box().Sound().Source(), quil::emu::SoundProcessor::kSourceMute);
    EXPECT_TRUE(MixerIsAsTheUserLeftIt());
    EXPECT_EQ(Ini("APPLICATION_INFO", "ENABLE"), "0");
    EXPECT_EQ(Ini("APPLICATION_INFO", "SCHEDULE_INIT"), "0");
    Settle();
    ASSERT_TRUE(frame.isNull());
    EXPECT_EQ(services.log.back(), "delete panels");
    EXPECT_EQ(Ini("WINSIZE", "LEFT"), "100");
    // RIGHT and BOTTOM hold the width and height. With LEFT at 100, a right edge would be 740.
    EXPECT_EQ(Ini("WINSIZE", "RIGHT"), "640");
    EXPECT_EQ(Ini("WINSIZE", "BOTTOM"), "480");
    EXPECT_EQ(Ini("HW_INFO", "VOLUME_NUMBER"), "20");
    EXPECT_EQ(Ini("HW_INFO", "VIDEO_SOURCE"), "0");
    EXPECT_EQ(Ini("HW_INFO", "AUDIO_TYPE"), "0");
    EXPECT_EQ(Ini("TVINFO", "FRM_ENABLE"), "1");
}

TEST_F(ViewFrameTest, SecondStartMakesNoWindowAndWritesNothing)
{
    Start();
    ASSERT_TRUE(frame->HasWindow());
    // Written after the first frame has read its settings. If one of the later frames saved its
    // own level on the way out, this 7 would be lost.
    WritePrivateProfileString("HW_INFO", "VOLUME_NUMBER", "7", kIni);
    {
        CViewFrame second(deps);
        EXPECT_FALSE(second.HasWindow());
    }
    // The second frame ended by going out of scope; this one takes the other way, DestroyWindow()
    // and a posted deletion, which must work without a window as well.
    QPointer<CViewFrame> third = new CViewFrame(deps);
    EXPECT_FALSE(third->HasWindow());
    third->DestroyWindow();
    Settle();
    EXPECT_TRUE(third.isNull());
    EXPECT_EQ(Ini("APPLICATION_INFO", "ENABLE"), "1");
    EXPECT_EQ(Ini("HW_INFO", "VOLUME_NUMBER"), "7");
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

TEST_F(ViewFrameTest, SavedPositionOffTheScreenComesBack)
{
    const std::vector<std::pair<const char*, const char*>> cases{{"99999", "50"}, {"-400", "50"}, {"50", "-30"}};
    for (const auto& [left, top] : cases) {
        // Both keys are written in every round because a closing window saves its own placement in
        // this section.
        WritePrivateProfileString("WINSIZE", "LEFT", left, kIni);
        WritePrivateProfileString("WINSIZE", "TOP", top, kIni);
        QPointer<CViewFrame> probe = new CViewFrame(deps);
        EXPECT_EQ(probe->geometry().topLeft(), QPoint(100, 100)) << left << "," << top;
        probe->DestroyWindow();
        Settle();
        EXPECT_TRUE(probe.isNull());
    }
}

TEST_F(ViewFrameTest, FrameButtonsActAndPowerLeavesNothingBehind)
{
    Start();
    ASSERT_TRUE(frame->IsStarted());
    // What the window announces lands in the same log as what it asks its services.
    QObject::connect(frame.data(), &CViewFrame::volumeChanged,
                     [this](int level) { services.log.push_back("volume" + std::to_string(level)); });
    QObject::connect(frame.data(), &CViewFrame::muteChanged,
                     [this](bool muted) { services.log.push_back(muted ? "muted" : "unmuted"); });
    QObject::connect(frame.data(), &CViewFrame::channelChanged,
                     [this](int channel) { services.log.push_back("channel" + std::to_string(channel)); });
    QTest::mouseClick(frame.data(), Qt::LeftButton, {}, Center(BTN_VOLUME_UP));
    // Nothing is saved, so the level starts at 10, and a click on the button moves it by two.
    EXPECT_EQ(frame->Volume(), 12);
    EXPECT_EQ(box.box().Sound().Volume(), VolumeAttenuation(12));
    QTest::mouseClick(frame.data(), Qt::LeftButton, {}, Center(BTN_MUTE));
    EXPECT_TRUE(frame->IsMuted());
    EXPECT_EQ(box.box().Sound().Source(), quil::emu::SoundProcessor::kSourceMute);
    QTest::mouseClick(frame.data(), Qt::LeftButton, {}, Center(BTN_CHANNEL_UP));
    QTest::mouseClick(frame.data(), Qt::LeftButton, {}, Center(BTN_PANEL));
    // Each signal comes before the display it leads to: volume and mute are followed by kind 1,
    // the channel by kind 0. The panel button sends neither.
    EXPECT_EQ(services.log,
              (std::vector<std::string>{"volume12", "osd1", "muted", "osd1", "channel4", "osd0", "panel"}));
    EXPECT_EQ(tunerLog.back(), "up");

    // With an external input the channel buttons do nothing.
    frame->SetVideoSourceIndex(kInputComposite);
    QTest::mouseClick(frame.data(), Qt::LeftButton, {}, Center(BTN_CHANNEL_DOWN));
    EXPECT_EQ(tunerLog.back(), "up");

    // Set to 0 first, so that the 1 read after closing can only have been written by the shutdown.
    WritePrivateProfileString("TVINFO", "FRM_ENABLE", "0", kIni);
    QTest::mouseClick(frame.data(), Qt::LeftButton, {}, Center(BTN_POWER));
    EXPECT_TRUE(frame->IsDestroyed());
    // The click only asks for the deletion. The window's own mouse handler is still running at
    // that moment, and deleting the object there would pull it away from under the handler.
    Settle();
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(Ini("TVINFO", "FRM_ENABLE"), "1");
    EXPECT_EQ(Ini("HW_INFO", "AUDIO_TYPE"), "1");
    EXPECT_EQ(Ini("APPLICATION_INFO", "ENABLE"), "0");
}

TEST_F(ViewFrameTest, PointerOverButtonsFollowsHoverAndHold)
{
    Start();
    ASSERT_TRUE(frame->IsStarted());
    QTest::mouseMove(frame.data(), Center(BTN_VOLUME_DOWN));
    EXPECT_EQ(frame->HotButton(), BTN_VOLUME_DOWN);
    EXPECT_EQ(g_nPanelButtonState, PANEL_BUTTON_HOVER);
    QTest::mousePress(frame.data(), Qt::LeftButton, {}, Center(BTN_VOLUME_DOWN));
    EXPECT_EQ(g_nPanelButtonState, PANEL_BUTTON_HELD);
    // Leaving the held button lets it go: the release there does nothing.
    QTest::mouseMove(frame.data(), QPoint(300, 200));
    EXPECT_EQ(frame->HotButton(), 0);
    EXPECT_EQ(g_nPanelButtonState, PANEL_BUTTON_FREE);
    QTest::mouseRelease(frame.data(), Qt::LeftButton, {}, QPoint(300, 200));
    // A completed click on volume down would have left 8.
    EXPECT_EQ(frame->Volume(), 10);
    // Every face the frame draws comes from the skin.
    for (int id : kFrameBitmapIds) EXPECT_FALSE(frame->Bitmaps().at(id).isNull()) << id;
}

TEST_F(ViewFrameTest, KeysChangeVolumeAndEnterChannels)
{
    Start();
    ASSERT_TRUE(frame->IsStarted());
    QTest::keyClick(frame.data(), Qt::Key_Right);
    // A key moves the level by one, where a button click moves it by two.
    EXPECT_EQ(frame->Volume(), 11);
    EXPECT_EQ(box.box().Sound().Volume(), VolumeAttenuation(11));
    QTest::keyClick(frame.data(), Qt::Key_2);
    QTest::keyClick(frame.data(), Qt::Key_5);
    EXPECT_EQ(tunerLog.back(), "tune25");
    QTest::keyClick(frame.data(), Qt::Key_7);
    EXPECT_EQ(tunerLog.back(), "tune25");  // waits for more digits
    // Firing the timer by hand ends the wait for more digits without the test having to sleep.
    frame->OnTimer(kDigitEntryTimer);
    EXPECT_EQ(tunerLog.back(), "tune7");
    QTest::keyClick(frame.data(), Qt::Key_Up);
    EXPECT_EQ(tunerLog.back(), "up");
}

TEST_F(ViewFrameTest, VideoWidgetShowsFramesOfThePreview)
{
    Start();
    ASSERT_TRUE(frame->IsStarted());
    EXPECT_TRUE(quil::test::WaitUntil([&] { return frame->VideoWindow()->FramesShown() >= 1; }, kHangLimit,
                                      "the picture shows a frame"));
    // This is the size of the picture that the preview delivers, not that of the widget, which is
    // larger.
    EXPECT_EQ(frame->VideoWindow()->CurrentFrame().size(), QSize(320, 240));
}

// The viewer against the emulated box with the real tuner object: the
// start tunes the saved channel, and keys reach the box's chips.
TEST_F(ViewFrameTest, ViewerRunsOnTheEmulatedBox)
{
    auto table = fixture::SimpleTable("Taiwan(NTSC)", 20, 20);
    fixture::Write(std::filesystem::path(dir.path().toStdString()) / "MORVIX2K.tbl", fixture::FileBytes({table}, 1));
    WritePrivateProfileString("TVInfo", "FirstTime", "99", kIni);
    WritePrivateProfileString("TVInfo", "AutoScan", "0", kIni);
    WritePrivateProfileString("TVInfo", "ChannelType", "AIR", kIni);
    // The channel type above picks the key: with AIR, the start channel is read from Channel_AIR,
    // and the last one is written back there.
    WritePrivateProfileString("TVInfo", "Channel_AIR", "5", kIni);
    deps.createTuner = nullptr;  // the viewer's own tuner object

    Create();
    // The window's own timer brings the hardware up.
    EXPECT_TRUE(quil::test::WaitUntil(
        [&] { return frame->IsStarted() && frame->VideoWindow() && frame->VideoWindow()->FramesShown() >= 1; },
        kHangLimit, "the viewer starts and shows a frame"));
    // The wait above only records a failure and lets the test go on. These assertions stop it
    // before the pointers below are followed.
    ASSERT_TRUE(frame->IsStarted());
    ASSERT_GE(frame->VideoWindow()->FramesShown(), 1u);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    ASSERT_NE(g_pTVTuner, nullptr);
    EXPECT_EQ(frame->GetCurrentChannel(), 5);
    EXPECT_EQ(box.box().TunerChip().FrequencyKhz(), 79250);  // 55.25 MHz + 4 x 6 MHz

    QTest::keyClick(frame.data(), Qt::Key_Up);
    EXPECT_EQ(frame->GetCurrentChannel(), 6);
    // One channel up adds 6 MHz: 79250 + 6000.
    EXPECT_EQ(box.box().TunerChip().FrequencyKhz(), 85250);
    QTest::keyClick(frame.data(), Qt::Key_Right);
    EXPECT_EQ(box.box().Sound().Volume(), VolumeAttenuation(11));

    frame->DestroyWindow();
    EXPECT_EQ(g_pTVTuner, nullptr);
    EXPECT_EQ(GetPrivateProfileInt("TVInfo", "Channel_AIR", 0, kIni), 6u);
}

}  // namespace
