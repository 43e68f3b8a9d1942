// The FM mode's panel: the panel engine with the radio of FmTuner behind
// its own buttons, keys and text lines. The object lives from the first
// switch into FM mode until DeletePanels(); leaving FM mode (the panel
// hidden) stops a running seek or scan, minimising it does not.
#pragma once

#include "tv/panels/fmtuner.h"
#include "tv/panels/panelwnd.h"

class CFmBar : public CPanelWnd, private IPanelExtension, private IFmView {
public:
    CFmBar();
    ~CFmBar() override;

    FmTuner& Tuner() { return m_tuner; }

    void SwitchToTvMode();
    void SwitchToVcrMode();
    void OpenFmConfigDialog();
    void OpenFavoriteDialog();

    // The remote's commands while g_bTvMode is 0.
    void NextPreset() { m_tuner.NextPreset(); }
    void PrevPreset() { m_tuner.PrevPreset(); }
    void RecallPreset() { m_tuner.RecallPreset(); }
    void AutoScan() { m_tuner.AutoScan(); }

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // IPanelExtension
    void Start() override;
    bool RunSymbol(const PanelButtonLayout& button, bool fromKey) override;
    bool Digit(int digit) override;
    bool OnTimer(UINT id) override;
    std::vector<PanelLogic::TextField> TextFields(const std::string& clock) const override;
    // IFmView
    void InvalidateFrequency() override;
    void SetTimer(UINT id, UINT milliseconds) override { CPanelWnd::SetTimer(id, milliseconds); }
    void KillTimer(UINT id) override { CPanelWnd::KillTimer(id); }
    void ShowMessage(int stringId) override;
    void ScanProgress(int percent) override;

    void LeaveFmMode();

    FmTuner m_tuner;
    int m_nScanPercent = -1;
    bool m_loaded = false;
};

extern CFmBar* g_pFmBar;

// The remote's FM commands for the viewer (FM mode, g_bTvMode 0); each does
// nothing before the FM panel exists.
int FmEnterDigit(int digit);    // the panel released, then the digit; gives the entry's value
BOOL FmCommitEntry(int value);  // with final TRUE; FALSE while the entry goes on
void FmNextPreset();
void FmPrevPreset();
void FmRecallPreset();
void FmAutoScan();  // starts, or stops a running seek or scan
void FmSwitchToTvMode();

// The receiver the FM panel tunes; the viewer sets it (with the hardware
// object) before the first switch into FM mode. Without one, nothing is
// tuned.
void SetFmReceiver(IFmReceiver* receiver);
IFmReceiver& FmReceiver();
