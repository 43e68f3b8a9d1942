/*
 * Drives CdPanelController as the window, other programs and the remote would, with the drive and
 * the mixer both kept in memory. A call goes from the panel through CCdAudio to the shared State,
 * where the tests read track, second and mode; volume calls end in the memory mixer. Polls and
 * seek steps are made by hand, so no case depends on timers.
 */
#include "cdpanel/cdpanelcontroller.h"
#include "cdpanel/fakecddevice.h"
#include "common/messages.h"
#include "platform/msgbox.h"

#include <gtest/gtest.h>

namespace {

// The panel starts at volume level 10 with the disc already seen by one Poll; cases that look at
// the level count from that 10.
class CdPanelControllerTest : public ::testing::Test {
protected:
    CdPanelControllerTest()
        : state(std::make_shared<FakeCdDevice::State>()), cd(std::make_unique<FakeCdDevice>(state)),
          mixer(&mixerSystem), panel(cd, mixer, 10)
    {
        cd.Open(nullptr);
        panel.Poll();  // the disc arrives
    }

    // Moves the disc behind the panel's back: the display values follow only at the next Poll.
    void PlaceAt(int track, int minutes, int seconds, DWORD mode)
    {
        state->track = track;
        state->second = minutes * 60 + seconds;
        state->mode = mode;
    }
    long SpeakerVolume() const
    {
        return mixerSystem.Values(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME).front();
    }

    quil::MessageBoxRecorder boxes;
    // The order of these members matters: the drive needs state, mixer needs mixerSystem, and
    // panel uses both cd and mixer, so each must be built before its user and destroyed after it.
    std::shared_ptr<FakeCdDevice::State> state;
    CCdAudio cd;
    MemoryMixerSystem mixerSystem;
    CdMixer mixer;
    CdPanelController panel;
};

TEST_F(CdPanelControllerTest, PollFollowsTheDisc)
{
    EXPECT_TRUE(panel.DiscPresent());
    EXPECT_EQ(panel.TrackCount(), 3);
    PlaceAt(2, 1, 7, MCI_MODE_PLAY);
    EXPECT_TRUE(panel.Poll());
    EXPECT_EQ(panel.DisplayTrack(), 2);
    EXPECT_EQ(panel.DisplayMinutes(), 1);
    EXPECT_EQ(panel.DisplaySeconds(), 7);
    // Taking the disc out must clear the display to zero without a message, since a poll that
    // repeats would otherwise keep raising boxes.
    state->mediaPresent = false;
    EXPECT_TRUE(panel.Poll());
    EXPECT_FALSE(panel.DiscPresent());
    EXPECT_EQ(panel.DisplayTrack(), 0);
    EXPECT_EQ(panel.DisplaySeconds(), 0);
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(CdPanelControllerTest, TransportButtons)
{
    panel.Play();
    EXPECT_EQ(state->mode, MCI_MODE_PLAY);
    panel.PauseOrResume();
    EXPECT_EQ(state->mode, MCI_MODE_PAUSE);
    EXPECT_TRUE(panel.Paused());
    panel.PauseOrResume();
    EXPECT_EQ(state->mode, MCI_MODE_PLAY);
    EXPECT_FALSE(panel.Paused());
    // Moves to second 30 first, so the 0 checked after Stop proves that the disc was rewound.
    FakeCdDevice::Advance(*state, 30);
    panel.Stop();
    EXPECT_EQ(state->mode, MCI_MODE_STOP);
    EXPECT_EQ(state->second, 0);
    EXPECT_TRUE(cd.IsOpen());
    panel.EjectOrClose();
    EXPECT_TRUE(state->doorOpen);
    EXPECT_TRUE(panel.DoorOpen());
    panel.Poll();
    panel.EjectOrClose();
    EXPECT_FALSE(state->doorOpen);
}

// On the three-track disc, going back from track 1 leads to 3 and going on from 3 leads to 1; the
// disc keeps playing.
TEST_F(CdPanelControllerTest, TrackButtonsWrapAround)
{
    PlaceAt(1, 0, 30, MCI_MODE_PLAY);
    panel.PreviousTrack();
    EXPECT_EQ(state->track, 3);
    EXPECT_EQ(state->mode, MCI_MODE_PLAY);
    panel.NextTrack();
    EXPECT_EQ(state->track, 1);
}

// From 3:58 only two seconds remain, fewer than the run asks for, so the position must hold at
// 4:00, which is second 240, and not pass into track 2.
TEST_F(CdPanelControllerTest, HeldSeekForwardStopsAtTheTrackEndAndStaysPaused)
{
    PlaceAt(1, 3, 58, MCI_MODE_PAUSE);  // track 1 is 4:00
    panel.BeginSeekRun(true);
    panel.StepSeekRun();
    panel.StepSeekRun();
    EXPECT_EQ(panel.DisplayMinutes(), 4);
    EXPECT_EQ(panel.DisplaySeconds(), 0);
    panel.EndSeekRun();
    EXPECT_FALSE(panel.SeekRunActive());
    EXPECT_EQ(state->second, 240);
    EXPECT_EQ(state->mode, MCI_MODE_PAUSE);
}

// The disc is paused for the length of the run and plays again afterwards because it was playing
// before. A press and release without repeats moves two seconds in all, from 60 to 58.
TEST_F(CdPanelControllerTest, SeekBackwardWhilePlayingPlaysOnFromTheRecord)
{
    PlaceAt(2, 1, 0, MCI_MODE_PLAY);
    panel.BeginSeekRun(false);
    EXPECT_EQ(state->mode, MCI_MODE_PAUSE);
    panel.EndSeekRun();
    EXPECT_EQ(state->second, 58);
    EXPECT_EQ(state->mode, MCI_MODE_PLAY);
}

TEST_F(CdPanelControllerTest, RemoteSeekStepsThenEndPlaysThreeSecondsOn)
{
    // Three steps from 1:00 give second 63 either way. The mode before the first step decides the
    // end: a playing disc plays on, a stopped one is left paused at the new place.
    for (bool playing : {true, false}) {
        PlaceAt(2, 1, 0, playing ? MCI_MODE_PLAY : MCI_MODE_STOP);
        for (int i = 0; i < 3; ++i) panel.OnCdCommand(CD_CMD_SEEK_FORWARD_STEP);
        EXPECT_EQ(state->mode, MCI_MODE_PAUSE);
        panel.OnCdCommand(CD_CMD_SEEK_FORWARD_END);
        EXPECT_EQ(state->track, 2);
        EXPECT_EQ(state->second, 63);
        EXPECT_EQ(state->mode, playing ? MCI_MODE_PLAY : MCI_MODE_PAUSE) << playing;
    }
}

// An end command with no step before it has no target to go to, so position and mode must both
// stay as they were.
TEST_F(CdPanelControllerTest, ForwardEndWithoutStepsLeavesTheDiscAlone)
{
    PlaceAt(2, 1, 0, MCI_MODE_PLAY);
    panel.OnCdCommand(CD_CMD_SEEK_FORWARD_END);
    EXPECT_EQ(state->track, 2);
    EXPECT_EQ(state->second, 60);
    EXPECT_EQ(state->mode, MCI_MODE_PLAY);
}

TEST_F(CdPanelControllerTest, CommandsFromOtherPrograms)
{
    EXPECT_FALSE(panel.OnCdCommand(CD_CMD_PLAY));
    EXPECT_EQ(state->mode, MCI_MODE_PLAY);
    panel.OnCdCommand(CD_CMD_PAUSE);
    EXPECT_EQ(state->mode, MCI_MODE_PAUSE);
    panel.OnCdCommand(CD_CMD_STOP);
    EXPECT_EQ(state->mode, MCI_MODE_STOP);
    panel.OnCdCommand(CD_CMD_NEXT_TRACK);
    EXPECT_EQ(state->track, 2);
    panel.OnCdCommand(CD_CMD_VOLUME_UP);
    EXPECT_EQ(panel.VolumeLevel(), 11);
    panel.OnCdCommand(CD_CMD_VOLUME_DOWN);
    EXPECT_EQ(panel.VolumeLevel(), 10);
    // An unknown code is ignored and, like the ordinary commands, returns false; true is the
    // caller's sign to close the panel.
    EXPECT_FALSE(panel.OnCdCommand(4020));
    EXPECT_TRUE(panel.OnCdCommand(CD_CMD_POWER_OFF));
}

TEST_F(CdPanelControllerTest, RemoteVolumeAndMute)
{
    EXPECT_EQ(panel.OnCdRemoteCommand(CD_REMOTE_VOLUME, 0), 1);
    EXPECT_EQ(panel.VolumeLevel(), 11);
    // One level is 65535 >> 5 = 2047 mixer units, so level 11 sets 22517.
    EXPECT_EQ(SpeakerVolume(), (65535L >> 5) * 11);
    // The second parameter gives the direction: 0 raised the level above, 1 lowers it.
    EXPECT_EQ(panel.OnCdRemoteCommand(CD_REMOTE_VOLUME, 1), 1);
    EXPECT_EQ(panel.VolumeLevel(), 10);
    // A code that is not a volume command still returns 1, but the level must not move.
    EXPECT_EQ(panel.OnCdRemoteCommand(21, 0), 1);
    EXPECT_EQ(panel.VolumeLevel(), 10);
    // Forty steps from level 10 would reach 50; the level stops at 32.
    for (int i = 0; i < 40; ++i) panel.VolumeUp();
    EXPECT_EQ(panel.VolumeLevel(), 32);
    panel.ToggleMute();
    EXPECT_TRUE(panel.Muted());
    EXPECT_EQ(mixerSystem.Values(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_MUTE).front(), 1);
}

// The two channels get different values so that a restore which copied one channel to both would
// fail.
TEST_F(CdPanelControllerTest, MixerRaisesLinesAndPutsThemBack)
{
    mixerSystem.SetValues(MIXERLINE_COMPONENTTYPE_SRC_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME, {100, 200});
    mixer.SaveAndRaise();
    EXPECT_EQ(mixerSystem.Values(MIXERLINE_COMPONENTTYPE_SRC_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME),
              (std::vector<long>{65535, 65535}));
    mixer.Restore();
    EXPECT_EQ(mixerSystem.Values(MIXERLINE_COMPONENTTYPE_SRC_LINE, MIXERCONTROL_CONTROLTYPE_VOLUME),
              (std::vector<long>{100, 200}));
}

}  // namespace
