// Where the viewer's control panels keep their buttons, as the skin painter
// and the panels both see it: per panel class the button rectangles (index =
// button id), the face each button is drawn with, which skin bitmap that face
// comes from, and what the button stands for. The panels add behaviour to the
// same tables; the painter draws each button's symbol at its face.
#pragma once

#include "platform/types.h"

#include <span>
#include <vector>

// The panel classes, in the order of their global pointers.
enum class PanelClass {
    TvBar,          // CTVBAR: live, tuner, with FM button
    NoFmTvBar,      // CNOFMTVBAR
    TvSeBar,        // CTVSEBAR: live, composite or S-video, with FM button
    NoFmTvSeBar,    // CNOFMTVSEBAR
    FullScreenBar,  // CFSCRBAR: the full-screen strip
    // The recording and FM panels: switched to, laid out elsewhere.
    VcrTvBar,
    NoFmVcrTvBar,
    VcrSeBar,
    NoFmVcrSeBar,
    FmBar,
};
inline constexpr PanelClass kAllPanelClasses[] = {PanelClass::TvBar, PanelClass::NoFmTvBar, PanelClass::TvSeBar,
                                                  PanelClass::NoFmTvSeBar, PanelClass::FullScreenBar};

// What a button stands for: its symbol on the face and, in the panels, its action.
enum class PanelSymbol {
    None,
    Power,
    WindowSize,
    ModeTv,
    ModeFm,
    ModeCd,
    ModeVcr,
    Minimize,
    About,
    Help,
    Mute,
    VolumeDown,
    VolumeUp,
    VideoConfig,
    AudioConfig,
    FullScreen,
    Preview16,
    ChannelLoop,
    ExternalSource,
    TvSource,
    SvideoSource,
    Snapshot,
    AlwaysOnTop,
    NumberPad,
    ChannelUp,
    ChannelDown,
    Digit,
    Pause,
    DisplayStyle,
    HidePanel,
    // The FM panel's own buttons.
    FmConfig,
    FmAutoScan,
    FmByFrequency,
    FmMemory,
    FmSeekDown,
    FmSeekUp,
    FmByPreset,
    // The recording panels' transport.
    Play,
    Record,
    RecordPause,
    Stop,
};

// The skin bitmap a face is copied from, and how its coordinates map there.
enum class FaceZone {
    None,     // no pressed or hover look
    Left,     // 174 / 176 at the same place
    Right,    // the class's right-half bitmaps at x - 255
    Pad,      // 1153 / 1155 at y - 91
    ModeRow,  // 179 / 180 at x - 14, y - 65
    Strip,    // 148 at x + 417 - W, 149 at x + 640 - W
};

// Skin bitmap ids of the panels.
namespace panelbmp {
inline constexpr int LeftNormal = 173;
inline constexpr int LeftPressed = 174;
inline constexpr int LeftHover = 176;
inline constexpr int TvRightNormal = 108;
inline constexpr int TvRightPressed = 110;
inline constexpr int TvRightHover = 116;
inline constexpr int VideoRightNormal = 118;
inline constexpr int VideoRightPressed = 120;
inline constexpr int VideoRightHover = 119;
inline constexpr int PadNormal = 1156;
inline constexpr int PadPressed = 1153;
inline constexpr int PadHover = 1155;
inline constexpr int ModeRowNormal = 181;
inline constexpr int ModeRowPressed = 179;
inline constexpr int ModeRowHover = 180;
inline constexpr int LitTv = 172;
inline constexpr int MuteLamp = 168;
inline constexpr int TopMostMark = 192;
inline constexpr int StripNormal = 150;
inline constexpr int StripPressed = 148;
inline constexpr int StripHover = 149;
inline constexpr int StripMute = 170;
inline constexpr int FmRightNormal = 121;
inline constexpr int FmRightPressed = 123;
inline constexpr int FmRightHover = 122;
inline constexpr int LitFm = 183;
inline constexpr int VcrTvRightNormal = 127;
inline constexpr int VcrTvRightPressed = 129;
inline constexpr int VcrTvRightHover = 128;
inline constexpr int VcrVideoRightNormal = 132;
inline constexpr int VcrVideoRightPressed = 130;
inline constexpr int VcrVideoRightHover = 131;
inline constexpr int LitVcr = 178;
inline constexpr int VcrPadPressed = 117;
inline constexpr int VcrPadNormal = 177;
inline constexpr int VcrPadHover = 1154;
}  // namespace panelbmp

inline constexpr int kPanelLeftWidth = 255;
inline constexpr int kPanelHalfHeight = 93;
inline constexpr int kPanelHeight = 91;
inline constexpr int kPadPanelHeight = 129;
inline constexpr int kStripHeight = 33;

struct PanelButtonLayout {
    int id;
    PanelSymbol symbol;
    int digit;      // Digit buttons only
    RECT hit;       // as the table gives it; strip x counts from the right edge when negative
    RECT hover;     // the face; empty: the button has no look of its own
    RECT pressed;   // where the pressed look goes
    int pressedDy;  // source row of the pressed look relative to `pressed`
    FaceZone zone;
    int tooltip;  // string id, 0 for none
};

struct PanelLayout {
    PanelClass panelClass;
    const char* className;  // "CTVBAR"
    const char* title;      // window title
    int width;              // 0: the screen's width (the strip)
    int buttonCount;        // entries of m_rcButtons, entry 0 included
    RECT whole;             // entry 0
    bool withFm;
    bool tuner;    // a TV panel (channel controls, number entry)
    bool modeRow;  // the FM button is covered by the mode row
    int rightNormal, rightPressed, rightHover;
    POINT topMostMark;              // x < 0: the class has no always-on-top button
    bool recording = false;         // a recording panel
    int litMode = panelbmp::LitTv;  // the lit mode button and where it goes
    POINT litModeAt{13, 65};
    int padNormal = panelbmp::PadNormal, padPressed = panelbmp::PadPressed, padHover = panelbmp::PadHover;
    std::vector<PanelButtonLayout> buttons;  // ids 1..buttonCount-1 in order
    std::vector<int> bitmapIds;              // every bitmap the class draws
};

const PanelLayout& PanelLayoutOf(PanelClass panelClass);

// Where the panel hit-tests a button: its face where it has one (the table's
// hit rectangles disagree with the drawn faces by a pixel or two in places,
// and a click should land where the button is seen), else the hit rectangle.
// `screenWidth` resolves the strip's right-edge coordinates.
RECT PanelHitRect(const PanelButtonLayout& button, int screenWidth = 0);
// A face rectangle, right-edge coordinates resolved.
RECT ResolvePanelRect(const RECT& rect, int screenWidth);
// Where a face's look is copied from in its zone's pressed or hover bitmap.
POINT FaceSource(FaceZone zone, const RECT& face, bool pressed, int pressedDy, int screenWidth);
