#include "tv/mainwnd/panelwindows.h"

#include "tv/panels/fmbar.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/recordingcontrol.h"

#include <optional>

namespace {

// The window class behind a panel of the viewer's set; nothing for the
// panels this build has no window for.
std::optional<PanelClass> WindowClass(PanelId panel)
{
    switch (panel) {
    case PanelId::TvBar: return PanelClass::TvBar;
    case PanelId::TvSeBar: return PanelClass::TvSeBar;
    case PanelId::NoFmTvBar: return PanelClass::NoFmTvBar;
    case PanelId::NoFmTvSeBar: return PanelClass::NoFmTvSeBar;
    case PanelId::FullScreenBar: return PanelClass::FullScreenBar;
    case PanelId::VcrTvBar: return PanelClass::VcrTvBar;
    case PanelId::NoFmVcrTvBar: return PanelClass::NoFmVcrTvBar;
    case PanelId::VcrSeBar: return PanelClass::VcrSeBar;
    case PanelId::NoFmVcrSeBar: return PanelClass::NoFmVcrSeBar;
    case PanelId::FmBar: return PanelClass::FmBar;
    default: return std::nullopt;
    }
}

CPanelWnd* Window(PanelId panel)
{
    const std::optional<PanelClass> c = WindowClass(panel);
    return c ? PanelObject(*c) : nullptr;
}

// Runs the panel's own button for one of these symbols (the first the
// panel has), as a click on it would.
void RunSymbol(PanelId panel, std::initializer_list<PanelSymbol> symbols)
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

} // namespace

bool CPanelWindows::Exists(PanelId panel) { return Window(panel) != nullptr; }

void CPanelWindows::Create(PanelId panel)
{
    if (const std::optional<PanelClass> c = WindowClass(panel)) ShowPanel(*c);
}

void CPanelWindows::Show(PanelId panel)
{
    if (CPanelWnd* window = Window(panel)) window->ShowAtPanelRect();
}

void CPanelWindows::Hide(PanelId panel)
{
    if (const std::optional<PanelClass> c = WindowClass(panel)) HidePanel(*c);
}

void CPanelWindows::Activate(PanelId panel)
{
    if (CPanelWnd* window = Window(panel)) {
        window->activateWindow();
        window->setFocus();
    }
}

void CPanelWindows::DeleteAll() { DeletePanels(); }

bool CPanelWindows::KeyDown(PanelId panel, UINT key)
{
    CPanelWnd* window = Window(panel);
    if (!window) return false;
    window->Logic().OnKeyDown(key);
    return true;
}

bool CPanelWindows::KeyUp(PanelId panel, UINT key)
{
    CPanelWnd* window = Window(panel);
    if (!window) return false;
    window->Logic().OnKeyUp(key);
    return true;
}

void CPanelWindows::RedrawMute(PanelId panel)
{
    if (CPanelWnd* window = Window(panel)) window->update();
}

void CPanelWindows::UpdateChannelDisplay(PanelId panel, BYTE channel)
{
    if (CPanelWnd* window = Window(panel)) window->UpdateChannelDisplay(channel);
}

void CPanelWindows::UpdateAudioText(PanelId panel)
{
    if (CPanelWnd* window = Window(panel)) window->UpdateAudioText();
}

void CPanelWindows::ChangeSkins(const std::string& skinName, bool withFm) { ChangePanelSkins(skinName, withFm); }

void CPanelWindows::SwitchToTuner(PanelId videoPanel) { RunSymbol(videoPanel, {PanelSymbol::TvSource}); }

void CPanelWindows::SwitchToSVideo(PanelId tvPanel)
{
    RunSymbol(tvPanel, {PanelSymbol::SvideoSource, PanelSymbol::ExternalSource});
}

void CPanelWindows::ToggleVideoInput(PanelId videoPanel) { RunSymbol(videoPanel, {PanelSymbol::ExternalSource}); }

// The live panel's recording-mode button: the recording panel of its input
// and family comes up in the capture layout.
void CPanelWindows::SwitchToVcrMode(PanelId livePanel) { RunSymbol(livePanel, {PanelSymbol::ModeVcr}); }

void CPanelWindows::StartRecording(PanelId recordingPanel)
{
    if (CPanelWnd* window = Window(recordingPanel))
        if (RecordingControl* recording = window->Logic().Recording())
            recording->StartRecording(RecordingStart::Scheduled);
}

void CPanelWindows::StopRecording(PanelId recordingPanel)
{
    if (CPanelWnd* window = Window(recordingPanel))
        if (RecordingControl* recording = window->Logic().Recording()) recording->StopRecording();
}

void CPanelWindows::ExitFullScreen()
{
    if (g_pFSCRBAR) g_pFSCRBAR->Logic().ExitFullScreen();
}

// The TV panel's own FM button: it leaves the tuner for the FM panel.
void CPanelWindows::SwitchToFm(PanelId tvPanel) { RunSymbol(tvPanel, {PanelSymbol::ModeFm}); }

void CPanelWindows::FmEnterDigit(int digit) { m_nFmEntry = ::FmEnterDigit(digit); }
void CPanelWindows::FmCommitEntry() { ::FmCommitEntry(m_nFmEntry); }
void CPanelWindows::FmNextPreset() { ::FmNextPreset(); }
void CPanelWindows::FmPrevPreset() { ::FmPrevPreset(); }
void CPanelWindows::FmRecallPreset() { ::FmRecallPreset(); }
void CPanelWindows::FmAutoScan() { ::FmAutoScan(); }
void CPanelWindows::FmSwitchToTvMode() { ::FmSwitchToTvMode(); }
