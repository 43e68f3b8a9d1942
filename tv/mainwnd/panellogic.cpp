/*
 * Answers the main window's questions about panels, sizes and the on-screen display from the
 * arguments alone, without touching a window or keeping state. Choices that may have no answer
 * come back as an empty optional, which the caller must check. For placement, PanelOrigin computes
 * the wanted corner and KeepPanelOnScreen can then move it to fit the screen.
 */
#include "tv/mainwnd/panellogic.h"

#include "tv/mainwnd/viewlogic.h"

#include <algorithm>
#include <array>

namespace {

// The compared count decides between a prefix and an exact match: "PALM" with 4 also accepts
// "PALMX", while "NTSC" with 5 includes the end of the name.
struct StandardName {
    const char* name;
    std::size_t compared;  // characters, the terminating zero counted
    int index;
};

// Searched in this order: "SECAMDK" must come before "SECAM", and "NTSC"
// compares its terminating zero so that "NTSCJ" does not match it.
constexpr std::array<StandardName, 9> kStandardNames{{
    {"NTSC", 5, 1},
    {"NTSCJ", 5, 2},
    {"PALM", 4, 3},
    {"SECAMDK", 7, 4},
    {"SECAM", 5, 5},
    {"PALBG", 5, 6},
    {"PALI", 4, 7},
    {"PALDK", 5, 8},
    {"PALN", 4, 9},
}};

// The name as the settings file gives it: at most 8 characters.
constexpr std::size_t kStandardNameChars = 8;

// Characters past either end count as zero. For "NTSCJ" against the "NTSC" entry the fifth pair is
// 'J' and zero, so it fails; for "NTSC" both are zero and it matches.
bool NameMatches(std::string_view name, const StandardName& entry)
{
    std::string_view expected(entry.name);
    for (std::size_t i = 0; i < entry.compared; ++i) {
        char have = i < name.size() ? name[i] : '\0';
        char want = i < expected.size() ? expected[i] : '\0';
        if (have != want) return false;
        if (have == '\0') return true;
    }
    return true;
}

}  // namespace

PanelOrNone ChoosePanel(int panelKind, int input, int tunerStyle)
{
    // Any non-zero style counts as the FM family, and any input other than 0 gets the video panel,
    // even a number outside the known inputs.
    const bool withFm = tunerStyle != 0;
    const bool tuner = input == 0;
    switch (panelKind) {
    case PANEL_TV:
        if (withFm) return tuner ? PanelClass::TvBar : PanelClass::TvSeBar;
        return tuner ? PanelClass::NoFmTvBar : PanelClass::NoFmTvSeBar;
    case PANEL_VCR:
        if (withFm) return tuner ? PanelClass::VcrTvBar : PanelClass::VcrSeBar;
        return tuner ? PanelClass::NoFmVcrTvBar : PanelClass::NoFmVcrSeBar;
    case PANEL_FM: return withFm ? PanelOrNone{PanelClass::FmBar} : std::nullopt;
    case PANEL_FULLSCREEN: return PanelClass::FullScreenBar;
    default: return std::nullopt;
    }
}

bool IsTunerPanel(PanelOrNone panel)
{
    return panel == PanelClass::TvBar || panel == PanelClass::VcrTvBar || panel == PanelClass::NoFmTvBar ||
           panel == PanelClass::NoFmVcrTvBar;
}

ClientSize RecordingClientSize(int videoSize)
{
    switch (videoSize) {
    case 0: return {176, 144};
    case 2: return {640, 480};
    default: return {320, 240};
    }
}

std::optional<int> VideoStandardIndex(std::string_view name)
{
    // An empty name is accepted here and matches no entry.
    name = name.substr(0, kStandardNameChars);
    for (const StandardName& entry : kStandardNames)
        if (NameMatches(name, entry)) return entry.index;
    return std::nullopt;
}

int BoxVideoSource(int input)
{
    switch (input) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 1;
    default: return 0;
    }
}

// Input 2 wraps to 0, and so does a negative or larger number.
int NextVideoSource(int input) { return input >= 0 && input < 2 ? input + 1 : 0; }

ClientSize ClampLiveClientSize(ClientSize size)
{
    if (size.width < 277) size.width = kMinLiveWidth;
    if (size.height < 262) size.height = kMinLiveHeight;
    return size;
}

std::optional<ClientSize> LiveMinimumTrackSize(int tvPadState, int tunerStyle, int frameX, int frameY)
{
    // Pad states 0 and 1 go with the FM family, 2 and 3 with the other; a mismatch sets no
    // minimum.
    const bool familyPad =
        tunerStyle != 0 ? (tvPadState == 0 || tvPadState == 1) : (tvPadState == 2 || tvPadState == 3);
    if (!familyPad) return std::nullopt;
    // The frame counts on both sides: with a frameX of 4 the width is 278 + 8 = 286.
    return ClientSize{kMinLiveWidth + 2 * frameX, kMinLiveHeight + 2 * frameY};
}

RECT PanelOrigin(const RECT& client, int frameX, int frameY)
{
    RECT origin{};
    // With left 100, width 640 and frameX 4 this gives 100 + 640 + 8 - 481 = 267. A narrow window
    // near the left edge can make it negative.
    origin.left = client.left + client.right + 2 * frameX - 481;
    origin.top = client.top + client.bottom + 2 * frameY;
    return origin;
}

// The widest panel (the live TV panel).
constexpr LONG kPanelWidest = 481;

RECT KeepPanelOnScreen(const RECT& origin, const RECT& screen)
{
    RECT placed = origin;
    const auto keep = [](LONG value, LONG low, LONG high) { return value > high ? high : value < low ? low : value; };
    // On a screen from 0 to 1024 the left edge stays within 0 to 543. On a screen narrower than
    // the panel both limits become the screen's left edge, so the panel's left part stays visible.
    placed.left = keep(origin.left, screen.left, std::max(screen.left, screen.right - kPanelWidest));
    placed.top = keep(origin.top, screen.top, std::max(screen.top, screen.bottom - kPanelHeight));
    return placed;
}

OsdRequest ClassifyOsdRequest(int panelKind, int osdKind, bool previewing, ClientSize client)
{
    // Tested first, so a wrong panel kind removes the display even if the request is otherwise
    // unusable. The later tests leave a shown display alone.
    if ((panelKind != PANEL_TV && panelKind != PANEL_FULLSCREEN) || osdKind == OSD_HIDE) return OsdRequest::Remove;
    if (osdKind < OSD_CHANNEL || osdKind > OSD_DIGITS) return OsdRequest::Ignore;
    if (!previewing) return OsdRequest::Ignore;
    if (client.width < kOsdMinClientWidth || client.height < kOsdMinClientHeight) return OsdRequest::Ignore;
    return OsdRequest::Replace;
}
