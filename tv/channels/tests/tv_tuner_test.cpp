/*
 * Exercises the tuner object on fakes that record what it sends to the hardware, the window and
 * the message boxes. A test writes a channel table and settings into a private folder, loads them,
 * runs the startup check and then changes channels, scans or saves. The results are read from the
 * recorded divider and control words, from the tuner's fields and from the files. The password
 * prompt and the automatic scan are replaced by callbacks that count their calls, so a test also
 * sees when the tuner asked. Time comes from a fake clock, which timed locks and waits depend on.
 */
#include "tv/channels/tv_tuner.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tv/channels/channel_lock_rule.h"
#include "tv/channels/channel_strings.h"
#include "testing/unwritable_folder.h"
#include "tv/channels/tests/tuner_fakes.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using fakes::TunerWrite;

namespace {

// Months count from 1 here: 2026, 7, 3 is the third of July, a Friday.
std::tm At(int year, int month, int day, int hour, int minute)
{
    return quil::MakeLocalTime(year, month, day, hour, minute);
}

// Eight Air channels (55.25 MHz + 6 MHz steps) and six Cable channels.
fixture::Table StandardTable()
{
    // The counts 9 and 7 include index 0, which cannot be tuned as a channel. The highest channels
    // are therefore 8 and 6.
    fixture::Table t = fixture::SimpleTable("Taiwan(NTSC)", 9, 7);
    t.low = 0x8EA0;
    t.mid = 0x8E90;
    t.high = 0x8E30;
    return t;
}

// Counts in sixteenths of a MHz after adding 45.75: channel 1 at 55.25 gives 101 * 16 = 1616, and
// the next channel, 6 MHz up, lies 96 steps higher. One step of fine tuning changes the divider by
// 1.
unsigned short DividerOf(float mhz) { return static_cast<unsigned short>((mhz + 45.75) * 16); }
float AirFrequency(int channel) { return 55.25f + 6.0f * static_cast<float>(channel - 1); }

class Tuner : public ::testing::Test, protected fakes::TunerBench {
protected:
    void SetUp() override
    {
        // With this link the host writes its mute calls into the hardware's log too. One list then
        // shows whether the sound came back before or after the tuner was written.
        host.hardware = &hardware;
        clock.SetLocalTime(At(2026, 7, 3, 12, 0));  // a Friday
    }

    // Writes the files and builds and loads the tuner.
    void Start(const fixture::Table& table, const std::string& ini)
    {
        LoadTuner(table, ini);
        // Plays the person at the dialog. An empty list means Cancel; otherwise the first code is
        // used up and checked. It returns true even for a wrong code, so the tuner has to look at
        // the result of the check and not just at how the dialog closed.
        tuner->SetPasswordPrompt([this](CTVTuner& t) {
            ++prompts;
            promptChannel = t.GetCurrentChannel();
            if (typedCodes.empty()) return false;  // Cancel
            const std::string typed = typedCodes.front();
            typedCodes.erase(typedCodes.begin());
            t.CheckTypedCode(typed);
            return true;
        });
        tuner->SetAutoScanRunner([this](CTVTuner&) { ++autoScans; });
        ASSERT_EQ(tuner->LoadSettings(), 1);
    }

    // The boxes' texts, one a line.
    static std::string Joined(const std::vector<std::string>& texts)
    {
        std::string all;
        for (const std::string& t : texts) all += t + "\n";
        return all;
    }

    // What saving the settings tells, one line a box, when the data folder
    // cannot be written (in a child process; see InReadOnlyFolder). Empty,
    // with `why` set, when the machine allows no read-only folder.
    std::optional<std::string> ToldSavingIntoReadOnlyFolder(std::string& why)
    {
        return quil::test::InReadOnlyFolder(
            data.dir.Path(),
            [&] {
                // The save runs in a child process, whose boxes the parent's recorder does not
                // see. A recorder of its own collects them, and the joined text is what comes
                // back. Changes the save makes to the tuner object stay in the child.
                quil::MessageBoxRecorder inChild;
                tuner->SaveSettings();
                return Joined(inChild.Texts());
            },
            why);
    }

    // Settings of an installation past its first start, so no scan is asked for. The lock count
    // must equal the number of locked Air channels in the table, or the startup check fails: a
    // table with one lock needs Settled(1, 1).
    static std::string Settled(int air = 1, int lockAir = 0)
    {
        return "[TVInfo]\nChannelType=AIR\nChannel_AIR=" + std::to_string(air) +
               "\nChannel_CABLE=2\nFirstTime=99\nAutoScan=0\nLockCountAir=" + std::to_string(lockAir) +
               "\nLockCountCable=0\n";
    }

    // Changes its own copy of the table. The lock's minute is not a parameter; a test that needs
    // one sets it afterwards. The code has mixed case so that a comparison ignoring case would be
    // noticed.
    static fixture::Table WithLock(fixture::Table t, int channel, std::uint8_t type, std::uint8_t day,
                                   std::uint8_t hour, std::uint8_t length)
    {
        t.air[channel].locked = 1;
        t.air[channel].lockType = type;
        t.air[channel].lockDay = day;
        t.air[channel].lockHour = hour;
        t.air[channel].lockLength = length;
        t.air[channel].code = "AbCd";
        return t;
    }

    std::string Ini(const char* section, const char* key)
    {
        // The default text makes a key that was not written differ from one written with an empty
        // value.
        return GetProfileStringValue(section, key, "<none>", (data / "MORVIX2K.ini").string());
    }

    std::vector<std::string> typedCodes;
    int prompts = 0;
    int promptChannel = -1;
    int autoScans = 0;
};

TEST_F(Tuner, ConstructedValues)
{
    CTVTuner t(&host, &hardware);
    EXPECT_EQ(t.m_nBand, CHANNEL_BAND_AIR);
    EXPECT_EQ(t.m_nAirMaxChannel, 2);
    EXPECT_EQ(t.m_bAutoScan, 1);
    EXPECT_EQ(t.m_bFirstTune, 1);
    EXPECT_EQ(t.m_bCableDisabled, 1);
    EXPECT_EQ(t.m_wDivider, 1);
    EXPECT_EQ(t.m_wControlWord, 0x8EA0);
    EXPECT_EQ(t.m_favorites[20][1], 255);
    EXPECT_STREQ(t.GetCurrentChannelName(), "");
}

TEST_F(Tuner, LoadsSettingsAndTunesAtStart)
{
    // The favorite key's letter gives the band and its number the row: FavoriteA2 lands in [2][0].
    // A favorite without a key reads as 255.
    Start(StandardTable(), Settled(3) + "[FavoriteInfo]\nFavoriteA2=7\n[Hardware]\nPAL_SECAM=1\n");
    EXPECT_EQ(tuner->m_nAirMaxChannel, 8);
    EXPECT_EQ(tuner->m_nCableMaxChannel, 6);
    EXPECT_EQ(tuner->m_bCableDisabled, 0);
    EXPECT_EQ(tuner->m_nPalSecam, 1);
    EXPECT_EQ(tuner->m_favorites[2][0], 7);
    EXPECT_EQ(tuner->m_favorites[3][0], 255);
    ASSERT_EQ(tuner->StartupCheck(), 1);
    EXPECT_EQ(tuner->m_bFirstTune, 0);
    ASSERT_EQ(hardware.writes.size(), 1u);
    // Channel 3 lies at 67.25 MHz, so the divider is (67.25 + 45.75) * 16 = 1808.
    EXPECT_EQ(hardware.writes[0], (TunerWrite{DividerOf(AirFrequency(3)), 0x8EA0}));
    // Mute, four bytes to the tuner, wait, unmute.
    EXPECT_EQ(hardware.log, (std::vector<std::string>{"sound 1", "write 194", "host mute 0"}));
    EXPECT_EQ(clock.SleptMs(), 20u);
    EXPECT_STREQ(tuner->GetCurrentChannelName(), "A3");
}

TEST_F(Tuner, MissingFilesLoadNothingAndStartupReports)
{
    // Only the settings are written, no table file. Loading then gives 0, and the startup check
    // reports it in a box instead of tuning.
    data.WriteIni(Settled());
    tuner = std::make_unique<CTVTuner>(&host, &hardware);
    EXPECT_EQ(tuner->LoadSettings(), 0);
    EXPECT_EQ(tuner->StartupCheck(), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{channel_text::kProgramDestroyed});
    EXPECT_TRUE(hardware.writes.empty());
}

TEST_F(Tuner, TableWithoutTheCountryOrRecordsTunesNothing)
{
    fixture::Table empty = fixture::SimpleTable("Elsewhere", 0, 0);
    Start(empty, Settled(3));
    EXPECT_EQ(tuner->m_nAirMaxChannel, 0);
    EXPECT_EQ(tuner->m_nCableMaxChannel, 0);
    EXPECT_EQ(tuner->StartupCheck(), 1);
    EXPECT_EQ(tuner->SetChannel(3, 0, 0), 0);
    tuner->ChannelUp();
    // Stepping up with no channels may write nothing or a divider of 0; either way no station is
    // tuned.
    EXPECT_TRUE(hardware.writes.empty() || hardware.writes.back().divider == 0);
    EXPECT_STREQ(tuner->GetCurrentChannelName(), "");
}

TEST_F(Tuner, FirstStartRunsAutoScanOnceAndSavesItsKeys)
{
    Start(StandardTable(), "[TVInfo]\nFirstTime=9\nAutoScan=1\n");
    ASSERT_EQ(tuner->StartupCheck(), 1);
    EXPECT_EQ(autoScans, 1);
    ASSERT_EQ(tuner->SaveSettings(), 1);
    EXPECT_EQ(Ini("TVInfo", "AutoScan"), "0");
    EXPECT_EQ(Ini("TVInfo", "FirstTime"), "99");
}

TEST_F(Tuner, LockBookkeepingMismatchErasesFrequencies)
{
    // The table holds one lock while the settings count none. The startup check takes the pair as
    // not belonging together and clears the frequencies of both bands, including channels that
    // were not locked.
    Start(WithLock(StandardTable(), 2, LOCK_ALWAYS, 0, 0, 0), Settled(1, 0));
    EXPECT_EQ(tuner->StartupCheck(), 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{channel_text::kProgramDestroyed});
    EXPECT_EQ(tuner->m_table.GetRecord(CHANNEL_BAND_AIR, 4)->frequency, 0.0f);
    EXPECT_EQ(tuner->m_table.GetRecord(CHANNEL_BAND_CABLE, 4)->frequency, 0.0f);
    // The next save writes counts that match, so the next start passes.
    ASSERT_EQ(tuner->SaveSettings(), 1);
    EXPECT_EQ(Ini("TVInfo", "LockCountAir"), "1");
}

TEST_F(Tuner, SetChannelRulesAndRecall)
{
    Start(StandardTable(), Settled(1));
    ASSERT_EQ(tuner->StartupCheck(), 1);
    hardware.writes.clear();
    EXPECT_EQ(tuner->SetChannel(0, 0, 0), 0);
    EXPECT_EQ(tuner->SetChannel(9, 0, 0), 0);
    EXPECT_TRUE(hardware.writes.empty());
    EXPECT_EQ(tuner->SetChannel(8, 0, 0), 1);
    // The channel left behind is remembered. The next call moves from 8 to 5 with its third
    // argument set, so 8 is not recorded and recall goes back to 1. Recall then swaps the two: 5
    // becomes the previous channel.
    EXPECT_EQ(tuner->m_nPrevAirChannel, 1);
    EXPECT_EQ(tuner->SetChannel(5, 0, 1), 1);
    EXPECT_EQ(tuner->m_nPrevAirChannel, 1) << "keepPrevious";
    tuner->RecallChannel();
    EXPECT_EQ(tuner->GetCurrentChannel(), 1);
    EXPECT_EQ(tuner->m_nPrevAirChannel, 5);
    EXPECT_EQ(hardware.writes.back().divider, DividerOf(AirFrequency(1)));
    EXPECT_EQ(prompts, 0);
}

TEST_F(Tuner, FineTuneAndSecamSwitch)
{
    fixture::Table t = StandardTable();
    t.air[2].fineTune = -4;
    t.air[3].flags = 0x80 | 0x10;
    Start(t, Settled(1) + "[Hardware]\nPAL_SECAM=1\n");
    ASSERT_EQ(tuner->StartupCheck(), 1);
    EXPECT_EQ(host.standardApplied, 0);
    tuner->SetChannel(2, 0, 0);
    // Channel 2 gives (61.25 + 45.75) * 16 = 1712, and the stored offset of -4 lowers it to 1708.
    EXPECT_EQ(hardware.writes.back().divider, DividerOf(AirFrequency(2)) - 4);
    tuner->SetChannel(3, 0, 0);
    // The fake host reads TVSYSTEM from the settings file when asked to apply the standard. The
    // key therefore has to be written before the host is called, or the old standard would be
    // applied again.
    EXPECT_EQ(Ini("TVINFO", "TVSYSTEM"), "SECAMDK");
    EXPECT_EQ(host.standardApplied, 1);
    tuner->SetChannel(3, 0, 0);
    EXPECT_EQ(host.standardApplied, 1) << "the standard already fits";
    tuner->SetChannel(4, 0, 0);
    EXPECT_EQ(Ini("TVINFO", "TVSYSTEM"), "PALDK");
}

TEST_F(Tuner, LockedChannelAsksAndRefusalKeepsItHidden)
{
    Start(WithLock(StandardTable(), 3, LOCK_ALWAYS, 0, 0, 0), Settled(3, 1));
    // At start the saved channel is locked: the code is asked for; a wrong
    // one (other case) tunes nothing and parks the tuner.
    typedCodes = {"abcd"};
    EXPECT_EQ(tuner->StartupCheck(), 1);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(promptChannel, 3);
    EXPECT_EQ(tuner->GetCurrentChannel(), 3);
    // The parking words are the single write: the locked station's divider was not sent, even for
    // a moment, before the code was asked for.
    ASSERT_EQ(hardware.writes.size(), 1u);
    EXPECT_EQ(hardware.writes[0], (TunerWrite{kParkedDivider, kParkedControlWord}));
    EXPECT_EQ(tuner->m_bParked, 1);

    // Asking for the same channel again asks again (no way around the code).
    EXPECT_EQ(tuner->SetChannel(3, 0, 0), 0);
    EXPECT_EQ(prompts, 2);
    // The tuner is already parked, so the second refusal adds no write.
    EXPECT_EQ(hardware.writes.size(), 1u);
    // Up/down with no other channel to go to keeps it parked.
    for (int c = 1; c <= 8; ++c)
        if (c != 3) tuner->m_table.SetValid(CHANNEL_BAND_AIR, static_cast<unsigned char>(c), 0);
    tuner->ChannelUp();
    EXPECT_EQ(hardware.writes.size(), 1u);
    for (int c = 1; c <= 8; ++c) tuner->m_table.SetValid(CHANNEL_BAND_AIR, static_cast<unsigned char>(c), 1);

    typedCodes = {"AbCd"};
    EXPECT_EQ(tuner->SetChannel(3, 0, 0), 1);
    EXPECT_EQ(hardware.writes.back().divider, DividerOf(AirFrequency(3)));
    EXPECT_EQ(tuner->SetChannel(3, 0, 0), 1) << "the channel shown is not asked for again";
    // Three prompts so far: at the start, at the repeated request, and for the correct code. The
    // call just above added none, because the channel is open and on screen.
    EXPECT_EQ(prompts, 3);

    // From another channel a confirmed code records the former channel.
    tuner->SetChannel(5, 0, 0);
    typedCodes = {"AbCd"};
    EXPECT_EQ(tuner->SetChannel(3, 0, 0), 1);
    EXPECT_EQ(tuner->m_nPrevAirChannel, 5);
    // Cancel keeps the former channel and the tuner on it.
    tuner->SetChannel(5, 0, 0);
    // No codes are left, so the next prompt is cancelled. Unlike a refusal at startup, this one
    // has an open channel to stay on, and the tuner is neither moved nor parked.
    const size_t before = hardware.writes.size();
    EXPECT_EQ(tuner->SetChannel(3, 0, 0), 0);
    EXPECT_EQ(tuner->GetCurrentChannel(), 5);
    EXPECT_EQ(hardware.writes.size(), before);
    // Recall to a locked channel asks; cancelled, nothing moves.
    tuner->m_nPrevAirChannel = 3;
    tuner->RecallChannel();
    EXPECT_EQ(tuner->GetCurrentChannel(), 5);
    // The caller's own check (noPassword) tunes without asking.
    const int asked = prompts;
    // The second argument skips the prompt, so the lock has to be checked by whoever passes 1.
    EXPECT_EQ(tuner->SetChannel(3, 1, 0), 1);
    EXPECT_EQ(prompts, asked);
    // Shutdown on a locked channel parks the tuner, whatever the time.
    ASSERT_EQ(tuner->SaveSettings(), 1);
    EXPECT_EQ(hardware.writes.back(), (TunerWrite{kParkedDivider, kParkedControlWord}));
}

TEST_F(Tuner, WrongLengthCodeShowsMessageWhenTheDialogRuns)
{
    Start(WithLock(StandardTable(), 3, LOCK_ALWAYS, 0, 0, 0), Settled(1, 1));
    ASSERT_EQ(tuner->StartupCheck(), 1);
    EXPECT_FALSE(tuner->CheckTypedCode("AbCde"));
    EXPECT_EQ(tuner->m_bPasswordOK, 0);
    // The return value says that the code has a usable length, not that it is right. Whether it
    // matched is in m_bPasswordOK, which stays 0 here.
    EXPECT_TRUE(tuner->CheckTypedCode("AbCd"));
    EXPECT_EQ(tuner->m_bPasswordOK, 0) << "compared with the current channel's code, which has none";
}

TEST_F(Tuner, UpDownSkipLockedNowAndTimedLocks)
{
    // Channel 2: daily 23:30 for 60 minutes.
    fixture::Table t = WithLock(StandardTable(), 2, LOCK_DAILY, 0, 23, 60);
    t.air[2].lockMinute = 30;
    Start(t, Settled(1, 1));
    ASSERT_EQ(tuner->StartupCheck(), 1);
    tuner->ChannelUp();
    EXPECT_EQ(tuner->GetCurrentChannel(), 2) << "noon: not locked";
    tuner->ChannelDown();
    // The lock starts at 23:30 and runs 60 minutes, so it ends at 00:30 on the next day. At 00:15
    // the check has to look back to the lock that began the evening before.
    clock.SetLocalTime(At(2026, 7, 4, 0, 15));
    tuner->ChannelUp();
    EXPECT_EQ(tuner->GetCurrentChannel(), 3) << "00:15 falls in the tail of the evening lock";
    EXPECT_EQ(hardware.writes.back().divider, DividerOf(AirFrequency(3)));
    EXPECT_EQ(prompts, 0);
}

TEST_F(Tuner, RemappedNumberCannotOpenALockedStation)
{
    // Channel 7 locked always; channel 5 shows channel 7's station.
    fixture::Table t = WithLock(StandardTable(), 7, LOCK_ALWAYS, 0, 0, 0);
    // Channel 5 now tunes channel 7's frequency while having no lock of its own. The lock must be
    // looked up under the mapped number, or dialling 5 would show the locked station.
    t.air[5].mappedTo = 7;
    Start(t, Settled(4, 1));
    ASSERT_EQ(tuner->StartupCheck(), 1);
    const size_t tuned = hardware.writes.size();

    EXPECT_EQ(tuner->SetChannel(5, 0, 0), 0) << "cancelled: the remapped number stays shut";
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(hardware.writes.size(), tuned);
    EXPECT_EQ(tuner->GetCurrentChannel(), 4);

    tuner->ChannelUp();
    EXPECT_EQ(tuner->GetCurrentChannel(), 6) << "channel up passes over 5 as over 7";
    tuner->ChannelDown();
    EXPECT_EQ(tuner->GetCurrentChannel(), 4);

    // The code that opens it is the locked station's.
    typedCodes = {"AbCd"};
    EXPECT_EQ(tuner->SetChannel(5, 0, 0), 1);
    // Channel 7 lies at 91.25 MHz, which gives (91.25 + 45.75) * 16 = 2192, not the divider of
    // channel 5's own place.
    EXPECT_EQ(hardware.writes.back().divider, DividerOf(AirFrequency(7)));
    EXPECT_EQ(prompts, 2);

    tuner->m_nPrevAirChannel = 5;
    tuner->SetChannel(4, 1, 0);
    // Set again after the change to channel 4, so recall aims at 5 whatever that change recorded.
    // The code typed earlier is used up, so this prompt ends in Cancel.
    tuner->m_nPrevAirChannel = 5;
    tuner->RecallChannel();
    EXPECT_EQ(prompts, 3) << "recall asks as well";
    EXPECT_EQ(tuner->GetCurrentChannel(), 4);
}

TEST_F(Tuner, DamagedTableIsReportedByNameAndNeverSaved)
{
    std::vector<std::uint8_t> junk(5000, 0xA5);
    fixture::Write(data / "MORVIX2K.tbl", junk);
    data.WriteIni(Settled(1));
    tuner = std::make_unique<CTVTuner>(&host, &hardware);
    // A table that is present but unreadable still lets the settings load, unlike a missing one.
    // It stays marked as not loaded, and that has to keep the save from replacing the file's
    // bytes.
    ASSERT_EQ(tuner->LoadSettings(), 1);
    EXPECT_FALSE(tuner->m_table.IsLoaded());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find((data / "MORVIX2K.tbl").string()), std::string::npos);
    tuner->SaveSettings();
    EXPECT_EQ(fixture::Read(data / "MORVIX2K.tbl"), junk);
}

TEST_F(Tuner, ReloadBandAndTuneFollowsTheSettingAndAsksForLockedChannels)
{
    Start(WithLock(StandardTable(), 4, LOCK_ALWAYS, 0, 0, 0), Settled(1, 1));
    ASSERT_EQ(tuner->StartupCheck(), 1);
    // The setting is changed in the file behind the loaded tuner, so the band can come out right
    // only if the reload reads it afresh.
    WritePrivateProfileString("TVInfo", "ChannelType", "CABLE", "MORVIX2K.ini");
    tuner->ReloadBandAndTune(2);
    EXPECT_EQ(tuner->m_nBand, CHANNEL_BAND_CABLE);
    EXPECT_EQ(tuner->m_nCableChannel, 2);
    // The second Cable channel at 79.25 MHz gives (79.25 + 45.75) * 16 = 2000.
    EXPECT_EQ(hardware.writes.back().divider, DividerOf(79.25f));
    WritePrivateProfileString("TVInfo", "ChannelType", "AIR", "MORVIX2K.ini");
    tuner->ReloadBandAndTune(4);
    EXPECT_EQ(prompts, 1);
    // The prompt was cancelled. The band has changed by then, so the tuner is parked instead of
    // being left on the former station.
    EXPECT_EQ(hardware.writes.back(), (TunerWrite{kParkedDivider, kParkedControlWord}));
}

TEST_F(Tuner, ReadTunerStatusBit)
{
    Start(StandardTable(), Settled(1));
    hardware.lockedDividers = {DividerOf(AirFrequency(1))};
    ASSERT_EQ(tuner->StartupCheck(), 1);
    EXPECT_TRUE(tuner->ReadTunerStatus());
    tuner->SetChannel(2, 0, 0);
    EXPECT_FALSE(tuner->ReadTunerStatus());
    // Channel 1 has a signal in the fake, so the false result below can come only from the failed
    // read.
    hardware.failReads = true;
    tuner->SetChannel(1, 0, 0);
    EXPECT_FALSE(tuner->ReadTunerStatus()) << "a failed read means no signal";
}

TEST_F(Tuner, QuickScanMarksChannelsBySignal)
{
    Start(StandardTable(), Settled(1));
    ASSERT_EQ(tuner->StartupCheck(), 1);
    hardware.lockedDividers = {DividerOf(AirFrequency(4)), DividerOf(AirFrequency(6))};
    // The fake reports a signal at the exact divider. If the scan tuned with this old offset,
    // channel 4 would be three steps off and count as empty, so the offset has to be cleared
    // first.
    tuner->m_table.SetFineTune(CHANNEL_BAND_AIR, 4, 3);
    tuner->AutoScanChannels();
    for (int c = 1; c <= 8; ++c)
        EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, static_cast<unsigned char>(c)), c == 4 || c == 6) << c;
    // After the scan the lowest channel with a signal is tuned.
    EXPECT_EQ(tuner->GetCurrentChannel(), 4);
    EXPECT_EQ(tuner->m_table.GetFineTune(CHANNEL_BAND_AIR, 4), 0);
    EXPECT_FALSE(tuner->IsAutoScanRunning());
    EXPECT_EQ(host.log.back(), "mute 0");

    // No signal anywhere: every channel stays usable and channel 1 is tuned.
    hardware.lockedDividers.clear();
    // Any source other than 0 stands for an input that is not the tuner. The scan mutes as before
    // but must not turn the sound on at its end.
    host.videoSource = 1;
    host.log.clear();
    tuner->AutoScanChannels();
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, static_cast<unsigned char>(c)), 1);
    EXPECT_EQ(tuner->GetCurrentChannel(), 1);
    EXPECT_EQ(host.log.front(), "mute 1");
    EXPECT_NE(host.log.back(), "mute 0") << "sound stays off away from the tuner input";
}

TEST_F(Tuner, SaveWritesSettingsTableThenCounts)
{
    Start(WithLock(StandardTable(), 2, LOCK_ALWAYS, 0, 0, 0), Settled(1, 1));
    ASSERT_EQ(tuner->StartupCheck(), 1);
    tuner->m_nBand = CHANNEL_BAND_CABLE;
    tuner->m_nCableChannel = 4;
    tuner->m_favorites[1][1] = 6;
    // Channel 3's record is copied, marked as locked and put back, so the Cable count must rise to
    // 1 with the other lock fields unchanged. The count is expected to follow the table, as no
    // setting is touched for it.
    ChannelLockInfo lock = *tuner->m_table.GetLockInfo(CHANNEL_BAND_CABLE, 3);
    lock.locked = 1;
    tuner->m_table.SetLockInfo(CHANNEL_BAND_CABLE, 3, &lock);
    ASSERT_EQ(tuner->SaveSettings(), 1);
    EXPECT_EQ(Ini("TVInfo", "ChannelType"), "CABLE");
    EXPECT_EQ(Ini("TVInfo", "Channel_CABLE"), "4");
    EXPECT_EQ(Ini("TVInfo", "LockCountAir"), "1");
    EXPECT_EQ(Ini("TVInfo", "LockCountCable"), "1");
    EXPECT_EQ(Ini("FavoriteInfo", "FavoriteC1"), "6");
    EXPECT_EQ(Ini("FavoriteInfo", "FavoriteA20"), "255");

    // The next start finds the saved table and passes the bookkeeping check.
    tuner = std::make_unique<CTVTuner>(&host, &hardware);
    // The new object has none of the callbacks given by the start helper, so it gets a prompt that
    // cancels. Its startup check compares the counts just written with the table just saved.
    tuner->SetPasswordPrompt([](CTVTuner&) { return false; });
    ASSERT_EQ(tuner->LoadSettings(), 1);
    EXPECT_EQ(tuner->StartupCheck(), 1);
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(tuner->m_nCableChannel, 4);
    EXPECT_TRUE(tuner->m_table.IsLocked(CHANNEL_BAND_CABLE, 3));
}

TEST_F(Tuner, LockCountsFollowOnlyATableThatWasSaved)
{
    Start(StandardTable(), Settled(1, 0));
    ASSERT_EQ(tuner->StartupCheck(), 1);
    ChannelLockInfo lock = *tuner->m_table.GetLockInfo(CHANNEL_BAND_AIR, 5);
    lock.locked = 1;
    tuner->m_table.SetLockInfo(CHANNEL_BAND_AIR, 5, &lock);
    // The table cannot be written: the counts on disk keep describing the
    // table on disk, so the next start does not take it for tampering.
    std::filesystem::remove(data / "MORVIX2K.tbl");
    // A folder under the table's name makes writing the file fail, even for a user whom
    // permissions do not stop.
    std::filesystem::create_directory(data / "MORVIX2K.tbl");
    tuner->SaveSettings();
    EXPECT_EQ(Ini("TVInfo", "LockCountAir"), "0");
    EXPECT_EQ(Ini("TVInfo", "Channel_AIR"), "1");
}

// A save into a full or read-only data folder tells the person what was not
// saved, where and why, as the settings do; the files stay as they were.
class TunerSaveFailure : public Tuner {
protected:
    void SetUp() override
    {
        Tuner::SetUp();
        Start(StandardTable(), Settled(1, 0));
        ASSERT_EQ(tuner->StartupCheck(), 1);
        // Failure boxes are answered with OK, so the save goes on to its next part and can report
        // that one as well.
        boxes.SetAnswer(IDOK);
        tableBefore = Bytes("MORVIX2K.tbl");
        iniBefore = Bytes("MORVIX2K.ini");
        // Three groups: more than the folder takes.
        for (const char* name : {"News", "Sports", "Movies"}) tuner->m_groups.AddGroup(name, CHANNEL_BAND_AIR);
    }

    std::string Bytes(const char* name) const
    {
        std::ifstream in(data / name, std::ios::binary);
        // A file that is absent reads as empty text, the same as an empty file. That is why the
        // group file's absence is checked separately with exists.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void ExpectEachTold(const std::string& told, const char* cause)
    {
        const std::string folder = (data / "MORVIX2K.ini").parent_path().string();
        for (const char* what : {"channel groups", "channel table", "settings"}) {
            // The whole sentence is searched for, including folder and cause. Each of the three
            // parts has to be named on its own; one general message would not do.
            const std::string text = std::string("The ") + what + " cannot be saved in " + folder + " (" + cause + ")";
            EXPECT_NE(told.find(text), std::string::npos) << "expected: " << text << "\ntold:\n" << told;
        }
        EXPECT_EQ(Bytes("MORVIX2K.tbl"), tableBefore);
        EXPECT_EQ(Bytes("MORVIX2K.ini"), iniBefore);
        EXPECT_FALSE(std::filesystem::exists(data / "CHGroup.dta"));
    }

    std::string tableBefore;
    std::string iniBefore;
};

TEST_F(TunerSaveFailure, AFullFolderIsTold)
{
    {
        // The limit holds inside these braces only, so it is lifted before results are compared. A
        // write past 512 bytes fails with EFBIG, the cause expected in the text.
        quil::test::FileSizeLimit limit(512);
        ASSERT_TRUE(limit.Ok());
        tuner->SaveSettings();
    }
    ExpectEachTold(Joined(boxes.Texts()), std::strerror(EFBIG));
    // Told once: the next save into the same folder says nothing new.
    const std::size_t told = boxes.Texts().size();
    {
        quil::test::FileSizeLimit limit(512);
        tuner->SaveSettings();
    }
    EXPECT_EQ(boxes.Texts().size(), told);
}

TEST_F(TunerSaveFailure, AReadOnlyFolderIsTold)
{
    std::string why;
    const auto told = ToldSavingIntoReadOnlyFolder(why);
    // Some machines offer no way to make the folder read-only. The test is then skipped with the
    // reason, since a save that succeeds would prove nothing.
    if (!told) GTEST_SKIP() << why;
    // Permission bits do not stop root, so for root the folder is read-only through its file
    // system and the cause is EROFS. Other users meet the missing permission, EACCES.
    ExpectEachTold(*told, std::strerror(::geteuid() == 0 ? EROFS : EACCES));
}

// Without user groups there is no group file to save: a read-only folder
// tells the table and the settings, not the groups.
TEST_F(Tuner, AReadOnlyFolderWithoutUserGroupsTellsNothingOfGroups)
{
    Start(StandardTable(), Settled(1, 0));
    ASSERT_EQ(tuner->StartupCheck(), 1);
    std::string why;
    const auto told = ToldSavingIntoReadOnlyFolder(why);
    if (!told) GTEST_SKIP() << why;
    EXPECT_EQ(told->find("channel groups"), std::string::npos) << *told;
    EXPECT_NE(told->find("The channel table cannot be saved"), std::string::npos) << *told;
}

TEST_F(Tuner, TunerGoneDuringPasswordPromptIsNotTouched)
{
    Start(WithLock(StandardTable(), 3, LOCK_ALWAYS, 0, 0, 0), Settled(1, 1));
    ASSERT_EQ(tuner->StartupCheck(), 1);
    // The plain pointer is taken first because the prompt empties the owning one. It is used for
    // the call that is under way when the object goes, and not after it.
    CTVTuner* raw = tuner.get();
    raw->SetPasswordPrompt([this](CTVTuner&) {
        tuner.reset();  // the main window closed while the dialog was up
        return true;
    });
    // The prompt answers true, yet the result must be 0: the tuner has to notice its own end
    // before reading a member or writing to the hardware.
    EXPECT_EQ(raw->SetChannel(3, 0, 0), 0);
    EXPECT_EQ(tuner, nullptr);
}

}  // namespace
