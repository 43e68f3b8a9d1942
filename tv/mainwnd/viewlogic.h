// The main window's controls as plain logic: volume levels, the double-click
// timer, channel-number entry, the channel remembered per group, the frame's
// button geometry, its buttons under the mouse and the faces they show, and
// the keys handled while no control panel is shown.
#pragma once

#include "platform/types.h"
#include "tv/panels/panelglobals.h"
#include "tv/res/frame_geometry.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

// ---- volume ---------------------------------------------------------------

inline constexpr int kVolumeLevels = 28;

// Attenuation the sound processor gets for a level (0 loudest .. 63 silent).
int VolumeAttenuation(int level);

// The level 0..27 and its steps. Out-of-range levels (from a hand-edited
// settings file) are clamped before they are used.
class VolumeLevel {
public:
    explicit VolumeLevel(int level = 10) : m_level(level) {}
    int Level() const { return m_level; }
    void Set(int level) { m_level = level; }
    // One level up or down; returns the attenuation to send.
    int Step(bool up);
    // The frame buttons move two levels: one first, then a step.
    int ButtonStep(bool up);
    int Attenuation() const;

private:
    int m_level;
};

// ---- double click ---------------------------------------------------------

// Tells a second click within 300 ms from a first one.
class CClickTimer {
public:
    virtual ~CClickTimer() = default;
    // flag 1 is the left button held with the click; anything else starts over.
    BOOL IsRepeat(UINT flag);

private:
    DWORD m_lastClick = 0;
};

extern CClickTimer g_ClickTimer;

// ---- window timers ----------------------------------------------------------

// The window's numbered timers, so logic that starts them runs without a window.
class IWindowTimers {
public:
    virtual ~IWindowTimers() = default;
    virtual void SetTimer(UINT id, UINT milliseconds) = 0;
    virtual void KillTimer(UINT id) = 0;
};

// ---- channel-number entry -------------------------------------------------

inline constexpr UINT kDigitEntryTimer = 2;
inline constexpr UINT kDigitEntryMs = 3000;

// Typing a channel number: "7" tunes after 3 s, "25" at once, "1" waits for
// "12" or "125", "012" tunes 12.
class ChannelNumberEntry {
public:
    explicit ChannelNumberEntry(IWindowTimers& timers) : m_timers(timers) {}

    void AddDigit(int digit);
    // The channel to tune once the entry is complete; nothing while its timer runs.
    bool Commit(BYTE* channel) const;
    // Timer 2 ran out: the entry closes. True when there was an entry to commit.
    bool OnTimer();

    int Value() const { return m_nDigitValue; }
    int Count() const { return m_nDigitCount; }
    bool TimerRunning() const { return m_nDigitTimer != 0; }

private:
    void Complete();

    IWindowTimers& m_timers;
    int m_nDigitValue = 0;
    int m_nDigitCount = 0;
    UINT m_nDigitTimer = 0;
};

// ---- channel per group ----------------------------------------------------

inline constexpr int kChannelGroups = 30;
inline constexpr int kMaxChannel = 125;

class GroupChannelMemory {
public:
    void Save(int group, int channel);
    // The channel to tune when the group is chosen, or 0 for none. An empty
    // entry takes the current channel when it belongs to the group, else the
    // group's first member, and remembers it.
    int Restore(int group, int currentChannel, const std::function<bool(int channel)>& isMember);
    int Entry(int group) const;

private:
    std::array<int, kChannelGroups> m_aGroupChannel{};
};

// ---- frame geometry ---------------------------------------------------------

struct FramePiece {
    RECT destination;  // left, top, right, bottom
    RECT source;
    bool stretched;
};
std::array<FramePiece, 8> FramePieces(int width, int height);

// The picture's place inside the client: inside the frame or filling it.
RECT VideoRect(int width, int height, bool frameShown);

// A saved window position whose corner lies on no screen (negative, or
// beyond the right or bottom edge) goes back to (100, 100).
POINT PlaceOnScreen(int left, int top, const std::vector<RECT>& screens);

// ---- frame buttons -----------------------------------------------------------

// One face drawn over the frame: a button's pressed look or its hover look.
struct FrameFace {
    int button;
    bool pressed;
    friend bool operator==(const FrameFace&, const FrameFace&) = default;
};

// What of the window decides the faces besides the buttons themselves.
struct FrameFaceContext {
    bool panelShown;  // the panel button stays lit while a panel is up
    bool tunerInput;  // on another input the channel buttons show nothing
    bool muted;       // the mute lamp stands where the mute button's hover look would
};

// The frame's buttons under the mouse and the keys. The mouse state is the
// one the panels keep too (PANEL_BUTTON_*, stored in the int handed in, which
// is g_nPanelButtonState in the window): a press on the frame and one on the
// visible panel share it. The hot button is the one under the pointer; a key
// shows its button pressed until the keys are up.
class FrameButtons {
public:
    explicit FrameButtons(int& state) : m_state(state) {}

    // The pointer is over `hit` (0: over no button). True when the hot
    // button changed, so the faces change.
    bool MoveTo(int hit);
    // The pointer left the window. True when a button was hot.
    bool Leave();
    // A left press on `hit`. True when it holds a button; false when it fell
    // beside them (the press then drags the window).
    bool Press(int hit);
    // A left release on `hit`: the button to run; 0 when the release only
    // ends the press (a channel button on another input); nothing when the
    // release is not the end of a press on a button.
    std::optional<int> Release(int hit, bool tunerInput);
    void KeyPress(int button) { m_keyButton = button; }
    // The keys are up: no button shows pressed, the pointer counts as beside them.
    void ReleaseAll();
    // A button's action ran: nothing shows pressed until the next press.
    void ActionDone();

    int Hot() const { return m_hot; }
    int KeyButton() const { return m_keyButton; }
    int State() const { return m_state; }
    // The faces to draw over the frame, in drawing order.
    std::vector<FrameFace> Faces(const FrameFaceContext& window) const;

private:
    int& m_state;
    int m_hot = 0;
    int m_keyButton = 0;
};

// ---- keys -------------------------------------------------------------------

// Virtual-key codes of the keys the window handles (the values the other
// programs send along with key commands).
namespace viewkey {
inline constexpr UINT Return = 0x0D;
inline constexpr UINT Escape = 0x1B;
inline constexpr UINT Left = 0x25;
inline constexpr UINT Up = 0x26;
inline constexpr UINT Right = 0x27;
inline constexpr UINT Down = 0x28;
inline constexpr UINT Digit0 = 0x30;
inline constexpr UINT Numpad0 = 0x60;
inline constexpr UINT E = 'E';
inline constexpr UINT F = 'F';
inline constexpr UINT T = 'T';
inline constexpr UINT M = 'M';
inline constexpr UINT S = 'S';
inline constexpr UINT V = 'V';
inline constexpr UINT F3 = 0x72;
inline constexpr UINT F5 = 0x74;
}  // namespace viewkey

// On-screen display kinds.
inline constexpr int OSD_CHANNEL = 0;
inline constexpr int OSD_VOLUME = 1;
inline constexpr int OSD_CHANNEL_VOLUME = 2;
inline constexpr int OSD_DIGITS = 3;
inline constexpr int OSD_HIDE = 4;

// What the keys do to the window.
class IViewKeyActions {
public:
    virtual ~IViewKeyActions() = default;
    virtual bool IsTunerInput() = 0;
    virtual void StepVolume(bool up) = 0;
    virtual void DrawButtonPressed(int button) = 0;
    virtual void ChannelUp() = 0;
    virtual void ChannelDown() = 0;
    virtual void DigitEntry(int digit) = 0;
    virtual BOOL CommitDigitEntry() = 0;
    virtual void TogglePause() = 0;
    virtual void ToggleMute() = 0;
    virtual bool IsVideoPaused() = 0;
    virtual void ShowPausedWarning() = 0;
    virtual void SnapshotToAlbum() = 0;
    virtual void ShowOSD(int kind) = 0;
    virtual void EnterFullScreen() = 0;
    virtual void ReleaseButtons() = 0;
};

// The key table of the window without a panel.
class ViewKeyHandler {
public:
    explicit ViewKeyHandler(IViewKeyActions& actions) : m_actions(actions) {}
    void OnKeyDown(UINT key);
    void OnKeyUp(UINT key);
    // A press that is no repeat of a held key: the key before it was let
    // go, whether or not its release reached the window.
    void NewPress() { m_nKeyRepeat = 0; }
    int Repeat() const { return m_nKeyRepeat; }

private:
    bool Once();
    // The window keeps the button a key shows pressed (FrameButtons).
    void Press(int button) { m_actions.DrawButtonPressed(button); }
    IViewKeyActions& m_actions;
    int m_nKeyRepeat = 0;
};
