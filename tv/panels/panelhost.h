// What the control panels ask of the TV viewer's main window. The panels are
// built below the window and reach it only through this interface; the
// viewer hands its implementation to SetPanelHost() before the first panel
// is shown. Each method stands for the CViewFrame service of the same name.
#pragma once

#include "platform/types.h"

#include <string>

class IPanelHost {
public:
    virtual ~IPanelHost() = default;

    // ---- the window's state ------------------------------------------------
    // m_nVideoSource: 0 tuner, 1 composite, 2 S-video. SetVideoSource only
    // writes the value; SetVideoStandard applies it.
    virtual int VideoSource() = 0;
    virtual void SetVideoSource(int source) = 0;
    virtual bool IsMuted() = 0;  // m_bMute
    virtual bool IsTopMost() = 0;
    virtual int TunerStyle() = 0;                  // m_nTunerStyle: 0 the family without FM
    virtual bool IsPanelVisible() = 0;             // m_bPanelVisible
    virtual bool IsFrameVisible() = 0;             // the main window is shown
    virtual void SetStopSnapshots(bool stop) = 0;  // m_bStopSnapshots
    virtual bool IsVideoPaused() = 0;

    // ---- sound -------------------------------------------------------------
    virtual void SetVolume(bool up) = 0;  // one level
    virtual void VolumeUp() = 0;          // two levels (the buttons)
    virtual void VolumeDown() = 0;
    virtual void SetMute(bool mute) = 0;
    virtual void ToggleMute() = 0;
    // The box's sound source (QUIL_SetSoundSource); 1 mutes the box.
    virtual void SetSoundSource(int source) = 0;

    // ---- the window --------------------------------------------------------
    virtual void DrawFrameButton(int id) = 0;
    virtual void DrawFrameStrip() = 0;
    virtual void ToggleTopMost() = 0;
    virtual RECT GetFrameRect() = 0;  // outer rectangle on the screen
    virtual void MoveFrame(const RECT& outer) = 0;
    virtual void SaveWindowRect() = 0;
    // SW_SHOWNORMAL or SW_HIDE.
    virtual void ShowFrame(bool show) = 0;
    virtual void ToggleFrame() = 0;
    virtual void EnterFullScreen() = 0;
    // The strip has left full screen: m_bFrameShown = m_bFrameEnabled, the
    // window restored (SW_SHOWNORMAL), m_bFullScreen 0.
    virtual void LeaveFullScreenWindow() = 0;
    virtual void EnterCaptureLayout(bool rebuild, bool keepSize) = 0;
    // Back to the preview layout and graph (which ends a file capture).
    virtual void LeaveCaptureLayout() = 0;
    virtual void SetVideoStandard() = 0;
    virtual void ShowOSD(int kind, BYTE value) = 0;
    virtual void TogglePause() = 0;
    virtual void SnapshotToAlbum() = 0;
    virtual void ToggleChannelPreview() = 0;
    virtual void OpenChannelSetup() = 0;
    virtual void ChangeSkin(const std::string& skinName) = 0;
    // FM sound source and the start frequency.
    virtual void TuneFm() = 0;
    // Hides the window and starts the CD-audio panel with the box muted;
    // the window, the mode's panel and the sound come back when it cannot
    // start (with a warning) or when it ends.
    virtual void LaunchCdPanel() = 0;
    // Power off: destroys the main window, which deletes every panel. The
    // caller may be gone when this returns, so an implementation may defer
    // the destruction to the event loop.
    virtual void PowerOff() = 0;

    // ---- tuner and channel groups -----------------------------------------
    virtual BYTE GetCurrentChannel() = 0;
    virtual std::string GetCurrentChannelName() = 0;
    // CTVTuner::SetChannel(channel, 0, 0): refuses channels outside the band,
    // asks for the password of a locked one.
    virtual void SetChannel(BYTE channel) = 0;
    virtual void ChannelUp() = 0;
    virtual void ChannelDown() = 0;
    virtual void RecallChannel() = 0;
    virtual void SaveGroupChannel() = 0;
    virtual void RestoreGroupChannel(int group) = 0;
    virtual int GetCurrentGroup() = 0;
    virtual int GetGroupCount() = 0;
    virtual void SelectGroup(int group) = 0;
    // "TV Air", "TV Cable" or the user group's name.
    virtual std::string GroupName(int group) = 0;
};

// The host every panel uses; the viewer sets it before showing a panel and
// clears it after DeletePanels().
void SetPanelHost(IPanelHost* host);
IPanelHost* PanelHost();
