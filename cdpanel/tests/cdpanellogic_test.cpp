/*
 * Checks the panel's plain calculations, with no window, drive or mixer: where buttons and the
 * volume knob lie, which level a drag gives, and how seek steps and track changes behave at their
 * limits. Expected values are fixed pixels, so a change of layout has to be made here too.
 */
#include "cdpanel/cdpanellogic.h"

#include <gtest/gtest.h>

namespace {

using namespace cdpanel;

TEST(CdPanelLayoutTest, FamilyPlacesTheModeButtons)
{
    auto withFm = ButtonRects(true);
    // Without FM its button shrinks to zero width and the CD button moves to 81, midway between 59
    // and 103.
    auto withoutFm = ButtonRects(false);
    EXPECT_EQ(withFm[kFmMode].left, 59);
    EXPECT_EQ(withFm[kCdMode].left, 103);
    EXPECT_EQ(withoutFm[kFmMode].right - withoutFm[kFmMode].left, 0);
    EXPECT_EQ(withoutFm[kCdMode].left, 81);
    EXPECT_EQ(withoutFm[kCdMode].top, 66);
    EXPECT_FALSE(Contains(withoutFm[kFmMode], 0, 0));
    EXPECT_TRUE(Contains(withFm[kPlay], 264, 12));
    EXPECT_FALSE(Contains(withFm[kPlay], 288, 12));
    EXPECT_STREQ(ButtonTooltip(kVolumeDown), "Audio Volume (-)");
}

TEST(CdPanelVolumeTest, DragReachesTwentySevenAndStepsReachThirtyTwo)
{
    // The last argument is where within the knob it was grabbed: 177 - 5 puts the knob's left edge
    // at 172, level 27. Results of -1 mean that the pointer gives no level.
    EXPECT_EQ(DragLevel(172 + 5, 50, 5), 27);
    EXPECT_EQ(DragLevel(200, 50, 5), -1);  // past the right end
    EXPECT_EQ(DragLevel(120, 60, 5), -1);  // below the track
    EXPECT_EQ(DragLevel(110, 44, 0), 0);
    int level = 27;
    for (int i = 0; i < 10; ++i) level = ClampVolumeLevel(level + 1);
    EXPECT_EQ(level, 32);
    EXPECT_EQ(ClampVolumeLevel(-1), 0);
    EXPECT_EQ(KnobRect(32).left, 183);
    EXPECT_EQ(KnobRect(32).right, 201);
    EXPECT_EQ(KnobRect(10).left, 132);
    // The division by 32 comes first and drops the remainder, so the top level gives 2047 * 32 =
    // 65504, slightly under 65535.
    EXPECT_EQ(VolumeForLevel(0, 65535, 32), 2047L * 32);
    EXPECT_EQ(VolumeForLevel(0, 65535, 0), 0);
}

TEST(CdPanelSeekTest, StepsStayWithinTheTrack)
{
    struct Case {
        SeekRecord start;
        bool forward;
        int minutes, seconds;
    };
    // Each record holds track, position and track length. The cases cover the carry from 3:59 to
    // 4:00, the borrow from 2:00 to 1:59, and both ends, where a step changes nothing.
    const Case cases[] = {
        {{1, 3, 58, 4, 0}, true, 3, 59}, {{1, 3, 59, 4, 0}, true, 4, 0},  {{1, 4, 0, 4, 0}, true, 4, 0},
        {{1, 2, 10, 4, 0}, false, 2, 9}, {{1, 2, 0, 4, 0}, false, 1, 59}, {{1, 0, 0, 4, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SeekRecord r = c.start;
        if (c.forward)
            StepForward(r);
        else
            StepBackward(r);
        EXPECT_EQ(r.minutes, c.minutes) << c.start.minutes << ":" << c.start.seconds;
        EXPECT_EQ(r.seconds, c.seconds) << c.start.minutes << ":" << c.start.seconds;
    }
}

TEST(CdPanelSeekTest, TracksWrapAround)
{
    EXPECT_EQ(NextTrack(5, 5), 1);
    EXPECT_EQ(NextTrack(2, 5), 3);
    EXPECT_EQ(PreviousTrack(1, 5), 5);
    EXPECT_EQ(PreviousTrack(3, 5), 2);
}

}  // namespace
