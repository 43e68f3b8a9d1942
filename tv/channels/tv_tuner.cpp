/*
 * Keeps a current and a previous channel for the air and the cable band and turns the current one
 * into two words sent to the tuner over I2C. A channel change passes the lock check, a code prompt
 * if a lock holds, then ComputeTuning and WriteTuner in that order, because the second sends what
 * the first left in members. A refused channel can be parked, which sends a fixed pair of words
 * and sets a flag that later requests consult. Prompts, dialogs and event pumping may destroy the
 * tuner, so those paths hold a copy of the shared m_alive flag and test it before touching members
 * again.
 */
#include "tv/channels/tv_tuner.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/inifiles.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tv/channels/channel_lock_rule.h"
#include "tv/channels/channel_strings.h"
#include "tv/channels/scan_dialogs.h"
#include "tv/channels/password_dialogs.h"

CTVTuner* g_pTVTuner = nullptr;

namespace {

using namespace ini;
constexpr const char* kSectionTvInfo = tvinfo::kSection;
constexpr const char* kSectionTvInfoUpper = tvinfo_upper::kSection;
constexpr const char* kSectionFavorites = favorites::kSection;
constexpr const char* kSectionHardware = hardware::kSection;

// Tests by opening, so a missing file and one without read permission both give false, while an
// empty file counts as readable.
bool FileReadable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

void WriteInt(const char* section, const char* key, int value, const std::string& file)
{
    WritePrivateProfileString(section, key, std::to_string(value).c_str(), file.c_str());
}

}  // namespace

CTVTuner::CTVTuner(ITunerHost* owner, ITunerHardware* hardware)
    : m_szIniPath((quil::WindowsDirectory() / kSettingsFile).string()),
      m_szTablePath((quil::WindowsDirectory() / kChannelTableFile).string()),
      m_groups(*this, quil::WindowsDirectory() / kChannelGroupFile), m_pOwner(owner), m_pHardware(hardware),
      m_alive(std::make_shared<bool>(true))
{
    // Sets every favorite byte to 255, the same value LoadSettings takes for a slot whose key is
    // missing.
    std::memset(m_favorites, 255, sizeof m_favorites);
}

// Methods still waiting in a prompt hold their own copy of the shared pointer, so the flag
// outlives the object and tells them not to touch it.
CTVTuner::~CTVTuner()
{
    *m_alive = false;
    // Cleared only if it points here, so destroying one tuner does not unregister another.
    if (g_pTVTuner == this) g_pTVTuner = nullptr;
}

// Returns a reference so that callers can assign through it. It stays tied to the band passed in,
// even if m_nBand changes later; any value other than cable means air.
unsigned char& CTVTuner::CurrentChannelOf(int band)
{
    return band == CHANNEL_BAND_CABLE ? m_nCableChannel : m_nAirChannel;
}

unsigned char& CTVTuner::PreviousChannelOf(int band)
{
    return band == CHANNEL_BAND_CABLE ? m_nPrevCableChannel : m_nPrevAirChannel;
}

unsigned char& CTVTuner::MaxChannelRef(int band)
{
    return band == CHANNEL_BAND_CABLE ? m_nCableMaxChannel : m_nAirMaxChannel;
}

unsigned char& CTVTuner::LockCountRef(int band)
{
    return band == CHANNEL_BAND_CABLE ? m_nLockCountCable : m_nLockCountAir;
}

unsigned char CTVTuner::MaxChannelOf(int band) const
{
    return band == CHANNEL_BAND_CABLE ? m_nCableMaxChannel : m_nAirMaxChannel;
}

// Changes only the settings file, not m_nBand; ReloadBandAndTune is what reads the stored band
// back into the object.
void CTVTuner::StoreBandSetting(int band)
{
    WritePrivateProfileString(kSectionTvInfo, tvinfo::kChannelType,
                              band == CHANNEL_BAND_CABLE ? channel_text::kCable : channel_text::kAir,
                              m_szIniPath.c_str());
}

// Returns 0 before reading any setting if either file cannot be opened. A damaged table only
// brings up a message: loading goes on and still returns 1.
int CTVTuner::LoadSettings()
{
    const std::filesystem::path dir = quil::WindowsDirectory();
    m_szIniPath = (dir / kSettingsFile).string();
    m_szTablePath = (dir / kChannelTableFile).string();
    if (!FileReadable(m_szIniPath) || !FileReadable(m_szTablePath)) return 0;

    const char* iniFile = m_szIniPath.c_str();
    m_nPalSecam = static_cast<int>(GetPrivateProfileInt(kSectionHardware, hardware::kPalSecam, 0, iniFile));
    char type[10] = {};
    GetPrivateProfileString(kSectionTvInfo, tvinfo::kChannelType, channel_text::kAir, type, sizeof type, iniFile);
    // Only the exact air text selects air. A missing key gives air through the default, and any
    // other text gives cable.
    m_nBand = std::strcmp(type, channel_text::kAir) == 0 ? CHANNEL_BAND_AIR : CHANNEL_BAND_CABLE;
    // Previous starts equal to current, so a recall before any change stays on the same channel.
    // The cast keeps the low byte: a stored 300 becomes 44.
    m_nAirChannel = m_nPrevAirChannel =
        static_cast<unsigned char>(GetPrivateProfileInt(kSectionTvInfo, tvinfo::kChannelAir, 1, iniFile));
    m_nCableChannel = m_nPrevCableChannel =
        static_cast<unsigned char>(GetPrivateProfileInt(kSectionTvInfo, tvinfo::kChannelCable, 1, iniFile));
    m_bCableDisabled = 0;

    char country[255] = {};
    GetPrivateProfileString(kSectionTvInfo, tvinfo::kCountryName, kDefaultCountryName, country, sizeof country,
                            iniFile);
    m_table.TableFile(m_szTablePath.c_str(), 0, country);
    if (m_table.WasRefusedAsDamaged()) {
        char text[1024];
        std::snprintf(text, sizeof text, channel_text::kTableDamaged, m_szTablePath.c_str());
        MessageBox(nullptr, text, channel_text::kCaption, MB_OK | MB_ICONEXCLAMATION);
    }
    // A band without records has no channel: 0, not 255, so nothing passes
    // the range checks.
    m_nAirMaxChannel = static_cast<unsigned char>(std::max(m_table.GetAirCount() - 1, 0));
    // Record 0 is counted but is not a channel, so 69 records give a highest channel of 68.
    m_nCableMaxChannel = static_cast<unsigned char>(std::max(m_table.GetCableCount() - 1, 0));

    // With both keys missing, the defaults 9 and 1 form exactly the pair that StartupCheck takes
    // as a first run.
    m_nFirstTime = static_cast<unsigned char>(GetPrivateProfileInt(kSectionTvInfo, tvinfo::kFirstTime, 9, iniFile));
    m_bAutoScan = static_cast<unsigned char>(GetPrivateProfileInt(kSectionTvInfo, tvinfo::kAutoScan, 1, iniFile));
    m_nLockCountAir =
        static_cast<unsigned char>(GetPrivateProfileInt(kSectionTvInfo, tvinfo::kLockCountAir, 0, iniFile));
    m_nLockCountCable =
        static_cast<unsigned char>(GetPrivateProfileInt(kSectionTvInfo, tvinfo::kLockCountCable, 0, iniFile));
    // Slots are numbered from 1, so row 0 is not loaded; column 0 holds air and column 1 cable.
    for (int n = 1; n <= kFavoriteSlots; ++n) {
        const char* a = favorites::AirKey(n);
        const char* c = favorites::CableKey(n);
        m_favorites[n][0] = static_cast<unsigned char>(GetPrivateProfileInt(kSectionFavorites, a, 255, iniFile));
        m_favorites[n][1] = static_cast<unsigned char>(GetPrivateProfileInt(kSectionFavorites, c, 255, iniFile));
    }
    m_groups.LoadGroups();
    return 1;
}

// Counts from the lock records when saving and from IsLocked at startup. The two ways must agree
// for a saved table, or StartupCheck takes the difference as damage.
int CTVTuner::CountLockedChannels(int band, bool fromLockInfo)
{
    const int last = fromLockInfo ? (band == CHANNEL_BAND_AIR ? m_table.GetAirCount() : m_table.GetCableCount()) - 1
                                  : MaxChannelOf(band);
    int count = 0;
    // An int counter with the 256 limit ends the loop after 255, where a byte counter would wrap
    // to 0 and never finish.
    for (int c = 1; c <= last && c < 256; ++c) {
        const auto channel = static_cast<unsigned char>(c);
        if (fromLockInfo) {
            const ChannelLockInfo* info = m_table.GetLockInfo(band, channel);
            if (info && info->locked == 1) ++count;
        } else if (m_table.IsLocked(band, channel)) {
            ++count;
        }
    }
    return count;
}

// Zeroes the frequencies in memory only; they reach the disk when the table is next saved.
void CTVTuner::ResetAfterDamage()
{
    MessageBox(nullptr, channel_text::kProgramDestroyed, channel_text::kCaption, MB_OK | MB_ICONEXCLAMATION);
    for (int i = 0; i < m_table.GetCableCount(); ++i)
        m_table.SetFrequency(CHANNEL_BAND_CABLE, static_cast<unsigned char>(i), 0.0f);
    for (int i = 0; i < m_table.GetAirCount(); ++i)
        m_table.SetFrequency(CHANNEL_BAND_AIR, static_cast<unsigned char>(i), 0.0f);
}

// Returns 1 once the channel request has been made, even if its code was refused, and 0 after
// damage or if the tuner was destroyed meanwhile.
int CTVTuner::StartupCheck()
{
    if (m_bAutoScan == 1 && m_nFirstTime == 9) {
        auto alive = m_alive;
        if (m_autoScanRunner)
            m_autoScanRunner(*this);
        else
            RunAutoScanDialog(*this);
        if (!*alive) return 0;
        // These values let the rest of this call go on to the lock count check and, once saved,
        // keep the next start from scanning again.
        m_bAutoScan = 0;
        m_nFirstTime = 99;
    }
    // Still 1 here means the flag came without the first-run value, for example with 99, and that
    // is treated as damage.
    if (m_bAutoScan == 1) {
        ResetAfterDamage();
        return 0;
    }
    // A stored count of 2 with only one locked channel in the table ends here and clears the
    // frequencies of both bands.
    if (CountLockedChannels(CHANNEL_BAND_AIR, false) != m_nLockCountAir ||
        CountLockedChannels(CHANNEL_BAND_CABLE, false) != m_nLockCountCable) {
        ResetAfterDamage();
        return 0;
    }
    auto alive = m_alive;
    SetChannel(GetCurrentChannel(), 0, 0);
    if (!*alive) return 0;
    // Cleared after the first request, because while it is nonzero SetChannel does not waive the
    // code for the channel that is already current.
    m_bFirstTune = 0;
    return 1;
}

int CTVTuner::SaveSettings()
{
    // Some fifty keys: one pass over the settings file, not one per key.
    quil::ProfileWriteBatch batch;
    // Groups are saved before the file check, so they are handled even when the rest is given up.
    m_groups.SaveGroups();
    if (!FileReadable(m_szIniPath) || !FileReadable(m_szTablePath)) return 0;

    m_nLockCountAir = static_cast<unsigned char>(CountLockedChannels(CHANNEL_BAND_AIR, true));
    m_nLockCountCable = static_cast<unsigned char>(CountLockedChannels(CHANNEL_BAND_CABLE, true));

    // The table goes first: lock counts that describe a table which never
    // reached the disk would make the next start erase every frequency.
    const int tableSaved = m_table.TableFile(m_szTablePath.c_str(), 2, nullptr);

    const char* iniFile = m_szIniPath.c_str();
    WritePrivateProfileString(kSectionTvInfo, tvinfo::kChannelType,
                              m_nBand == CHANNEL_BAND_CABLE ? channel_text::kCable : channel_text::kAir, iniFile);
    WriteInt(kSectionTvInfo, tvinfo::kChannelAir, m_nAirChannel, m_szIniPath);
    WriteInt(kSectionTvInfo, tvinfo::kChannelCable, m_nCableChannel, m_szIniPath);
    WriteInt(kSectionTvInfo, tvinfo::kFirstTime, m_nFirstTime, m_szIniPath);
    WriteInt(kSectionTvInfo, tvinfo::kAutoScan, m_bAutoScan, m_szIniPath);
    // After a failed table save the old counts stay in the file, where they still match the old
    // table.
    if (tableSaved) {
        WriteInt(kSectionTvInfo, tvinfo::kLockCountAir, m_nLockCountAir, m_szIniPath);
        WriteInt(kSectionTvInfo, tvinfo::kLockCountCable, m_nLockCountCable, m_szIniPath);
    }

    const ChannelRecord* current = m_table.GetRecord(m_nBand, GetCurrentChannel());
    // Looks at the record's locked flag alone, without the time test of LockInForce, so a locked
    // channel is parked even outside its locked hours.
    if (current && current->locked == 1) Park();

    for (int n = 1; n <= kFavoriteSlots; ++n) {
        WriteInt(kSectionFavorites, favorites::AirKey(n), m_favorites[n][0], m_szIniPath);
        WriteInt(kSectionFavorites, favorites::CableKey(n), m_favorites[n][1], m_szIniPath);
    }
    return 1;
}

// Leaves the channel number alone. WriteTuner recognises the parked divider and sets m_bParked
// from it.
void CTVTuner::Park()
{
    m_wDivider = kParkedDivider;
    m_wControlWord = kParkedControlWord;
    WriteTuner();
}

// The channel in question must already be current, since CheckTypedCode looks up its code through
// GetCurrentChannel. A prompt that returns true is not enough: m_bPasswordOK must have been set as
// well.
bool CTVTuner::ConfirmCurrentChannelCode()
{
    auto alive = m_alive;
    m_bPasswordOK = 0;
    // A copy: the prompt may outlive this object's members if the window
    // that owns the tuner closes while the dialog is up.
    const PasswordPrompt prompt = m_passwordPrompt;
    const bool ok = prompt ? prompt(*this) : RunConfirmPasswordDialog(*this);
    // *alive comes first, because m_bPasswordOK is a member and may be gone.
    return *alive && ok && m_bPasswordOK == 1;
}

// The return value says only that four characters were typed; whether they were right is left in
// m_bPasswordOK. A wrong "1234" returns true with the flag at 0.
bool CTVTuner::CheckTypedCode(const std::string& typed)
{
    m_bPasswordOK = 0;
    if (typed.size() != 4) return false;
    // The code of the lock that holds now (which may be the remapping
    // target's), else the channel's own code.
    std::optional<ChannelLockInfo> lock = LockInForce(GetCurrentChannel());
    if (!lock) {
        if (const ChannelLockInfo* own = m_table.GetLockInfo(m_nBand, GetCurrentChannel())) lock = *own;
    }
    if (lock && std::memcmp(lock->code, typed.data(), 4) == 0) m_bPasswordOK = 1;
    return true;
}

int CTVTuner::SetChannel(unsigned char channel, int noPassword, int keepPrevious)
{
    const int band = m_nBand;
    if (channel == 0 || channel > MaxChannelOf(band)) return 0;
    unsigned char& current = CurrentChannelOf(band);
    bool skipCode = noPassword != 0;
    // The channel already on screen needs no code again, unless it is parked or nothing has been
    // tuned yet.
    if (channel == current && m_bFirstTune == 0 && m_bParked == 0) skipCode = true;
    if (!IsChannelLockedNow(channel)) skipCode = true;

    if (skipCode) {
        if (!keepPrevious) PreviousChannelOf(band) = current;
        current = channel;
        ComputeTuning();
        WriteTuner();
        return 1;
    }

    const unsigned char remembered = current;
    // Set before the prompt so the code is checked against the requested channel. Going from 5 to
    // a locked 9, current is 9 while the prompt is up and returns to 5 on refusal, with the tuner
    // still on 5.
    current = channel;
    auto alive = m_alive;
    if (ConfirmCurrentChannelCode()) {
        if (!keepPrevious) PreviousChannelOf(band) = remembered;
        ComputeTuning();
        WriteTuner();
        return 1;
    }
    // current refers to a member, so it must not be written once the tuner is gone.
    if (!*alive) return 0;
    current = remembered;
    // The refused channel stays selected but must not be shown; parked, the
    // next request for it asks for the code again.
    if (remembered == channel && !m_bParked) Park();
    return 0;
}

void CTVTuner::RecallChannel()
{
    const int band = m_nBand;
    unsigned char& current = CurrentChannelOf(band);
    unsigned char& previous = PreviousChannelOf(band);
    // The remembered number may come from the settings file and lie beyond the loaded table, so it
    // is checked before use.
    if (previous == 0 || previous > MaxChannelOf(band)) return;
    const unsigned char remembered = current;
    current = previous;
    auto alive = m_alive;
    if (!IsChannelLockedNow(current) || ConfirmCurrentChannelCode()) {
        // The two numbers swap: with 5 current and 9 previous, one recall gives 9 and 5, and the
        // next goes back. On refusal previous is left as it was.
        previous = remembered;
        ComputeTuning();
        WriteTuner();
        return;
    }
    if (!*alive) return;
    current = remembered;
}

void CTVTuner::ChannelUp()
{
    m_groups.NextChannel();
    // Staying on a locked channel whose code was refused keeps it hidden.
    if (m_bParked && IsChannelLockedNow(GetCurrentChannel())) return;
    // Tunes whatever channel is current once m_groups returns.
    ComputeTuning();
    WriteTuner();
}

void CTVTuner::ChannelDown()
{
    m_groups.PrevChannel();
    if (m_bParked && IsChannelLockedNow(GetCurrentChannel())) return;
    ComputeTuning();
    WriteTuner();
}

// Unlike SetChannel, this checks no range, leaves the previous channel alone, and after a refusal
// keeps the new number selected but parked. The caller must pass a channel that fits the stored
// band.
void CTVTuner::ReloadBandAndTune(unsigned char channel)
{
    char type[10] = {};
    GetPrivateProfileString(kSectionTvInfo, tvinfo::kChannelType, channel_text::kAir, type, sizeof type,
                            m_szIniPath.c_str());
    m_nBand = std::strcmp(type, channel_text::kAir) == 0 ? CHANNEL_BAND_AIR : CHANNEL_BAND_CABLE;
    unsigned char& current = CurrentChannelOf(m_nBand);
    // Must be worked out before current is overwritten, or the comparison would hold every time.
    const bool alreadyShown = channel == current && m_bFirstTune == 0 && m_bParked == 0;
    current = channel;
    if (!alreadyShown && IsChannelLockedNow(channel)) {
        auto alive = m_alive;
        if (!ConfirmCurrentChannelCode()) {
            if (*alive) Park();
            return;
        }
    }
    ComputeTuning();
    WriteTuner();
}

void CTVTuner::ComputeTuning()
{
    const unsigned char c = GetCurrentChannel();
    const auto divider = static_cast<unsigned int>(m_table.GetDivider(m_nBand, c));
    // Unsigned arithmetic cut to 16 bits still lets a negative offset subtract: 1000 with -3 gives
    // 997.
    m_wDivider = static_cast<unsigned short>(divider + static_cast<unsigned int>(m_table.GetFineTuneCurrent()));
    m_wControlWord = m_table.GetControlWord(m_nBand, c);

    if (m_nPalSecam != 1 || !m_pOwner) return;
    const ChannelRecord* record = m_table.GetRecord(m_nBand, c);
    if (!record) return;
    const bool secam = (record->flags & CHANNEL_FLAG_SECAM_DK) != 0;
    const int wanted = secam ? kVideoStandardSecamDK : kVideoStandardPalDK;
    if (m_pOwner->GetVideoStandard() != wanted) {
        // Stored before the call below, because SetVideoStandard applies what the settings hold.
        // Skipping equal standards avoids a switch on each channel change.
        WritePrivateProfileString(kSectionTvInfoUpper, tvinfo_upper::kTvSystem, secam ? "SECAMDK" : "PALDK",
                                  m_szIniPath.c_str());
        m_pOwner->SetVideoStandard();
    }
}

void CTVTuner::WriteTuner()
{
    // Taken from the divider on every write, so tuning a normal channel ends the parked state by
    // itself.
    m_bParked = m_wDivider == kParkedDivider ? 1 : 0;
    // The sound is cut before the retune and given back after the pause below. If the owner is
    // already muted both steps are skipped, so a channel change does not undo the mute.
    if (!(m_pOwner && m_pOwner->IsMuted()) && m_pHardware) m_pHardware->SetSoundSource(kSoundSourceMute);
    if (m_pHardware) m_pHardware->I2CWriteDWord(kTunerI2CAddress, m_wDivider, m_wControlWord);
    quil::Sleep(20);
    if (m_pOwner && !m_pOwner->IsMuted()) m_pOwner->SetMute(0);
}

std::optional<ChannelLockInfo> CTVTuner::LockInForce(unsigned char channel)
{
    const std::tm now = quil::CurrentClock().LocalNow();
    // Asked for by number and tuned by frequency: either lock keeps the
    // station hidden, so no remapped number opens a locked channel.
    for (const unsigned char c : {channel, m_table.TuningIndex(m_nBand, channel)}) {
        const ChannelLockInfo* lock = m_table.GetLockInfo(m_nBand, c);
        if (lock && IsLockInForce(*lock, now)) return *lock;
    }
    return std::nullopt;
}

bool CTVTuner::IsChannelLockedNow(unsigned char channel) { return LockInForce(channel).has_value(); }

unsigned char CTVTuner::GetCurrentChannel() const
{
    return m_nBand == CHANNEL_BAND_CABLE ? m_nCableChannel : m_nAirChannel;
}

const char* CTVTuner::GetCurrentChannelName()
{
    const ChannelRecord* record = m_table.GetRecord(m_nBand, GetCurrentChannel());
    return record ? record->name : "";
}

bool CTVTuner::ReadTunerStatus()
{
    unsigned char status = 0;
    // A failed read tells nothing about a signal: take it as none.
    if (!m_pHardware || FAILED(m_pHardware->I2CRead(kTunerI2CAddress, &status))) return false;
    // A clear bit 2 means a signal: 0x40 gives true, 0x44 gives false.
    return (status & 0x04) == 0;
}

// Handlers run in here may stop the scan or destroy the tuner, so the scan tests its alive copy
// right afterwards.
void CTVTuner::PumpEvents()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CTVTuner::AutoScanChannels()
{
    if (m_pOwner && !m_pOwner->IsMuted()) m_pOwner->SetMute(1);
    ScanScope scope(*this);
    m_bAutoScanRunning = 1;
    m_bRestoreSound = m_pOwner && m_pOwner->VideoSourceIndex() == kTunerVideoSourceIndex ? 1 : 0;
    const int band = m_nBand;
    unsigned char& current = CurrentChannelOf(band);
    current = 1;
    auto alive = m_alive;
    while (m_bAutoScanRunning == 1) {
        // Fine tuning is cleared before ComputeTuning, so each channel is judged on its plain
        // table frequency.
        m_table.SetFineTune(band, current, 0);
        ComputeTuning();
        WriteTuner();
        if (m_pOwner) m_pOwner->ShowOSD(kTunerOsdVolume, 0);
        PumpEvents();
        if (!*alive) return;
        quil::Sleep(20);
        m_table.SetValid(band, current, ReadTunerStatus() ? 1 : 0);
        // Tested after the reading, so the last channel is included, and a maximum of 255 stops
        // before ++current could wrap to 0.
        if (current >= MaxChannelOf(band)) {
            m_bAutoScanRunning = 0;
        } else {
            ++current;
        }
    }
    m_bAutoScanRunning = 0;
    const unsigned char max = MaxChannelOf(band);
    bool anyValid = false;
    for (int c = 1; c <= max; ++c) anyValid = anyValid || m_table.IsValid(band, static_cast<unsigned char>(c));
    // If nothing was received, every channel is marked valid, so the band is not left without a
    // usable one.
    if (!anyValid)
        for (int c = 1; c <= max; ++c) m_table.SetValid(band, static_cast<unsigned char>(c), 1);
    current = 1;
    for (int c = 1; c <= max; ++c)
        if (m_table.IsValid(band, static_cast<unsigned char>(c))) {
            current = static_cast<unsigned char>(c);
            break;
        }
    // The first valid channel is tuned without a prompt; if it is locked, the tuner is parked
    // instead.
    TuneCurrentOrPark();
    if (m_pOwner) m_pOwner->ShowOSD(kTunerOsdVolume, 0);
    if (m_bRestoreSound == 1 && m_pOwner) m_pOwner->SetMute(0);
}

// The scan loop sees the cleared flag at its next test, after the current channel's result is
// stored. The choice of a first valid channel still follows.
void CTVTuner::StopScans()
{
    m_bStopScans = true;
    m_bAutoScanRunning = 0;
}

void CTVTuner::TuneCurrentOrPark()
{
    if (IsChannelLockedNow(GetCurrentChannel())) {
        Park();
        return;
    }
    ComputeTuning();
    WriteTuner();
}
