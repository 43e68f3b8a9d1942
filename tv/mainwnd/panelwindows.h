// The viewer's panel set made of the skinned panel windows. Panels this
// build has no window for (recording) do not exist here, so every call
// about them does nothing.
#pragma once

#include "tv/mainwnd/panelset.h"

class CPanelWindows : public IPanelSet {
public:
    bool Exists(PanelOrNone panel) override;
    void Create(PanelOrNone panel) override;
    void Show(PanelOrNone panel) override;
    void Hide(PanelOrNone panel) override;
    void Activate(PanelOrNone panel) override;
    void DeleteAll() override;
    bool KeyDown(PanelOrNone panel, UINT key, bool autoRepeat) override;
    bool KeyUp(PanelOrNone panel, UINT key) override;
    void RedrawMute(PanelOrNone panel) override;
    void UpdateChannelDisplay(PanelOrNone panel, BYTE channel) override;
    void UpdateAudioText(PanelOrNone panel) override;
    void ChangeSkins(const std::string& skinName, bool withFm) override;
    void SwitchToVcrMode(PanelOrNone livePanel) override;
    void StartRecording(PanelOrNone recordingPanel) override;
    void StopRecording(PanelOrNone recordingPanel) override;
    void SwitchToTuner(PanelOrNone videoPanel) override;
    void SwitchToSVideo(PanelOrNone tvPanel) override;
    void ToggleVideoInput(PanelOrNone videoPanel) override;
    void SwitchToFm(PanelOrNone tvPanel) override;
    void ExitFullScreen() override;
    void FmButtonsUp() override {}
    void FmEnterDigit(int digit) override;
    void FmCommitEntry() override;
    void FmNextPreset() override;
    void FmPrevPreset() override;
    void FmRecallPreset() override;
    void FmAutoScan() override;
    void FmSwitchToTvMode() override;

private:
    int m_nFmEntry = 0;  // the remote's FM entry so far, committed after each digit
};
