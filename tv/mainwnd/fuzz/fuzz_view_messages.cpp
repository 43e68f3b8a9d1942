// The viewer's window-bus handler fed any message with any parameters, as
// any program on the bus may send: the scheduled start and stop, remote
// commands, mode switches, the graph notice and numbers nobody sends. The
// window and its panels are stand-ins that keep just enough state (mute,
// pause, source, open panels) for one message to change what the next does.
//
// Input: four bytes of starting state, then (msg: 4 bytes, wParam: 8,
// lParam: 8) triples, little-endian.
#include "tv/mainwnd/viewmessages.h"
#include "tv/panels/panelglobals.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// The starting set and g_bTvMode aside, a panel comes into being only through Create or
// SwitchToVcrMode and goes only through DeleteAll. Showing, hiding and recording leave no trace.
class StandInPanels : public IPanelSet {
public:
    std::set<PanelOrNone> existing;

    bool Exists(PanelOrNone p) override { return existing.count(p) != 0; }
    void Create(PanelOrNone p) override { existing.insert(p); }
    void Show(PanelOrNone) override {}
    void Hide(PanelOrNone) override {}
    void Activate(PanelOrNone) override {}
    void ChangeSkins(const std::string&, bool) override {}
    void DeleteAll() override { existing.clear(); }
    bool KeyDown(PanelOrNone p, UINT, bool) override { return Exists(p); }
    bool KeyUp(PanelOrNone p, UINT) override { return Exists(p); }
    void RedrawMute(PanelOrNone) override {}
    void UpdateChannelDisplay(PanelOrNone, BYTE) override {}
    void UpdateAudioText(PanelOrNone) override {}
    // Picks the twin by tuner type first: TvBar gives VcrTvBar and other tuner panels
    // NoFmVcrTvBar, while TvSeBar gives VcrSeBar and the rest NoFmVcrSeBar. The set keeps p
    // itself, and p need not be in it.
    void SwitchToVcrMode(PanelOrNone p) override
    {
        // The live panel makes its recording twin when it switches.
        existing.insert(IsTunerPanel(p) ? (p == PanelClass::TvBar ? PanelClass::VcrTvBar : PanelClass::NoFmVcrTvBar)
                                        : (p == PanelClass::TvSeBar ? PanelClass::VcrSeBar : PanelClass::NoFmVcrSeBar));
    }
    void StartRecording(PanelOrNone) override {}
    void StopRecording(PanelOrNone) override {}
    void SwitchToTuner(PanelOrNone) override {}
    void SwitchToSVideo(PanelOrNone) override {}
    void ToggleVideoInput(PanelOrNone) override {}
    void SwitchToFm(PanelOrNone) override { g_bTvMode = 0; }
    void ExitFullScreen() override {}
    void FmButtonsUp() override {}
    void FmEnterDigit(int) override {}
    void FmCommitEntry() override {}
    void FmNextPreset() override {}
    void FmPrevPreset() override {}
    void FmRecallPreset() override {}
    void FmAutoScan() override {}
    void FmSwitchToTvMode() override { g_bTvMode = 1; }
};

// Commands write the same plain fields that the questions read, which is how one message changes
// the next. The input does not set paused, scanRunning or channel; they start from the defaults
// below, since each input gets a new host.
class StandInHost : public IViewMessageHost {
public:
    bool started = true;
    bool captureGraph = false;
    bool fileCapture = false;
    bool preview16 = false;
    bool fullScreen = false;
    bool paused = false;
    bool muted = false;
    bool panelShown = false;
    bool scanRunning = false;
    bool windowsOpen = false;
    int tunerStyle = 1;
    int storedTunerStyle = 1;
    int input = 0;
    int scheduleInit = 1;
    BYTE channel = 9;

    void Delay(int) override {}
    bool IsStarted() override { return started; }
    bool IsCaptureGraph() override { return captureGraph; }
    bool IsFileCaptureRunning() override { return fileCapture; }
    void StopFileCapture() override { fileCapture = false; }
    void HandleGraphEvents() override {}
    bool IsPreview16Open() override { return preview16; }
    void PreviewKey(UINT) override {}
    void ToggleChannelPreview() override { preview16 = !preview16; }
    bool IsFullScreen() override { return fullScreen; }
    void LeaveFullScreen() override { fullScreen = false; }
    void CycleVideoSourceFullScreen() override { input = (input + 1) % 3; }
    bool IsPaused() override { return paused; }
    void TogglePaused() override { paused = !paused; }
    void ShowPausedWarning() override {}
    void TakeSnapshot() override {}
    int TunerStyle() override { return tunerStyle; }
    int ReadTunerStyle() override { return storedTunerStyle; }
    int VideoSource() override { return input; }
    void SetVideoSource(int i) override { input = i; }
    void SetVideoStandard() override {}
    void CycleVideoSource() override { input = (input + 1) % 3; }
    void TuneChannel(BYTE ch) override { channel = ch; }
    BYTE CurrentChannel() override { return channel; }
    void RetuneCurrentChannel() override {}
    void SelectNextGroup() override {}
    void RecallChannel() override {}
    bool IsAutoScanRunning() override { return scanRunning; }
    void StopAutoScan() override { scanRunning = false; }
    void AutoScanChannels() override {}
    void RefreshChannelDisplay() override {}
    bool IsMuted() override { return muted; }
    void SetMute(bool mute) override { muted = mute; }
    void ShowOSD(int) override {}
    void KeyPress(UINT) override {}
    bool IsPanelShown() override { return panelShown; }
    void TogglePanel() override { panelShown = !panelShown; }
    void RedrawFrameStrip() override {}
    void ShowMainWindow() override {}
    void HideMainWindow() override {}
    void EnterCaptureLayout(bool, bool) override { captureGraph = true; }
    void LeaveCaptureLayout() override { captureGraph = false; }
    void PositionVideo() override {}
    void TuneFm() override {}
    void LaunchCdPanel() override {}
    void PumpMessages() override {}
    // One answer for every title. CloseWindow does not change it, so it holds for the whole input.
    bool WindowExists(const char*) override { return windowsOpen; }
    void CloseWindow(const char*, bool) override {}
    void SaveScheduledCaptureSettings(int) override {}
    bool RestoreCaptureSettings() override { return false; }
    int ReadScheduleInit() override { return scheduleInit; }
    // Text that is no number becomes 0 through atoi, and the next ReadScheduleInit returns the
    // result.
    void WriteScheduleInit(const char* value) override { scheduleInit = std::atoi(value); }
    void SetTimer(UINT, UINT) override {}
    void DestroyWindow() override {}
};

// Puts sizeof(T) bytes together lowest first, so 34 12 00 00 gives 0x1234 whatever the machine's
// byte order. The caller must have that many bytes left, and T may be at most eight bytes wide,
// the width of value.
template <typename T>
T ReadLittleEndian(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    // The widening cast must come before the shift: a byte promotes to int, where a shift by 32 or
    // more is undefined.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

constexpr std::size_t kStateSize = 4;
constexpr std::size_t kTripleSize = 4 + 8 + 8;

}  // namespace

// Takes the starting state from the first four bytes, then sends the triples in turn through one
// handler, so earlier messages shape later ones. An input under four bytes is dropped before any
// of it is read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kStateSize) return 0;
    const std::uint8_t flags = data[0];
    StandInHost host;
    host.started = flags & 1;
    host.captureGraph = flags & 2;
    host.fileCapture = flags & 4;
    host.preview16 = flags & 8;
    host.fullScreen = flags & 16;
    host.muted = flags & 32;
    host.panelShown = flags & 64;
    host.windowsOpen = flags & 128;
    // A data[1] of 0xB6 gives tunerStyle 2, storedTunerStyle 1, input 11 % 3 = 2 and scheduleInit
    // 2. The input is taken from the whole upper half of the byte, so it shares its top two bits
    // with scheduleInit and the two do not vary independently.
    host.tunerStyle = data[1] & 3;
    host.storedTunerStyle = (data[1] >> 2) & 3;
    host.input = (data[1] >> 4) % 3;
    host.scheduleInit = data[1] >> 6;
    // The panel globals outlive one input; each starts from a state of its own.
    const int kinds[] = {PANEL_TV, PANEL_VCR, PANEL_FM, PANEL_FULLSCREEN};
    // data[2] is split up: two bits for the kind, two for the button state, one each for the
    // dialog and TV mode, the top two for panels.
    g_nPanelKind = kinds[data[2] & 3];
    g_nPanelButtonState = (data[2] >> 2) & 3;
    g_bDialogOpen = (data[2] >> 4) & 1;
    g_bTvMode = (data[2] >> 5) & 1;
    StandInPanels panels;
    // One bit per panel class: the eight of data[3], then data[2]'s top two.
    const unsigned existing = data[3] | ((data[2] >> 6) << 8);
    // Relies on PanelClass values counting up from 0 to FmBar; a class numbered above FmBar would
    // never start as existing. With data[3] = 0x05 and data[2] = 0x40 the mask is 0x105, so
    // classes 0, 2 and 8 exist.
    for (int bit = 0; bit <= static_cast<int>(PanelClass::FmBar); ++bit)
        if (existing & (1u << bit)) panels.existing.insert(static_cast<PanelClass>(bit));

    // Wired as in CViewServices: the selection works through windows over the same panels the
    // handler gets, so both see one set.
    PanelSetWindows windows(panels);
    PanelSelection selection(windows);
    ViewMessageHandler handler(host, panels, selection);
    // A triple cut short at the end is ignored: 44 bytes hold two messages, 43 only one.
    for (std::size_t at = kStateSize; at + kTripleSize <= size; at += kTripleSize) {
        const auto msg = ReadLittleEndian<UINT>(data + at);
        const auto wParam = ReadLittleEndian<WPARAM>(data + at + 4);
        const auto lParam = ReadLittleEndian<LPARAM>(data + at + 12);
        handler.OnWindowMessage(msg, wParam, lParam);
    }
    return 0;
}
