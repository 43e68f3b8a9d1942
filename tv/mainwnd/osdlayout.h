// Where the on-screen display sits over the picture and what it is made
// of: the channel box, the 27 pills of the volume bar and the volume label,
// for each display kind.
#pragma once

#include "platform/types.h"

#include <array>
#include <string>

inline constexpr int kOsdPills = 27;
inline constexpr int kOsdBoxCorner = 40;
inline constexpr int kOsdLabelCorner = 38;
inline constexpr int kOsdHideMs = 5000;

// The picture's area on the screen: inside the skin frame's insets whenever
// the frame is enabled (even in full screen, where it is not drawn).
struct OsdArea {
    int left;
    int top;
    int width;
    int height;
    friend bool operator==(const OsdArea&, const OsdArea&) = default;
};
// client: the main window's client area on the screen (left, top, width, height).
OsdArea OsdVideoArea(const RECT& client, bool frameEnabled);

// Rectangles are left, top, right, bottom. The window is in screen
// coordinates, the rest in the display's own.
struct OsdLayout {
    RECT window{};
    bool hasChannelBox = false;
    RECT channelBox{};
    bool hasVolume = false;
    RECT volumeBar{};
    RECT volumeLabel{};
    std::array<RECT, kOsdPills> pills{};  // ellipses inscribed in these
};

// Kinds OSD_CHANNEL, OSD_VOLUME, OSD_CHANNEL_VOLUME and OSD_DIGITS; any
// other kind gives an empty layout.
OsdLayout LayOutOsd(int kind, const OsdArea& area);

// The group name directly followed by the number right-aligned in three
// places ("TV Air" and 5 give "TV Air  5").
std::string OsdChannelText(const std::string& groupName, int number);

// Pills lit for a volume level; the rest stay dark.
int OsdLitPills(int volume);
