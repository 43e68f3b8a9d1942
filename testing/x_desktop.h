// What a test sees and does on a display with a window manager
// (XvfbDisplay with openbox): the managed windows' titles in stacking order,
// the active window, and xdotool for input as a person gives it (real X key
// and pointer events, window-manager requests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quil::test {

// Titles of the managed windows, bottom first (_NET_CLIENT_LIST_STACKING).
std::vector<std::string> StackingTitles(const std::string& display);

// Titles of the top-level client windows that are on the screen: mapped,
// with every window above them mapped (an iconic or withdrawn window is
// not), whether or not the window manager lists them. In the X tree's
// order; an untitled window is left out.
std::vector<std::string> ViewableTitles(const std::string& display);

// The title of the active window (_NET_ACTIVE_WINDOW), empty when none.
std::string ActiveWindowTitle(const std::string& display);

// The pixels (0xRRGGBB, rows top first) of the area (x, y, width, height)
// of the managed window titled `title`, as the screen shows it; empty when
// there is no such window or the area cannot be read.
std::vector<std::uint32_t> WindowPixels(const std::string& display, const std::string& title, int x, int y, int width,
                                        int height);

// The process that shows the managed window titled `title`
// (_NET_WM_PID), or -1.
int WindowProcess(const std::string& display, const std::string& title);

// Runs xdotool with `args` on `display` and waits for it; false when it
// could not be started or failed. xdotool ends by itself: its commands
// without --sync return at once.
bool Xdotool(const std::string& display, const std::vector<std::string>& args);

}  // namespace quil::test
