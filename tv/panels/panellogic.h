// The control panels' engine as plain logic: hit testing over the class's
// button table, the mouse state machine, keys, channel-number entry, the
// text lines and every button's action. The window (CPanelWnd) only feeds it
// events and paints what it holds; tests drive it with a fake window, a fake
// host and the fake clock.
#pragma once

#include "tv/panels/panelglobals.h"
#include "tv/panels/panelhost.h"
#include "tv/res/panel_layout.h"
#include "platform/launcher.h"

#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

class IRecordingHost;
class RecordingControl;

// Virtual-key codes the panels handle (the values the viewer forwards).
namespace panelkey {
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
inline constexpr UINT M = 'M';
inline constexpr UINT S = 'S';
inline constexpr UINT T = 'T';
inline constexpr UINT V = 'V';
inline constexpr UINT F3 = 0x72;
inline constexpr UINT F5 = 0x74;
}  // namespace panelkey

// On-screen display kinds (CViewFrame::ShowOSD).
inline constexpr int PANEL_OSD_CHANNEL = 0;
inline constexpr int PANEL_OSD_VOLUME = 1;
inline constexpr int PANEL_OSD_CHANNEL_VOLUME = 2;
inline constexpr int PANEL_OSD_DIGITS = 3;

inline constexpr UINT kClockTimer = 1;
inline constexpr UINT kEntryTimer = 2;
inline constexpr UINT kEntryMs = 3000;

// What the logic asks of its own window.
class IPanelWindow {
public:
    virtual ~IPanelWindow() = default;
    // Repaint a part of the panel (an empty rectangle: all of it).
    virtual void Invalidate(const RECT& rect) = 0;
    virtual void SetTimer(UINT id, UINT milliseconds) = 0;
    virtual void KillTimer(UINT id) = 0;
    // SetWindowPos at the left and top of g_rcPanel with this size, shown.
    virtual void SetPanelSize(int width, int height) = 0;
    virtual void Minimize() = 0;
    virtual void Hide() = 0;
    virtual void RunAboutBox() = 0;
    // The system's move loop: the user drags the panel.
    virtual void StartDrag() = 0;
};

// The panels as a set: the viewer's one panel switch (PanelSelection).
class IPanelSwitcher {
public:
    virtual ~IPanelSwitcher() = default;
    // False when this build has no such panel (nothing is hidden then).
    virtual bool CanShow(PanelClass panelClass) = 0;
    // The panel of that class has been made (shown or hidden).
    virtual bool Exists(PanelClass panelClass) = 0;
    // Hides every other panel, takes the target's kind, creates the panel
    // at g_rcPanel or moves the existing one there and shows it; then
    // activates it.
    virtual void ShowPanel(PanelClass panelClass) = 0;
    // No panel shows; the kind becomes `kind`.
    virtual void ShowNoPanel(int kind) = 0;
    // The TV panel of a family, when it exists: UpdateChannelDisplay there.
    virtual void UpdateChannelDisplay(PanelClass panelClass, int channel) = 0;
};

// How often a held key acts.
enum class KeyPolicy {
    Once,          // once per press (the m_nKeyRepeat guard)
    EveryMessage,  // on every key message, the guard untouched
    EveryThird,    // the first message and every third repeat (held volume keys)
};

// What a key does beyond running its button's action.
enum class KeyAction {
    Button,            // the action of the button with the binding's symbol
    DigitEntry,        // a digit of a channel number
    VolumeStep,        // one volume level (the strip's keys)
    PauseOnTuner,      // freeze the picture, tuner input only
    Snapshot,          // the snapshot, drawing no button
    OsdChannelVolume,  // channel and volume on the picture
    ExitFullScreen,
    Nothing,  // the key is taken and does nothing
};

struct KeyBinding {
    UINT key;
    KeyPolicy policy;
    KeyAction action;
    PanelSymbol symbol;
    bool drawn;  // the button is shown held until key-up
    int digit = 0;
};

// A class's key table. Digit keys complete or continue a number entry: the
// guard opens again when their digit completed it.
std::vector<KeyBinding> PanelKeyBindings(PanelClass panelClass);

// Formatting of the text lines.
std::string FormatChannelLine(const std::string& groupName, int channel);
std::string FormatClockLine(const std::tm& local);

// The family's class for a kind of live panel: TunerStyle 0 is the family
// without FM button.
PanelClass LivePanelClass(int tunerStyle, int videoSource);
// The recording panel of the family for a video source.
PanelClass RecordingPanelClass(int tunerStyle, int videoSource);

// What the panels say when a document did not open (the player or the help
// page): that nothing on the system opens documents, when so, else
// "Can not open file !..."; nothing once it opened.
void ShowOpenFailure(quil::OpenResult result);

class IPanelExtension;

class PanelLogic {
public:
    // `recorder` serves the recording panels' transport; without one their
    // recording buttons do nothing.
    PanelLogic(PanelClass panelClass, IPanelHost& host, IPanelWindow& window, IPanelSwitcher& panels,
               int screenWidth = 0, IRecordingHost* recorder = nullptr);
    ~PanelLogic();
    PanelLogic(const PanelLogic&) = delete;
    PanelLogic& operator=(const PanelLogic&) = delete;

    // Construction steps after the window exists (pad re-applied, kind,
    // channel shown and tuned, clock).
    void Start();

    const PanelLayout& Layout() const { return m_layout; }
    PanelClass Class() const { return m_layout.panelClass; }
    int Width() const;
    int Height() const;
    bool PadShown() const;
    const RECT& ButtonRect(int id) const { return m_rcButtons.at(static_cast<std::size_t>(id)); }
    int ButtonCount() const { return static_cast<int>(m_rcButtons.size()); }
    // The first button whose rectangle holds the point (right and bottom
    // edges outside), or 0.
    int ButtonAt(int x, int y) const;
    const PanelButtonLayout* Button(int id) const;

    // ---- events -------------------------------------------------------------
    void OnMouseMove(int x, int y);
    void OnLButtonDown();
    void OnLButtonUp();
    void OnKeyDown(UINT key);
    // A press that is no repeat of a held key: the key before it was let
    // go, whether or not its release reached this panel (a press that puts
    // another window in front sends its release there).
    void NewPress() { m_nKeyRepeat = 0; }
    void OnKeyUp(UINT key);
    void OnTimer(UINT id);
    // The window moved: the next panel opens there (not the strip).
    void OnMove(int left, int top);
    // A close request: the timers stop; the object stays.
    void OnClose();
    // Shown again after a close: the clock runs again.
    void OnShowAgain();

    // A class with behaviour of its own (the FM panel) is asked first; the
    // extension outlives the logic's use of it.
    void SetExtension(IPanelExtension* extension) { m_ext = extension; }
    // An action ran: the face is redrawn released.
    void Released() { ActionDone(); }

    // ---- operations other parts call ---------------------------------------
    void RunButton(int id);
    void UpdateClock();
    void UpdateAudioText();
    void UpdateChannelDisplay(int channel);
    void UpdateChannelName();
    int EnterDigit(int digit);
    BOOL SelectChannel(int channel, bool tune);
    void ToggleNumberPad();
    RECT GetPanelRect();
    void ExitFullScreen();

    // ---- state the window paints -------------------------------------------
    int HoverId() const { return m_nHoverId; }
    int KeyButtonId() const { return m_nKeyButtonId; }
    int KeyRepeat() const { return m_nKeyRepeat; }
    void PaintDone() { m_nPaintedHoverId = m_nHoverId; }
    // The button drawn pressed (held by the mouse or a key), or 0.
    int PressedId() const;
    // The button drawn in its hover look, or 0.
    int HoverLookId() const;
    // Whether a button's own look may be drawn (the mute and always-on-top
    // buttons show their lamp instead while on).
    bool LookAllowed(int id) const;
    bool Muted() const { return m_host.IsMuted(); }
    bool TopMost() const { return m_host.IsTopMost(); }
    int EntryValue() const { return m_nEntryValue; }
    int EntryDigits() const { return m_nEntryDigits; }
    bool EntryRunning() const { return m_nEntryTimer != 0; }
    bool ExternalInput() const { return m_bExternalInput; }
    // A recording panel's recording, nullptr on the other panels.
    RecordingControl* Recording() { return m_recording.get(); }
    // A tuner recording panel answers only pause and stop while it records.
    bool Locked(int id) const;

    struct TextField {
        RECT rect;
        std::string text;  // as drawn (already cut to its length)
    };
    std::vector<TextField> TextFields() const;

private:
    void RunSymbol(const PanelButtonLayout& button, bool fromKey);
    void DrawButtonDown(int id);
    void DrawButtonUp();
    void ActionDone();
    bool Once(int buttonId);
    int IdOf(PanelSymbol symbol) const;
    int DigitId(int digit) const;
    const KeyBinding* Binding(UINT key) const;
    void RunKey(const KeyBinding& key);
    void Digit(int digit, bool fromKey);
    void Snapshot();
    void ChannelStep(bool up);
    void NextGroup();
    void CycleWindowSize();
    void LaunchCdPanel();
    void ArmClock();
    void OpenHelp();
    void PowerOff();
    void SwitchToInput(int source);
    void SwitchToTuner();
    void SwitchToRecordingInput(int source);
    void SwitchToRecordingTuner();
    void LeaveRecording();
    void StopBeforeRebuild();
    int& PadState() const;
    void ToggleVideoInput();
    void StripTvSource(bool fromKey);
    void LeaveFor(PanelClass target, bool showFrame, bool hideFirst);
    void Invalidate(const RECT& r) { m_window.Invalidate(r); }
    bool IsStrip() const { return m_layout.panelClass == PanelClass::FullScreenBar; }
    bool IsNoFm() const { return !m_layout.withFm; }

    const PanelLayout& m_layout;
    const std::vector<KeyBinding> m_keys;
    IPanelHost& m_host;
    IPanelWindow& m_window;
    IPanelSwitcher& m_panels;
    int m_screenWidth;

    std::vector<RECT> m_rcButtons;
    int m_nHoverId = 0;
    int m_nPaintedHoverId = 0;
    int m_nKeyButtonId = 0;
    int m_nKeyRepeat = 0;
    std::string m_strChannel;
    std::string m_strAudio;
    std::string m_strClock;
    std::string m_strChannelName;
    int m_nEntryValue = 0;
    int m_nEntryDigits = 0;
    int m_nEntryTimer = 0;
    bool m_bExternalInput = false;
    bool m_clockRunning = false;
    IPanelExtension* m_ext = nullptr;
    std::unique_ptr<RecordingControl> m_recording;
};

class IPanelExtension {
public:
    virtual ~IPanelExtension() = default;
    // The class's start after the window exists (the clock is the engine's).
    virtual void Start() = 0;
    // True when the extension ran the button's action.
    virtual bool RunSymbol(const PanelButtonLayout& button, bool fromKey) = 0;
    // A digit of the pad or a key; true while the entry goes on.
    virtual bool Digit(int digit) = 0;
    // True when the timer was the extension's.
    virtual bool OnTimer(UINT id) = 0;
    virtual std::vector<PanelLogic::TextField> TextFields(const std::string& clock) const = 0;
};
