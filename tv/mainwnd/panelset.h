// The control panels as the main window drives them. The panels live in
// their own library above this one; the window reaches them only through
// this interface, and runs without any (NoPanels) until one is plugged in.
#pragma once

#include "platform/types.h"
#include "tv/mainwnd/panellogic.h"

#include <string>

class IPanelSet {
public:
    virtual ~IPanelSet() = default;

    virtual bool Exists(PanelId panel) = 0;
    // Makes the panel object; it opens visible at g_rcPanel.
    virtual void Create(PanelId panel) = 0;
    // Moves an existing panel to its place under the main window and shows it.
    virtual void Show(PanelId panel) = 0;
    virtual void Hide(PanelId panel) = 0;
    // Makes the panel the active window with the keyboard focus.
    virtual void Activate(PanelId panel) = 0;
    // Every panel object goes (the main window's end).
    virtual void DeleteAll() = 0;

    // Keys the main window passes on while the panel is shown; true when
    // the panel took the key.
    virtual bool KeyDown(PanelId panel, UINT key) = 0;
    virtual bool KeyUp(PanelId panel, UINT key) = 0;

    // Redraws of state the main window changed.
    virtual void RedrawMute(PanelId panel) = 0;
    virtual void UpdateChannelDisplay(PanelId panel, BYTE channel) = 0;
    virtual void UpdateAudioText(PanelId panel) = 0;
    // Every existing panel of the family (withFm) and the strip take the skin.
    virtual void ChangeSkins(const std::string& skinName, bool withFm) = 0;

    // Mode and input switches the panels own.
    virtual void SwitchToVcrMode(PanelId livePanel) = 0;
    // A scheduled job's recording: nobody is there to answer a question.
    virtual void StartRecording(PanelId recordingPanel) = 0;
    virtual void StopRecording(PanelId recordingPanel) = 0;
    virtual void SwitchToTuner(PanelId videoPanel) = 0;
    virtual void SwitchToSVideo(PanelId tvPanel) = 0;
    virtual void ToggleVideoInput(PanelId videoPanel) = 0;
    virtual void SwitchToFm(PanelId tvPanel) = 0;
    // The full-screen strip leaves full screen as its own exit button does.
    virtual void ExitFullScreen() = 0;

    // The FM panel.
    virtual void FmButtonsUp() = 0;
    virtual void FmEnterDigit(int digit) = 0;
    virtual void FmCommitEntry() = 0;
    virtual void FmNextPreset() = 0;
    virtual void FmPrevPreset() = 0;
    virtual void FmRecallPreset() = 0;
    virtual void FmAutoScan() = 0;
    virtual void FmSwitchToTvMode() = 0;
};

// No panel exists and none can be made: every call does nothing.
class NoPanels : public IPanelSet {
public:
    bool Exists(PanelId) override { return false; }
    void Create(PanelId) override {}
    void Show(PanelId) override {}
    void Hide(PanelId) override {}
    void Activate(PanelId) override {}
    void DeleteAll() override {}
    bool KeyDown(PanelId, UINT) override { return false; }
    bool KeyUp(PanelId, UINT) override { return false; }
    void RedrawMute(PanelId) override {}
    void UpdateChannelDisplay(PanelId, BYTE) override {}
    void UpdateAudioText(PanelId) override {}
    void ChangeSkins(const std::string&, bool) override {}
    void SwitchToVcrMode(PanelId) override {}
    void StartRecording(PanelId) override {}
    void StopRecording(PanelId) override {}
    void SwitchToTuner(PanelId) override {}
    void SwitchToSVideo(PanelId) override {}
    void ToggleVideoInput(PanelId) override {}
    void SwitchToFm(PanelId) override {}
    void ExitFullScreen() override {}
    void FmButtonsUp() override {}
    void FmEnterDigit(int) override {}
    void FmCommitEntry() override {}
    void FmNextPreset() override {}
    void FmPrevPreset() override {}
    void FmRecallPreset() override {}
    void FmAutoScan() override {}
    void FmSwitchToTvMode() override {}
};
