/*
 * Checks CCdAudio against the drive in memory: the tests set the disc's position and mode in the
 * shared State, call CCdAudio, then read the State back to see what reached the drive. A recorder
 * takes the message boxes, so the tests can also tell which failures are shown to the user and
 * which stay silent.
 */
#include "cdpanel/cdaudio.h"
#include "cdpanel/fakecddevice.h"
#include "platform/msgbox.h"

#include <gtest/gtest.h>

namespace {

// Every case starts with an opened device and a closed door, with a disc of 240, 180 and 200
// seconds at the start of track 1.
class CdAudioTest : public ::testing::Test {
protected:
    CdAudioTest() : state(std::make_shared<FakeCdDevice::State>()), cd(std::make_unique<FakeCdDevice>(state))
    {
        EXPECT_EQ(cd.Open(nullptr), MCI_NO_ERROR);
    }

    // Writes the State directly, so no command is logged and no range is checked; the caller must
    // give a position that exists on the disc.
    void PlaceAt(int track, int minutes, int seconds, DWORD mode)
    {
        state->track = track;
        state->second = minutes * 60 + seconds;
        state->mode = mode;
    }

    quil::MessageBoxRecorder boxes;
    // Must stay declared before cd, because members are built in this order and cd's drive is made
    // from this pointer.
    std::shared_ptr<FakeCdDevice::State> state;
    CCdAudio cd;
};

// 3:20 is exactly 200 s, the last position of the last track, so there is nothing left to resume
// and play begins again at the front.
TEST_F(CdAudioTest, ResumeAfterTheLastTrackEndedStartsAtTrackOne)
{
    PlaceAt(3, 3, 20, MCI_MODE_STOP);  // track 3 is 200 s long
    EXPECT_EQ(cd.Resume(), MCI_NO_ERROR);
    EXPECT_EQ(state->track, 1);
    EXPECT_EQ(state->second, 0);
    EXPECT_EQ(state->mode, MCI_MODE_PLAY);
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(CdAudioTest, ResumeOfAPausedTrackContinuesWhereItStands)
{
    PlaceAt(2, 1, 30, MCI_MODE_PAUSE);
    EXPECT_EQ(cd.Resume(), MCI_NO_ERROR);
    EXPECT_EQ(state->track, 2);
    EXPECT_EQ(state->second, 90);
    EXPECT_EQ(state->mode, MCI_MODE_PLAY);
}

// While playing, the 1:10 of the target is dropped and only the track counts. The paused case
// below keeps it: 1 * 60 + 10 gives second 70.
TEST_F(CdAudioTest, SeekWhilePlayingRestartsAtTheStartOfTheTarget)
{
    PlaceAt(1, 2, 0, MCI_MODE_PLAY);
    EXPECT_TRUE(cd.Seek(2, 1, 10, 0));
    EXPECT_EQ(state->track, 2);
    EXPECT_EQ(state->second, 0);
    EXPECT_EQ(state->mode, MCI_MODE_PLAY);
}

TEST_F(CdAudioTest, SeekWhilePausedStaysPausedAtTheTarget)
{
    PlaceAt(1, 2, 0, MCI_MODE_PAUSE);
    EXPECT_TRUE(cd.Seek(2, 1, 10, 0));
    EXPECT_EQ(state->track, 2);
    EXPECT_EQ(state->second, 70);
    EXPECT_EQ(state->mode, MCI_MODE_PAUSE);
}

TEST_F(CdAudioTest, SeekFailsQuietlyWhenClosedOrOutOfRange)
{
    // The disc has three tracks, so track 9 is out of range; after Close even the valid track 1
    // fails. Neither may raise a box.
    EXPECT_FALSE(cd.Seek(9, 0, 0, 0));
    EXPECT_EQ(cd.Close(), MCI_NO_ERROR);
    EXPECT_FALSE(cd.Seek(1, 0, 0, 0));
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(CdAudioTest, StatusWithoutADiscShowsTheDeviceText)
{
    state->mediaPresent = false;
    // 77 is a marker: finding it afterwards shows that a failed query leaves the caller's variable
    // alone.
    BYTE count = 77;
    EXPECT_EQ(cd.GetTrackCount(&count), MCIERR_DEVICE_NOT_READY);
    EXPECT_EQ(count, 77);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "The device is not ready.");
    EXPECT_EQ(boxes.Calls()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);

    // Starts as TRUE so that the FALSE below must come from the call. A missing disc is an answer
    // here, not an error.
    BOOL present = TRUE;
    EXPECT_EQ(cd.IsMediaPresent(&present), MCI_NO_ERROR);
    EXPECT_FALSE(present);
}

TEST_F(CdAudioTest, AnErrorWithoutTextShowsTheFallback)
{
    // With the texts gone the drive returns an empty string for the error that the open door
    // causes, and the fallback has to step in.
    state->errorTexts.clear();
    state->doorOpen = true;
    EXPECT_EQ(cd.PlayTrack(1), MCIERR_DEVICE_NOT_READY);
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "Unknow Error");
}

TEST_F(CdAudioTest, QueriesReadTheDisc)
{
    PlaceAt(2, 1, 5, MCI_MODE_PLAY);
    BYTE track = 0, minutes = 0, seconds = 0;
    EXPECT_EQ(cd.GetPosition(&track, &minutes, &seconds), MCI_NO_ERROR);
    EXPECT_EQ(track, 2);
    EXPECT_EQ(minutes, 1);
    EXPECT_EQ(seconds, 5);
    EXPECT_EQ(cd.GetTrackLength(1, &minutes, &seconds), MCI_NO_ERROR);
    EXPECT_EQ(minutes, 4);
    EXPECT_EQ(seconds, 0);
    // Both start with the opposite of the expected answer, so a call that wrote nothing would be
    // noticed.
    BOOL playing = FALSE, paused = TRUE;
    cd.IsPlaying(&playing);
    cd.IsPaused(&paused);
    EXPECT_TRUE(playing);
    EXPECT_FALSE(paused);
    EXPECT_EQ(cd.GetMode(), MCI_MODE_PLAY);
}

TEST_F(CdAudioTest, StopReturnsToTheStartAndOpenFailureIsSilent)
{
    PlaceAt(2, 1, 5, MCI_MODE_PLAY);
    EXPECT_EQ(cd.Stop(), MCI_NO_ERROR);
    EXPECT_EQ(state->track, 1);
    EXPECT_EQ(state->mode, MCI_MODE_STOP);

    state->openable = false;
    EXPECT_NE(cd.Open(nullptr), MCI_NO_ERROR);
    EXPECT_FALSE(cd.IsOpen());
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST(TmsfTest, PacksAndUnpacks)
{
    constexpr DWORD v = MakeTmsf(12, 3, 45, 60);
    // Checked while compiling, so these helpers must remain usable in constant expressions.
    static_assert(TmsfTrack(v) == 12 && TmsfMinute(v) == 3 && TmsfSecond(v) == 45 && TmsfFrame(v) == 60);
    static_assert(MsfMinute(MakeMsf(4, 7, 0)) == 4 && MsfSecond(MakeMsf(4, 7, 0)) == 7);
}

}  // namespace
