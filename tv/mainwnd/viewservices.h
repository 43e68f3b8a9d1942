// What the main window hands to the parts of the viewer around it: the
// control panels, full screen, the on-screen display, snapshots and the
// message interface fill IViewServices (snapshots, pause and the video
// standard are the window's own); the tuner object sits behind
// IViewTuner so the window runs with or without it.
#pragma once

#include "platform/types.h"

#include <string>

class CViewFrame;

class IViewServices {
public:
    virtual ~IViewServices() = default;
    // A shown panel (or the full-screen strip) takes the keys; true when it
    // did. autoRepeat: the key is held.
    virtual bool ForwardKeyDown(UINT /*key*/, bool /*autoRepeat*/) { return false; }
    virtual bool ForwardKeyUp(UINT /*key*/) { return false; }
    virtual bool IsPanelShown() { return false; }
    virtual void TogglePanel() {}
    virtual void EnterFullScreen() {}
    virtual bool IsFullScreen() { return false; }
    // A click on the picture in full screen (left: the strip hides or shows).
    virtual void FullScreenClick(bool /*left*/) {}
    virtual void ShowOSD(int /*kind*/) {}
    // Messages of the window bus other than WM_CLOSE.
    virtual LRESULT OnWindowMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }
    // The window is going: the 16-channel preview goes first, before the
    // tuner and the graph it works on.
    virtual void CloseChannelPreview() {}
    // Called by the window's destructor: every panel object goes.
    virtual void DeletePanels() {}
    // The window's client changed size (already stored and laid out).
    virtual void OnResized() {}
};

class IViewTuner {
public:
    virtual ~IViewTuner() = default;
    virtual void LoadSettings() = 0;
    virtual void StartupCheck() = 0;
    virtual void SaveSettings() = 0;
    virtual void SetChannel(BYTE channel) = 0;
    virtual void ChannelUp() = 0;
    virtual void ChannelDown() = 0;
    virtual BYTE GetCurrentChannel() = 0;
    virtual void ReloadBandAndTune(BYTE channel) = 0;
    virtual int CurrentGroup() = 0;
    virtual bool IsMember(BYTE channel) = 0;
    // The remote control's tuner commands, the group names the on-screen
    // display shows, and the scans a closing window stops first.
    virtual void RecallChannel() {}
    virtual bool IsAutoScanRunning() { return false; }
    virtual void StopAutoScan() {}
    virtual void AutoScanChannels() {}
    // Selects the next channel group (after the last, the first); its index.
    virtual int SelectNextGroup() { return CurrentGroup(); }
    virtual std::string CurrentGroupName() { return {}; }
    // The panels' group buttons and channel lines.
    virtual int GroupCount() { return 2; }
    virtual void SelectGroup(int /*group*/) {}
    virtual std::string GroupName(int /*group*/) { return {}; }
    virtual std::string CurrentChannelName() { return {}; }
    virtual bool IsScanning() { return false; }
    virtual void StopScans() {}
};
