// The FM panel as a window over a fake viewer and a fake receiver: its
// buttons and keys, the mode switches, and a scan that never outlives the
// panel.
#include "tv/panels/fmbar.h"

#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tv/panels/tests/fakehost.h"
#include "tv/panels/tests/fmfakes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The fixture lends its own host and receiver to the panels as plain pointers, so the panels must
// be gone before these members are destroyed. TearDown sees to that, because it runs before the
// destructors.
class FmBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("system");
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        setenv("MORVIX_SYSDIR", qPrintable(dir.path() + "/system"), 1);
        SetPanelHost(&host);
        SetFmReceiver(&receiver);
        g_nPanelKind = PANEL_TV;
        g_bTvMode = 0;
        g_bDialogOpen = 0;
        g_rcPanel = RECT{40, 500, 0, 0};
    }
    void TearDown() override
    {
        // Deleting a panel writes its settings, so this comes first, while the receiver, the host
        // and the profile folder variables are still in place.
        DeletePanels();
        SetFmReceiver(nullptr);
        SetPanelHost(nullptr);
        unsetenv("MORVIX_WINDIR");
        unsetenv("MORVIX_SYSDIR");
    }

    // Shows the radio through the same entry point as the viewer and checks that the global points
    // at the panel it returned.
    CFmBar& Show()
    {
        CPanelWnd* panel = ShowPanel(PanelClass::FmBar);
        EXPECT_EQ(panel, g_pFmBar);
        return *g_pFmBar;
    }

    // Presses a button through the mouse handlers. The down and up calls carry no position, so the
    // move to the centre of the button has to come first.
    void Click(CFmBar& bar, int id)
    {
        const RECT r = bar.Logic().ButtonRect(id);
        bar.Logic().OnMouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        bar.Logic().OnLButtonDown();
        bar.Logic().OnLButtonUp();
    }

    // One complete press. A held key is played by repeated OnKeyDown calls with no OnKeyUp between
    // them.
    void Key(CFmBar& bar, UINT key)
    {
        bar.Logic().OnKeyDown(key);
        bar.Logic().OnKeyUp(key);
    }

    // Runs the event loop until `done` holds, at most five seconds.
    template <typename Done>
    bool WaitUntil(Done done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asks once more after the loop, so a condition met during the last pass still counts and
        // a timeout gives false.
        return done();
    }

    // Text 0 is the frequency and text 1 the status line; at() throws on an index past the end.
    std::string Field(CFmBar& bar, std::size_t i) { return bar.Logic().TextFields().at(i).text; }

    QTemporaryDir dir;
    FakePanelHost host;
    FakeFmReceiver receiver;
    quil::MessageBoxRecorder boxes;
};

TEST_F(FmBarTest, OpensWithItsSizeKindAndLines)
{
    CFmBar& bar = Show();
    EXPECT_EQ(g_nPanelKind, PANEL_FM);
    EXPECT_EQ(bar.width(), 479);
    EXPECT_EQ(bar.height(), 129);
    EXPECT_EQ(bar.Logic().ButtonCount(), 32);
    EXPECT_EQ(Field(bar, 0), "87.5");
    EXPECT_EQ(Field(bar, 1), "Play   00 : 00 : 00");
    EXPECT_EQ(bar.windowTitle().toStdString(), "USB FM Panel");
}

TEST_F(FmBarTest, ButtonsAndKeysDriveTheRadio)
{
    CFmBar& bar = Show();
    bar.Tuner().SetPresetFrequency(20, 101.7);
    bar.Tuner().SetPresetFrequency(2, 88.1);

    bar.Logic().OnKeyDown(0x28);  // DOWN
    EXPECT_EQ(bar.Logic().PressedId(), 21);
    bar.Logic().OnKeyUp(0x28);
    EXPECT_EQ(bar.Tuner().CurrentPreset(), 20) << "wraps from 1";
    // Two steps forward from preset 20 go by way of 1 to 2, which holds 88.1.
    Click(bar, 20);
    Click(bar, 20);
    EXPECT_EQ(Field(bar, 0), "88.10");

    // Digit keys by frequency: the fifth tunes and opens the key guard.
    for (UINT k : {'1', '0', '3', '3'}) {
        bar.Logic().OnKeyDown(k);
        EXPECT_EQ(bar.Logic().KeyRepeat(), 1);
        bar.Logic().OnKeyUp(k);
    }
    // The digits 1, 0, 3, 3, 0 read as 103.30 MHz. Key repeat is 1 during the first four and drops
    // to 0 on the fifth.
    bar.Logic().OnKeyDown('0');
    EXPECT_EQ(bar.Logic().KeyRepeat(), 0);
    bar.Logic().OnKeyUp('0');
    // The grid counts 50 kHz steps, so 103.3 MHz is 1033 * 2 + 0 = 2066.
    EXPECT_EQ(receiver.Grid(), 2066);
    EXPECT_EQ(Field(bar, 0), "103.30");

    // By preset number on the pad: 2, 5 is refused.
    Click(bar, 19);
    // These two buttons enter 2 and 5. The second digit completes the number 25, so the message is
    // there at once, with no timer to wait for.
    Click(bar, 23);
    Click(bar, 26);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Please input from 1 to 20 FM of station");

    Key(bar, 'M');
    EXPECT_TRUE(host.Called("ToggleMute"));
}

TEST_F(FmBarTest, HeldVolumeKeyActsOncePerPress)
{
    CFmBar& bar = Show();
    const int start = host.volume;
    for (int i = 0; i < 5; ++i) bar.Logic().OnKeyDown(0x25);  // LEFT held
    EXPECT_EQ(bar.Logic().PressedId(), 10);
    bar.Logic().OnKeyUp(0x25);
    // Five key-downs without a release must count as one press; acting on each would have taken
    // ten levels.
    EXPECT_EQ(host.volume, start - 2) << "two levels, once";
    Key(bar, 0x25);
    EXPECT_EQ(host.volume, start - 4);
}

TEST_F(FmBarTest, ScanRunsOnTheEventLoopAndStopsWhenHidden)
{
    CFmBar& bar = Show();
    Click(bar, 13);
    ASSERT_TRUE(bar.Tuner().Scanning());
    // The panel runs on real timers here, so the scan moves on only while the event loop is
    // pumped.
    ASSERT_TRUE(WaitUntil([&] { return receiver.tunings.size() >= 3; })) << "the scan never stepped";
    EXPECT_NE(Field(bar, 1).find("Scan"), std::string::npos);
    // Hiding must stop the scan within the call: no events are processed before the checks.
    bar.hide();
    EXPECT_FALSE(bar.Tuner().Scanning());
    EXPECT_EQ(Field(bar, 1), "Play   00 : 00 : 00");
}

TEST_F(FmBarTest, DeletingThePanelDuringAScanSavesAndStops)
{
    CFmBar& bar = Show();
    // The name is only set in memory, so finding it in the profile afterwards shows that deleting
    // the panel saved it.
    bar.Tuner().SetPresetName(3, "Jazz");
    Click(bar, 13);
    ASSERT_TRUE(WaitUntil([&] { return receiver.tunings.size() >= 2; }));
    DeletePanels();
    EXPECT_EQ(g_pFmBar, nullptr);
    // Counted after the deletion, so a further tuning while events are pumped could only come from
    // a timer that outlived the panel.
    const std::size_t tuned = receiver.tunings.size();
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(receiver.tunings.size(), tuned);
    // The key is matched as spelled; changing it here alone would make the read return the empty
    // default.
    EXPECT_EQ(GetProfileStringValue("FM Tuner", "ChennalInfo3", "", "MORVIX2K.ini"), "Jazz");
}

TEST_F(FmBarTest, TheRadioTunesTheReceiverLentNowNotTheOneItWasMadeWith)
{
    CFmBar& bar = Show();
    const std::size_t before = receiver.tunings.size();
    // The viewer lost the box: nothing is lent, nothing is tuned.
    SetFmReceiver(nullptr);
    bar.Tuner().SetFrequency(100.0);
    EXPECT_FALSE(bar.Tuner().IsStereo());
    // The box came back on a new board.
    FakeFmReceiver later;
    // 101.7 MHz is 2034 in 50 kHz steps, so tuning there gives a stereo answer from this receiver.
    later.stereoGrid = {2034};
    SetFmReceiver(&later);
    bar.Tuner().SetFrequency(101.7);
    EXPECT_EQ(later.Grid(), 2034);
    EXPECT_TRUE(bar.Tuner().IsStereo());
    EXPECT_EQ(receiver.tunings.size(), before) << "the first receiver is gone";
    // The second receiver is a local that dies with the test body, before TearDown deletes the
    // panel, so the fixture's receiver is lent again first.
    SetFmReceiver(&receiver);
}

TEST_F(FmBarTest, ModeSwitchesLeaveTheRadioForTheTunerPanels)
{
    CFmBar& bar = Show();
    Click(bar, 5);  // the VCR mode: the recording panel of the tuner takes over
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(g_bTvMode, 1);
    EXPECT_EQ(g_nPanelKind, PANEL_VCR);
    ASSERT_NE(g_pVCRTVBAR, nullptr);
    EXPECT_TRUE(g_pVCRTVBAR->isVisible());
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "EnterCaptureLayout"), 1);
    g_pVCRTVBAR->hide();

    // The reference taken at the start is used again below, so showing the radio a second time
    // must bring back the same panel object.
    Show();
    // Starts a scan so that the mode switch on the next line has one to stop.
    Click(bar, 13);
    Click(bar, 2);
    EXPECT_FALSE(bar.Tuner().Scanning());
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(g_bTvMode, 1);
    EXPECT_EQ(g_nPanelKind, PANEL_TV);
    ASSERT_NE(g_pTVBAR, nullptr);
    EXPECT_TRUE(g_pTVBAR->isVisible());
}

}  // namespace

int main(int argc, char** argv)
{
    // Widgets need a QApplication, so one is made before the tests and lives until they have all
    // run.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
