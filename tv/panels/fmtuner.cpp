/*
 * Runs an FM radio through a receiver interface and reports to a panel through a view interface.
 * The receiver is tuned through Tune, which rounds to the 50 kHz grid and refuses values outside
 * the band. Seek and scan share one step timer: StartRun arms it, OnTimer passes each tick to
 * SeekTick or ScanTick, and EndRun or Stop disarms it. Typed digits go from EnterDigit back to the
 * caller, who hands the value to CommitEntry; a second timer commits an unfinished entry. Presets
 * use slots 1 to 20 and are loaded and saved in 10 kHz units.
 */
#include "tv/panels/fmtuner.h"

#include "platform/profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr const char* kIni = "MORVIX2K.ini";
constexpr const char* kTunerSection = "FM Tuner";
constexpr const char* kBandSection = "FM";
constexpr int kSoundSourceFm = 3;
constexpr int kSettleUnits = 5;  // QUIL_Delay units of 16 ms
// Frequencies are doubles summed in 0.05 steps; comparisons with the band
// edges allow for the drift.
constexpr double kEpsilon = 1e-6;
// A scan step counts as tuned only after this many stereo answers in a row; a single negative
// answer ends the step as untuned.
constexpr int kStereoProbes = 3;

std::string Key(const char* stem, int preset) { return stem + std::to_string(preset); }

// 10 kHz units as the settings file keeps them.
int TenKhz(double mhz) { return static_cast<int>((mhz + 0.0005) * 100); }

}  // namespace

// Counts 50 kHz units first and then splits them: 97.35 gives 1947, so n is 973 and q is 1. A
// typed 97.32 gives 1946.4, which rounds to 1946 and tunes 97.30.
FmTuning FmTuningFor(double mhz)
{
    const long grid = std::lround(mhz * 20);  // 50 kHz units
    return {static_cast<int>(grid / 2), static_cast<int>(grid % 2)};
}

// Only references are kept, so the receiver and the view must outlive the tuner. ShowTuned already
// calls the view here, before the constructor has returned. The receiver itself is not tuned yet.
FmTuner::FmTuner(IFmReceiver& receiver, IFmView& view) : m_receiver(receiver), m_view(view)
{
    m_dPresetFreq.fill(90.0);
    m_szPresetName.fill("NULL");
    ShowTuned();
}

FmTuner::~FmTuner()
{
    // The panel stops a running seek or scan before its window (and the
    // timer that drives it) goes; nothing here calls back into the panel.
    m_run = Run::Idle;
    m_bScanning = 0;
}

// ---- tuning ----------------------------------------------------------------

bool FmTuner::Tune(double mhz)
{
    const FmTuning t = FmTuningFor(mhz);
    const double grid = (t.n * 2 + t.q) / 20.0;
    // The rounded value is what must lie in the band: with an upper edge of 108.0, 108.02 becomes
    // 108.00 and passes, while 108.04 becomes 108.05 and is refused. A refusal returns before
    // anything is changed.
    if (grid < m_dLowEdge - kEpsilon || grid > m_dHighEdge + kEpsilon) return false;
    m_receiver.SetFmTuning(t.n, t.q);
    m_dFrequency = grid;
    // For 97.30 this is (97.3 + 0.0005) * 100, about 9730.05, cut to 9730 and split into 97 and
    // 30. Without the small offset, a double just under the value could lose a unit.
    const int k = TenKhz(grid);
    m_nFreqHundredths = k % 100;
    m_nFreqMHz = k / 100;
    return true;
}

void FmTuner::ShowTuned()
{
    char text[16];
    std::snprintf(text, sizeof text, "%d.%02d", m_nFreqMHz, m_nFreqHundredths);
    m_strFrequency = text;
    m_view.InvalidateFrequency();
}

// Tune's answer is ignored on purpose of the display: after a refusal ShowTuned brings back the
// last tuned frequency, which also replaces typed digits. The delay blocks for 5 units of 16 ms,
// 80 ms in all; seek and scan call Tune directly and so avoid it.
void FmTuner::SetFrequency(double mhz)
{
    Tune(mhz);
    m_receiver.Delay(kSettleUnits);
    ShowTuned();
}

// Dropped during a seek or scan unless forced. Tune rounds each sum back to the grid, so repeated
// additions of 0.05 do not pile up an error.
void FmTuner::StepUp(BOOL force)
{
    if (m_bScanning && !force) return;
    if (m_dFrequency < m_dHighEdge - kEpsilon) {
        m_dFrequency += 0.05;
        SetFrequency(m_dFrequency);
    }
}

void FmTuner::StepDown(BOOL force)
{
    if (m_bScanning && !force) return;
    if (m_dFrequency > m_dLowEdge + kEpsilon) {
        m_dFrequency -= 0.05;
        SetFrequency(m_dFrequency);
    }
}

// A press during a run, even one of another kind, only ends that run; starting this seek then
// takes a second press.
void FmTuner::SeekUp()
{
    if (m_bScanning) {
        EndRun();
        return;
    }
    StartRun(Run::SeekUp);
}

void FmTuner::SeekDown()
{
    if (m_bScanning) {
        EndRun();
        return;
    }
    StartRun(Run::SeekDown);
}

void FmTuner::AutoScan()
{
    if (m_bScanning) {
        EndRun();
        return;
    }
    StartRun(Run::Scan);
}

// A seek goes on from the present frequency, while a scan starts over at the low edge with slot 1.
// Presets are overwritten one at a time as stations are found, so a scan that ends early leaves
// the later ones as they were.
void FmTuner::StartRun(Run run)
{
    m_bScanning = 1;
    m_run = run;
    m_phase = Phase::Step;
    if (run == Run::Scan) {
        m_dFrequency = m_dLowEdge;
        m_nCurPreset = 1;
        m_slot = 1;
        m_runLength = 0;
        m_prevTuned = false;
    }
    m_view.ScanProgress(ScanPercent());
    ArmStep(0);
}

void FmTuner::ArmStep(UINT ms) { m_view.SetTimer(kFmStepTimer, ms); }

// Does nothing when no run is active, so repeated calls are harmless and the view gets its closing
// -1 once per run.
void FmTuner::Stop()
{
    if (m_run == Run::Idle && !m_bScanning) return;
    m_run = Run::Idle;
    m_bScanning = 0;
    m_view.KillTimer(kFmStepTimer);
    m_view.ScanProgress(-1);
}

void FmTuner::EndRun()
{
    // Copied first because Stop resets m_run, and the steps below depend on which kind of run has
    // ended.
    const Run run = m_run;
    Stop();
    if (run == Run::Scan) {
        // Preset 1 as SelectPreset tunes it, without the settle sleep: no
        // probe follows, and the tick that ends the scan stays short.
        m_nPrevPreset = m_nCurPreset;
        m_nCurPreset = 1;
        Tune(m_dPresetFreq[1]);
        ShowTuned();
    } else if (run != Run::Idle)
        m_receiver.SetSoundSource(kSoundSourceFm);
}

// With edges 87.5 and 108.0, a frequency of 97.75 gives 10.25 / 20.5, so 50. A downward seek is
// mirrored and reaches 100 at the low edge. An empty or reversed band gives 100 instead of a
// division by zero.
int FmTuner::ScanPercent() const
{
    const double span = m_dHighEdge - m_dLowEdge;
    if (span <= 0) return 100;
    double done = (m_dFrequency - m_dLowEdge) / span;
    if (m_run == Run::SeekDown) done = 1 - done;
    return std::clamp(static_cast<int>(done * 100 + 0.5), 0, 100);
}

void FmTuner::OnTimer(UINT id)
{
    if (id == kFmEntryTimer) {
        m_view.KillTimer(kFmEntryTimer);
        if (!m_nEntryTimer) return;
        // Both fields are cleared before CommitEntry, which returns without tuning as long as
        // m_nEntryTimer is set.
        m_nEntryDigits = 0;
        m_nEntryTimer = 0;
        CommitEntry(m_nEntryValue, TRUE);
        return;
    }
    if (id != kFmStepTimer) return;
    if (m_run == Run::Idle) {
        m_view.KillTimer(kFmStepTimer);
        return;
    }
    if (m_run == Run::Scan)
        ScanTick();
    else
        SeekTick();
}

// One tuner step per tick; the settle wait is the timer's interval, not a
// sleep, so the window stays live throughout.
void FmTuner::SeekTick()
{
    // The Step phase moves and arms the wait, and the Check phase reads the receiver after it.
    // After a miss, Check sets Step and calls the method once more, so one tick does both; the
    // Step branch returns, which keeps the recursion one level deep.
    const bool up = m_run == Run::SeekUp;
    if (m_phase == Phase::Step) {
        if (up) {
            if (m_dFrequency < m_dHighEdge - kEpsilon) m_dFrequency += 0.05;
        } else if (m_dFrequency > m_dLowEdge + kEpsilon) {
            m_dFrequency -= 0.05;
        }
        Tune(m_dFrequency);
        ShowTuned();
        m_phase = Phase::Check;
        m_view.ScanProgress(ScanPercent());
        ArmStep(kFmSettleMs + kFmSeekWaitMs);
        return;
    }
    const bool atEdge = up ? m_dFrequency >= m_dHighEdge - kEpsilon : m_dFrequency <= m_dLowEdge + kEpsilon;
    // A seek that finds nothing ends at the band edge; it does not wrap round.
    if (IsTuned() || atEdge) {
        EndRun();
        return;
    }
    m_phase = Phase::Step;
    SeekTick();
}

void FmTuner::ScanTick()
{
    // The first probe comes 100 ms after the step and the later ones 20 ms apart, each on its own
    // tick.
    if (m_phase == Phase::Step) {
        if (m_dFrequency < m_dHighEdge - kEpsilon) {
            m_dFrequency += 0.05;
            Tune(m_dFrequency);
            ShowTuned();
        }
        m_phase = Phase::Check;
        m_probes = 0;
        ArmStep(kFmSettleMs + kFmProbeMs);
        return;
    }
    if (!IsStereo()) {
        ScanStepDone(false);
        return;
    }
    if (++m_probes < kStereoProbes) {
        ArmStep(kFmProbeMs);
        return;
    }
    ScanStepDone(true);
}

// Joins neighbouring tuned steps into one station and stores the middle once an untuned step
// follows. If 97.25, 97.30 and 97.35 are tuned, the miss at 97.40 stores (97.25 + 97.35) / 2 =
// 97.30. Runs of fewer than three steps are dropped.
void FmTuner::ScanStepDone(bool tuned)
{
    const double f = m_dFrequency;
    if (tuned) {
        if (!m_prevTuned) {
            m_runStart = f;
            m_runLength = 0;
        }
        ++m_runLength;
        m_lastTuned = f;
    } else {
        if (m_prevTuned && m_runLength >= 3 && ValidPreset(m_slot)) {
            m_dPresetFreq[static_cast<std::size_t>(m_slot)] = (m_runStart + m_lastTuned) / 2;
            ++m_slot;
        }
        m_runLength = 0;
    }
    m_prevTuned = tuned;
    // The slot passes 20 once the last preset is filled; the current preset
    // stays a valid one.
    m_nCurPreset = std::min(m_slot, kFmPresets);
    m_view.ScanProgress(ScanPercent());
    if (m_slot > kFmPresets || m_dFrequency >= m_dHighEdge - kEpsilon) {
        EndRun();
        return;
    }
    m_phase = Phase::Step;
    ArmStep(0);
}

bool FmTuner::IsStereo() { return m_receiver.IsFmStereo(); }

bool FmTuner::IsTuned() { return m_receiver.IsFmTuned(); }

// ---- presets ---------------------------------------------------------------

void FmTuner::SelectPreset(int preset)
{
    if (!ValidPreset(preset)) return;
    m_nPrevPreset = m_nCurPreset;
    m_nCurPreset = preset;
    SetFrequency(m_dPresetFreq[static_cast<std::size_t>(preset)]);
}

void FmTuner::NextPreset() { SelectPreset(m_nCurPreset >= kFmPresets ? 1 : m_nCurPreset + 1); }

void FmTuner::PrevPreset() { SelectPreset(m_nCurPreset <= 1 ? kFmPresets : m_nCurPreset - 1); }

// SelectPreset notes the old preset before it changes, so repeated recalls swap two presets: after
// going from 3 to 7, a recall gives 3 and the next gives 7.
void FmTuner::RecallPreset() { SelectPreset(m_nPrevPreset); }

// The band is not checked here; that happens in Tune when the preset is selected.
void FmTuner::SetPresetFrequency(int preset, double mhz)
{
    if (ValidPreset(preset)) m_dPresetFreq[static_cast<std::size_t>(preset)] = mhz;
}

double FmTuner::GetPresetFrequency(int preset) const
{
    return ValidPreset(preset) ? m_dPresetFreq[static_cast<std::size_t>(preset)] : 0.0;
}

void FmTuner::SetPresetName(int preset, const std::string& name)
{
    if (ValidPreset(preset)) m_szPresetName[static_cast<std::size_t>(preset)] = name.substr(0, kFmNameChars);
}

std::string FmTuner::GetPresetName(int preset) const
{
    return ValidPreset(preset) ? m_szPresetName[static_cast<std::size_t>(preset)] : std::string();
}

// ---- number entry ------------------------------------------------------------

int FmTuner::EnterDigit(int digit)
{
    // The caller must pass the result to CommitEntry, whose ShowEntry stores it for the next digit
    // to extend. By preset, 1 and 2 give 1 and then 12, and the second digit ends the entry; by
    // frequency it takes five, so 0, 9, 7, 3, 0 ends as 9730.
    if (m_nEntryTimer == 0 && m_nEntryDigits == 0) {
        m_view.SetTimer(kFmEntryTimer, kFmEntryMs);
        m_nEntryTimer = 1;
    }
    ++m_nEntryDigits;
    const int last = m_nPadMode == kFmPadByPreset ? 2 : 5;
    if (m_nEntryDigits == 1) return digit;
    if (m_nEntryDigits >= last) {
        m_nEntryTimer = 0;
        m_nEntryDigits = 0;
        m_view.KillTimer(kFmEntryTimer);
    }
    return m_nEntryValue * 10 + digit;
}

// Shows the value in either case, then returns FALSE while more digits may follow. A final 9730
// tunes 97.30 in frequency mode.
BOOL FmTuner::CommitEntry(int value, BOOL final)
{
    ShowEntry(value);
    if (m_nEntryTimer) return FALSE;
    if (final) {
        if (m_nPadMode == kFmPadByFrequency) {
            SetFrequency(value / 100.0);
        } else if (ValidPreset(value)) {
            SelectPreset(value);
        } else {
            m_view.ShowMessage(fmstr::BadPreset);
            ShowTuned();
        }
    }
    return TRUE;
}

void FmTuner::ShowEntry(int value)
{
    char digits[16];
    if (m_nPadMode == kFmPadByFrequency) {
        // The remainder keeps the text at five digits, which the cuts below rely on: 9730 becomes
        // "09730" and is shown as "097.30".
        std::snprintf(digits, sizeof digits, "%05d", value % 100000);
        m_szFreqEntry = digits;
        m_strFrequency = m_szFreqEntry.substr(0, 3) + "." + m_szFreqEntry.substr(3, 2);
    } else {
        std::snprintf(digits, sizeof digits, "%02d", value % 100);
        m_szStationEntry = digits;
        m_strFrequency = m_szStationEntry;
    }
    m_view.InvalidateFrequency();
    m_nEntryValue = value;
}

// ---- settings ----------------------------------------------------------------

void FmTuner::LoadFmSettings()
{
    // Edges and presets are read in 10 kHz units, so 8750 means 87.5 MHz. Loading only fills the
    // fields; the receiver is not tuned.
    m_dHighEdge = static_cast<int>(GetPrivateProfileInt(kBandSection, "Hi", 10800, kIni)) / 100.0;
    m_dLowEdge = static_cast<int>(GetPrivateProfileInt(kBandSection, "Low", 8750, kIni)) / 100.0;
    // The cast keeps the low eight bits, so 257 reads as 1; a result outside 1 to 20 falls back to
    // preset 1.
    const int current = static_cast<BYTE>(GetPrivateProfileInt(kTunerSection, "Current", 1, kIni));
    m_nCurPreset = ValidPreset(current) ? current : 1;
    for (int i = 1; i <= kFmPresets; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const int tenKhz = static_cast<int>(GetPrivateProfileInt(kTunerSection, Key("Channel", i).c_str(), 9000, kIni));
        m_dPresetFreq[slot] = tenKhz / 100.0;
        m_szPresetName[slot] =
            GetProfileStringValue(kTunerSection, Key("ChennalInfo", i), "", kIni).substr(0, kFmNameChars);
    }
    const int volume = static_cast<int>(GetPrivateProfileInt(kTunerSection, "Vol", 7, kIni));
    m_nFmVolume = volume >= 0 && volume <= 22 ? volume : 1;
}

void FmTuner::SaveFmSettings()
{
    WritePrivateProfileString(kTunerSection, "Current", std::to_string(m_nCurPreset).c_str(), kIni);
    for (int i = 1; i <= kFmPresets; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        WritePrivateProfileString(kTunerSection, Key("Channel", i).c_str(),
                                  std::to_string(TenKhz(m_dPresetFreq[slot])).c_str(), kIni);
    }
    WritePrivateProfileString(kTunerSection, "Vol", std::to_string(m_nFmVolume).c_str(), kIni);
    WritePrivateProfileString(kTunerSection, "Mute", std::to_string(m_bFmMute).c_str(), kIni);
    for (int i = 1; i <= kFmPresets; ++i)
        WritePrivateProfileString(kTunerSection, Key("ChennalInfo", i).c_str(),
                                  m_szPresetName[static_cast<std::size_t>(i)].c_str(), kIni);
}

void FmTuner::LoadPadMode()
{
    SetPadMode(static_cast<int>(GetPrivateProfileInt(kTunerSection, "b_ByFreqCh", 0, kIni)));
}

void FmTuner::SavePadMode()
{
    WritePrivateProfileString(kTunerSection, "b_ByFreqCh", std::to_string(m_nPadMode).c_str(), kIni);
}
