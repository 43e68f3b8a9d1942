// The TV viewer's tuner object: band and channels, the channel table and
// groups, the settings in MORVIX2K.ini, tuning with the lock test, and the
// quick scan of the remote control.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tv/channels/channel_groups.h"
#include "tv/channels/channel_table.h"
#include "tv/channels/tuner_hardware.h"
#include "tv/channels/tuner_host.h"

inline constexpr unsigned short kParkedDivider = 1;
inline constexpr unsigned short kParkedControlWord = 0x8EA0;
inline constexpr int kFavoriteSlots = 20;
inline constexpr const char* kDefaultCountryName = "Taiwan(NTSC)";

class CTVTuner : private ChannelGroupHost {
public:
    // Runs the Confirm Password dialog for the current channel; true when it
    // ended with OK (m_bPasswordOK then tells whether the code matched).
    using PasswordPrompt = std::function<bool(CTVTuner&)>;
    // Runs the first-start Auto Scan dialog.
    using AutoScanRunner = std::function<void(CTVTuner&)>;

    CTVTuner(ITunerHost* owner, ITunerHardware* hardware);
    virtual ~CTVTuner();
    CTVTuner(const CTVTuner&) = delete;
    CTVTuner& operator=(const CTVTuner&) = delete;

    int LoadSettings();
    int StartupCheck();
    int SaveSettings();
    int SetChannel(unsigned char channel, int noPassword, int keepPrevious);
    void ChannelUp();
    void ChannelDown();
    void RecallChannel();
    void ReloadBandAndTune(unsigned char channel);
    void ComputeTuning();
    void WriteTuner();
    // True when the channel's own lock holds now, or the lock of the channel
    // whose frequency it tunes (a remapped number shows that station).
    bool IsChannelLockedNow(unsigned char channel) override;
    unsigned char GetCurrentChannel() const;
    const char* GetCurrentChannelName();
    bool ReadTunerStatus();
    void AutoScanChannels();
    // Tunes the current channel, or parks the tuner when it is locked now:
    // what the scans end with, so that no scan shows a locked channel.
    void TuneCurrentOrPark();
    bool IsAutoScanRunning() const { return m_bAutoScanRunning == 1; }
    void StopAutoScan() { m_bAutoScanRunning = 0; }

    // Any scan of this tuner (the quick scan or a scan dialog) running now.
    // A window that wants to close while one runs asks it to stop with
    // StopScans() and closes once IsScanning() turns false; deleting the
    // tuner meanwhile is safe too: the loops notice and return at once.
    bool IsScanning() const { return m_nScansRunning > 0; }
    void StopScans();
    bool ScanStopRequested() const { return m_bStopScans; }
    class ScanScope {
    public:
        explicit ScanScope(CTVTuner& tuner) : m_tuner(tuner), m_alive(tuner.m_alive)
        {
            if (m_tuner.m_nScansRunning++ == 0) m_tuner.m_bStopScans = false;
        }
        ~ScanScope()
        {
            if (*m_alive) --m_tuner.m_nScansRunning;
        }
        ScanScope(const ScanScope&) = delete;
        ScanScope& operator=(const ScanScope&) = delete;

    private:
        CTVTuner& m_tuner;
        std::shared_ptr<bool> m_alive;
    };

    // The current and previous channel and the highest channel of a band.
    unsigned char& CurrentChannelOf(int band) override;
    unsigned char& PreviousChannelOf(int band) override;
    unsigned char& MaxChannelRef(int band);
    unsigned char& LockCountRef(int band);
    // Checks a typed code against the current channel's; sets m_bPasswordOK.
    // Returns false when the text is not 4 characters long.
    bool CheckTypedCode(const std::string& typed);
    // Asks for the current channel's code; true when it was given.
    bool ConfirmCurrentChannelCode();

    void SetPasswordPrompt(PasswordPrompt prompt) { m_passwordPrompt = std::move(prompt); }
    void SetAutoScanRunner(AutoScanRunner runner) { m_autoScanRunner = std::move(runner); }
    ITunerHost* Owner() const { return m_pOwner; }
    // Shared with loops that pump events: false once the tuner is gone.
    std::shared_ptr<const bool> AliveToken() const { return m_alive; }

    std::string m_szIniPath;
    std::string m_szTablePath;
    unsigned char m_bAutoScan = 1;
    int m_bFirstTune = 1;
    int m_bRestoreSound = 0;
    int m_bAutoScanRunning = 0;
    unsigned char m_nFirstTime = 0;
    unsigned char m_nBand = CHANNEL_BAND_AIR;
    unsigned char m_nAirChannel = 1;
    unsigned char m_nCableChannel = 1;
    unsigned char m_nPrevAirChannel = 1;
    unsigned char m_nPrevCableChannel = 1;
    unsigned char m_bCableDisabled = 1;
    unsigned char m_nAirMaxChannel = 2;
    unsigned char m_nCableMaxChannel = 2;
    unsigned char m_nLockCountAir = 0;
    unsigned char m_nLockCountCable = 0;
    int m_bPasswordOK = 0;
    int m_bParked = 0;
    unsigned short m_wDivider = kParkedDivider;
    unsigned short m_wControlWord = kParkedControlWord;
    int m_nPalSecam = 0;
    unsigned char m_favorites[kFavoriteSlots + 1][2];
    CChannelTable m_table;
    CChannelGroupList m_groups;

private:
    // Group host.
    int CurrentBand() const override { return m_nBand; }
    void SetBand(int band) override { m_nBand = static_cast<unsigned char>(band); }
    unsigned char MaxChannelOf(int band) const override;
    CChannelTable& Table() override { return m_table; }
    void StoreBandSetting(int band) override;

    // The lock that holds now for a channel, as IsChannelLockedNow finds it.
    std::optional<ChannelLockInfo> LockInForce(unsigned char channel);
    void Park();
    void ResetAfterDamage();
    int CountLockedChannels(int band, bool fromLockInfo);
    void PumpEvents();

    ITunerHost* m_pOwner;
    ITunerHardware* m_pHardware;
    PasswordPrompt m_passwordPrompt;
    AutoScanRunner m_autoScanRunner;
    std::shared_ptr<bool> m_alive;
    int m_nScansRunning = 0;
    bool m_bStopScans = false;
};

// The TV viewer's one tuner object; null until the hardware is up.
extern CTVTuner* g_pTVTuner;
