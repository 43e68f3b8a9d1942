#include "tv/panels/fmbar.h"

#include "platform/msgbox.h"
#include "tv/panels/fmdialogs.h"
#include "tv/panels/panelstrings.h"
#include "tv/panels/recordinghost.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QMetaObject>

CFmBar* g_pFmBar = nullptr;

namespace {

constexpr RECT kFrequencyField{23, 14, 191, 28};
constexpr RECT kStatusField{23, 29, 191, 43};
constexpr RECT kClockField{23, 44, 191, 58};
constexpr std::size_t kClockDrawn = 22;

// Tunes nothing: the panel works (presets, entry) before the viewer has
// handed over its hardware.
class NoReceiver : public IFmReceiver {
public:
    void SetFmTuning(int, int) override {}
    void Delay(int) override {}
    void SetSoundSource(int) override {}
    bool IsFmStereo() override { return false; }
    bool IsFmTuned() override { return false; }
};

NoReceiver s_noReceiver;
IFmReceiver* s_receiver = nullptr;

// The panel outlives the board it was made on: the viewer drops its
// receiver when the stream is lost or the window closes and lends a new one
// when the box comes back. The radio asks for the receiver lent now at
// every call instead of keeping the first one.
class LentReceiver : public IFmReceiver {
public:
    void SetFmTuning(int n, int q) override { FmReceiver().SetFmTuning(n, q); }
    void Delay(int units) override { FmReceiver().Delay(units); }
    void SetSoundSource(int source) override { FmReceiver().SetSoundSource(source); }
    bool IsFmStereo() override { return FmReceiver().IsFmStereo(); }
    bool IsFmTuned() override { return FmReceiver().IsFmTuned(); }
};

LentReceiver s_lentReceiver;

}  // namespace

void SetFmReceiver(IFmReceiver* receiver) { s_receiver = receiver; }
IFmReceiver& FmReceiver() { return s_receiver ? *s_receiver : s_noReceiver; }

CFmBar::CFmBar() : CPanelWnd(PanelClass::FmBar), m_tuner(s_lentReceiver, *this)
{
    Logic().SetExtension(this);
    Start();
}

CFmBar::~CFmBar()
{
    // The step timer dies with the window; the state machine must not wait
    // for a tick that never comes.
    m_tuner.Stop();
    Logic().SetExtension(nullptr);
    if (m_loaded) {
        m_tuner.SaveFmSettings();
        m_tuner.SavePadMode();
    }
    if (g_pFmBar == this) g_pFmBar = nullptr;
}

void CFmBar::Start()
{
    m_tuner.LoadPadMode();
    m_tuner.LoadFmSettings();
    m_loaded = true;
    m_tuner.SetFrequencyText("87.5");
    InvalidateFrequency();
}

void CFmBar::hideEvent(QHideEvent* event)
{
    // Hidden by the viewer, the radio's mode is over; minimised by the
    // user (the desktop unmaps the window), FM plays and scans on behind
    // the icon.
    if (!event->spontaneous() && !isMinimized()) m_tuner.Stop();
    CPanelWnd::hideEvent(event);
}

void CFmBar::closeEvent(QCloseEvent* event)
{
    CPanelWnd::closeEvent(event);
    if (!event->isAccepted() || g_pFmBar != this || g_nPanelKind != PANEL_FM) return;
    // The FM panel is the FM mode itself: closed from outside, it goes back
    // to TV as its own TV button does (the TV panel and the TV sound)
    // instead of leaving the box on FM with no panel to show. The switch
    // shows and activates other windows, so it runs once the window
    // manager's close has finished with this one.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (g_pFmBar == this && g_nPanelKind == PANEL_FM) SwitchToTvMode();
        },
        Qt::QueuedConnection);
}

bool CFmBar::RunSymbol(const PanelButtonLayout& b, bool fromKey)
{
    auto released = [&] {
        if (!fromKey) Logic().Released();
    };
    IPanelHost* host = PanelHost();
    switch (b.symbol) {
    case PanelSymbol::ModeTv:
        released();
        SwitchToTvMode();
        return true;
    case PanelSymbol::ModeVcr:
        released();
        SwitchToVcrMode();
        return true;
    case PanelSymbol::ModeFm:
    case PanelSymbol::Help: released(); return true;
    case PanelSymbol::ModeCd: m_tuner.Stop(); return false;  // the engine's CD step
    case PanelSymbol::Mute:
        if (host) host->ToggleMute();
        released();
        return true;
    case PanelSymbol::FmConfig:
        released();
        OpenFmConfigDialog();
        return true;
    case PanelSymbol::FmMemory:
        released();
        OpenFavoriteDialog();
        return true;
    case PanelSymbol::FmAutoScan:
        released();
        m_tuner.AutoScan();
        return true;
    case PanelSymbol::FmSeekDown:
        released();
        m_tuner.SeekDown();
        return true;
    case PanelSymbol::FmSeekUp:
        released();
        m_tuner.SeekUp();
        return true;
    case PanelSymbol::ChannelLoop:
        released();
        m_tuner.RecallPreset();
        return true;
    case PanelSymbol::FmByFrequency:
    case PanelSymbol::FmByPreset:
        released();
        m_tuner.SetPadMode(b.symbol == PanelSymbol::FmByPreset ? kFmPadByPreset : kFmPadByFrequency);
        return true;
    case PanelSymbol::ChannelUp:
        released();
        m_tuner.NextPreset();
        return true;
    case PanelSymbol::ChannelDown:
        released();
        m_tuner.PrevPreset();
        return true;
    default: return false;
    }
}

bool CFmBar::Digit(int digit)
{
    m_tuner.CommitEntry(m_tuner.EnterDigit(digit), TRUE);
    return m_tuner.EntryRunning();
}

bool CFmBar::OnTimer(UINT id)
{
    if (id != kFmEntryTimer && id != kFmStepTimer) return false;
    m_tuner.OnTimer(id);
    return true;
}

std::vector<PanelLogic::TextField> CFmBar::TextFields(const std::string& clock) const
{
    // While a seek or scan runs the status line tells how far it got.
    std::string status = PanelString(fmstr::Status);
    if (m_nScanPercent >= 0) status = "Scan   " + std::to_string(m_nScanPercent) + " %";
    return {{kFrequencyField, m_tuner.FrequencyText()},
            {kStatusField, status},
            {kClockField, clock.substr(0, kClockDrawn)}};
}

void CFmBar::InvalidateFrequency() { Invalidate(kFrequencyField); }

void CFmBar::ShowMessage(int stringId) { MessageBox(nullptr, PanelString(stringId), "", MB_OK); }

// A seek moves a step per tick, a percent of the band every few steps:
// only a changed percent is redrawn.
void CFmBar::ScanProgress(int percent)
{
    if (percent == m_nScanPercent) return;
    m_nScanPercent = percent;
    Invalidate(kStatusField);
}

void CFmBar::LeaveFmMode()
{
    m_tuner.Stop();
    hide();
    if (IPanelHost* host = PanelHost()) host->ShowFrame(true);
}

void CFmBar::SwitchToTvMode()
{
    IPanelHost* host = PanelHost();
    if (!host) return;
    const int source = host->VideoSource();
    const PanelClass target = LivePanelClass(host->TunerStyle(), source);
    const bool existed = PanelObject(target) != nullptr;
    LeaveFmMode();
    ShowPanel(target);
    // Reached from a recording panel, the main window still has the
    // recording layout: the live panel needs the live one.
    if (IRecordingHost* recorder = RecordingHost(); recorder && recorder->Layout() == GraphLayout::Recording)
        host->LeaveCaptureLayout();
    if (existed && source == 0) host->SetChannel(host->GetCurrentChannel());
}

void CFmBar::SwitchToVcrMode()
{
    IPanelHost* host = PanelHost();
    if (!host) return;
    const int source = host->VideoSource();
    const PanelClass target = source == 0 ? PanelClass::VcrTvBar : PanelClass::VcrSeBar;
    const bool existed = PanelObject(target) != nullptr;
    // A build without the recording panels keeps the FM panel up.
    if (!ShowPanel(target)) return;
    // The switch hid this panel; the radio stops and the window comes back.
    LeaveFmMode();
    // A recording panel enters the capture layout as it starts; one shown
    // again needs it here.
    if (existed) host->EnterCaptureLayout(true, false);
    if (existed && source == 0) host->SetChannel(host->GetCurrentChannel());
}

void CFmBar::OpenFmConfigDialog() { RunFmConfigDialog(m_tuner); }

void CFmBar::OpenFavoriteDialog() { RunFavoriteDialog(m_tuner); }

int FmEnterDigit(int digit)
{
    if (!g_pFmBar) return 0;
    g_pFmBar->Logic().Released();
    return g_pFmBar->Tuner().EnterDigit(digit);
}

BOOL FmCommitEntry(int value) { return g_pFmBar ? g_pFmBar->Tuner().CommitEntry(value, TRUE) : FALSE; }

void FmNextPreset()
{
    if (g_pFmBar) g_pFmBar->NextPreset();
}

void FmPrevPreset()
{
    if (g_pFmBar) g_pFmBar->PrevPreset();
}

void FmRecallPreset()
{
    if (g_pFmBar) g_pFmBar->RecallPreset();
}

void FmAutoScan()
{
    if (g_pFmBar) g_pFmBar->AutoScan();
}

void FmSwitchToTvMode()
{
    if (g_pFmBar) g_pFmBar->SwitchToTvMode();
}
