/*
 * Turns the client area and a display kind into rectangles by arithmetic alone, with no drawing.
 * OsdVideoArea gives the area that LayOutOsd takes; that places the window on the screen and the
 * parts relative to the window.
 */
#include "tv/mainwnd/osdlayout.h"

#include "tv/mainwnd/viewlogic.h"

#include <algorithm>
#include <cstdio>

namespace {

// The skin frame's insets around the picture.
constexpr int kInsetLeft = 21;
constexpr int kInsetTop = 29;

constexpr int kBoxWidth = 170;
constexpr int kBoxHeight = 40;
constexpr int kBarWidth = 295;
constexpr int kPillStep = 11;
constexpr int kPillWidth = 9;

RECT Rect(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

void LayOutPills(OsdLayout& layout)
{
    // The last pill starts at 26 * 11 = 286 and is 9 wide, so the row ends at 295, exactly
    // kBarWidth. Step, width and count must change together.
    for (int i = 0; i < kOsdPills; ++i) {
        const int left = layout.volumeBar.left + kPillStep * i;
        layout.pills[static_cast<std::size_t>(i)] =
            RECT{left, layout.volumeBar.top, left + kPillWidth, layout.volumeBar.bottom};
    }
}

}  // namespace

OsdArea OsdVideoArea(const RECT& client, bool frameEnabled)
{
    // The client's right and bottom hold its width and height, so a framed 640 by 480 client at 0,
    // 0 gives 21, 29, 598, 422.
    OsdArea area{client.left, client.top, client.right, client.bottom};
    if (frameEnabled) {
        area.left += kInsetLeft;
        area.top += kInsetTop;
        area.width -= 2 * kInsetLeft;
        area.height -= 2 * kInsetTop;
    }
    return area;
}

OsdLayout LayOutOsd(int kind, const OsdArea& a)
{
    OsdLayout layout;
    switch (kind) {
    case OSD_CHANNEL:
    case OSD_DIGITS:
        layout.window = Rect(a.left + a.width - 180, a.top + 10, kBoxWidth, kBoxHeight);
        layout.hasChannelBox = true;
        layout.channelBox = Rect(0, 0, kBoxWidth, kBoxHeight);
        break;
    case OSD_VOLUME:
        layout.window = Rect(a.left + (a.width - kBarWidth) / 2, a.top + a.height - 70, kBarWidth, 60);
        layout.hasVolume = true;
        layout.volumeBar = Rect(0, 40, kBarWidth, 20);
        layout.volumeLabel = RECT{57, 0, 237, 40};
        LayOutPills(layout);
        break;
    case OSD_CHANNEL_VOLUME:
        layout.window = Rect(a.left, a.top, a.width, a.height);
        layout.hasChannelBox = true;
        // The same place on the screen as for OSD_CHANNEL, but counted from a window that covers
        // the whole area.
        layout.channelBox = RECT{a.width - 180, 10, a.width - 10, 50};
        layout.hasVolume = true;
        layout.volumeBar = Rect((a.width - kBarWidth) / 2, a.height - 30, kBarWidth, 20);
        layout.volumeLabel = Rect((a.width - 180) / 2, a.height - 70, 180, 40);
        LayOutPills(layout);
        break;
    default: break;
    }
    return layout;
}

std::string OsdChannelText(const std::string& groupName, int number)
{
    char digits[16];
    // A number of more than three characters widens the text rather than being cut.
    std::snprintf(digits, sizeof digits, "%3i", number);
    return groupName + digits;
}

int OsdLitPills(int volume) { return std::clamp(volume, 0, kOsdPills); }
