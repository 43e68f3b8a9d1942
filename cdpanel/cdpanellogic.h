// The CD-audio panel's layout and the arithmetic of its controls: button
// rectangles by tuner family, the volume level and its knob, the one-second
// seek steps within a track and the track wrap-around.
#pragma once

#include "platform/types.h"

#include <array>

namespace cdpanel {

enum ButtonId : int {
    kNone = 0,
    kPlay = 1,
    kStop,
    kPause,
    kSeekForward,
    kSeekBackward,
    kNextTrack,
    kPreviousTrack,
    kEject,
    kPowerOff,
    kMinimize,
    kAbout,
    kHelp,
    kMute,
    kVolumeUp,
    kVolumeDown,
    kTvMode,
    kFmMode,
    kVcrMode,
    kCdMode,
    kButtonCount = kCdMode
};

inline constexpr int kPanelWidth = 348;
inline constexpr int kPanelHeight = 93;
inline constexpr RECT kButtonArea{264, 12, 338, 83};
inline constexpr RECT kDisplayArea{12, 12, 194, 58};
inline constexpr RECT kSliderTrack{110, 44, 190, 56};
inline constexpr int kKnobWidth = 18;
inline constexpr int kMaxVolumeLevel = 32;

// Rectangles of buttons 1-19 (index 0 unused); without FM the FM button is
// empty and the CD button moves left.
std::array<RECT, kButtonCount + 1> ButtonRects(bool withFm);
const char* ButtonTooltip(int id);
bool Contains(const RECT& rc, int x, int y);

int ClampVolumeLevel(int level);
// The knob's rectangle for a level.
RECT KnobRect(int level);
// The level a drag puts the knob's left edge at, or -1 when the pointer is
// outside the range the drag accepts.
int DragLevel(int pointerX, int pointerY, int grabOffset);
// The value a volume control of that range gets for a level.
long VolumeForLevel(long minimum, long maximum, int level);

struct SeekRecord {
    int track = 1;
    int minutes = 0;
    int seconds = 0;
    int lengthMinutes = 0;
    int lengthSeconds = 0;
};
// One second on within the track, stopping at its length.
void StepForward(SeekRecord& record);
// One second back, stopping at 0:00.
void StepBackward(SeekRecord& record);

int NextTrack(int track, int trackCount);
int PreviousTrack(int track, int trackCount);

}  // namespace cdpanel
