// The rules by which the main window picks and places its control panels
// and sizes its layouts: which panel object belongs to a kind, an input and
// a panel family; the recording layout's client sizes; the video standard
// names the settings hold; the smallest live window; where panels open.
#pragma once

#include "platform/types.h"
#include "tv/panels/panelglobals.h"
#include "tv/res/panel_layout.h"

#include <optional>
#include <string_view>

// One of the viewer's panels, or none where the family has no such panel.
// "NoFm" panels belong to the family without the FM button (TunerStyle 0);
// the full-screen strip serves both families.
using PanelOrNone = std::optional<PanelClass>;

// The panel of a kind for the input (0 tuner, 1 composite, 2 S-video) and
// family (tunerStyle non-zero: with FM). None where the family has no such
// panel (FM without the FM family) or the kind is unknown.
PanelOrNone ChoosePanel(int panelKind, int input, int tunerStyle);
inline PanelOrNone LivePanel(int input, int tunerStyle) { return ChoosePanel(PANEL_TV, input, tunerStyle); }
inline PanelOrNone RecordingPanel(int input, int tunerStyle) { return ChoosePanel(PANEL_VCR, input, tunerStyle); }
bool IsTunerPanel(PanelOrNone panel);

struct ClientSize {
    int width;
    int height;
    friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

// Client size of the recording layout for the capture setting VideoSize.
// A value the capture dialog never writes takes the default size (1).
ClientSize RecordingClientSize(int videoSize);

// Index the capture graph takes for a standard name of TVINFO, or nothing
// for a name outside the table (the standard then stays as it is).
std::optional<int> VideoStandardIndex(std::string_view name);

// The box's video source for the viewer's input (tuner 2, composite 3,
// S-video 1); 0 for an input that is none of them.
int BoxVideoSource(int input);

// tuner -> composite -> S-video -> tuner.
int NextVideoSource(int input);

// The live window's smallest client: a width below 277 grows to 278, a
// height below 262 to 263 (exactly 277 or 262 stays).
inline constexpr int kMinLiveWidth = 278;
inline constexpr int kMinLiveHeight = 263;
ClientSize ClampLiveClientSize(ClientSize size);

// The smallest window the live layout can be dragged to while the pad state
// belongs to the window's family; nothing otherwise.
std::optional<ClientSize> LiveMinimumTrackSize(int tvPadState, int tunerStyle, int frameX, int frameY);

// Where the next panel opens: under the window, its right edge at the
// window's right. client is left, top, width, height. Only left and top are
// set; the panel fills in the rest.
RECT PanelOrigin(const RECT& client, int frameX, int frameY);

// The origin moved, where needed, so that the widest panel (its face)
// lies on the screen (left, top, right, bottom): a window made small near
// the screen's left edge would put the panel's buttons out of reach.
RECT KeepPanelOnScreen(const RECT& origin, const RECT& screen);

// What a display request does to the on-screen display.
enum class OsdRequest {
    Remove,   // only take a shown display away
    Replace,  // take it away and show the new one
    Ignore,   // leave everything as it is
};
inline constexpr int kOsdMinClientWidth = 320;
inline constexpr int kOsdMinClientHeight = 240;
// previewing: the capture graph shows the live picture (no recording runs).
OsdRequest ClassifyOsdRequest(int panelKind, int osdKind, bool previewing, ClientSize client);
