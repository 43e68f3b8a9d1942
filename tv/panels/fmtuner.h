// The FM radio of the viewer as plain logic: the tuned frequency, the band,
// twenty named presets, seek and auto scan, the number entry of the pad and
// the FM settings. Seek and scan are state machines stepped by a timer of
// the panel's window: every tick does one tuner step or one probe and
// returns, so the window never blocks and a hide, mode change or quit only
// has to call Stop().
#pragma once

#include "platform/types.h"

#include <array>
#include <string>

// The receiver as the hardware object offers it.
class IFmReceiver {
public:
    virtual ~IFmReceiver() = default;
    // QUIL_SetFMTuning: n in 100 kHz, q in 50 kHz steps above it.
    virtual void SetFmTuning(int n, int q) = 0;
    // QUIL_Delay: units of 16 ms, blocking.
    virtual void Delay(int units) = 0;
    virtual void SetSoundSource(int source) = 0;
    virtual bool IsFmStereo() = 0;
    virtual bool IsFmTuned() = 0;
};

// What the radio asks of its panel.
class IFmView {
public:
    virtual ~IFmView() = default;
    virtual void InvalidateFrequency() = 0;
    virtual void SetTimer(UINT id, UINT milliseconds) = 0;
    virtual void KillTimer(UINT id) = 0;
    // A message box with a string-table text.
    virtual void ShowMessage(int stringId) = 0;
    // A seek or scan moved on (percent of the band) or ended (-1).
    virtual void ScanProgress(int percent) = 0;
};

inline constexpr UINT kFmEntryTimer = 2;
inline constexpr UINT kFmEntryMs = 4000;
inline constexpr UINT kFmStepTimer = 3;
// The receiver's settle time after a tuning (QUIL_Delay 5 = 80 ms), the
// seek's extra wait and the scan's wait before each stereo probe.
inline constexpr UINT kFmSettleMs = 80;
inline constexpr UINT kFmSeekWaitMs = 10;
inline constexpr UINT kFmProbeMs = 20;
inline constexpr int kFmPresets = 20;
inline constexpr int kFmNameChars = 25;
inline constexpr int kFmPadByFrequency = 0;
inline constexpr int kFmPadByPreset = 1;

namespace fmstr {
inline constexpr int Status = 187;     // "Play   00 : 00 : 00"
inline constexpr int BadPreset = 188;  // "Please input from 1 to 20 FM of station"
}  // namespace fmstr

// n and q for a frequency: the nearest 50 kHz grid point, so frequencies
// between grid points (scan midpoints, typed hundredths) are not tuned high.
struct FmTuning {
    int n;
    int q;
};
FmTuning FmTuningFor(double mhz);

class FmTuner {
public:
    FmTuner(IFmReceiver& receiver, IFmView& view);
    ~FmTuner();
    FmTuner(const FmTuner&) = delete;
    FmTuner& operator=(const FmTuner&) = delete;

    // ---- tuning ----------------------------------------------------------
    void SetFrequency(double mhz);
    void StepUp(BOOL force);
    void StepDown(BOOL force);
    // Start, or stop when a seek or scan runs.
    void SeekUp();
    void SeekDown();
    void AutoScan();
    // Ends a running seek or scan at once (panel hidden, mode change, quit).
    void Stop();
    bool Scanning() const { return m_bScanning != 0; }
    // The window's timers: the entry timer and the seek/scan step.
    void OnTimer(UINT id);

    // ---- presets ---------------------------------------------------------
    void SelectPreset(int preset);
    void NextPreset();
    void PrevPreset();
    void RecallPreset();
    // Presets outside 1..20 are ignored (getters give 0 / "").
    void SetPresetFrequency(int preset, double mhz);
    double GetPresetFrequency(int preset) const;
    void SetPresetName(int preset, const std::string& name);
    std::string GetPresetName(int preset) const;
    int GetFrequencyCode() const { return m_nFreqMHz * 256 + m_nFreqHundredths; }
    int CurrentPreset() const { return m_nCurPreset; }
    int PrevPresetNumber() const { return m_nPrevPreset; }
    bool IsStereo();
    bool IsTuned();

    // ---- number entry ----------------------------------------------------
    int EnterDigit(int digit);
    BOOL CommitEntry(int value, BOOL final);
    void ShowEntry(int value);
    bool EntryRunning() const { return m_nEntryTimer != 0; }
    int PadMode() const { return m_nPadMode; }
    void SetPadMode(int mode) { m_nPadMode = mode == kFmPadByPreset ? kFmPadByPreset : kFmPadByFrequency; }

    // ---- settings --------------------------------------------------------
    void LoadFmSettings();
    void SaveFmSettings();
    // b_ByFreqCh alone (read at construction, written at destruction).
    void LoadPadMode();
    void SavePadMode();

    // ---- state the panel shows -------------------------------------------
    const std::string& FrequencyText() const { return m_strFrequency; }
    void SetFrequencyText(const std::string& text) { m_strFrequency = text; }
    double Frequency() const { return m_dFrequency; }
    double LowEdge() const { return m_dLowEdge; }
    double HighEdge() const { return m_dHighEdge; }
    int Volume() const { return m_nFmVolume; }
    int ScanPercent() const;

private:
    enum class Run { Idle, SeekUp, SeekDown, Scan };
    enum class Phase { Step, Check };

    bool Tune(double mhz);  // in band: tuned, the state updated
    void ShowTuned();
    void StartRun(Run run);
    void EndRun();
    void SeekTick();
    void ScanTick();
    void ScanStepDone(bool stereo);
    void ArmStep(UINT ms);
    static bool ValidPreset(int preset) { return preset >= 1 && preset <= kFmPresets; }

    IFmReceiver& m_receiver;
    IFmView& m_view;

    double m_dFrequency = 90.0;
    double m_dHighEdge = 108.0;
    double m_dLowEdge = 87.5;
    int m_nCurPreset = 1;
    int m_nPrevPreset = 1;
    int m_nFreqMHz = 90;
    int m_nFreqHundredths = 0;
    std::array<double, kFmPresets + 1> m_dPresetFreq{};
    std::array<std::string, kFmPresets + 1> m_szPresetName{};
    int m_bScanning = 0;
    int m_nFmVolume = 7;
    int m_bFmMute = 0;
    int m_nEntryValue = 0;
    int m_nEntryDigits = 0;
    int m_nEntryTimer = 0;
    std::string m_szFreqEntry = "00000";
    std::string m_szStationEntry = "00";
    int m_nPadMode = kFmPadByFrequency;
    std::string m_strFrequency;

    // The running seek or scan.
    Run m_run = Run::Idle;
    Phase m_phase = Phase::Step;
    int m_probes = 0;     // stereo answers taken for this step
    int m_slot = 1;       // next preset a scan fills
    int m_runLength = 0;  // tuned steps in the current run
    double m_runStart = 0;
    double m_lastTuned = 0;  // frequency of the previous tuned step
    bool m_prevTuned = false;
};
