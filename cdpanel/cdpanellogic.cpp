/*
 * Holds the panel's fixed pixel layout and the stateless arithmetic behind its controls, with no
 * call to the device. Painting, hit testing and tooltips take the same rectangles from
 * ButtonRects, so a moved button stays in step in them. KnobRect turns a level into pixels and
 * DragLevel turns pixels back into a level, on a shared scale of 73 pixels for 32 levels. The seek
 * steps change the caller's record in place, while the track functions just return a number.
 */
#include "cdpanel/cdpanellogic.h"

namespace cdpanel {

std::array<RECT, kButtonCount + 1> ButtonRects(bool withFm)
{
    std::array<RECT, kButtonCount + 1> rects{};
    rects[kPlay] = {264, 12, 288, 35};
    rects[kStop] = {314, 12, 338, 35};
    rects[kPause] = {289, 12, 313, 35};
    rects[kSeekForward] = {289, 36, 313, 59};
    rects[kSeekBackward] = {264, 36, 288, 59};
    rects[kNextTrack] = {289, 60, 313, 83};
    rects[kPreviousTrack] = {264, 60, 288, 83};
    rects[kEject] = {314, 36, 338, 59};
    rects[kPowerOff] = {223, 9, 248, 27};
    rects[kMinimize] = {203, 32, 214, 42};
    rects[kAbout] = {219, 32, 230, 42};
    rects[kHelp] = {235, 32, 246, 42};
    rects[kMute] = {200, 49, 248, 64};
    rects[kVolumeUp] = {231, 69, 247, 84};
    rects[kVolumeDown] = {200, 69, 217, 84};
    rects[kTvMode] = {14, 66, 55, 82};
    // An all-zero rectangle contains no point, so the missing FM button cannot be hit.
    rects[kFmMode] = withFm ? RECT{59, 66, 100, 82} : RECT{0, 0, 0, 0};
    rects[kVcrMode] = {147, 66, 188, 82};
    rects[kCdMode] = withFm ? RECT{103, 66, 144, 82} : RECT{81, 66, 123, 82};
    return rects;
}

const char* ButtonTooltip(int id)
{
    static constexpr const char* kTips[] = {"",
                                            "Play",
                                            "Stop",
                                            "Pause",
                                            "Seek Forward",
                                            "Seek Backward",
                                            "Next Track",
                                            "Previous Track",
                                            "Eject",
                                            "Power Off",
                                            "Minimize",
                                            "About",
                                            "Help",
                                            "Mute",
                                            "Audio Volume (+)",
                                            "Audio Volume (-)",
                                            "TV Mode",
                                            "FM Mode",
                                            "VCR Mode",
                                            "CD Mode"};
    // The table is indexed by ButtonId, so its order must follow the enum; an id outside it gives
    // an empty text.
    return id >= 0 && id <= kButtonCount ? kTips[id] : "";
}

// Right and bottom edges are exclusive: x 288 belongs to neither Play (264 to 287) nor Pause (from
// 289).
bool Contains(const RECT& rc, int x, int y) { return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom; }

int ClampVolumeLevel(int level) { return level < 0 ? 0 : level > kMaxVolumeLevel ? kMaxVolumeLevel : level; }

RECT KnobRect(int level)
{
    // Multiplying before dividing keeps the precision: level 16 gives 1168 / 32 = 36, so the left
    // edge is 146.
    const int left = ClampVolumeLevel(level) * 73 / 32 + kSliderTrack.left;
    return {left, kSliderTrack.top, left + kKnobWidth, kSliderTrack.bottom};
}

int DragLevel(int pointerX, int pointerY, int grabOffset)
{
    const int left = pointerX - grabOffset;
    if (left < 110 || left > 172 || pointerY < 44 || pointerY > 56) return -1;
    // The accepted left edges 110 to 172 give levels 0 to 27, since 62 * 32 / 73 truncates to 27.
    return (left - 110) * 32 / 73;
}

long VolumeForLevel(long minimum, long maximum, int level)
{
    // The shift divides the span by the 32 levels first: 0 to 65535 gives steps of 2047, so level
    // 32 yields 65504.
    return ((maximum - minimum) >> 5) * ClampVolumeLevel(level);
}

void StepForward(SeekRecord& r)
{
    int minutes = r.minutes;
    int seconds = r.seconds + 1;
    if (seconds > 59) {
        seconds = 0;
        ++minutes;
    }
    // Comparing in whole seconds handles the minute carry: with length 4:10, 3:59 becomes 4:00,
    // while 4:10 would become 4:11 and is set back.
    if (minutes * 60 + seconds > r.lengthMinutes * 60 + r.lengthSeconds) {
        minutes = r.lengthMinutes;
        seconds = r.lengthSeconds;
    }
    r.minutes = minutes;
    r.seconds = seconds;
}

void StepBackward(SeekRecord& r)
{
    if (r.minutes <= 0 && r.seconds <= 0) {
        r.minutes = 0;
        r.seconds = 0;
        return;
    }
    // Borrows a minute, so 2:00 becomes 1:59; the check above ensures there is one to borrow.
    if (r.seconds == 0) {
        r.seconds = 59;
        --r.minutes;
    } else {
        --r.seconds;
    }
}

// Wraps from the last track to 1, and also gives 1 when the count is 0.
int NextTrack(int track, int trackCount) { return track >= trackCount ? 1 : track + 1; }

int PreviousTrack(int track, int trackCount) { return track <= 1 ? (trackCount > 0 ? trackCount : 1) : track - 1; }

}  // namespace cdpanel
