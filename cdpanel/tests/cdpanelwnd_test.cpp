/*
 * Tests the real panel window with mouse events and window messages, while the drive and the mixer
 * stay in memory. Clicks are given as pixel positions, so they depend on the button layout. Each
 * case prepares the drive's State and the saved settings first, then makes the panel, and reads
 * the results from the State, the controller or the settings file.
 */
#include "cdpanel/cdpanelwnd.h"
#include "cdpanel/fakecddevice.h"
#include "common/inifiles.h"
#include "common/messages.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/winmsg.h"
#include "testing/qt_app.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// Supplies what a panel needs, but does not make one, since the cases differ in what must be set
// beforehand.
class CdPanelWndTest : public ::testing::Test {
protected:
    // Qt needs its application object before any widget is created.
    static void SetUpTestSuite() { quil::test::EnsureQApplication(); }
    // Each case keeps its settings in a folder of its own, never the user's.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
    }
    void TearDown() override { ::unsetenv("MORVIX_WINDIR"); }
    // Call this after the State and the settings are prepared: the drive is opened and the volume
    // read while the panel is made. The panel gets a plain pointer to mixer, so it must be gone
    // before the fixture is.
    std::unique_ptr<CCdPanelWnd> Make()
    {
        return std::make_unique<CCdPanelWnd>(std::make_unique<FakeCdDevice>(state), &mixer);
    }

    QTemporaryDir dir;
    quil::MessageBoxRecorder boxes;
    std::shared_ptr<FakeCdDevice::State> state = std::make_shared<FakeCdDevice::State>();
    MemoryMixerSystem mixer;
};

TEST_F(CdPanelWndTest, ADriveThatWillNotOpenEndsTheProgramWithAWarning)
{
    state->openable = false;
    auto panel = Make();
    EXPECT_FALSE(panel->Created());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "Application will terminate because,it could not open CD-ROM device.");
    EXPECT_EQ(boxes.Calls()[0].caption, "Warning!");
}

TEST_F(CdPanelWndTest, PlayButtonAndCommandsDriveTheDisc)
{
    WritePrivateProfileString(ini::tvinfo_upper::kSection, ini::tvinfo_upper::kCdVolume, "12", ini::kSettingsFile);
    auto panel = Make();
    ASSERT_TRUE(panel->Created());
    EXPECT_EQ(panel->Controller().VolumeLevel(), 12);
    panel->show();
    // Polls by hand so that the panel knows of the disc without waiting for its timer.
    panel->Controller().Poll();
    QTest::mouseClick(panel.get(), Qt::LeftButton, {}, QPoint(270, 20));  // play
    EXPECT_EQ(state->mode, MCI_MODE_PLAY);
    EXPECT_EQ(panel->OnWindowMessage(WM_CD_REMOTE_COMMAND, 21, 0), 1);
    EXPECT_EQ(panel->Controller().VolumeLevel(), 12);
    EXPECT_EQ(panel->OnWindowMessage(WM_CD_REMOTE_COMMAND, CD_REMOTE_VOLUME, 0), 1);
    EXPECT_EQ(panel->Controller().VolumeLevel(), 13);
    // Power off has to do the whole shutdown: hide the window, stop the disc and close the drive.
    panel->OnWindowMessage(WM_CD_COMMAND, CD_CMD_POWER_OFF, 0);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(state->mode, MCI_MODE_STOP);
    EXPECT_FALSE(state->open);
    // The panel is destroyed before the setting is read, so that its last volume has been written:
    // 12 plus the one step is 13.
    panel.reset();
    EXPECT_EQ(GetPrivateProfileInt(ini::tvinfo_upper::kSection, ini::tvinfo_upper::kCdVolume, 0, ini::kSettingsFile),
              13u);
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(CdPanelWndTest, DraggingTheKnobToTheRightEndGivesTwentySeven)
{
    WritePrivateProfileString(ini::tvinfo_upper::kSection, ini::tvinfo_upper::kCdVolume, "0", ini::kSettingsFile);
    auto panel = Make();
    ASSERT_TRUE(panel->Created());
    panel->show();
    // Pressing at 115 grabs the knob 5 pixels from its left edge at 110. That offset is kept
    // during the drag, so the pointer at 177 puts the edge at 172, which is level 27.
    QTest::mousePress(panel.get(), Qt::LeftButton, {}, QPoint(115, 50));  // knob at 110
    QTest::mouseMove(panel.get(), QPoint(190, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(177, 50), panel->mapToGlobal(QPointF(177, 50)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(panel.get(), &move);
    QTest::mouseRelease(panel.get(), Qt::LeftButton, {}, QPoint(177, 50));
    EXPECT_EQ(panel->Controller().VolumeLevel(), 27);
    // The button goes further than the drag can: ten clicks from 27 would make 37, and the level
    // stops at 32.
    for (int i = 0; i < 10; ++i) QTest::mouseClick(panel.get(), Qt::LeftButton, {}, QPoint(240, 75));
    EXPECT_EQ(panel->Controller().VolumeLevel(), 32);
}

TEST_F(CdPanelWndTest, ASeekRunEndsOnReleaseEvenOffItsButton)
{
    auto panel = Make();
    ASSERT_TRUE(panel->Created());
    panel->show();
    panel->Controller().Poll();
    state->track = 1;
    state->second = 60;
    state->mode = MCI_MODE_PLAY;
    QTest::mousePress(panel.get(), Qt::LeftButton, {}, QPoint(300, 45));  // seek forward
    EXPECT_EQ(state->mode, MCI_MODE_PAUSE);
    // The pointer leaves the button before the release. The run must end all the same, or the disc
    // would stay paused; press and release together take it from second 60 to 62.
    QTest::mouseMove(panel.get(), QPoint(100, 20));
    QTest::mouseRelease(panel.get(), Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_FALSE(panel->Controller().SeekRunActive());
    EXPECT_EQ(state->track, 1);
    EXPECT_EQ(state->second, 62);
    EXPECT_EQ(state->mode, MCI_MODE_PLAY);
}

}  // namespace
