/*
 * Checks the viewer's plain decision functions by calling them with fixed values and comparing the
 * answers, so no window or device is needed. The longer sets of cases are tables run through one
 * loop, whose failure message names the inputs. They cover the choice of panel, the size and input
 * mappings, the lookup of video standard names, window and panel placement, and the answer to an
 * on-screen display request. Values on both sides of a limit pin down where it lies.
 */
#include "tv/mainwnd/panellogic.h"

#include "tv/mainwnd/viewlogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PanelChoiceTest, KindInputAndFamilyPickOnePanel)
{
    // Kind 3 is none of the four named kinds: they all give a panel for input 0 and style 1, and 3
    // gives none. FM has a panel only with a non-zero style.
    struct Case {
        int kind;
        int input;
        int tunerStyle;
        PanelOrNone panel;
    };
    const std::vector<Case> cases{
        {PANEL_TV, 0, 1, PanelClass::TvBar},
        {PANEL_TV, 1, 1, PanelClass::TvSeBar},
        {PANEL_TV, 2, 1, PanelClass::TvSeBar},
        {PANEL_TV, 0, 0, PanelClass::NoFmTvBar},
        {PANEL_TV, 2, 0, PanelClass::NoFmTvSeBar},
        {PANEL_VCR, 0, 1, PanelClass::VcrTvBar},
        {PANEL_VCR, 1, 1, PanelClass::VcrSeBar},
        {PANEL_VCR, 0, 0, PanelClass::NoFmVcrTvBar},
        {PANEL_VCR, 2, 0, PanelClass::NoFmVcrSeBar},
        {PANEL_FM, 0, 1, PanelClass::FmBar},
        {PANEL_FM, 2, 1, PanelClass::FmBar},
        {PANEL_FM, 0, 0, std::nullopt},
        {PANEL_FULLSCREEN, 0, 1, PanelClass::FullScreenBar},
        {PANEL_FULLSCREEN, 1, 0, PanelClass::FullScreenBar},
        {3, 0, 1, std::nullopt},
        {PANEL_TV, 0, 7, PanelClass::TvBar},  // any non-zero style
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChoosePanel(c.kind, c.input, c.tunerStyle), c.panel)
            << "kind " << c.kind << " input " << c.input << " style " << c.tunerStyle;
}

TEST(PanelChoiceTest, RecordingSizesAndBoxInputs)
{
    EXPECT_EQ(RecordingClientSize(0), (ClientSize{176, 144}));
    EXPECT_EQ(RecordingClientSize(1), (ClientSize{320, 240}));
    EXPECT_EQ(RecordingClientSize(2), (ClientSize{640, 480}));
    // An unlisted number falls back to 320x240, the result for 1.
    EXPECT_EQ(RecordingClientSize(9), (ClientSize{320, 240}));
    EXPECT_EQ(BoxVideoSource(0), 2);
    EXPECT_EQ(BoxVideoSource(1), 3);
    EXPECT_EQ(BoxVideoSource(2), 1);
    EXPECT_EQ(BoxVideoSource(5), 0);
    EXPECT_EQ(NextVideoSource(0), 1);
    EXPECT_EQ(NextVideoSource(1), 2);
    EXPECT_EQ(NextVideoSource(2), 0);
    // The cycle is 0, 1, 2, 0; a value outside it, such as -3, restarts at 0.
    EXPECT_EQ(NextVideoSource(-3), 0);
}

TEST(VideoStandardNameTest, NamesMatchInTableOrder)
{
    struct Case {
        const char* name;
        int index;  // 0: no match
    };
    // Most names match as prefixes and the first match wins, so SECAMDK has to come before SECAM:
    // "SECAMDKX" gives 4, while "SECAMD" falls through to 5. NTSC must match whole, so "NTSCX"
    // gives nothing. Case counts.
    const std::vector<Case> cases{
        {"NTSC", 1},    {"NTSCX", 0},    {"NTSCJ", 2},           {"NTSCJX", 2}, {"PALM", 3},   {"PALMX", 3},
        {"SECAMDK", 4}, {"SECAMDKX", 4}, {"SECAM", 5},           {"SECAMX", 5}, {"SECAMD", 5}, {"PALBG", 6},
        {"PALBGX", 6},  {"PALI", 7},     {"PALDK", 8},           {"PALN", 9},   {"PAL", 0},    {"", 0},
        {"ntsc", 0},    {"SECA", 0},     {"NTSCJ-long-name", 2},
    };
    for (const Case& c : cases) {
        // Matches are numbered from 1, which leaves 0 free to mean no match.
        auto index = VideoStandardIndex(c.name);
        EXPECT_EQ(index.value_or(0), c.index) << c.name;
    }
}

TEST(LiveLayoutTest, SmallWindowsGrowToTheMinimum)
{
    struct Case {
        ClientSize in;
        ClientSize out;
    };
    // Width and height are clamped separately. A width of 277 is kept, but 276 becomes 278, so the
    // limit tested and the size given differ by one; likewise 262 stays and 261 becomes 263.
    const std::vector<Case> cases{
        {{200, 200}, {278, 263}}, {{277, 262}, {277, 262}}, {{276, 261}, {278, 263}},
        {{640, 100}, {640, 263}}, {{100, 480}, {278, 480}}, {{640, 480}, {640, 480}},
    };
    for (const Case& c : cases) EXPECT_EQ(ClampLiveClientSize(c.in), c.out) << c.in.width << "x" << c.in.height;

    // The border counts on both sides: 278 + 2 * 3 = 284 and 263 + 2 * 4 = 271.
    EXPECT_EQ(LiveMinimumTrackSize(0, 1, 3, 4), (ClientSize{284, 271}));
    EXPECT_EQ(LiveMinimumTrackSize(2, 0, 0, 0), (ClientSize{278, 263}));
    EXPECT_FALSE(LiveMinimumTrackSize(2, 1, 0, 0));
    EXPECT_FALSE(LiveMinimumTrackSize(1, 0, 0, 0));
}

TEST(LiveLayoutTest, PanelsOpenUnderTheWindowsRightEdge)
{
    RECT origin = PanelOrigin(RECT{100, 50, 640, 480}, 2, 3);
    // The last two RECT members act as width and height, and 481 is the panel's width. The side
    // border counts twice, the bottom one twice: 263 and 536 here.
    EXPECT_EQ(origin.left, 100 + 640 + 4 - 481);
    EXPECT_EQ(origin.top, 50 + 480 + 6);
}

// The smallest window near the screen's left edge would put the panel at
// x -97: it stays on the screen, and an origin already on it is kept.
TEST(LiveLayoutTest, ThePanelStaysOnTheScreen)
{
    const RECT screen{0, 0, 1024, 768};
    struct Case {
        const char* what;
        RECT client;
        LONG left;
        LONG top;
    };
    // Past the right edge the origin 900 + 640 - 481 = 1059 is pulled back to 1024 - 481 = 543;
    // below the bottom 980 becomes 768 - 91 = 677.
    const Case cases[] = {
        {"smallest window at x 100", RECT{100, 50, 284, 269}, 0, 50 + 269},
        {"on the screen", RECT{300, 50, 640, 480}, 300 + 640 - 481, 50 + 480},
        {"past the right edge", RECT{900, 50, 640, 480}, 1024 - 481, 50 + 480},
        {"below the bottom", RECT{100, 500, 640, 480}, 100 + 640 - 481, 768 - 91},
        {"a second screen to the left", RECT{-700, 50, 284, 269}, 0, 50 + 269},
    };
    for (const Case& c : cases) {
        const RECT placed = KeepPanelOnScreen(PanelOrigin(c.client, 0, 0), screen);
        EXPECT_EQ(placed.left, c.left) << c.what;
        EXPECT_EQ(placed.top, c.top) << c.what;
    }
    // A screen narrower than the panel: its left edge.
    EXPECT_EQ(KeepPanelOnScreen(RECT{-50, 10, 0, 0}, RECT{0, 0, 400, 300}).left, 0);
}

TEST(OsdRequestTest, OnlyThePreviewingLiveOrFullScreenLayoutShowsADisplay)
{
    struct Case {
        int panelKind;
        int osdKind;
        bool previewing;
        ClientSize client;
        OsdRequest request;
    };
    // Without a preview the request is ignored. A TV picture under 320 wide or 240 high ignores it
    // too, as does the unknown kind 7, whereas VCR and FM remove what is showing.
    const std::vector<Case> cases{
        {PANEL_TV, OSD_CHANNEL, true, {640, 480}, OsdRequest::Replace},
        {PANEL_FULLSCREEN, OSD_DIGITS, true, {1280, 800}, OsdRequest::Replace},
        {PANEL_TV, OSD_HIDE, true, {640, 480}, OsdRequest::Remove},
        {PANEL_VCR, OSD_VOLUME, true, {640, 480}, OsdRequest::Remove},
        {PANEL_FM, OSD_CHANNEL, true, {640, 480}, OsdRequest::Remove},
        {PANEL_TV, OSD_CHANNEL, false, {640, 480}, OsdRequest::Ignore},
        {PANEL_TV, OSD_VOLUME, true, {319, 480}, OsdRequest::Ignore},
        {PANEL_TV, OSD_VOLUME, true, {320, 239}, OsdRequest::Ignore},
        {PANEL_TV, OSD_VOLUME, true, {320, 240}, OsdRequest::Replace},
        {PANEL_TV, 7, true, {640, 480}, OsdRequest::Ignore},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyOsdRequest(c.panelKind, c.osdKind, c.previewing, c.client), c.request)
            << "kind " << c.panelKind << " osd " << c.osdKind << " " << c.client.width << "x" << c.client.height;
}

}  // namespace
