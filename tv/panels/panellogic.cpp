/*
 * Decides how a control panel answers mouse, keys and timers and which texts it shows; the main
 * window, the panel's own window and the other panels are reached through interfaces. Button
 * actions from mouse and keys meet in RunSymbol, which asks the extension first, then applies the
 * recording rules, then the common ones. Mouse state, panel place and pad state are globals shared
 * between panels. A change of panel goes through LeaveFor, after which the old object still
 * finishes its caller's steps. Start must follow construction, since it restores the pad, selects
 * the channel and starts the clock.
 */
#include "tv/panels/panellogic.h"

#include "common/window_titles.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/winmsg.h"
#include "tv/panels/panelstrings.h"
#include "tv/panels/recordingcontrol.h"
#include "tv/panels/textchange.h"

#include <cstdio>
#include <filesystem>

namespace {

// The text fields' places.
constexpr RECT kChannelField{23, 14, 191, 28};
constexpr RECT kAudioField{23, 29, 191, 43};
constexpr RECT kClockField{23, 44, 191, 58};
constexpr RECT kChannelNameField{272, 16, 440, 31};
// FormatClockLine produces 22 visible characters and a line feed, so cutting at 22 keeps the line
// feed out of the drawn text.
constexpr std::size_t kClockDrawn = 22;
constexpr std::size_t kChannelNameDrawn = 28;

using KP = KeyPolicy;
using KA = KeyAction;
using PS = PanelSymbol;

// The live TV panels' keys. M, the arrows and the digits show their button
// held until key-up; E, V, S and F5 show none.
constexpr KeyBinding kTvKeys[] = {
    {panelkey::Left, KP::EveryThird, KA::Button, PS::VolumeDown, true},
    {panelkey::Right, KP::EveryThird, KA::Button, PS::VolumeUp, true},
    {panelkey::Up, KP::Once, KA::Button, PS::ChannelUp, true},
    {panelkey::Down, KP::Once, KA::Button, PS::ChannelDown, true},
    {panelkey::M, KP::Once, KA::Button, PS::Mute, true},
    {panelkey::E, KP::Once, KA::Button, PS::ExternalSource, false},
    {panelkey::V, KP::Once, KA::Button, PS::SvideoSource, false},
    {panelkey::S, KP::Once, KA::Snapshot, PS::Snapshot, false},
    {panelkey::F5, KP::Once, KA::Button, PS::FullScreen, false},
    {panelkey::F, KP::Once, KA::PauseOnTuner, PS::None, false},
    {panelkey::F3, KP::EveryMessage, KA::OsdChannelVolume, PS::None, false},
    {panelkey::Escape, KP::Once, KA::Nothing, PS::None, false},
};

// The video-input panels: no channel keys, no number entry.
constexpr KeyBinding kVideoKeys[] = {
    {panelkey::Left, KP::EveryThird, KA::Button, PS::VolumeDown, true},
    {panelkey::Right, KP::EveryThird, KA::Button, PS::VolumeUp, true},
    {panelkey::M, KP::Once, KA::Button, PS::Mute, true},
    {panelkey::E, KP::Once, KA::Button, PS::ExternalSource, false},
    {panelkey::V, KP::Once, KA::Button, PS::SvideoSource, false},
    {panelkey::T, KP::Once, KA::Button, PS::TvSource, false},
    {panelkey::S, KP::Once, KA::Snapshot, PS::Snapshot, false},
    {panelkey::F5, KP::Once, KA::Button, PS::FullScreen, false},
};

// The tuner recording panels: no snapshot, no freeze, no full screen.
constexpr KeyBinding kVcrTvKeys[] = {
    {panelkey::Left, KP::EveryThird, KA::Button, PS::VolumeDown, true},
    {panelkey::Right, KP::EveryThird, KA::Button, PS::VolumeUp, true},
    {panelkey::Up, KP::Once, KA::Button, PS::ChannelUp, true},
    {panelkey::Down, KP::Once, KA::Button, PS::ChannelDown, true},
    {panelkey::M, KP::Once, KA::Button, PS::Mute, true},
    {panelkey::E, KP::Once, KA::Button, PS::ExternalSource, false},
    {panelkey::V, KP::Once, KA::Button, PS::SvideoSource, false},
    {panelkey::F5, KP::Once, KA::Nothing, PS::None, false},
    {panelkey::Escape, KP::Once, KA::Nothing, PS::None, false},
};

// The video-input recording panels.
constexpr KeyBinding kVcrVideoKeys[] = {
    {panelkey::Left, KP::EveryThird, KA::Button, PS::VolumeDown, true},
    {panelkey::Right, KP::EveryThird, KA::Button, PS::VolumeUp, true},
    {panelkey::E, KP::Once, KA::Button, PS::ExternalSource, true},
    {panelkey::M, KP::Once, KA::Button, PS::Mute, true},
    {panelkey::T, KP::Once, KA::Button, PS::TvSource, true},
    {panelkey::V, KP::Once, KA::Button, PS::SvideoSource, true},
};

// The full-screen strip: one volume level per press, and the keys that
// leave full screen.
constexpr KeyBinding kStripKeys[] = {
    {panelkey::Return, KP::EveryMessage, KA::ExitFullScreen, PS::None, false},
    {panelkey::Escape, KP::EveryMessage, KA::ExitFullScreen, PS::None, false},
    {panelkey::F5, KP::EveryMessage, KA::ExitFullScreen, PS::None, false},
    {panelkey::Left, KP::Once, KA::VolumeStep, PS::VolumeDown, true},
    {panelkey::Right, KP::Once, KA::VolumeStep, PS::VolumeUp, true},
    {panelkey::Up, KP::Once, KA::Button, PS::ChannelUp, true},
    {panelkey::Down, KP::Once, KA::Button, PS::ChannelDown, true},
    {panelkey::E, KP::Once, KA::Button, PS::ExternalSource, true},
    {panelkey::V, KP::Once, KA::Button, PS::SvideoSource, true},
    {panelkey::T, KP::Once, KA::Button, PS::TvSource, true},
    {panelkey::M, KP::Once, KA::Button, PS::Mute, true},
    {panelkey::S, KP::EveryMessage, KA::Snapshot, PS::Snapshot, false},
    {panelkey::F, KP::Once, KA::Nothing, PS::None, false},
    {panelkey::F3, KP::EveryMessage, KA::OsdChannelVolume, PS::None, false},
};

// The FM panel acts once per press on every key, volume included.
constexpr KeyBinding kFmKeys[] = {
    {panelkey::Left, KP::Once, KA::Button, PS::VolumeDown, true},
    {panelkey::Right, KP::Once, KA::Button, PS::VolumeUp, true},
    {panelkey::Up, KP::Once, KA::Button, PS::ChannelUp, true},
    {panelkey::Down, KP::Once, KA::Button, PS::ChannelDown, true},
    {panelkey::M, KP::Once, KA::Button, PS::Mute, true},
};

}  // namespace

// Binding takes the first entry that matches a key, so a later entry for a key already in the
// table would have no effect. The FM panel returns early with its own digits, and the rules
// further down do not touch it.
std::vector<KeyBinding> PanelKeyBindings(PanelClass panelClass)
{
    const PanelLayout& layout = PanelLayoutOf(panelClass);
    std::vector<KeyBinding> keys;
    if (panelClass == PanelClass::FmBar) {
        keys.assign(std::begin(kFmKeys), std::end(kFmKeys));
        for (int d = 0; d <= 9; ++d) {
            keys.push_back({panelkey::Digit0 + static_cast<UINT>(d), KP::Once, KA::DigitEntry, PS::Digit, true, d});
            keys.push_back({panelkey::Numpad0 + static_cast<UINT>(d), KP::Once, KA::DigitEntry, PS::Digit, true, d});
        }
        return keys;
    }
    if (panelClass == PanelClass::FullScreenBar)
        keys.assign(std::begin(kStripKeys), std::end(kStripKeys));
    else if (layout.recording && layout.tuner)
        keys.assign(std::begin(kVcrTvKeys), std::end(kVcrTvKeys));
    else if (layout.recording)
        keys.assign(std::begin(kVcrVideoKeys), std::end(kVcrVideoKeys));
    else if (layout.tuner)
        keys.assign(std::begin(kTvKeys), std::end(kTvKeys));
    else
        keys.assign(std::begin(kVideoKeys), std::end(kVideoKeys));
    // The video panel without FM draws no button for the volume keys.
    if (panelClass == PanelClass::NoFmTvSeBar)
        for (KeyBinding& k : keys)
            if (k.policy == KP::EveryThird) k.drawn = false;
    // The table for tuner recording panels holds no F3, so this class gets the key here.
    if (panelClass == PanelClass::NoFmVcrTvBar)
        keys.push_back({panelkey::F3, KP::EveryMessage, KA::OsdChannelVolume, PS::None, false});
    if (layout.tuner) {
        // Digits and keypad digits: once per press and per entry; the strip
        // draws no pad key.
        const bool drawn = panelClass != PanelClass::FullScreenBar;
        for (int d = 0; d <= 9; ++d) {
            keys.push_back({panelkey::Digit0 + static_cast<UINT>(d), KP::Once, KA::DigitEntry, PS::Digit, drawn, d});
            keys.push_back({panelkey::Numpad0 + static_cast<UINT>(d), KP::Once, KA::DigitEntry, PS::Digit, drawn, d});
        }
    }
    return keys;
}

// Channel 7 of "TV Cable" gives "TV Cable CH       007"; the zeros keep the number three
// characters wide.
std::string FormatChannelLine(const std::string& groupName, int channel)
{
    char number[8];
    std::snprintf(number, sizeof number, "%03d", channel);
    return groupName + " CH       " + number;
}

std::string FormatClockLine(const std::tm& local)
{
    std::tm t = local;
    // Chosen before the hour is changed below: 13 becomes 1 PM, 12 stays 12 PM and 0 becomes 12
    // AM.
    const char* suffix = t.tm_hour >= 12 ? "PM" : "AM";
    if (t.tm_hour > 12) t.tm_hour -= 12;
    if (t.tm_hour == 0) t.tm_hour = 12;
    // asctime's layout, "Mon Dec 14 11:40:19 2026\n", kept to its first 19 characters.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char line[48];
    // The double remainder keeps the table index in range even for a negative field: a weekday of
    // -1 gives (-1 + 7) % 7 = 6.
    std::snprintf(line, sizeof line, "%.3s %.3s%3d %.2d:%.2d:%.2d %s\n", kDays[((t.tm_wday % 7) + 7) % 7],
                  kMonths[((t.tm_mon % 12) + 12) % 12], t.tm_mday % 100, t.tm_hour, t.tm_min, t.tm_sec, suffix);
    return line;
}

// Every source other than 0 counts as a video input, so composite and S-video share one panel
// class. Style 0 picks the family without FM.
PanelClass LivePanelClass(int tunerStyle, int videoSource)
{
    const bool noFm = tunerStyle == 0;
    if (videoSource == 0) return noFm ? PanelClass::NoFmTvBar : PanelClass::TvBar;
    return noFm ? PanelClass::NoFmTvSeBar : PanelClass::TvSeBar;
}

PanelClass RecordingPanelClass(int tunerStyle, int videoSource)
{
    const bool noFm = tunerStyle == 0;
    if (videoSource == 0) return noFm ? PanelClass::NoFmVcrTvBar : PanelClass::VcrTvBar;
    return noFm ? PanelClass::NoFmVcrSeBar : PanelClass::VcrSeBar;
}

PanelLogic::PanelLogic(PanelClass panelClass, IPanelHost& host, IPanelWindow& window, IPanelSwitcher& panels,
                       int screenWidth, IRecordingHost* recorder)
    : m_layout(PanelLayoutOf(panelClass)), m_keys(PanelKeyBindings(panelClass)), m_host(host), m_window(window),
      m_panels(panels), m_screenWidth(screenWidth)
{
    // The other methods test this pointer, so a recording panel made without a recorder still
    // shows and switches, but its recording buttons only spring back.
    if (m_layout.recording && recorder)
        m_recording = std::make_unique<RecordingControl>(panelClass, host, *recorder, window);
    // Button ids index this table, so buttonCount must be larger than each id. Entries without a
    // symbol keep an empty rectangle, which ButtonAt cannot hit.
    m_rcButtons.assign(static_cast<std::size_t>(m_layout.buttonCount), RECT{});
    m_rcButtons[0] = IsStrip() ? RECT{0, 0, m_screenWidth, kStripHeight} : m_layout.whole;
    for (const auto& b : m_layout.buttons) {
        if (b.symbol == PanelSymbol::None) continue;
        m_rcButtons[static_cast<std::size_t>(b.id)] = PanelHitRect(b, m_screenWidth);
    }
    g_nPanelButtonState = PANEL_BUTTON_FREE;
    if (!IsStrip()) {
        g_rcPanel.right = g_rcPanel.left + m_layout.width;
        g_rcPanel.bottom = g_rcPanel.top + kPanelHeight;
    }
    if (m_layout.tuner) m_nEntryValue = m_host.GetCurrentChannel();
}

PanelLogic::~PanelLogic() = default;

// Returns a reference into the globals, so live panels share one pad state and recording panels
// another. In the family with FM, 0 is hidden and 1 shown; in the family without it, 2 is hidden
// and 3 shown.
int& PanelLogic::PadState() const { return m_layout.recording ? g_nVcrPadState : g_nTvPadState; }

// With an extension, its own Start runs and only the clock is added here. The strip has neither
// clock nor texts and stops after resetting its input flag.
void PanelLogic::Start()
{
    if (m_ext) {
        m_ext->Start();
        ArmClock();
        m_clockRunning = true;
        UpdateClock();
        return;
    }
    if (IsStrip()) {
        m_bExternalInput = false;
        return;
    }
    if (m_layout.tuner) {
        // A pad that was shown when this panel was last built comes back.
        const int shownState = IsNoFm() ? 3 : 1;
        int& pad = PadState();
        // The recording pad's state starts in its own family's range.
        if (m_layout.recording && IsNoFm() && pad < 2) pad = 2;
        if (m_layout.recording && !IsNoFm() && pad > 1) pad = 0;
        if (pad == shownState) {
            // Set back to hidden so that the toggle turns the pad on and resizes the window:
            // without FM, 3 becomes 2 and the toggle makes it 3 again. Without this step the
            // toggle would hide the pad.
            pad = shownState - 1;
            ToggleNumberPad();
        }
    }
    // The window takes the capture size and the graph is built for it.
    if (m_layout.recording) m_host.EnterCaptureLayout(true, false);
    // Tunes the channel the host already holds, which also fills the channel line and the name for
    // the first paint.
    if (m_layout.tuner) SelectChannel(m_host.GetCurrentChannel(), true);
    ArmClock();
    m_clockRunning = true;
    UpdateClock();
}

int PanelLogic::Width() const { return IsStrip() ? m_screenWidth : m_layout.width; }

bool PanelLogic::PadShown() const
{
    if (m_layout.panelClass == PanelClass::FmBar) return true;
    if (!m_layout.tuner || IsStrip()) return false;
    return IsNoFm() ? PadState() == 3 : PadState() == 1;
}

int PanelLogic::Height() const
{
    if (IsStrip()) return kStripHeight;
    return PadShown() ? kPadPanelHeight : kPanelHeight;
}

// Slot 0 holds the whole panel and is skipped, because 0 is the answer for no button. Right and
// bottom edges are exclusive, and where rectangles overlap the lowest id wins.
int PanelLogic::ButtonAt(int x, int y) const
{
    for (std::size_t id = 1; id < m_rcButtons.size(); ++id) {
        const RECT& r = m_rcButtons[id];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return static_cast<int>(id);
    }
    return 0;
}

const PanelButtonLayout* PanelLogic::Button(int id) const
{
    for (const auto& b : m_layout.buttons)
        if (b.id == id && b.symbol != PanelSymbol::None) return &b;
    return nullptr;
}

int PanelLogic::IdOf(PanelSymbol symbol) const
{
    for (const auto& b : m_layout.buttons)
        if (b.symbol == symbol) return b.id;
    return 0;
}

// Concerns the look alone: RunButton does not ask it, so the Mute button still works while the
// sound is muted and this returns false.
bool PanelLogic::LookAllowed(int id) const
{
    const PanelButtonLayout* b = Button(id);
    if (!b || b->zone == FaceZone::None) return false;
    if (b->symbol == PanelSymbol::Mute && m_host.IsMuted()) return false;
    if (b->symbol == PanelSymbol::AlwaysOnTop && m_host.IsTopMost()) return false;
    // Pad keys are drawn only while the pad is.
    if (b->zone == FaceZone::Pad && !PadShown()) return false;
    if (Locked(id)) return false;
    return true;
}

// While a tuner recording panel records, only RecordPause and Stop stay usable, so its other
// buttons cannot change channel or input during the recording. Id 0 is never locked, but an
// unknown id is. Recording panels for the video inputs are never locked.
bool PanelLogic::Locked(int id) const
{
    if (!m_layout.recording || !m_layout.tuner || !m_recording || !m_recording->IsRecording() || id == 0) return false;
    const PanelButtonLayout* b = Button(id);
    return !b || (b->symbol != PanelSymbol::RecordPause && b->symbol != PanelSymbol::Stop);
}

// A button held by a key goes before the mouse, so while such a key is down the button under the
// pointer is not reported as pressed.
int PanelLogic::PressedId() const
{
    if (m_nKeyButtonId != 0) return m_nKeyButtonId;
    return g_nPanelButtonState == PANEL_BUTTON_HELD ? m_nHoverId : 0;
}

int PanelLogic::HoverLookId() const { return g_nPanelButtonState == PANEL_BUTTON_HOVER ? m_nHoverId : 0; }

// ---- mouse ------------------------------------------------------------------

void PanelLogic::OnMouseMove(int x, int y)
{
    if (g_bDialogOpen && !IsStrip()) {
        m_nHoverId = 0;
        return;
    }
    const int id = ButtonAt(x, y);
    if (Locked(id)) {
        m_nHoverId = 0;
        return;
    }
    // The strip is not repainted while the pointer stays on one button; the other panels
    // invalidate the button on each move.
    if (IsStrip() && id != 0 && id == m_nHoverId) return;
    if (id != 0) {
        if (id != m_nHoverId && m_nHoverId != 0) Invalidate(m_rcButtons[static_cast<std::size_t>(m_nHoverId)]);
        m_nHoverId = id;
        // A held press survives the move to another button, so the release runs the button then
        // under the pointer, not the one pressed first. Moving off all buttons sets the state to
        // free and drops the press.
        if (g_nPanelButtonState != PANEL_BUTTON_HELD) g_nPanelButtonState = PANEL_BUTTON_HOVER;
        Invalidate(m_rcButtons[static_cast<std::size_t>(id)]);
    } else {
        m_nHoverId = 0;
        g_nPanelButtonState = PANEL_BUTTON_FREE;
        if (IsStrip()) Invalidate(RECT{});
    }
    if (m_nHoverId != m_nPaintedHoverId && m_nPaintedHoverId != 0)
        Invalidate(m_rcButtons[static_cast<std::size_t>(m_nPaintedHoverId)]);
}

// Gets no coordinates and relies on the hover id from the last OnMouseMove. With a dialog open the
// id is cleared, so the release that follows finds no button either.
void PanelLogic::OnLButtonDown()
{
    if (g_bDialogOpen) {
        m_nHoverId = 0;
        return;
    }
    if (m_nHoverId != 0) DrawButtonDown(m_nHoverId);
    // Away from the buttons the press drags the panel; the strip stays put.
    if (g_nPanelButtonState == PANEL_BUTTON_FREE && !IsStrip()) m_window.StartDrag();
}

void PanelLogic::OnLButtonUp()
{
    if (g_bDialogOpen) {
        m_nHoverId = 0;
        return;
    }
    if (m_nHoverId == 0) return;
    // Checked again because the hover id may date from before the recording began.
    if (Locked(m_nHoverId)) {
        m_nHoverId = 0;
        return;
    }
    RunButton(m_nHoverId);
}

void PanelLogic::DrawButtonDown(int id)
{
    m_nHoverId = id;
    g_nPanelButtonState = PANEL_BUTTON_HELD;
    Invalidate(m_rcButtons[static_cast<std::size_t>(id)]);
}

void PanelLogic::DrawButtonUp()
{
    g_nPanelButtonState = PANEL_BUTTON_FREE;
    Invalidate(RECT{});
}

void PanelLogic::ActionDone()
{
    // DrawButtonUp sets the free state, so the acted state has to be written after it. In that
    // state the mouse shows no button as hovered or pressed, and a press starts no drag until a
    // mouse move changes it.
    DrawButtonUp();
    g_nPanelButtonState = PANEL_BUTTON_ACTED;
}

void PanelLogic::RunButton(int id)
{
    const PanelButtonLayout* b = Button(id);
    if (!b) return;
    RunSymbol(*b, false);
}

// ---- keys -------------------------------------------------------------------

bool PanelLogic::Once(int buttonId)
{
    // One counter guards all keys that act once per press. Repeats of a held key find it set and
    // are dropped, and so is a second such key pressed before a key-up. OnKeyUp clears it; Digit
    // can clear it sooner.
    if (m_nKeyRepeat != 0) return false;
    m_nKeyRepeat = 1;
    if (buttonId != 0) {
        m_nKeyButtonId = buttonId;
        DrawButtonDown(buttonId);
    }
    return true;
}

const KeyBinding* PanelLogic::Binding(UINT key) const
{
    for (const KeyBinding& k : m_keys)
        if (k.key == key) return &k;
    return nullptr;
}

void PanelLogic::OnKeyDown(UINT key)
{
    if (g_bDialogOpen) {
        m_nHoverId = 0;
        return;
    }
    // Every key is dropped here while a tuner recording panel records, so pausing and stopping are
    // left to the mouse.
    if (m_layout.recording && m_layout.tuner && m_recording && m_recording->IsRecording()) {
        m_nHoverId = 0;
        return;
    }
    const KeyBinding* k = Binding(key);
    if (!k) return;
    const int id = k->symbol == PanelSymbol::Digit ? DigitId(k->digit) : IdOf(k->symbol);
    switch (k->policy) {
    case KeyPolicy::EveryMessage: RunKey(*k); return;
    // The counter runs 0, 1, 2, 3, so messages 1, 4 and 7 of a held key change the volume, while
    // the volume display is refreshed on each message.
    case KeyPolicy::EveryThird:
        // Held volume keys: the first message, then every third repeat.
        if (m_nKeyRepeat % 3 == 0) m_host.SetVolume(k->symbol == PanelSymbol::VolumeUp);
        ++m_nKeyRepeat;
        if (k->drawn) {
            m_nKeyButtonId = id;
            DrawButtonDown(id);
        }
        m_host.ShowOSD(PANEL_OSD_VOLUME, 0);
        return;
    case KeyPolicy::Once:
        // Passing 0 runs the key without drawing a button as pressed.
        if (Once(k->drawn ? id : 0)) RunKey(*k);
        return;
    }
}

void PanelLogic::RunKey(const KeyBinding& k)
{
    switch (k.action) {
    case KeyAction::Button:
        // IdOf gives 0 for a symbol the layout lacks; Button then finds nothing and the key has no
        // effect on that panel.
        if (const PanelButtonLayout* b = Button(IdOf(k.symbol))) RunSymbol(*b, true);
        return;
    case KeyAction::DigitEntry: Digit(k.digit, true); return;
    case KeyAction::VolumeStep:
        m_host.SetVolume(k.symbol == PanelSymbol::VolumeUp);
        m_host.ShowOSD(PANEL_OSD_VOLUME, 0);
        return;
    case KeyAction::PauseOnTuner:
        if (m_host.VideoSource() == 0) m_host.TogglePause();
        return;
    case KeyAction::Snapshot: Snapshot(); return;
    case KeyAction::OsdChannelVolume: m_host.ShowOSD(PANEL_OSD_CHANNEL_VOLUME, 0); return;
    case KeyAction::ExitFullScreen: ExitFullScreen(); return;
    case KeyAction::Nothing: return;
    }
}

int PanelLogic::DigitId(int digit) const
{
    for (const auto& b : m_layout.buttons)
        if (b.symbol == PanelSymbol::Digit && b.digit == digit) return b.id;
    return 0;
}

// The key is not compared, so the release of any key ends the press. When no button was drawn for
// it, DrawButtonUp is skipped and the mouse state stays as it is.
void PanelLogic::OnKeyUp(UINT /*key*/)
{
    if (g_bDialogOpen) {
        m_nHoverId = 0;
        return;
    }
    if (m_nKeyButtonId != 0) DrawButtonUp();
    m_nKeyRepeat = 0;
    m_nKeyButtonId = 0;
}

// ---- timers, moving, closing ---------------------------------------------------

void PanelLogic::OnTimer(UINT id)
{
    // The extension sees each tick first, and a true answer keeps the tick from the handling
    // below.
    if (m_ext && m_ext->OnTimer(id)) return;
    if (id == kStatusTimer && m_recording) {
        m_recording->OnStatusTick();
    } else if (id == kClockTimer && !IsStrip()) {
        UpdateClock();
        // Each tick arms the next one from the current time, so a late tick does not push the
        // following ones back.
        if (m_clockRunning) ArmClock();
    } else if (id == kEntryTimer && m_nEntryTimer != 0) {
        // The entry is closed before SelectChannel, which returns without tuning while
        // m_nEntryTimer is set. Typing 1 and then waiting thus selects channel 1.
        m_nEntryDigits = 0;
        m_nEntryTimer = 0;
        m_window.KillTimer(kEntryTimer);
        SelectChannel(m_nEntryValue, true);
    }
}

// Only the corner is kept; right and bottom depend on the pad and are worked out again in
// GetPanelRect. The strip returns at once, so its place never replaces that of the movable panels.
void PanelLogic::OnMove(int left, int top)
{
    if (IsStrip()) return;
    g_rcPanel.left = left;
    g_rcPanel.top = top;
}

// An unfinished number entry is dropped, not tuned. Clearing m_clockRunning stops a tick already
// on its way from arming the clock again, and lets OnShowAgain restart it.
void PanelLogic::OnClose()
{
    if (m_clockRunning) m_window.KillTimer(kClockTimer);
    m_clockRunning = false;
    if (m_nEntryTimer != 0) {
        m_window.KillTimer(kEntryTimer);
        m_nEntryTimer = 0;
        m_nEntryDigits = 0;
    }
}

// The running check keeps a panel that was never closed from starting its clock twice.
void PanelLogic::OnShowAgain()
{
    if (IsStrip() || m_clockRunning) return;
    ArmClock();
    m_clockRunning = true;
    UpdateClock();
}

RECT PanelLogic::GetPanelRect()
{
    g_rcPanel.right = g_rcPanel.left + Width();
    g_rcPanel.bottom = g_rcPanel.top + Height();
    return g_rcPanel;
}

// ---- texts ---------------------------------------------------------------------

// The clock's timer is set for the next change of second, not on a
// period: the thread wakes once a second for a text that changes once.
void PanelLogic::ArmClock()
{
    m_window.SetTimer(kClockTimer,
                      MsToNextChange(static_cast<DWORD>(quil::CurrentClock().LocalMillisecond()), kClockStepMs));
}

// Only a change is redrawn.
void PanelLogic::UpdateClock()
{
    std::string clock = FormatClockLine(quil::CurrentClock().LocalNow());
    if (clock == m_strClock) return;
    m_strClock = std::move(clock);
    Invalidate(kClockField);
}

void PanelLogic::UpdateAudioText()
{
    if (m_layout.tuner)
        m_strAudio = m_host.IsMuted() ? "Mute    " : "TVAudio  ";
    else
        m_strAudio = m_host.IsMuted() ? "Mute         " : "";
    Invalidate(kAudioField);
}

void PanelLogic::UpdateChannelDisplay(int channel)
{
    // This is more than display: EnterDigit extends m_nEntryValue and SelectChannel tunes it, so
    // the assignment has to come before both.
    m_nEntryValue = channel;
    if (m_layout.recording) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", channel);
        const std::string group = m_host.GroupName(m_host.GetCurrentGroup());
        m_strChannel = (m_host.IsMuted() ? "MUTE " + group : group) + " CH  " + number;
    } else {
        m_strChannel = FormatChannelLine(m_host.GroupName(m_host.GetCurrentGroup()), channel);
    }
    Invalidate(kChannelField);
}

void PanelLogic::UpdateChannelName()
{
    m_strChannelName = m_host.GetCurrentChannelName();
    Invalidate(kChannelNameField);
}

std::vector<PanelLogic::TextField> PanelLogic::TextFields() const
{
    if (IsStrip()) return {};
    if (m_ext) return m_ext->TextFields(m_strClock);
    std::vector<TextField> fields;
    if (m_layout.tuner) {
        fields.push_back({kChannelField, m_strChannel});
    } else {
        fields.push_back(
            {kChannelField, PanelString(m_host.VideoSource() == 1 ? panelstr::External : panelstr::Svideo)});
    }
    // A recording panel made without a recorder shows a fixed text in place of the recorder's
    // status.
    if (m_layout.recording)
        fields.push_back({kAudioField, m_recording ? m_recording->Status() : PanelString(panelstr::CaptureMessages)});
    else
        fields.push_back({kAudioField, m_strAudio});
    fields.push_back({kClockField, m_strClock.substr(0, kClockDrawn)});
    if (m_layout.tuner) fields.push_back({kChannelNameField, m_strChannelName.substr(0, kChannelNameDrawn)});
    return fields;
}

// ---- number entry ------------------------------------------------------------------

int PanelLogic::EnterDigit(int digit)
{
    // The first digit starts the timer that closes an unfinished entry. The caller must store the
    // returned value in m_nEntryValue before the next digit arrives.
    if (m_nEntryTimer == 0 && m_nEntryDigits == 0) {
        m_window.SetTimer(kEntryTimer, kEntryMs);
        m_nEntryTimer = static_cast<int>(kEntryTimer);
    }
    ++m_nEntryDigits;
    int value = digit;
    if (m_nEntryDigits == 1) {
        value = digit;
    } else {
        // 1, 2, 5 gives 1, 12 and 125 and ends on the third digit; 4, 5 gives 45 and ends on the
        // second, because 4 is above 1. The largest results are 199 and 99, so the cast to BYTE
        // further down loses nothing.
        value = m_nEntryValue * 10 + digit;
        // A first digit of 2 or more makes a two-digit entry; 0 and 1 three.
        if (m_nEntryDigits >= 3 || m_nEntryValue > 1) {
            m_nEntryTimer = 0;
            m_nEntryDigits = 0;
            m_window.KillTimer(kEntryTimer);
        }
    }
    // The recording panels keep the picture clear of the digits.
    if (!m_layout.recording) m_host.ShowOSD(PANEL_OSD_DIGITS, static_cast<BYTE>(value));
    return value;
}

BOOL PanelLogic::SelectChannel(int channel, bool tune)
{
    // The strip has no text fields. It ignores the channel argument and tunes m_nEntryValue, which
    // Digit must have stored beforehand.
    if (IsStrip()) {
        if (m_nEntryTimer != 0) return FALSE;
        if (tune) m_host.SetChannel(static_cast<BYTE>(m_nEntryValue));
        m_host.SaveGroupChannel();
        return TRUE;
    }
    UpdateChannelDisplay(channel);
    // While the entry is open only the typed digits are shown; tuning, name and the group's saved
    // channel wait for its end.
    if (m_nEntryTimer != 0) return FALSE;
    if (tune) m_host.SetChannel(static_cast<BYTE>(m_nEntryValue));
    // Read back from the host, which may refuse the number; the line then returns to the channel
    // that is really tuned.
    UpdateChannelDisplay(m_host.GetCurrentChannel());
    UpdateChannelName();
    m_host.SaveGroupChannel();
    return TRUE;
}

void PanelLogic::Digit(int digit, bool fromKey)
{
    if (m_ext) {
        const bool goesOn = m_ext->Digit(digit);
        // The extension's answer stands in for the entry timer: true keeps the key guard set,
        // false opens it for the next key.
        if (fromKey) m_nKeyRepeat = goesOn ? 1 : 0;
        return;
    }
    const int value = EnterDigit(digit);
    // On the other panels UpdateChannelDisplay stores the value. The strip skips that, so without
    // this line its second digit would extend an old number.
    if (IsStrip()) m_nEntryValue = value;
    SelectChannel(value, true);
    // The key guard stays set while the entry goes on and opens when the
    // digit completed it.
    if (fromKey) m_nKeyRepeat = m_nEntryTimer != 0 ? 1 : 0;
}

// ---- actions ---------------------------------------------------------------------

void PanelLogic::RunSymbol(const PanelButtonLayout& b, bool fromKey)
{
    if (m_ext && m_ext->RunSymbol(b, fromKey)) return;
    const bool video = !m_layout.tuner;
    // Most actions first show the panel released; a key leaves its button
    // drawn pressed until key-up.
    auto released = [&] {
        if (!fromKey) ActionDone();
    };
    // A return in this block finishes the action, while a break hands it to the common switch
    // below, as with Mute on a recording panel for the video inputs.
    if (m_layout.recording) {
        switch (b.symbol) {
        case PanelSymbol::Play:
            released();
            if (m_recording) m_recording->PlayRecording();
            return;
        case PanelSymbol::Record:
            released();
            if (m_recording) m_recording->StartRecording();
            return;
        case PanelSymbol::RecordPause:
            released();
            if (m_recording) m_recording->PauseRecording();
            return;
        case PanelSymbol::Stop:
            // With the hover id cleared, another release without a mouse move in between runs
            // nothing.
            m_nHoverId = 0;
            released();
            if (m_recording) m_recording->StopRecording();
            return;
        case PanelSymbol::WindowSize:
            released();
            // Must come before the size change, so that no recording is still counted as running
            // when the graph is rebuilt.
            StopBeforeRebuild();
            if (m_recording) m_recording->CycleCaptureSize();
            return;
        case PanelSymbol::VideoConfig:
            released();
            if (m_recording) m_recording->OpenCaptureDialog();
            return;
        case PanelSymbol::ModeTv:
            released();
            LeaveRecording();
            return;
        case PanelSymbol::ModeVcr: released(); return;
        case PanelSymbol::ExternalSource:
        case PanelSymbol::SvideoSource:
            if (!m_layout.tuner) {
                // Both buttons toggle between the inputs, whichever is
                // active; the keys only leave the other input.
                released();
                // This is the input the key may leave. E asks for composite, 1, so it acts while
                // S-video, 2, is active and does nothing when composite already is.
                const int other = b.symbol == PanelSymbol::ExternalSource ? 2 : 1;
                if (!fromKey || m_host.VideoSource() == other) ToggleVideoInput();
                return;
            }
            released();
            SwitchToRecordingInput(b.symbol == PanelSymbol::ExternalSource ? 1 : 2);
            return;
        case PanelSymbol::TvSource:
            // On a tuner panel the common switch takes over, and there the button steps to the
            // next channel group.
            if (m_layout.tuner) break;
            released();
            SwitchToRecordingTuner();
            return;
        case PanelSymbol::Mute:
            if (!m_layout.tuner) break;
            released();
            m_host.ToggleMute();
            m_host.DrawFrameButton(6);
            Invalidate(RECT{});
            // The button puts MUTE in front of the channel line; the key
            // leaves the line until it is next built.
            if (!fromKey) UpdateChannelDisplay(m_host.GetCurrentChannel());
            return;
        default: break;
        }
    }
    switch (b.symbol) {
    case PanelSymbol::None:
    case PanelSymbol::AudioConfig:
    // The FM panel's own buttons act through its extension.
    case PanelSymbol::FmConfig:
    case PanelSymbol::FmAutoScan:
    case PanelSymbol::FmByFrequency:
    case PanelSymbol::FmMemory:
    case PanelSymbol::FmSeekDown:
    case PanelSymbol::FmSeekUp:
    case PanelSymbol::FmByPreset: released(); return;
    case PanelSymbol::Power:
        released();
        PowerOff();
        return;
    case PanelSymbol::WindowSize:
        released();
        CycleWindowSize();
        return;
    case PanelSymbol::ModeTv:
        released();
        if (IsNoFm()) m_host.SetStopSnapshots(false);
        return;
    case PanelSymbol::ModeFm:
        // The FM panel is not part of this build's panel set yet.
        released();
        if (m_panels.CanShow(PanelClass::FmBar)) {
            LeaveFor(PanelClass::FmBar, false, video);
            m_host.TuneFm();
        }
        return;
    case PanelSymbol::ModeCd:
        released();
        LaunchCdPanel();
        return;
    case PanelSymbol::ModeVcr: {
        released();
        if (IsNoFm()) {
            m_host.SetStopSnapshots(true);
            // When the host is already on a video input, this press leads to that input's live
            // panel and not to a recording panel.
            if (!video && m_host.VideoSource() != 0) {
                SwitchToInput(m_host.VideoSource());
                return;
            }
        }
        const PanelClass target = m_layout.tuner ? (IsNoFm() ? PanelClass::NoFmVcrTvBar : PanelClass::VcrTvBar)
                                                 : (IsNoFm() ? PanelClass::NoFmVcrSeBar : PanelClass::VcrSeBar);
        // Nothing is hidden up to here, so a target that cannot be shown leaves this panel in
        // place.
        if (!m_panels.CanShow(target)) return;
        // Has to be read before LeaveFor, because showing the target can create it and the answer
        // would then be lost.
        const bool existed = m_panels.Exists(target);
        if (m_layout.tuner && !IsNoFm()) m_host.SetVideoSource(0);
        m_host.SaveWindowRect();
        LeaveFor(target, true, true);
        // A recording panel enters the recording layout as it is made; one
        // shown again needs it here.
        if (existed) m_host.EnterCaptureLayout(true, false);
        return;
    }
    case PanelSymbol::Minimize:
        released();
        m_window.Minimize();
        return;
    case PanelSymbol::About:
        released();
        m_window.RunAboutBox();
        return;
    case PanelSymbol::Help:
        released();
        OpenHelp();
        return;
    case PanelSymbol::Mute:
        if (IsStrip()) {
            m_host.ToggleMute();
            released();
        } else {
            released();
            m_host.ToggleMute();
        }
        m_host.DrawFrameButton(6);
        m_host.DrawFrameStrip();
        Invalidate(RECT{});
        if (!video) m_host.ShowOSD(PANEL_OSD_VOLUME, 0);
        return;
    case PanelSymbol::VolumeDown:
    case PanelSymbol::VolumeUp:
        released();
        if (b.symbol == PanelSymbol::VolumeUp)
            m_host.VolumeUp();
        else
            m_host.VolumeDown();
        m_host.ShowOSD(PANEL_OSD_VOLUME, 0);
        return;
    case PanelSymbol::VideoConfig:
        released();
        m_host.OpenChannelSetup();
        return;
    case PanelSymbol::FullScreen:
        released();
        m_host.EnterFullScreen();
        return;
    case PanelSymbol::Preview16:
        released();
        m_host.ToggleChannelPreview();
        return;
    case PanelSymbol::ChannelLoop:
        released();
        m_host.RecallChannel();
        if (!IsStrip()) {
            UpdateChannelDisplay(m_host.GetCurrentChannel());
            UpdateChannelName();
        }
        m_host.ShowOSD(PANEL_OSD_CHANNEL, 0);
        return;
    case PanelSymbol::ExternalSource:
    case PanelSymbol::SvideoSource: {
        released();
        // Composite is 1 and S-video is 2, so 3 - source below is the other input: 3 - 1 = 2.
        const int source = b.symbol == PanelSymbol::ExternalSource ? 1 : 2;
        if (IsStrip()) {
            m_host.SetVideoSource(source);
            m_host.SetVideoStandard();
            m_host.SetMute(m_host.IsMuted());
            m_host.ShowOSD(PANEL_OSD_CHANNEL, 0);
            // Remembered for StripTvSource, whose next press then returns to the current group
            // instead of stepping to the next.
            m_bExternalInput = true;
        } else if (video) {
            // Each button only leaves the other input.
            if (m_host.VideoSource() == 3 - source) ToggleVideoInput();
        } else {
            SwitchToInput(source);
        }
        return;
    }
    case PanelSymbol::TvSource:
        if (IsStrip()) {
            StripTvSource(fromKey);
        } else {
            released();
            if (video)
                SwitchToTuner();
            else
                NextGroup();
        }
        return;
    case PanelSymbol::Snapshot:
        released();
        Snapshot();
        return;
    case PanelSymbol::AlwaysOnTop:
        // Unlike the actions that end in ActionDone, this one leaves the state free, because
        // DrawButtonUp runs last.
        g_nPanelButtonState = PANEL_BUTTON_ACTED;
        m_host.ToggleTopMost();
        DrawButtonUp();
        return;
    case PanelSymbol::NumberPad:
        released();
        ToggleNumberPad();
        return;
    case PanelSymbol::ChannelUp:
    case PanelSymbol::ChannelDown:
        released();
        ChannelStep(b.symbol == PanelSymbol::ChannelUp);
        return;
    case PanelSymbol::Digit:
        released();
        Digit(b.digit, false);
        return;
    case PanelSymbol::Pause:
        released();
        m_host.TogglePause();
        return;
    case PanelSymbol::DisplayStyle:
        released();
        // While the recording panel kind is active, the button does not show or hide the main
        // window.
        if (g_nPanelKind != PANEL_VCR) m_host.ToggleFrame();
        return;
    case PanelSymbol::HidePanel:
        released();
        g_bFullScreenBarHidden = !g_bFullScreenBarHidden;
        m_window.Hide();
        return;
    case PanelSymbol::Play:
    case PanelSymbol::Record:
    case PanelSymbol::RecordPause:
    case PanelSymbol::Stop: released(); return;
    }
}

void PanelLogic::Snapshot()
{
    if (m_host.IsVideoPaused()) {
        MessageBox(nullptr, PanelString(panelstr::VideoPaused), PanelString(panelstr::Warning), MB_OK);
        return;
    }
    m_host.SnapshotToAlbum();
}

void PanelLogic::ChannelStep(bool up)
{
    if (up)
        m_host.ChannelUp();
    else
        m_host.ChannelDown();
    // The host has already changed the channel, so false keeps SelectChannel from tuning it a
    // second time. The call is still needed for the channel line, the name and the group's saved
    // channel.
    SelectChannel(m_host.GetCurrentChannel(), false);
    m_host.ShowOSD(PANEL_OSD_CHANNEL, 0);
}

void PanelLogic::NextGroup()
{
    // With three groups, 2 + 1 reaches 3 and wraps to 0. The group is selected first and its saved
    // channel is restored after that.
    int group = m_host.GetCurrentGroup() + 1;
    if (group >= m_host.GetGroupCount()) group = 0;
    m_host.SelectGroup(group);
    m_host.RestoreGroupChannel(group);
    // The other band may hold the same number: the name is read again too.
    UpdateChannelDisplay(m_host.GetCurrentChannel());
    UpdateChannelName();
    m_host.ShowOSD(PANEL_OSD_CHANNEL, 0);
}

void PanelLogic::CycleWindowSize()
{
    // The sizes go round from 284 x 269 to 462 x 390 to 640 x 480 and back to 284 x 269; any other
    // size also goes to 284 x 269. The upper left corner stays where it is.
    const RECT outer = m_host.GetFrameRect();
    const int w = outer.right - outer.left;
    const int h = outer.bottom - outer.top;
    int nw = 284, nh = 269;
    if (w == 640 && h == 480) {
        nw = 284;
        nh = 269;
    } else if (w == 462 && h == 390) {
        nw = 640;
        nh = 480;
    } else if (w == 284 && h == 269) {
        nw = 462;
        nh = 390;
    }
    m_host.MoveFrame(RECT{outer.left, outer.top, outer.left + nw, outer.top + nh});
}

void PanelLogic::ToggleNumberPad()
{
    if (!m_layout.tuner || IsStrip()) return;
    const int hidden = IsNoFm() ? 2 : 0;
    int& pad = PadState();
    // The family without FM toggles between 2 and 3 only, so a shared state outside that range is
    // left untouched.
    if (IsNoFm() && pad != 2 && pad != 3) return;
    if (pad == hidden) {
        pad = hidden + 1;
        m_window.SetPanelSize(m_layout.width, kPadPanelHeight);
    } else {
        pad = hidden;
        m_window.SetPanelSize(m_layout.width, kPanelHeight);
    }
    Invalidate(RECT{});
}

void PanelLogic::LaunchCdPanel()
{
    // The viewer starts the CD panel, hides its window and brings it back
    // with this panel when the CD panel cannot start or ends.
    m_window.Hide();
    m_host.LaunchCdPanel();
}

void PanelLogic::OpenHelp()
{
    // Help.html sits in the installation folder; PATH_NAME can name another
    // one that holds its own copy.
    std::filesystem::path folder =
        GetProfileStringValue("APPLICATION_INFO", "PATH_NAME", quil::WindowsDirectory().string(), "MORVIX2K.ini");
    std::filesystem::path page = folder / "Help.html";
    std::error_code ec;
    // This form of exists reports through ec instead of throwing, so a folder that cannot be read
    // counts as missing and the installed copy is opened.
    if (!std::filesystem::exists(page, ec)) page = quil::InstallDirectory() / "Help.html";
    quil::ShellExecuteOpen(page, ShowOpenFailure);
}

void ShowOpenFailure(quil::OpenResult result)
{
    if (result == quil::OpenResult::Opened) return;
    // Only a missing opener has a text of its own; when that text is empty, the general message is
    // shown instead.
    const std::string problem = result == quil::OpenResult::NoOpener ? quil::DocumentOpenerProblem() : "";
    MessageBox(nullptr, problem.empty() ? PanelString(panelstr::CannotOpenFile) : problem.c_str(),
               PanelString(panelstr::Warning), MB_OK | MB_ICONEXCLAMATION);
}

void PanelLogic::PowerOff()
{
    // The main window's destruction deletes this panel: nothing of it is
    // touched afterwards.
    IPanelHost& host = m_host;
    host.PowerOff();
    // Works on literals alone, so it can run even if the panel has been deleted by the call above.
    WritePrivateProfileString("TVINFO", "FRM_ENABLE", "1", "MORVIX2K.ini");
}

// Callers go on using this object afterwards, so ShowPanel must leave the old panel alive.
// hideFirst sets whether the panel is hidden before or after the main window is shown or hidden;
// the target panel comes last in both cases.
void PanelLogic::LeaveFor(PanelClass target, bool showFrame, bool hideFirst)
{
    if (hideFirst) {
        m_window.Hide();
        m_host.ShowFrame(showFrame);
    } else {
        m_host.ShowFrame(showFrame);
        m_window.Hide();
    }
    m_panels.ShowPanel(target);
}

void PanelLogic::SwitchToInput(int source)
{
    const PanelClass target = IsNoFm() ? PanelClass::NoFmTvSeBar : PanelClass::TvSeBar;
    // Written before the new panel appears, because that panel's text reads VideoSource to name
    // the input. SetVideoStandard applies the source afterwards.
    m_host.SetVideoSource(source);
    m_host.SaveWindowRect();
    LeaveFor(target, true, false);
    m_host.SetVideoStandard();
    // Sends the present mute state again after the change of input, so a muted box stays muted.
    m_host.SetMute(m_host.IsMuted());
}

void PanelLogic::SwitchToTuner()
{
    m_host.SetVideoSource(0);
    m_host.SaveWindowRect();
    LeaveFor(IsNoFm() ? PanelClass::NoFmTvBar : PanelClass::TvBar, true, IsNoFm());
    m_host.SetVideoStandard();
    if (!m_host.IsMuted()) {
        // A short mute that ends with the tuner's sound selected.
        m_host.SetMute(true);
        m_host.SetMute(false);
    }
}

// A rebuilt graph ends the file capture: the recording is stopped first so
// the panel never counts a recording that no longer runs.
void PanelLogic::StopBeforeRebuild()
{
    if (m_recording && m_recording->IsRecording()) m_recording->StopRecording();
}

void PanelLogic::SwitchToRecordingInput(int source)
{
    const PanelClass target = IsNoFm() ? PanelClass::NoFmVcrSeBar : PanelClass::VcrSeBar;
    // Asked before the source or the recording is touched, so a refusal leaves the panel and a
    // running recording as they were.
    if (!m_panels.CanShow(target)) return;
    // Making the other recording panel rebuilds the graph, which ends the
    // file; the recording is stopped first. Shown again, it leaves the
    // graph and the recording alone.
    if (!m_panels.Exists(target)) StopBeforeRebuild();
    m_host.SetVideoSource(source);
    LeaveFor(target, true, false);
    m_host.SetVideoStandard();
    m_host.SetMute(m_host.IsMuted());
}

void PanelLogic::SwitchToRecordingTuner()
{
    const PanelClass target = IsNoFm() ? PanelClass::NoFmVcrTvBar : PanelClass::VcrTvBar;
    if (!m_panels.CanShow(target)) return;
    // A recording panel that is newly made enters the capture layout in its Start, so a running
    // recording has to end first; one that exists is just shown and the recording goes on.
    if (!m_panels.Exists(target)) StopBeforeRebuild();
    m_host.SetVideoSource(0);
    LeaveFor(target, true, false);
    m_host.SetVideoStandard();
    // The short mute is skipped when the sound is already muted, since its second call would lift
    // the user's mute.
    if (!m_host.IsMuted()) {
        m_host.SetMute(true);
        m_host.SetMute(false);
    }
}

void PanelLogic::LeaveRecording()
{
    // Comes first because LeaveCaptureLayout below goes back to the preview graph, which ends a
    // file capture.
    StopBeforeRebuild();
    if (m_layout.tuner) {
        const PanelClass live = IsNoFm() ? PanelClass::NoFmTvBar : PanelClass::TvBar;
        m_host.SetVideoSource(0);
        LeaveFor(live, true, false);
        // The live panel may have been built earlier and still hold an old number, so it is told
        // the channel now tuned.
        m_panels.UpdateChannelDisplay(live, m_host.GetCurrentChannel());
    } else {
        LeaveFor(IsNoFm() ? PanelClass::NoFmTvSeBar : PanelClass::TvSeBar, true, false);
    }
    m_host.LeaveCaptureLayout();
    if (IsNoFm() || !m_layout.tuner) m_host.SetStopSnapshots(false);
}

// Swaps composite and S-video in place without changing panels, and does nothing on the tuner. The
// channel field is redrawn because TextFields takes its text from the active input.
void PanelLogic::ToggleVideoInput()
{
    const int source = m_host.VideoSource();
    if (source != 1 && source != 2) return;
    m_host.SetVideoSource(source == 1 ? 2 : 1);
    m_host.SetVideoStandard();
    Invalidate(kChannelField);
}

void PanelLogic::StripTvSource(bool fromKey)
{
    if (!fromKey) ActionDone();
    m_host.SetVideoSource(0);
    m_host.SetVideoStandard();
    // After an external input the first press only selects the current group again; a further
    // press moves on. With two groups and group 1 current, the presses give 1 and then 0.
    if (m_bExternalInput) {
        m_bExternalInput = false;
        m_host.SelectGroup(m_host.GetCurrentGroup());
    } else {
        int group = m_host.GetCurrentGroup() + 1;
        if (group >= m_host.GetGroupCount()) group = 0;
        m_host.SelectGroup(group);
        m_host.RestoreGroupChannel(group);
    }
    m_host.ShowOSD(PANEL_OSD_CHANNEL, 0);
    if (fromKey && !m_host.IsMuted()) {
        m_host.SetMute(true);
        m_host.SetMute(false);
    }
}

// The panel is chosen from the present source, since the strip may have changed the input during
// full screen. On the tuner the live panel is also told the channel, which may have moved
// meanwhile. If panels are switched off, none is shown. The main window is restored before the
// strip is hidden.
void PanelLogic::ExitFullScreen()
{
    // The switch hides the strip with every other panel.
    if (m_host.IsPanelVisible()) {
        const int source = m_host.VideoSource();
        const PanelClass live = LivePanelClass(m_host.TunerStyle(), source);
        m_panels.ShowPanel(live);
        if (source == 0) {
            m_host.SelectGroup(m_host.GetCurrentGroup());
            m_panels.UpdateChannelDisplay(live, m_host.GetCurrentChannel());
        }
    } else {
        m_panels.ShowNoPanel(PANEL_TV);
    }
    m_host.LeaveFullScreenWindow();
    m_window.Hide();
}
