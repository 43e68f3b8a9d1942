// The control panels as the main window drives them. The panels live in
// their own library above this one; the window reaches them only through
// this interface, and runs without any (NoPanels) until one is plugged in.
#pragma once

#include "platform/types.h"
#include "tv/mainwnd/panellogic.h"
#include "tv/panels/panelselection.h"

#include <string>

class IPanelSet {
public:
    virtual ~IPanelSet() = default;

    virtual bool Exists(PanelOrNone panel) = 0;
    // Makes the panel object; it opens visible at g_rcPanel.
    virtual void Create(PanelOrNone panel) = 0;
    // Moves an existing panel to its place under the main window and shows it.
    virtual void Show(PanelOrNone panel) = 0;
    virtual void Hide(PanelOrNone panel) = 0;
    // Makes the panel the active window with the keyboard focus.
    virtual void Activate(PanelOrNone panel) = 0;
    // Every panel object goes (the main window's end).
    virtual void DeleteAll() = 0;

    // Keys the main window passes on while the panel is shown; true when
    // the panel took the key. autoRepeat: the key is held; a fresh press
    // ends the one before, whose release may have gone to another window.
    virtual bool KeyDown(PanelOrNone panel, UINT key, bool autoRepeat) = 0;
    virtual bool KeyUp(PanelOrNone panel, UINT key) = 0;

    // Redraws of state the main window changed.
    virtual void RedrawMute(PanelOrNone panel) = 0;
    // The channel line and the current channel's name.
    virtual void UpdateChannelDisplay(PanelOrNone panel, BYTE channel) = 0;
    virtual void UpdateAudioText(PanelOrNone panel) = 0;
    // Every existing panel of the family (withFm) and the strip take the skin.
    virtual void ChangeSkins(const std::string& skinName, bool withFm) = 0;

    // Mode and input switches the panels own.
    virtual void SwitchToVcrMode(PanelOrNone livePanel) = 0;
    // A scheduled job's recording: nobody is there to answer a question.
    virtual void StartRecording(PanelOrNone recordingPanel) = 0;
    virtual void StopRecording(PanelOrNone recordingPanel) = 0;
    virtual void SwitchToTuner(PanelOrNone videoPanel) = 0;
    virtual void SwitchToSVideo(PanelOrNone tvPanel) = 0;
    virtual void ToggleVideoInput(PanelOrNone videoPanel) = 0;
    virtual void SwitchToFm(PanelOrNone tvPanel) = 0;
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
    bool Exists(PanelOrNone) override { return false; }
    void Create(PanelOrNone) override {}
    void Show(PanelOrNone) override {}
    void Hide(PanelOrNone) override {}
    void Activate(PanelOrNone) override {}
    void DeleteAll() override {}
    bool KeyDown(PanelOrNone, UINT, bool) override { return false; }
    bool KeyUp(PanelOrNone, UINT) override { return false; }
    void RedrawMute(PanelOrNone) override {}
    void UpdateChannelDisplay(PanelOrNone, BYTE) override {}
    void UpdateAudioText(PanelOrNone) override {}
    void ChangeSkins(const std::string&, bool) override {}
    void SwitchToVcrMode(PanelOrNone) override {}
    void StartRecording(PanelOrNone) override {}
    void StopRecording(PanelOrNone) override {}
    void SwitchToTuner(PanelOrNone) override {}
    void SwitchToSVideo(PanelOrNone) override {}
    void ToggleVideoInput(PanelOrNone) override {}
    void SwitchToFm(PanelOrNone) override {}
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

// A panel set as the panel selection drives it.
class PanelSetWindows : public IPanelWindowSet {
public:
    explicit PanelSetWindows(IPanelSet& panels) : m_panels(panels) {}
    bool Exists(PanelClass panel) override { return m_panels.Exists(panel); }
    void Create(PanelClass panel) override { m_panels.Create(panel); }
    void Show(PanelClass panel) override { m_panels.Show(panel); }
    void Hide(PanelClass panel) override { m_panels.Hide(panel); }
    void Activate(PanelClass panel) override { m_panels.Activate(panel); }

private:
    IPanelSet& m_panels;
};
