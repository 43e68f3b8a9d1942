/*
 * Builds the button tables of the control panels and turns their entries into screen rectangles
 * and bitmap positions. A live or recording panel is a left half joined to a right half, and the
 * join numbers the buttons on, so the order of the entries fixes their ids. The full-screen strip
 * and the FM panel are written out with ids of their own. PanelLayoutOf builds the tables on first
 * use and hands out references to them; PanelHitRect and FaceSource then work on single entries
 * and keep no state.
 */
#include "tv/res/panel_layout.h"

#include <stdexcept>

namespace {

using S = PanelSymbol;
using Z = FaceZone;

constexpr RECT R(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }
// F takes a width and height where R takes the far edges: F(223, 9, 25, 18) is the same rectangle
// as R(223, 9, 248, 27).
constexpr RECT F(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

// One face rectangle serves for both the hover and the pressed look. A button whose two faces
// differ, such as Pause in TvRight, has to be written out in full.
PanelButtonLayout B(int id, S symbol, RECT hit, RECT face, Z zone, int tooltip, int pressedDy = 0)
{
    return {id, symbol, 0, hit, face, face, pressedDy, zone, tooltip};
}

// The left half is the same on every live panel: power, the mode buttons,
// minimise, information, help, mute and volume.
std::vector<PanelButtonLayout> LeftHalf(bool modeRow, RECT aboutHit)
{
    // Gives 14 buttons with the FM mode button and 13 in the mode-row form, so a right half starts
    // at id 15 or 14.
    std::vector<PanelButtonLayout> b{
        B(1, S::Power, R(223, 9, 248, 27), F(223, 9, 25, 18), Z::Left, 4),
        B(2, S::WindowSize, R(264, 38, 288, 61), F(264, 38, 24, 24), Z::Right, 18),
        // The panel is in TV mode already: the lit button has no look to change to.
        B(3, S::ModeTv, R(13, 65, 56, 82), RECT{}, Z::None, 11),
    };
    if (modeRow) {
        // Without the FM button, CD takes id 4 and a place between TV and VCR. Its faces come from
        // the separate mode-row bitmaps, hence the zone of its own.
        b.push_back(B(4, S::ModeCd, R(80, 65, 122, 82), F(81, 65, 43, 17), Z::ModeRow, 13));
        b.push_back(B(5, S::ModeVcr, R(146, 65, 189, 82), F(146, 65, 43, 17), Z::Left, 14));
    } else {
        b.push_back(B(4, S::ModeFm, R(58, 65, 101, 82), F(58, 65, 43, 17), Z::Left, 12));
        b.push_back(B(5, S::ModeCd, R(102, 65, 144, 82), F(102, 65, 43, 17), Z::Left, 13));
        b.push_back(B(6, S::ModeVcr, R(146, 65, 189, 82), F(146, 65, 43, 17), Z::Left, 14));
    }
    // Carries on after the mode buttons, so Minimize is 6 in the mode-row form and 7 otherwise.
    int id = static_cast<int>(b.size()) + 1;
    b.push_back(B(id++, S::Minimize, R(203, 32, 215, 44), F(203, 32, 12, 12), Z::Left, 17));
    b.push_back(B(id++, S::About, aboutHit, F(219, 32, 12, 12), Z::Left, 15));
    b.push_back(B(id++, S::Help, R(235, 32, 247, 44), F(235, 32, 12, 12), Z::Left, 16));
    b.push_back(B(id++, S::Mute, R(200, 48, 248, 64), F(200, 48, 48, 16), Z::Left, 9));
    b.push_back(B(id++, S::VolumeDown, R(200, 69, 218, 84), F(200, 69, 18, 15), Z::Left, 8));
    b.push_back(B(id++, S::VolumeUp, R(231, 69, 248, 84), F(231, 69, 18, 15), Z::Left, 7));
    b.push_back(B(id++, S::VideoConfig, R(289, 38, 313, 61), F(289, 38, 24, 24), Z::Right, 19));
    b.push_back(B(id++, S::AudioConfig, R(314, 38, 338, 61), F(314, 38, 24, 24), Z::Right, 20));
    return b;
}

// Overwrites whatever ids the entries had, which is why the right halves are written with id 0.
void Renumber(std::vector<PanelButtonLayout>& buttons, int firstId)
{
    for (auto& b : buttons) b.id = firstId++;
}

// The order here decides the ids. After a left half of 14, FullScreen is 15, the pad keys are 26
// to 35, Pause is 36 and DisplayStyle 37; a button added in between moves those behind it.
std::vector<PanelButtonLayout> TvRight(bool modeRow)
{
    std::vector<PanelButtonLayout> b{
        B(0, S::FullScreen, R(368, 38, 390, 60), F(368, 38, 22, 22), Z::Right, 2),
        B(0, S::Preview16, R(392, 38, 415, 60), F(392, 38, 23, 22), Z::Right, 22),
        B(0, S::ChannelLoop, R(422, 38, 444, 60), F(422, 38, 22, 22), Z::Right, 23),
        B(0, S::ExternalSource, R(314, 61, 338, 85), F(314, 61, 24, 24), Z::Right, 24),
        B(0, S::TvSource, R(289, 61, 313, 85), F(289, 61, 24, 24), Z::Right, 25),
        B(0, S::SvideoSource, R(264, 61, 288, 85), F(264, 61, 24, 24), Z::Right, 26),
        // The pressed looks of these two sit one row higher in the bitmap.
        B(0, S::Snapshot, R(367, 62, 389, 83), F(367, 62, 22, 21), Z::Right, 27, -1),
        B(0, S::AlwaysOnTop, R(393, 62, 415, 83), F(393, 62, 22, 21), Z::Right, 29, -1),
        B(0, S::NumberPad, R(422, 62, 444, 84), F(422, 60, 22, 24), Z::Right, 30),
        B(0, S::ChannelUp, R(451, 40, 472, 57), F(451, 40, 21, 17), Z::Right, 5),
        // ... and this one's one row lower.
        B(0, S::ChannelDown, R(451, 66, 472, 84), F(451, 66, 21, 22), Z::Right, 6, 1),
    };
    static constexpr RECT kPadHits[10] = {
        R(59, 94, 94, 117),   R(95, 94, 129, 117),  R(130, 94, 164, 117), R(165, 94, 199, 117), R(200, 94, 235, 117),
        R(236, 94, 271, 117), R(272, 94, 307, 117), R(308, 94, 344, 117), R(345, 94, 380, 117), R(381, 94, 417, 117)};
    static constexpr int kPadFaceX[10] = {58, 94, 130, 164, 200, 236, 273, 310, 346, 382};
    for (int i = 0; i < 10; ++i) {
        PanelButtonLayout pad = B(0, S::Digit, kPadHits[i], F(kPadFaceX[i], 94, 35, 23), Z::Pad, 0);
        // The keys run 1 to 9 and then 0: the last one has i = 9, and (9 + 1) % 10 = 0.
        pad.digit = (i + 1) % 10;
        b.push_back(pad);
    }
    if (modeRow) {
        // The family without FM has one button fewer before the pad, so its
        // id 35 stays empty and pause and display style keep ids 36 and 37.
        b.push_back({0, S::None, 0, RECT{}, RECT{}, RECT{}, 0, Z::None, 0});
    }
    // The two faces lie one pixel apart in each direction, which B cannot express, so the entry is
    // spelled out.
    PanelButtonLayout pause{0, S::Pause, 0,  R(343, 38, 364, 60), F(343, 38, 21, 22), F(344, 39, 21, 21),
                            0, Z::Right, 152};
    PanelButtonLayout style{0, S::DisplayStyle, 0,  R(343, 62, 365, 84), F(343, 62, 22, 22), F(344, 63, 22, 22),
                            0, Z::Right,        153};
    if (modeRow) {
        pause.hit = R(343, 38, 365, 59);
        style.hit = R(344, 63, 365, 84);
    }
    b.push_back(pause);
    b.push_back(style);
    return b;
}

// The source buttons come first here, unlike in TvRight, so the same symbol has another id on the
// video panel: FullScreen is 18 with FM, not 15. Look buttons up by symbol, not by id.
std::vector<PanelButtonLayout> VideoRight()
{
    return {
        B(0, S::ExternalSource, R(314, 61, 338, 85), F(314, 61, 24, 24), Z::Right, 24),
        B(0, S::TvSource, R(289, 61, 313, 85), F(289, 61, 24, 24), Z::Right, 25),
        B(0, S::SvideoSource, R(264, 61, 288, 85), F(264, 61, 24, 24), Z::Right, 26),
        B(0, S::FullScreen, R(359, 37, 384, 61), F(359, 37, 25, 25), Z::Right, 2),
        B(0, S::Snapshot, R(359, 60, 384, 85), F(359, 60, 25, 25), Z::Right, 27),
        B(0, S::AlwaysOnTop, R(385, 60, 409, 85), F(385, 60, 25, 25), Z::Right, 29),
    };
}

std::vector<PanelButtonLayout> Concat(std::vector<PanelButtonLayout> left, std::vector<PanelButtonLayout> right)
{
    // Must run before the insert, while left.size() still counts the left half alone: 13 buttons
    // there make the first right one 14.
    Renumber(right, static_cast<int>(left.size()) + 1);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Lists only the bitmaps this layout draws from: the pad's for a tuner panel, the mode row's for
// one without FM. It reads the right-half ids from the layout, so those must be set before the
// call.
std::vector<int> LiveBitmaps(const PanelLayout& l)
{
    std::vector<int> ids{l.rightNormal,        l.rightPressed,        l.rightHover,        panelbmp::MuteLamp,
                         panelbmp::LeftNormal, panelbmp::LeftPressed, panelbmp::LeftHover, panelbmp::LitTv};
    if (l.tuner) ids.insert(ids.end(), {panelbmp::PadPressed, panelbmp::PadNormal, panelbmp::PadHover});
    if (l.modeRow) ids.insert(ids.end(), {panelbmp::ModeRowPressed, panelbmp::ModeRowNormal, panelbmp::ModeRowHover});
    ids.push_back(panelbmp::TopMostMark);
    return ids;
}

PanelLayout Live(PanelClass c, const char* name, bool tuner, bool withFm)
{
    PanelLayout l;
    l.panelClass = c;
    l.className = name;
    l.title = tuner ? "USB TV Panel" : "USB Video Panel";
    l.width = tuner ? 481 : 455;
    l.withFm = withFm;
    l.tuner = tuner;
    l.modeRow = !withFm;
    l.rightNormal = tuner ? panelbmp::TvRightNormal : panelbmp::VideoRightNormal;
    l.rightPressed = tuner ? panelbmp::TvRightPressed : panelbmp::VideoRightPressed;
    l.rightHover = tuner ? panelbmp::TvRightHover : panelbmp::VideoRightHover;
    l.topMostMark = tuner ? POINT{393, 62} : POINT{385, 62};
    l.whole = tuner ? R(0, 0, 505, 91) : R(0, 0, 479, 91);
    // The live TV panel's information button is a pixel wider than its
    // face; the video panel's is not.
    RECT aboutHit = tuner ? R(219, 32, 232, 44) : R(219, 32, 231, 44);
    // Both halves must get the same modeRow. The blank entry in TvRight makes up for exactly the
    // one button that LeftHalf leaves out.
    l.buttons = Concat(LeftHalf(l.modeRow, aboutHit), tuner ? TvRight(l.modeRow) : VideoRight());
    // One more than the entries, so that an array of this size can be indexed by id with slot 0
    // unused. Both live TV panels have 37 entries and a count of 38.
    l.buttonCount = static_cast<int>(l.buttons.size()) + 1;
    l.bitmapIds = LiveBitmaps(l);
    return l;
}

PanelLayout Strip()
{
    PanelLayout l;
    l.panelClass = PanelClass::FullScreenBar;
    l.className = "CFSCRBAR";
    l.title = "USB FullScreen Panel";
    l.width = 0;
    l.withFm = true;
    l.tuner = true;
    l.modeRow = false;
    l.rightNormal = l.rightPressed = l.rightHover = 0;
    // Used by the layouts without an AlwaysOnTop button, which have no place for its mark.
    l.topMostMark = POINT{-1, -1};
    l.whole = RECT{};
    // Negative x counts from the screen's right edge.
    l.buttons = {
        B(1, S::HidePanel, R(-25, 10, -9, 26), F(-25, 10, 16, 16), Z::Strip, 48),
        B(2, S::ChannelUp, R(-63, 5, -33, 30), F(-63, 6, 29, 27), Z::Strip, 49),
        B(3, S::ChannelDown, R(-110, 5, -81, 30), F(-110, 6, 29, 27), Z::Strip, 50),
        B(4, S::VolumeUp, R(-146, 5, -118, 30), F(-146, 6, 29, 27), Z::Strip, 51),
        B(5, S::VolumeDown, R(-194, 5, -164, 30), F(-194, 6, 29, 27), Z::Strip, 52),
        B(6, S::Mute, R(-228, 5, -199, 30), F(-228, 6, 29, 27), Z::Strip, 53),
        B(7, S::ChannelLoop, R(-260, 5, -236, 30), F(-260, 6, 24, 24), Z::Strip, 54),
        B(8, S::SvideoSource, R(-334, 6, -310, 30), F(-334, 6, 24, 24), Z::Strip, 55),
        B(9, S::TvSource, R(-308, 6, -284, 30), F(-308, 6, 24, 24), Z::Strip, 56),
        B(10, S::ExternalSource, R(-284, 6, -260, 30), F(-284, 6, 24, 24), Z::Strip, 57),
        B(11, S::AudioConfig, R(-359, 6, -335, 30), F(-359, 6, 24, 24), Z::Strip, 58),
        B(12, S::Snapshot, R(-384, 6, -360, 30), F(-384, 6, 24, 24), Z::Strip, 60),
    };
    // The twelve buttons above plus slot 0. This is not computed, so it has to change along with
    // the list.
    l.buttonCount = 13;
    l.bitmapIds = {panelbmp::StripNormal, panelbmp::StripPressed, panelbmp::StripHover, panelbmp::StripMute};
    return l;
}

// The FM panel: the live panels' left half with FM lit, the radio's own
// right half, and the number pad always shown.
PanelLayout FmLayout()
{
    // The left side is written out and not taken from LeftHalf, because this panel has no
    // WindowSize, VideoConfig or AudioConfig button and its ids differ: ModeTv is 2 here and 3 on
    // the live panels.
    PanelLayout l;
    l.panelClass = PanelClass::FmBar;
    l.className = "CFmBar";
    l.title = "USB FM Panel";
    l.width = 479;
    l.withFm = true;
    l.tuner = false;
    l.modeRow = false;
    l.rightNormal = panelbmp::FmRightNormal;
    l.rightPressed = panelbmp::FmRightPressed;
    l.rightHover = panelbmp::FmRightHover;
    l.topMostMark = POINT{-1, -1};
    // Takes in the pad's height, since the pad is part of this panel at all times.
    l.whole = RECT{0, 0, 479, kPadPanelHeight};
    l.buttons = {
        B(1, S::Power, R(223, 9, 248, 27), F(223, 9, 25, 18), Z::Left, 4),
        B(2, S::ModeTv, R(13, 65, 56, 82), F(13, 65, 43, 17), Z::Left, 11),
        // FM mode is on: the lit button has no look to change to.
        B(3, S::ModeFm, R(58, 65, 101, 82), RECT{}, Z::None, 12),
        B(4, S::ModeCd, R(102, 65, 144, 82), F(102, 65, 43, 17), Z::Left, 13),
        B(5, S::ModeVcr, R(146, 65, 189, 82), F(146, 65, 43, 17), Z::Left, 14),
        B(6, S::Minimize, R(203, 32, 215, 44), F(203, 32, 12, 12), Z::Left, 17),
        B(7, S::About, R(219, 32, 231, 44), F(219, 32, 12, 12), Z::Left, 15),
        B(8, S::Help, R(235, 32, 247, 44), F(235, 32, 12, 12), Z::Left, 16),
        B(9, S::Mute, R(200, 48, 248, 64), F(200, 48, 48, 16), Z::Left, 9),
        B(10, S::VolumeDown, R(200, 69, 218, 84), F(200, 69, 18, 15), Z::Left, 8),
        B(11, S::VolumeUp, R(231, 69, 248, 84), F(231, 69, 18, 15), Z::Left, 7),
        B(12, S::FmConfig, R(264, 38, 288, 61), F(264, 38, 24, 24), Z::Right, 38),
        B(13, S::FmAutoScan, R(330, 38, 354, 61), F(330, 38, 24, 24), Z::Right, 39),
        B(14, S::ChannelLoop, R(355, 38, 379, 61), F(355, 38, 24, 24), Z::Right, 40),
        B(15, S::FmByFrequency, R(421, 38, 445, 61), F(421, 38, 24, 24), Z::Right, 45),
        B(16, S::FmMemory, R(264, 61, 288, 85), F(264, 61, 24, 24), Z::Right, 41),
        B(17, S::FmSeekDown, R(330, 61, 354, 85), F(330, 61, 24, 24), Z::Right, 42),
        B(18, S::FmSeekUp, R(355, 61, 379, 85), F(355, 61, 24, 24), Z::Right, 43),
        B(19, S::FmByPreset, R(421, 61, 445, 85), F(421, 61, 24, 24), Z::Right, 44),
        B(20, S::ChannelUp, R(451, 39, 471, 57), F(451, 39, 20, 18), Z::Right, 46),
        B(21, S::ChannelDown, R(451, 67, 471, 84), F(451, 67, 20, 18), Z::Right, 47),
    };
    static constexpr RECT kPadHits[10] = {
        R(59, 94, 94, 117),   R(95, 94, 129, 117),  R(130, 94, 164, 117), R(165, 94, 199, 117), R(200, 94, 235, 117),
        R(236, 94, 271, 117), R(272, 94, 307, 117), R(308, 94, 344, 117), R(345, 94, 380, 117), R(381, 94, 417, 117)};
    static constexpr int kPadFaceX[10] = {58, 94, 130, 164, 200, 236, 273, 310, 346, 382};
    for (int i = 0; i < 10; ++i) {
        // The pad carries on from id 21 and ends at 31, which with slot 0 gives the count of 32
        // below.
        PanelButtonLayout pad = B(22 + i, S::Digit, kPadHits[i], F(kPadFaceX[i], 94, 35, 23), Z::Pad, 0);
        pad.digit = (i + 1) % 10;
        l.buttons.push_back(pad);
    }
    l.buttonCount = 32;
    l.litMode = panelbmp::LitFm;
    l.litModeAt = POINT{58, 65};
    // The pad bitmaps are named here directly: LiveBitmaps adds them only for a tuner layout, and
    // this one has tuner false.
    l.bitmapIds = {panelbmp::LeftNormal,     panelbmp::LeftPressed,  panelbmp::LeftHover, panelbmp::FmRightNormal,
                   panelbmp::FmRightPressed, panelbmp::FmRightHover, panelbmp::LitFm,     panelbmp::MuteLamp,
                   panelbmp::PadNormal,      panelbmp::PadPressed,   panelbmp::PadHover};
    return l;
}

// RECT{} is empty by this test, which is how a button without a face is told apart. It also holds
// for the strip's negative coordinates, as -9 is still greater than -25.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The recording panels' left half: the live one with the VCR mode lit
// instead of the TV mode.
std::vector<PanelButtonLayout> VcrLeft(bool withFm, bool tuner)
{
    std::vector<PanelButtonLayout> b = LeftHalf(!withFm, R(219, 32, 231, 44));
    // Buttons are matched by symbol because ids shift with the FM button: ModeVcr is 6 with it and
    // 5 without. ModeTv gets back the face that LeftHalf left out, and ModeVcr gives up its own
    // because it is now the lit mode.
    for (auto& button : b) {
        if (button.symbol == S::ModeTv) button.hover = button.pressed = F(13, 65, 43, 17), button.zone = Z::Left;
        if (button.symbol == S::ModeVcr) button.hover = button.pressed = RECT{}, button.zone = Z::None;
        if (button.symbol == S::Power && tuner && withFm) button.hit = R(233, 9, 248, 27);
        if (button.symbol == S::ModeFm && tuner) button.hit = R(58, 68, 101, 82);
    }
    return b;
}

std::vector<PanelButtonLayout> VcrTvRight()
{
    // Play comes first, so it takes the first id after the left half. No blank entry evens out the
    // family without FM, so its ids stay one lower to the end of the pad.
    std::vector<PanelButtonLayout> b{
        B(0, S::Play, R(342, 38, 367, 61), F(342, 38, 24, 24), Z::Right, 72),
        B(0, S::Record, R(367, 38, 391, 61), F(367, 38, 24, 24), Z::Right, 73),
        B(0, S::ChannelLoop, R(396, 38, 420, 61), F(396, 38, 24, 24), Z::Right, 75),
        B(0, S::ExternalSource, R(314, 61, 338, 85), F(314, 61, 24, 24), Z::Right, 24),
        B(0, S::TvSource, R(289, 61, 313, 85), F(289, 61, 24, 24), Z::Right, 25),
        B(0, S::SvideoSource, R(264, 61, 288, 85), F(264, 61, 24, 24), Z::Right, 26),
        B(0, S::RecordPause, R(342, 61, 366, 85), F(342, 61, 24, 24), Z::Right, 76),
        B(0, S::Stop, R(367, 61, 391, 85), F(367, 61, 24, 24), Z::Right, 77),
        B(0, S::NumberPad, R(396, 61, 420, 85), F(396, 61, 24, 24), Z::Right, 78),
        B(0, S::ChannelUp, R(426, 40, 447, 58), F(426, 40, 21, 18), Z::Right, 5),
        B(0, S::ChannelDown, R(426, 66, 447, 83), F(426, 66, 21, 18), Z::Right, 6),
    };
    // This pad lies ten to twelve pixels further left than the live one and has its own bitmaps,
    // so hit edges and faces have to be changed together with those.
    static constexpr int kLeft[10] = {47, 83, 118, 153, 188, 224, 260, 296, 333, 369};
    static constexpr int kRight[10] = {82, 117, 152, 187, 223, 259, 295, 332, 368, 405};
    static constexpr int kFaceX[10] = {48, 83, 118, 153, 189, 225, 261, 298, 334, 370};
    for (int i = 0; i < 10; ++i) {
        PanelButtonLayout pad = B(0, S::Digit, R(kLeft[i], 94, kRight[i], 117), F(kFaceX[i], 94, 35, 23), Z::Pad, 0);
        pad.digit = (i + 1) % 10;
        b.push_back(pad);
    }
    return b;
}

// withFm changes only the hit area of the first button, which reaches down to 91 instead of 85
// without FM; order and ids do not depend on it.
std::vector<PanelButtonLayout> VcrVideoRight(bool withFm)
{
    return {
        B(0, S::ExternalSource, withFm ? R(314, 61, 338, 85) : R(314, 61, 338, 91), F(314, 61, 24, 24), Z::Right, 24),
        B(0, S::TvSource, R(289, 61, 313, 85), F(289, 61, 24, 24), Z::Right, 25),
        B(0, S::SvideoSource, R(264, 61, 288, 85), F(264, 61, 24, 24), Z::Right, 26),
        B(0, S::Play, R(359, 37, 384, 61), F(359, 37, 25, 25), Z::Right, 72),
        B(0, S::Record, R(385, 37, 409, 61), F(385, 37, 25, 25), Z::Right, 73),
        B(0, S::RecordPause, R(359, 62, 383, 85), F(359, 62, 25, 25), Z::Right, 76),
        B(0, S::Stop, R(384, 62, 408, 85), F(384, 62, 25, 25), Z::Right, 77),
    };
}

PanelLayout Vcr(PanelClass c, const char* name, bool tuner, bool withFm)
{
    PanelLayout l;
    l.panelClass = c;
    l.className = name;
    l.title = tuner ? "USB VCR-TV Panel" : "USB VCR Video Panel";
    l.width = 455;
    l.withFm = withFm;
    l.tuner = tuner;
    l.modeRow = !withFm;
    l.recording = true;
    l.rightNormal = tuner ? panelbmp::VcrTvRightNormal : panelbmp::VcrVideoRightNormal;
    l.rightPressed = tuner ? panelbmp::VcrTvRightPressed : panelbmp::VcrVideoRightPressed;
    l.rightHover = tuner ? panelbmp::VcrTvRightHover : panelbmp::VcrVideoRightHover;
    l.topMostMark = POINT{-1, -1};
    l.whole = R(0, 0, 479, 91);
    l.litMode = panelbmp::LitVcr;
    l.litModeAt = POINT{146, 65};
    l.padNormal = panelbmp::VcrPadNormal;
    l.padPressed = panelbmp::VcrPadPressed;
    l.padHover = panelbmp::VcrPadHover;
    // With FM the tuner panel gets 14 + 21 entries and the video panel 14 + 7, so the counts are
    // 36 and 22; without FM each is one lower.
    l.buttons = Concat(VcrLeft(withFm, tuner), tuner ? VcrTvRight() : VcrVideoRight(withFm));
    l.buttonCount = static_cast<int>(l.buttons.size()) + 1;
    l.bitmapIds = {l.rightNormal,        l.rightPressed,        l.rightHover,        panelbmp::MuteLamp,
                   panelbmp::LeftNormal, panelbmp::LeftPressed, panelbmp::LeftHover, panelbmp::LitVcr};
    // Takes the pad ids from the fields set above, so this has to stay below them.
    if (tuner) l.bitmapIds.insert(l.bitmapIds.end(), {l.padPressed, l.padNormal, l.padHover});
    if (l.modeRow)
        l.bitmapIds.insert(l.bitmapIds.end(),
                           {panelbmp::ModeRowPressed, panelbmp::ModeRowNormal, panelbmp::ModeRowHover});
    return l;
}

}  // namespace

const PanelLayout& PanelLayoutOf(PanelClass panelClass)
{
    // Indexed by the enumerator's value, so the entries must stand in the order of PanelClass. The
    // array is built once, on the first call, and lives until the program ends, so callers may
    // keep the reference.
    static const PanelLayout kLayouts[] = {
        Live(PanelClass::TvBar, "CTVBAR", true, true),
        Live(PanelClass::NoFmTvBar, "CNOFMTVBAR", true, false),
        Live(PanelClass::TvSeBar, "CTVSEBAR", false, true),
        Live(PanelClass::NoFmTvSeBar, "CNOFMTVSEBAR", false, false),
        Strip(),
        Vcr(PanelClass::VcrTvBar, "CVCRTVBAR", true, true),
        Vcr(PanelClass::NoFmVcrTvBar, "CNOFMVCRTVBAR", true, false),
        Vcr(PanelClass::VcrSeBar, "CVCRSEBAR", false, true),
        Vcr(PanelClass::NoFmVcrSeBar, "CNOFMVCRSEBAR", false, false),
    };
    static const PanelLayout kFm = FmLayout();
    // Has to come before the index check, because the FM layout is not in the array.
    if (panelClass == PanelClass::FmBar) return kFm;
    const auto index = static_cast<std::size_t>(panelClass);
    // A value outside the array throws instead of reading past its end; a negative one turns into
    // a huge index and is caught as well.
    if (index >= std::size(kLayouts)) throw std::out_of_range("panel class");
    return kLayouts[index];
}

// Only a negative x is counted from the right edge: on a screen 1024 wide, -25 to -9 becomes 999
// to 1015. Zero stays the left edge, so a rectangle ending exactly at the right edge cannot be
// written this way. Top and bottom pass through.
RECT ResolvePanelRect(const RECT& r, int screenWidth)
{
    RECT out = r;
    if (r.left < 0) out.left = screenWidth + r.left;
    if (r.right < 0) out.right = screenWidth + r.right;
    return out;
}

RECT PanelHitRect(const PanelButtonLayout& button, int screenWidth)
{
    // The hover face's rectangle wins wherever there is one. The hit field counts only for entries
    // without a face, such as the lit mode button; for the blank entry the result is empty and
    // holds no point.
    return ResolvePanelRect(IsEmpty(button.hover) ? button.hit : button.hover, screenWidth);
}

// Turns a face's place on the panel into its top left corner in the bitmap of its zone, since each
// bitmap covers just one part of the panel. pressedDy shifts the pressed look alone: ChannelDown
// on the live TV panel is read from row 67 when pressed and from row 66 otherwise.
POINT FaceSource(FaceZone zone, const RECT& face, bool pressed, int pressedDy, int screenWidth)
{
    const int dy = pressed ? pressedDy : 0;
    switch (zone) {
    case FaceZone::Left: return {face.left, face.top + dy};
    case FaceZone::Right: return {face.left - kPanelLeftWidth, face.top + dy};
    case FaceZone::Pad: return {face.left, face.top - kPanelHeight + dy};
    // The mode-row bitmap starts at panel position 14, 65, so the CD face at 81, 65 is read from
    // 67, 0.
    case FaceZone::ModeRow: return {face.left - 14, face.top - 65 + dy};
    case FaceZone::Strip: {
        const int x = ResolvePanelRect(face, screenWidth).left;
        // The screen width added by ResolvePanelRect is taken off again, so the source does not
        // depend on the screen. The mute face at -228 is read from 640 - 228 = 412, or from 417 -
        // 228 = 189 when pressed.
        return {x - screenWidth + (pressed ? 417 : 640), face.top + dy};
    }
    case FaceZone::None: break;
    }
    return {0, 0};
}
