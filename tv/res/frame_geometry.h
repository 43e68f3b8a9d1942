// The main window's skin frame as the skin painter and the window both see
// it: the frame buttons' places, their hover and pressed faces, and the ids
// of the frame's bitmaps.
#pragma once

#include "platform/types.h"

#include <array>

inline constexpr int kFrameButtons = 10;

enum FrameButton {
    BTN_NONE = 0,
    BTN_POWER = 1,
    BTN_CHANNEL_UP,
    BTN_CHANNEL_DOWN,
    BTN_VOLUME_UP,
    BTN_VOLUME_DOWN,
    BTN_MUTE,
    BTN_PANEL,
    BTN_MINIMIZE,
    BTN_FULLSCREEN,
    BTN_CLOSE,
};

struct FrameButtonFace {
    int hoverBitmap;  // 0 = no hover face
    int hoverDx, hoverDy;
    int pressedX, pressedY;  // source in the pressed-faces bitmap
    const char* tooltip;
};

// Skin bitmap ids of the main window.
inline constexpr int IDB_FRAME = 103;
inline constexpr int IDB_FRAME_PRESSED = 105;
inline constexpr int IDB_MUTE_LAMP = 171;
inline constexpr std::array<int, 10> kFrameBitmapIds{103, 105, 140, 139, 141, 142, 143, 144, 145, 171};

// Buttons 1..10 at client size w x h (index 0 unused).
std::array<RECT, kFrameButtons + 1> LayoutFrameButtons(int width, int height);
const FrameButtonFace& FrameButtonFaceOf(int id);
// The first button whose rectangle holds the point, or 0.
int FrameButtonAt(const std::array<RECT, kFrameButtons + 1>& buttons, int x, int y);
