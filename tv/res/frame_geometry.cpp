/*
 * Places the frame's ten buttons for a client size, finds the button under a point and looks up
 * its faces. Ids 1 to 10 index both arrays, and entry 0 stands for no button.
 */
#include "tv/res/frame_geometry.h"

namespace {

constexpr std::array<FrameButtonFace, kFrameButtons + 1> kFaces{{
    {0, 0, 0, 0, 0, ""},
    {143, 0, 0, 241, 214, "power off"},
    {140, 0, -1, 211, 216, "channel up"},
    {139, -1, -1, 173, 216, "channel down"},
    {145, 0, -1, 142, 216, "volumn up"},
    {144, -1, -1, 103, 216, "volumn down"},
    {141, 0, -1, 73, 215, "mute"},
    {142, -1, -1, 19, 215, "turn on(off)  control panel"},
    {0, 0, 0, 215, 11, "minimize screen"},
    {0, 0, 0, 230, 11, "full screen"},
    {0, 0, 0, 249, 11, "close application"},
}};

RECT Rect(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

}  // namespace

std::array<RECT, kFrameButtons + 1> LayoutFrameButtons(int w, int h)
{
    // All but the button at x 19 keep their distance from the right edge. At 640 x 480 button 1
    // spans 597 to 625 across and 454 to 474 down.
    return {{
        RECT{},
        Rect(w - 43, h - 26, 28, 20),
        Rect(w - 71, h - 25, 24, 18),
        Rect(w - 110, h - 25, 24, 18),
        Rect(w - 140, h - 25, 24, 18),
        Rect(w - 179, h - 25, 24, 18),
        Rect(w - 211, h - 25, 25, 17),
        Rect(19, h - 25, 47, 19),
        Rect(w - 68, 10, 15, 13),
        Rect(w - 53, 10, 15, 13),
        Rect(w - 34, 10, 15, 13),
    }};
}

// An id outside 1 to 10 gets the blank entry 0, so a miss from FrameButtonAt can be passed
// straight in.
const FrameButtonFace& FrameButtonFaceOf(int id) { return kFaces[(id >= 1 && id <= kFrameButtons) ? id : 0]; }

int FrameButtonAt(const std::array<RECT, kFrameButtons + 1>& buttons, int x, int y)
{
    for (int id = 1; id <= kFrameButtons; ++id) {
        const RECT& r = buttons[id];
        // Right and bottom are exclusive: buttons 8 and 9 meet at w - 53, and that column belongs
        // to 9.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return id;
    }
    return 0;
}
