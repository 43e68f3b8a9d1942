// The main window as the control panels see it: each panel request runs the
// window's own service of the same name. It holds no state of its own.
#pragma once

#include "tv/panels/panelhost.h"

// Declarations are enough here because the class holds just references; the full headers are
// needed where the calls are made.
class CViewFrame;
class CViewServices;

// An adapter between the panels' interface and the window. A new panel request needs a function in
// IPanelHost, an override here and a forwarding body that picks the frame or the services.
class CFramePanelHost : public IPanelHost {
public:
    // Both references are bound for life and neither object is owned, so the frame and the
    // services must outlive this host.
    CFramePanelHost(CViewFrame& frame, CViewServices& services) : m_frame(frame), m_services(services) {}

    int VideoSource() override;
    void SetVideoSource(int source) override;
    bool IsMuted() override;
    bool IsTopMost() override;
    int TunerStyle() override;
    bool IsPanelVisible() override;
    bool IsFrameVisible() override;
    void SetStopSnapshots(bool stop) override;
    bool IsVideoPaused() override;

    void SetVolume(bool up) override;
    void VolumeUp() override;
    void VolumeDown() override;
    void SetMute(bool mute) override;
    void ToggleMute() override;
    void SetSoundSource(int source) override;

    void DrawFrameButton(int id) override;
    void DrawFrameStrip() override;
    void ToggleTopMost() override;
    RECT GetFrameRect() override;
    // Takes the outer rectangle of the frame; the panel is moved along with it.
    void MoveFrame(const RECT& outer) override;
    void SaveWindowRect() override;
    void ShowFrame(bool show) override;
    void ToggleFrame() override;
    void EnterFullScreen() override;
    void LeaveFullScreenWindow() override;
    void EnterCaptureLayout(bool rebuild, bool keepSize) override;
    void LeaveCaptureLayout() override;
    void SetVideoStandard() override;
    void ShowOSD(int kind, BYTE value) override;
    void TogglePause() override;
    void SnapshotToAlbum() override;
    void ToggleChannelPreview() override;
    // Returns after the dialog has closed. The dialog runs its own event loop, so other panel
    // requests can arrive in the meantime.
    void OpenChannelSetup() override;
    void ChangeSkin(const std::string& skinName) override;
    void TuneFm() override;
    void LaunchCdPanel() override;
    void PowerOff() override;

    BYTE GetCurrentChannel() override;
    std::string GetCurrentChannelName() override;
    void SetChannel(BYTE channel) override;
    void ChannelUp() override;
    void ChannelDown() override;
    void RecallChannel() override;
    void SaveGroupChannel() override;
    void RestoreGroupChannel(int group) override;
    int GetCurrentGroup() override;
    // Gives 2 when there is no tuner, so a count above 0 does not prove that one exists.
    int GetGroupCount() override;
    void SelectGroup(int group) override;
    std::string GroupName(int group) override;

private:
    CViewFrame& m_frame;
    CViewServices& m_services;
};
