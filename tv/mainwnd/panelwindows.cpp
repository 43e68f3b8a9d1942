#include "tv/mainwnd/panelwindows.h"

#include "tv/panels/fmbar.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/recordingcontrol.h"

#include <optional>

namespace {

CPanelWnd* Window(PanelOrNone panel) { return panel ? PanelObject(*panel) : nullptr; }

// Runs the panel's own button for one of these symbols (the first the
// panel has), as a click on it would.
void RunSymbol(PanelOrNone panel, std::initializer_list<PanelSymbol> symbols)
{
    CPanelWnd* window = Window(panel);
    if (!window) return;
    for (PanelSymbol symbol : symbols)
        for (const PanelButtonLayout& button : window->Logic().Layout().buttons)
            if (button.symbol == symbol) {
                window->Logic().RunButton(button.id);
                return;
            }
}

}  // namespace

bool CPanelWindows::Exists(PanelOrNone panel) { return Window(panel) != nullptr; }

// The steps of the viewer's panel selection, which decides what shows.
void CPanelWindows::Create(PanelOrNone panel)
{
    if (panel) MakeOrShowPanel(*panel);
}

void CPanelWindows::Show(PanelOrNone panel)
{
    if (CPanelWnd* window = Window(panel)) window->ShowAtPanelRect();
}

void CPanelWindows::Hide(PanelOrNone panel)
{
    if (panel) HidePanel(*panel);
}

void CPanelWindows::Activate(PanelOrNone panel)
{
    if (panel) ActivatePanel(*panel);
}

void CPanelWindows::DeleteAll() { DeletePanels(); }

bool CPanelWindows::KeyDown(PanelOrNone panel, UINT key, bool autoRepeat)
{
    CPanelWnd* window = Window(panel);
    if (!window) return false;
    if (!autoRepeat) window->Logic().NewPress();
    window->Logic().OnKeyDown(key);
    return true;
}

bool CPanelWindows::KeyUp(PanelOrNone panel, UINT key)
{
    CPanelWnd* window = Window(panel);
    if (!window) return false;
    window->Logic().OnKeyUp(key);
    return true;
}

void CPanelWindows::RedrawMute(PanelOrNone panel)
{
    if (CPanelWnd* window = Window(panel)) window->update();
}

void CPanelWindows::UpdateChannelDisplay(PanelOrNone panel, BYTE channel)
{
    if (CPanelWnd* window = Window(panel)) {
        // The channel's name goes with its number: a name left from the last
        // channel would name another station.
        window->UpdateChannelDisplay(channel);
        window->Logic().UpdateChannelName();
    }
}

void CPanelWindows::UpdateAudioText(PanelOrNone panel)
{
    if (CPanelWnd* window = Window(panel)) window->UpdateAudioText();
}

void CPanelWindows::ChangeSkins(const std::string& skinName, bool withFm) { ChangePanelSkins(skinName, withFm); }

void CPanelWindows::SwitchToTuner(PanelOrNone videoPanel) { RunSymbol(videoPanel, {PanelSymbol::TvSource}); }

void CPanelWindows::SwitchToSVideo(PanelOrNone tvPanel)
{
    RunSymbol(tvPanel, {PanelSymbol::SvideoSource, PanelSymbol::ExternalSource});
}

void CPanelWindows::ToggleVideoInput(PanelOrNone videoPanel) { RunSymbol(videoPanel, {PanelSymbol::ExternalSource}); }

// The live panel's recording-mode button: the recording panel of its input
// and family comes up in the capture layout.
void CPanelWindows::SwitchToVcrMode(PanelOrNone livePanel) { RunSymbol(livePanel, {PanelSymbol::ModeVcr}); }

void CPanelWindows::StartRecording(PanelOrNone recordingPanel)
{
    if (CPanelWnd* window = Window(recordingPanel))
        if (RecordingControl* recording = window->Logic().Recording())
            recording->StartRecording(RecordingStart::Scheduled);
}

void CPanelWindows::StopRecording(PanelOrNone recordingPanel)
{
    if (CPanelWnd* window = Window(recordingPanel))
        if (RecordingControl* recording = window->Logic().Recording()) recording->StopRecording();
}

void CPanelWindows::ExitFullScreen()
{
    if (g_pFSCRBAR) g_pFSCRBAR->Logic().ExitFullScreen();
}

// The TV panel's own FM button: it leaves the tuner for the FM panel.
void CPanelWindows::SwitchToFm(PanelOrNone tvPanel) { RunSymbol(tvPanel, {PanelSymbol::ModeFm}); }

void CPanelWindows::FmEnterDigit(int digit) { m_nFmEntry = ::FmEnterDigit(digit); }
void CPanelWindows::FmCommitEntry() { ::FmCommitEntry(m_nFmEntry); }
void CPanelWindows::FmNextPreset() { ::FmNextPreset(); }
void CPanelWindows::FmPrevPreset() { ::FmPrevPreset(); }
void CPanelWindows::FmRecallPreset() { ::FmRecallPreset(); }
void CPanelWindows::FmAutoScan() { ::FmAutoScan(); }
void CPanelWindows::FmSwitchToTvMode() { ::FmSwitchToTvMode(); }
