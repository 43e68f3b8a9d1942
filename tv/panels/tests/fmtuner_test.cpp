/*
 * Checks the FM radio's tuning, seek, scan, presets, digit entry and saved settings with no
 * hardware and no real waiting. The tuner sends its tunings to a fake receiver and its timers to a
 * fake view; RunTimers moves the fake clock to the earliest timer and hands it back to the tuner,
 * which takes its next step. Make builds the tuner and loads its settings from a temporary folder,
 * so profile values must be written before it is called. Calls take MHz, while the receiver's grid
 * counts 50 kHz steps: 90.05 MHz is 1801.
 */
#include "platform/clock.h"
#include "platform/profile.h"
#include "tv/panels/fmtuner.h"
#include "tv/panels/tests/fmfakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Each test gets its own folder, clock and fakes, so neither settings nor timers carry over from
// one test to the next.
class FmTunerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/fmtuner_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        setenv("MORVIX_WINDIR", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        // The tuner goes while its folder and the variable naming it still exist.
        tuner.reset();
        unsetenv("MORVIX_WINDIR");
        std::error_code ec;
        // With an error code passed in, a failed removal does not throw out of TearDown.
        std::filesystem::remove_all(m_dir, ec);
    }

    // Each call replaces the tuner, which plays a restart of the viewer. References from an
    // earlier call are dead afterwards.
    FmTuner& Make()
    {
        tuner = std::make_unique<FmTuner>(receiver, view);
        tuner->LoadPadMode();
        tuner->LoadFmSettings();
        return *tuner;
    }

    // Runs timers until the seek or scan ends. RunTimers also returns true when no timer is left,
    // so callers check the final state as well.
    bool Run(const char* what)
    {
        const bool ok = RunTimers(*tuner, view, clock, [&] { return !tuner->Scanning(); });
        EXPECT_TRUE(ok) << what << " did not end";
        return ok;
    }

    // Stereo answers over [from, from + steps) in 50 kHz units.
    void Stereo(long from, int steps)
    {
        // Stereo(1800, 3) marks 1800, 1801 and 1802, that is 90.00, 90.05 and 90.10 MHz.
        for (int i = 0; i < steps; ++i) receiver.stereoGrid.insert(from + i);
    }

    quil::FakeClock clock;
    // The view works out due times from the current clock while RunTimers advances the fake one,
    // so the two must be the same clock.
    quil::ScopedClock scoped{clock};
    FakeFmReceiver receiver;
    FakeFmView view;
    // Declared after the receiver and the view because it keeps references to both.
    std::unique_ptr<FmTuner> tuner;
    std::string m_dir;
};

TEST_F(FmTunerTest, FrequencyBecomesNAndQOnTheNearestGridPoint)
{
    struct Case {
        double mhz;
        // n counts 100 kHz and q adds 50 kHz, so 90.05 MHz is n 900 and q 1.
        int n, q;
        const char* shown;
    };
    // 90.07 MHz is 1801.4 steps and goes down to 1801, shown as 90.05. 88.075 lies halfway at
    // 1761.5 and goes up to 1762, shown as 88.10.
    const Case cases[] = {
        {90.0, 900, 0, "90.00"},
        {90.05, 900, 1, "90.05"},
        {108.0, 1080, 0, "108.00"},
        {87.5, 875, 0, "87.50"},
        {88.15, 881, 1, "88.15"},
        {100.1 - 1e-12, 1001, 0, "100.10"},  // just under a whole 100 kHz
        {99.95 + 1e-12, 999, 1, "99.95"},
        // Off the grid: the nearest 50 kHz point, never 150 kHz high.
        {90.09, 901, 0, "90.10"},
        {90.07, 900, 1, "90.05"},
        {90.02, 900, 0, "90.00"},
        {88.075, 881, 0, "88.10"},
    };
    FmTuner& t = Make();
    for (const Case& c : cases) {
        receiver.tunings.clear();
        t.SetFrequency(c.mhz);
        ASSERT_EQ(receiver.tunings.size(), 1u) << c.mhz;
        EXPECT_EQ(receiver.tunings[0].n, c.n) << c.mhz;
        EXPECT_EQ(receiver.tunings[0].q, c.q) << c.mhz;
        EXPECT_EQ(t.FrequencyText(), c.shown) << c.mhz;
    }
    // The delays are not cleared between rows: eleven tunings at 5 units each add up to 55.
    EXPECT_EQ(receiver.delays, 5 * static_cast<int>(std::size(cases)));
}

TEST_F(FmTunerTest, OutOfBandTunesNothingAndShowsTheLastTunedFrequency)
{
    FmTuner& t = Make();
    t.SetFrequency(95.3);
    receiver.tunings.clear();
    // The first two values lie one 50 kHz step outside each band edge.
    for (double f : {87.45, 108.05, 999.99, 0.0}) {
        t.SetFrequency(f);
        EXPECT_EQ(t.FrequencyText(), "95.30") << f;
    }
    EXPECT_TRUE(receiver.tunings.empty());
    // The code holds whole MHz times 256 plus the hundredths: 95.30 gives 24320 + 30 = 24350.
    EXPECT_EQ(t.GetFrequencyCode(), 95 * 256 + 30);
}

TEST_F(FmTunerTest, AccumulatedStepsStayOnTheGridAcrossTheBand)
{
    FmTuner& t = Make();
    t.SetFrequency(87.5);
    // The band is 20.5 MHz wide, which makes 410 steps of 50 kHz.
    for (int i = 1; i <= 410; ++i) {
        t.StepUp(FALSE);
        // Checked at every step, so rounding errors that build up from adding 0.05 would show
        // where they first matter.
        ASSERT_EQ(receiver.Grid(), 1750 + i) << "step " << i;
    }
    EXPECT_EQ(t.FrequencyText(), "108.00");
    receiver.tunings.clear();
    t.StepUp(FALSE);  // at the top edge: nothing
    EXPECT_TRUE(receiver.tunings.empty());
    for (int i = 1; i <= 410; ++i) t.StepDown(FALSE);
    EXPECT_EQ(receiver.Grid(), 1750);
    EXPECT_EQ(t.FrequencyText(), "87.50");
}

TEST_F(FmTunerTest, SeekStopsAtAStationOrAtEachBandEdge)
{
    struct Case {
        double start;
        bool up;
        long station;  // 50 kHz units, 0 for none
        const char* endsAt;
    };
    // Station 2014 is 100.70 MHz and 1990 is 99.50. The rows with no station must end on the band
    // edge, including the one that starts there.
    const Case cases[] = {
        {107.95, true, 0, "108.00"},   {87.55, false, 0, "87.50"}, {100.0, true, 2014, "100.70"},
        {100.0, false, 1990, "99.50"}, {108.0, true, 0, "108.00"},
    };
    for (const Case& c : cases) {
        // The fakes are reset by assignment, so their addresses stay valid for the old tuner until
        // Make replaces it.
        receiver = FakeFmReceiver{};
        view = FakeFmView{};
        FmTuner& t = Make();
        if (c.station) receiver.tunedGrid.insert(c.station);
        t.SetFrequency(c.start);
        c.up ? t.SeekUp() : t.SeekDown();
        // True even for the row that starts on the edge: a seek ends from a timer tick, not inside
        // the call.
        EXPECT_TRUE(t.Scanning());
        ASSERT_TRUE(Run("seek"));
        EXPECT_EQ(t.FrequencyText(), c.endsAt) << c.start;
        EXPECT_GE(t.Frequency(), t.LowEdge() - 1e-9);
        EXPECT_LE(t.Frequency(), t.HighEdge() + 1e-9);
        ASSERT_FALSE(receiver.sources.empty());
        EXPECT_EQ(receiver.sources.back(), 3) << "FM sound after the seek";
        // The last progress report is -1 instead of a percentage, and it comes however the seek
        // ended.
        EXPECT_EQ(view.progress.back(), -1);
        EXPECT_TRUE(view.timers.empty());
    }
}

TEST_F(FmTunerTest, ScanStoresMidpointsOfRunsOfThreeOrMore)
{
    FmTuner& t = Make();
    Stereo(1800, 3);  // 90.00-90.10: a run of 3
    Stereo(1900, 2);  // 95.00-95.05: too short
    Stereo(2000, 5);  // 100.00-100.20: a run of 5
    // Only two runs are long enough, so slot 3 shows what happens to presets the scan does not
    // reach.
    t.SetPresetFrequency(3, 104.0);
    t.SetPresetName(1, "First");
    t.AutoScan();
    ASSERT_TRUE(Run("scan"));
    // The run 1800 to 1802 has its middle at 1801, which is 90.05 MHz; 2000 to 2004 gives 2002,
    // which is 100.10.
    EXPECT_NEAR(t.GetPresetFrequency(1), 90.05, 1e-9);
    EXPECT_NEAR(t.GetPresetFrequency(2), 100.10, 1e-9);
    EXPECT_DOUBLE_EQ(t.GetPresetFrequency(3), 104.0) << "presets past the last found keep theirs";
    EXPECT_EQ(t.GetPresetName(1), "First");
    EXPECT_EQ(t.CurrentPreset(), 1);
    // A finished scan tunes preset 1, so the display shows the first station found and not the
    // band edge.
    EXPECT_EQ(t.FrequencyText(), "90.05");
    EXPECT_EQ(view.progress.back(), -1);
    EXPECT_EQ(view.progress[view.progress.size() - 2], 100);
}

TEST_F(FmTunerTest, ScanIsOneTunerStepPerTickWithTheSettleWaits)
{
    FmTuner& t = Make();
    Stereo(1800, 3);
    t.AutoScan();
    // Read just after the start, so the difference is the scan alone: 41000 ms for the steps and
    // 120 ms for the extra probes, 41120 in all.
    const DWORD start = clock.TickCount();
    ASSERT_TRUE(RunTimers(t, view, clock, [&] { return !t.Scanning(); }));
    // 410 steps: 80 ms settle and one 20 ms probe each, two more probes on
    // the three stereo steps.
    EXPECT_EQ(clock.TickCount() - start, 410u * 100 + 3 * 2 * 20);
    EXPECT_EQ(receiver.tunings.size(), 410u + 1) << "every step, then preset 1";
    EXPECT_EQ(receiver.delays, 0) << "no tick sleeps";
}

TEST_F(FmTunerTest, ScanFillingAllTwentyStopsWithValidPresets)
{
    FmTuner& t = Make();
    // Twenty-two stations 500 kHz apart, two more than there are slots.
    for (int i = 0; i < 22; ++i) Stereo(1760 + i * 10, 3);
    t.AutoScan();
    ASSERT_TRUE(Run("scan"));
    // The twentieth run starts at 1950, so its middle is 1951, or 97.55 MHz.
    EXPECT_NEAR(t.GetPresetFrequency(20), (1760 + 19 * 10 + 1) / 20.0, 1e-9);
    EXPECT_EQ(t.CurrentPreset(), 1);
    // The previous preset must also be a valid slot, because RecallPreset below goes straight to
    // it.
    EXPECT_EQ(t.PrevPresetNumber(), 20);
    EXPECT_LT(t.Frequency(), 98.0) << "stopped once slot 20 was filled";
    t.RecallPreset();
    EXPECT_EQ(t.CurrentPreset(), 20);
}

TEST_F(FmTunerTest, SecondPressOrStopEndsARunningScan)
{
    FmTuner& t = Make();
    t.AutoScan();
    // A condition that never holds and a budget of one tick make each pass fire a single timer,
    // which leaves the scan running.
    for (int i = 0; i < 10; ++i)
        RunTimers(
            t, view, clock, [] { return false; }, 1);
    EXPECT_TRUE(t.Scanning());
    t.SeekUp();  // any of the three toggles
    EXPECT_FALSE(t.Scanning());
    EXPECT_EQ(view.timers.count(kFmStepTimer), 0u);
    EXPECT_EQ(t.CurrentPreset(), 1);

    t.AutoScan();
    RunTimers(
        t, view, clock, [] { return false; }, 5);
    // Taken just before the stop, so both the stop and the late tick are measured against it.
    const std::size_t tuned = receiver.tunings.size();
    t.Stop();
    EXPECT_FALSE(t.Scanning());
    EXPECT_TRUE(view.timers.empty());
    EXPECT_EQ(receiver.tunings.size(), tuned) << "a stop tunes nothing";
    t.OnTimer(kFmStepTimer);  // a tick already queued does nothing
    EXPECT_EQ(receiver.tunings.size(), tuned);
}

TEST_F(FmTunerTest, PresetsWrapAndRangeCheck)
{
    FmTuner& t = Make();
    t.SetPresetFrequency(20, 101.7);
    t.SetPresetFrequency(2, 88.1);
    t.PrevPreset();
    EXPECT_EQ(t.CurrentPreset(), 20);
    EXPECT_EQ(t.FrequencyText(), "101.70");
    t.NextPreset();
    EXPECT_EQ(t.CurrentPreset(), 1);
    t.NextPreset();
    EXPECT_EQ(t.FrequencyText(), "88.10");
    // Recall returns to the preset selected before this one: from 2 back to 1.
    t.RecallPreset();
    EXPECT_EQ(t.CurrentPreset(), 1);

    // Numbers outside 1 to 20 are ignored by the setters and by SelectPreset, while the getters
    // answer 0.0 and an empty name.
    for (int bad : {0, 21, 22, -1, 255}) {
        t.SelectPreset(bad);
        t.SetPresetFrequency(bad, 99.0);
        t.SetPresetName(bad, "x");
        EXPECT_EQ(t.GetPresetFrequency(bad), 0.0);
        EXPECT_EQ(t.GetPresetName(bad), "");
    }
    EXPECT_EQ(t.CurrentPreset(), 1);
}

TEST_F(FmTunerTest, EntryByFrequencyCommitsOnTheTimerOrTheFifthDigit)
{
    FmTuner& t = Make();
    // Every digit is followed by CommitEntry, which leaves an unfinished entry open and acts only
    // once the entry is complete.
    auto type = [&](std::initializer_list<int> digits) {
        for (int d : digits) t.CommitEntry(t.EnterDigit(d), TRUE);
    };
    type({8, 7, 5, 0});
    // Digits fill from the right into five places with two decimals, so 8, 7, 5, 0 shows as
    // 087.50.
    EXPECT_EQ(t.FrequencyText(), "087.50");
    EXPECT_TRUE(t.EntryRunning());
    receiver.tunings.clear();
    // Moving the clock fires nothing by itself; the timer is delivered only by RunTimers below.
    clock.Advance(kFmEntryMs - 1);
    EXPECT_EQ(view.timers.at(kFmEntryTimer), clock.TickCount() + 1) << "the first digit started the 4 s";
    EXPECT_TRUE(receiver.tunings.empty());
    ASSERT_TRUE(RunTimers(t, view, clock, [&] { return !t.EntryRunning(); }));
    ASSERT_EQ(receiver.tunings.size(), 1u);
    EXPECT_EQ(receiver.Grid(), 1750);
    EXPECT_EQ(t.FrequencyText(), "87.50");

    type({1, 0});
    EXPECT_EQ(t.FrequencyText(), "000.10");
    // Lets the short entry run out, so the next digits start a new one.
    RunTimers(t, view, clock, [&] { return !t.EntryRunning(); });
    type({1, 0, 3, 3, 0});
    EXPECT_FALSE(t.EntryRunning()) << "the fifth digit ends the entry";
    EXPECT_EQ(view.timers.count(kFmEntryTimer), 0u);
    EXPECT_EQ(t.FrequencyText(), "103.30");
    EXPECT_EQ(receiver.Grid(), 2066);

    receiver.tunings.clear();
    // 999.99 MHz is outside the band: the entry ends, nothing is tuned and the last tuned
    // frequency is shown again.
    type({9, 9, 9, 9, 9});
    EXPECT_TRUE(receiver.tunings.empty());
    EXPECT_EQ(t.FrequencyText(), "103.30");
}

TEST_F(FmTunerTest, EntryByPresetNumber)
{
    FmTuner& t = Make();
    t.SetPadMode(kFmPadByPreset);
    t.SetPresetFrequency(7, 97.3);
    t.SetPresetFrequency(12, 105.9);
    t.CommitEntry(t.EnterDigit(7), TRUE);
    // A single digit could still be the start of a longer number, so it waits for the timer, shown
    // padded to two places.
    EXPECT_EQ(t.FrequencyText(), "07");
    ASSERT_TRUE(RunTimers(t, view, clock, [&] { return !t.EntryRunning(); }));
    EXPECT_EQ(t.CurrentPreset(), 7);
    EXPECT_EQ(t.FrequencyText(), "97.30");

    t.CommitEntry(t.EnterDigit(1), TRUE);
    // The second digit completes the number, so preset 12 is selected without a timer running.
    t.CommitEntry(t.EnterDigit(2), TRUE);
    EXPECT_EQ(t.CurrentPreset(), 12);

    t.CommitEntry(t.EnterDigit(2), TRUE);
    // 25 is past the last preset: one message is sent, and both the preset and the display go back
    // to what they were.
    t.CommitEntry(t.EnterDigit(5), TRUE);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], fmstr::BadPreset);
    EXPECT_EQ(t.CurrentPreset(), 12);
    EXPECT_EQ(t.FrequencyText(), "105.90");
}

TEST_F(FmTunerTest, SettingsClampAndSurviveARestart)
{
    struct Case {
        const char* current;
        const char* vol;
        int wantCurrent;
        int wantVol;
    };
    // Values out of range become 1 and not the nearest limit: preset 21 and volume 30 both load as
    // 1, while preset 20 and volumes 0 and 22 are kept.
    const Case cases[] = {
        {"0", "30", 1, 1}, {"21", "-1", 1, 1}, {"20", "22", 20, 22}, {"257", "0", 1, 0}, {"5", "7", 5, 7},
    };
    for (const Case& c : cases) {
        WritePrivateProfileString("FM Tuner", "Current", c.current, "MORVIX2K.ini");
        WritePrivateProfileString("FM Tuner", "Vol", c.vol, "MORVIX2K.ini");
        // Made after the profile is written, because loading happens inside Make.
        FmTuner& t = Make();
        EXPECT_EQ(t.CurrentPreset(), c.wantCurrent) << c.current;
        EXPECT_EQ(t.Volume(), c.wantVol) << c.vol;
        t.SaveFmSettings();
        // The default of -5 matches no expected volume, so a missing key cannot pass for a saved
        // one.
        EXPECT_EQ(GetPrivateProfileInt("FM Tuner", "Vol", -5, "MORVIX2K.ini"), static_cast<UINT>(c.wantVol));
    }

    const std::string name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    {
        // The band edge is stored in 10 kHz units, so 10000 is 100.0 MHz.
        WritePrivateProfileString("FM", "Hi", "10000", "MORVIX2K.ini");
        FmTuner& t = Make();
        EXPECT_DOUBLE_EQ(t.HighEdge(), 100.0);
        // Names hold 25 characters, so the added 26th letter is dropped as soon as the name is
        // set.
        t.SetPresetName(4, name25 + "Z");
        EXPECT_EQ(t.GetPresetName(4), name25);
        t.SetPresetFrequency(4, 88.075);
        t.SetPadMode(kFmPadByPreset);
        t.SaveFmSettings();
        // The pad mode is saved by its own call, apart from the other settings.
        t.SavePadMode();
    }
    // A new tuner knows only what the profile holds, so the checks below cover saving and loading
    // together.
    FmTuner& t = Make();
    EXPECT_EQ(t.GetPresetName(4), name25);
    // Saving keeps two decimals and cuts the rest off: 88.075 comes back as 88.07, not 88.08.
    EXPECT_DOUBLE_EQ(t.GetPresetFrequency(4), 88.07);
    // Preset 5 was never set, so it has the default of 90 MHz.
    EXPECT_DOUBLE_EQ(t.GetPresetFrequency(5), 90.0);
    EXPECT_EQ(t.PadMode(), kFmPadByPreset);
    // Reading 0 and not the default of 9 shows that the key was written.
    EXPECT_EQ(GetPrivateProfileInt("FM Tuner", "Mute", 9, "MORVIX2K.ini"), 0u);
}

}  // namespace
