// The remote control: polling the receiver's register and turning each key
// into a command for the TV viewer, a volume step for the CD-audio panel or,
// without the viewer, into mouse movements and clicks.
#pragma once

#include "platform/mouse.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>

namespace quil::tray {

// Everything a key can reach outside the tray companion.
class RemoteActions {
public:
    virtual ~RemoteActions() = default;
    virtual bool ViewerRunning() = 0;
    virtual bool CdPanelRunning() = 0;
    // WM_REMOTE_COMMAND to the TV viewer.
    virtual void PostViewerCommand(int command, int parameter) = 0;
    // WM_CD_REMOTE_COMMAND to the CD-audio panel; direction 0 up, 1 down.
    virtual void PostCdVolume(int direction) = 0;
    virtual void CloseCdPanel() = 0;
    virtual void StartViewer() = 0;
    // SoundType and TunerSystem of the board settings, read at each press.
    virtual int SoundType() = 0;
    virtual int TunerSystem() = 0;
    virtual std::optional<POINT> CursorPosition() = 0;
    virtual void SetCursorPosition(int x, int y) = 0;
    virtual void MouseButtonEvent(MouseButton button, bool down) = 0;
    virtual bool MouseButtonsSwapped() = 0;
};

// Key codes as the receiver reports them; every one has the held bit.
enum RemoteKey : int {
    kKeyPower = 2,
    kKeyMute = 6,
    kKeySource = 10,
    kKeyGroup = 18,
    kKeyFullScreen = 22,
    kKeyAudio = 26,
    kKeyCdMode = 34,
    kKeyChannelDown = 35,
    kKeyDisplay = 38,
    kKeyDigit5 = 42,
    kKeyDigit2 = 50,
    kKeySnapshot = 54,
    kKeyDigit8 = 58,
    kKeyVolumeDown = 62,
    kKeyTvFm = 66,
    kKeyDigit0 = 70,
    kKeyDigit4 = 74,
    kKeyDigit1 = 82,
    kKeyScan = 86,
    kKeyDigit7 = 90,
    kKeyTunerSystem = 98,
    kKeyChannelUp = 99,
    kKeyRecall = 102,
    kKeyDigit6 = 106,
    kKeyDigit3 = 114,
    kKeyPreview = 118,
    kKeyDigit9 = 122,
    kKeyVolumeUp = 126,
};

// The key map. The hold count is shared by all keys: it counts the polls in
// a row that found a key, so a held key acts once or repeats at a steady
// pace, and a held move key speeds up.
class RemoteKeyMap {
public:
    RemoteKeyMap(RemoteActions& actions, int screenWidth, int screenHeight);

    void SetScreenSize(int width, int height);
    void Dispatch(int code);
    // A poll found no key.
    void KeyReleased() { m_holdCount = 0; }

    int HoldCount() const { return m_holdCount; }
    bool PrimaryButtonDown() const { return m_buttonDown; }
    int Step1() const { return m_step1; }
    int Step2() const { return m_step2; }

private:
    bool Once();
    bool Repeat();
    void DispatchToViewer(int code);
    void DispatchAsMouse(int code);
    void Move(int dx, int dy);
    void Click(MouseButton button);
    void TogglePrimaryButton();

    RemoteActions& m_actions;
    int m_width = 0;
    int m_height = 0;
    int m_step1 = 0;
    int m_step2 = 0;
    int m_holdCount = 0;
    bool m_buttonDown = false;
};

// Register 2 of the capture chip as the receiver's port.
class RemoteRegister {
public:
    virtual ~RemoteRegister() = default;
    virtual bool Write(WORD value) = 0;
    virtual std::optional<WORD> Read() = 0;
};

// The 100 ms poll: drives the box's indicator and feeds the key map.
class RemotePoller {
public:
    static constexpr int kFailedPoll = 0xFFFF;
    static constexpr WORD kWriteBase = 0x100;
    static constexpr int kHeldBit = 0x2;

    RemotePoller(RemoteRegister& reg, RemoteKeyMap& keys) : m_register(reg), m_keys(keys) {}

    // The key code in the low 16 bits; kFailedPoll when the register could
    // not be written or read.
    int PollRemote();
    void SetRemoteIndicator(int on);
    // One timer tick.
    void Tick(bool devicePresent);

    int Indicator() const { return m_indicator; }

private:
    RemoteRegister& m_register;
    RemoteKeyMap& m_keys;
    int m_indicator = 0;
    bool m_busy = false;
};

}  // namespace quil::tray
