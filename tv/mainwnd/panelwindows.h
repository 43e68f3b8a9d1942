// The viewer's panel set made of the skinned panel windows. Panels this
// build has no window for (recording) do not exist here, so every call
// about them does nothing.
#pragma once

#include "tv/mainwnd/panelset.h"

class CPanelWindows : public IPanelSet {
public:
    bool Exists(PanelId panel) override;
    void Create(PanelId panel) override;
    void Show(PanelId panel) override;
    void Hide(PanelId panel) override;
    void Activate(PanelId panel) override;
    void DeleteAll() override;
    bool KeyDown(PanelId panel, UINT key) override;
    bool KeyUp(PanelId panel, UINT key) override;
    void RedrawMute(PanelId panel) override;
    void UpdateChannelDisplay(PanelId panel, BYTE channel) override;
    void UpdateAudioText(PanelId panel) override;
    void ChangeSkins(const std::string& skinName, bool withFm) override;
    void SwitchToVcrMode(PanelId livePanel) override;
    void StartRecording(PanelId recordingPanel) override;
    void StopRecording(PanelId recordingPanel) override;
    void SwitchToTuner(PanelId videoPanel) override;
    void SwitchToSVideo(PanelId tvPanel) override;
    void ToggleVideoInput(PanelId videoPanel) override;
    void SwitchToFm(PanelId tvPanel) override;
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
    int m_nFmEntry = 0; // the remote's FM entry so far, committed after each digit
};
