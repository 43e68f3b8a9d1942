#pragma once

#include "platform/types.h"

namespace quil::album {

// The album window's controls in client pixels.
enum ControlId : int {
    kTurnOff = 2000,
    kMinimize = 2001,
    kWallpaper = 2005,
    kSaveAs = 2007,
    kPageUp = 2011,
    kPageDown = 2012,
    kPageTrack = 2014,
};

struct Control {
    int id;
    RECT rect;  // right and bottom exclusive
    const char* tooltip;
};

inline constexpr Control kControls[] = {
    {kTurnOff, {276, 8, 301, 28}, "Turn Off"},          {kMinimize, {11, 8, 27, 22}, "Minimize"},
    {kWallpaper, {33, 9, 61, 30}, "Desktop Wallpaper"}, {kSaveAs, {67, 8, 96, 30}, "Save As"},
    {kPageUp, {285, 39, 300, 53}, "Page Up"},           {kPageDown, {285, 90, 300, 104}, "Page Down"},
    {kPageTrack, {286, 54, 300, 89}, "Image Up/Down"},
};

inline constexpr int kWindowWidth = 312;
inline constexpr int kWindowHeight = 112;
inline constexpr int kFaceHeight = 114;
inline constexpr RECT kPageTextRect = {110, 9, 258, 31};
inline constexpr RECT kNameTextRect = {110, 18, 258, 31};
inline constexpr POINT kSizeTextAt = {203, 9};
inline constexpr RECT kThumbArea = {11, 38, 277, 101};
inline constexpr int kTrackThumbX = 286;

RECT SlotRect(int slot);

// The control under a point, or 0.
int ControlAt(int x, int y);
// The slot under a point, or -1.
int SlotAt(int x, int y);
const Control* FindControl(int id);

}  // namespace quil::album
