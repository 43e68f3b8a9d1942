/*
 * Tests the rules behind the channel setup dialog without widgets: tuning by row, renaming,
 * membership, fine tuning, locks, the quick scan, groups and the choice between opening state and
 * new state at closing. The fixture writes a channel table and settings to a data folder, and Load
 * builds a tuner and the logic from them. The code prompt and the lock editor are scripted and
 * record their calls. Rows count from 0, so row n is channel n + 1. Many tests call SetUp again
 * for each case, which makes it reset the shared records too.
 */
#include "tv/channels/channel_setup_logic.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tv/channels/channel_lock_rule.h"
#include "tv/channels/tests/tuner_fakes.h"
#include "tv/channels/tv_tuner.h"

namespace {

// What the scripted viewer does at a code prompt: types the stored code, types a different one, or
// gives none.
enum class Code { Right, Wrong, None };

class RecordingHost : public IChannelSetupHost {
public:
    void SetDialogOpen(bool open) override { dialogOpen = open; }
    void UpdateChannelDisplay(unsigned char channel) override { displayed.push_back(channel); }
    bool dialogOpen = false;
    // Keeps the whole sequence, so a test can look at the last channel displayed after closing.
    std::vector<unsigned char> displayed;
};

// One run of the lock editor: the channel current at that moment, and whether its code had been
// confirmed. The defaulted comparison lets whole lists be compared.
struct LockEdit {
    unsigned char channel;
    bool confirmed;
    bool operator==(const LockEdit&) const = default;
};

class ChannelSetup : public ::testing::Test, protected fakes::TunerBench {
protected:
    // Air 1-79 and Cable 1-129. Air 3 is locked at all times (code "AbCd"),
    // Air 5 daily from 20:00 for an hour (code "WxYz"), Air 6 not valid.
    void SetUp() override
    {
        answer = Code::None;
        prompts.clear();
        edits.clear();
        // Noon lies outside channel 5's window of 20:00 to 21:00, so its lock is set but not in
        // force until a test moves the clock.
        clock.SetLocalTime(quil::MakeLocalTime(2026, 7, 3, 12, 0));
        // The counts include slot 0, hence 80 for channels 1 to 79 and 130 for 1 to 129.
        fixture::Table t = fixture::SimpleTable("Taiwan(NTSC)", 80, 130);
        t.air[3].locked = 1;
        t.air[3].lockType = LOCK_ALWAYS;
        t.air[3].code = "AbCd";
        t.air[5].locked = 1;
        t.air[5].lockType = LOCK_DAILY;
        t.air[5].lockHour = 20;
        t.air[5].lockLength = 60;
        t.air[5].code = "WxYz";
        t.air[6].flags = 0;
        fixture::Write(data / "MORVIX2K.tbl", fixture::FileBytes({t}, 1));
        data.WriteIni("[TVInfo]\nChannelType=AIR\nFirstTime=99\nAutoScan=0\nLockCountAir=2\n");
        // Kept apart from writing the files, so a test can load again what it has saved without
        // the originals being put back.
        Load();
    }

    void Load()
    {
        // The logic works on the tuner, so it goes before the tuner is replaced.
        logic.reset();
        tuner = std::make_unique<CTVTuner>(&host, &hardware);
        tuner->SetPasswordPrompt([this](CTVTuner& t) {
            prompts.push_back(t.GetCurrentChannel());
            // False means that no code was given. Otherwise the result is true even for a wrong
            // code, and CheckTypedCode decides.
            if (answer == Code::None) return false;
            const ChannelLockInfo* lock = t.m_table.GetLockInfo(t.m_nBand, t.GetCurrentChannel());
            // The right code is read from the current channel's record, so one answer serves both
            // "AbCd" and "WxYz".
            std::string code = lock ? std::string(lock->code, 4) : "????";
            t.CheckTypedCode(answer == Code::Right ? code : "nope");
            return true;
        });
        ASSERT_EQ(tuner->LoadSettings(), 1);
        ASSERT_EQ(tuner->StartupCheck(), 1);
        logic = std::make_unique<ChannelSetupLogic>(*tuner, &setupHost, [this](CTVTuner& t, bool confirmed) {
            edits.push_back({t.GetCurrentChannel(), confirmed});
            // The lock dialog, scripted to remove the lock.
            ChannelLockInfo none{};
            // Removing the lock leaves a trace in the table, so the tests can tell from the record
            // that the editor ran.
            t.m_table.SetLockInfo(t.m_nBand, t.GetCurrentChannel(), &none);
        });
    }

    // Shows an Air channel as the viewer would have before the dialog opened.
    void Show(unsigned char channel)
    {
        // Sets the channel directly, so no code is asked and the prompt list stays empty even for
        // locked channel 3. The tuning is computed before it is written to the tuner.
        tuner->m_nAirChannel = channel;
        tuner->m_bFirstTune = 0;
        tuner->ComputeTuning();
        tuner->WriteTuner();
        // Parked is the state a refused code leads to; here the channel has to be really on
        // screen.
        ASSERT_EQ(tuner->m_bParked, 0);
    }

    // Reads the stored flag, so channel 5 counts as locked at noon as well, when its lock is not
    // in force.
    bool Locked(unsigned char channel) { return tuner->m_table.GetRecord(CHANNEL_BAND_AIR, channel)->locked != 0; }
    std::string Name(unsigned char channel) { return tuner->m_table.GetRecord(CHANNEL_BAND_AIR, channel)->name; }

    RecordingHost setupHost;
    std::unique_ptr<ChannelSetupLogic> logic;
    Code answer = Code::None;
    std::vector<unsigned char> prompts;
    std::vector<LockEdit> edits;
};

TEST_F(ChannelSetup, ListShowsNumberMembershipLockAndName)
{
    Show(2);
    logic->Open();
    EXPECT_TRUE(setupHost.dialogOpen);
    const std::vector<ChannelSetupRow> rows = logic->Rows();
    ASSERT_EQ(rows.size(), 79u);
    EXPECT_EQ(logic->CurrentRow(), 1);
    const ChannelSetupRow& three = rows[2];
    EXPECT_EQ(three.channel, 3);
    EXPECT_EQ(three.number, "  3");
    EXPECT_EQ(three.lock, "LOCK");
    EXPECT_EQ(three.name, "A3");
    EXPECT_TRUE(three.member);
    EXPECT_EQ(rows[3].lock, "UnLock");
    EXPECT_FALSE(rows[5].member);  // not valid, so not in the built-in group
    EXPECT_EQ(rows[78].number, " 79");

    // A user group lists the same channels with its own membership.
    ASSERT_TRUE(logic->InsertGroup("Mine", CHANNEL_BAND_AIR));
    // The inserted group has become the current one, so this adds channel 4 to it and not to the
    // built-in group.
    tuner->m_groups.SetMember(4, 1);
    const std::vector<ChannelSetupRow> mine = logic->Rows();
    EXPECT_TRUE(mine[3].member);
    EXPECT_FALSE(mine[2].member);
    // A lock belongs to the channel, so it shows in a group that does not contain channel 3.
    EXPECT_EQ(mine[2].lock, "LOCK");
}

TEST_F(ChannelSetup, RenameMembershipAndFineTuneSurviveTheTableFile)
{
    Show(1);
    logic->Open();
    // Tunes row 1 first, as Rename works on the current channel.
    ASSERT_TRUE(logic->BeginRename(1));
    ASSERT_TRUE(logic->Rename(1, "A very long station name that goes on"));
    EXPECT_EQ(logic->Row(1).name, "A very long station name ");  // 25 characters
    ASSERT_TRUE(logic->ToggleMember(3));                         // channel 4 leaves the Air group
    EXPECT_FALSE(logic->Row(3).member);
    // Toggling row 3 has made channel 4 current, so the fine tuning goes there. Thumb sets 98, and
    // the page step would pass the upper end, so it stops at 100.
    logic->ScrollFineTune(ChannelSetupLogic::Scroll::Thumb, 98);
    logic->ScrollFineTune(ChannelSetupLogic::Scroll::PageRight);
    EXPECT_EQ(logic->FineTuneText(), "100");
    logic->Close(true);
    ASSERT_EQ(tuner->SaveSettings(), 1);

    // A new tuner reads the saved files, so the values below come from disk and not from memory.
    Load();
    EXPECT_EQ(Name(2), "A very long station name ");
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, 4), 0);
    EXPECT_EQ(tuner->m_table.GetFineTune(CHANNEL_BAND_AIR, 4), 100);
    // Channel 2 was current earlier, so this makes sure the fine tuning did not land on it.
    EXPECT_EQ(tuner->m_table.GetFineTune(CHANNEL_BAND_AIR, 2), 0);
    EXPECT_EQ(tuner->GetCurrentChannel(), 4);
}

TEST_F(ChannelSetup, FineTuneStepsStayWithinRange)
{
    Show(1);
    logic->Open();
    using S = ChannelSetupLogic::Scroll;
    const struct {
        int from;
        S code;
        int expected;
        const char* text;
    } cases[] = {
        {98, S::Other, 98, " 98"},        {98, S::PageRight, 100, "100"},    {100, S::LineRight, 100, "100"},
        {-98, S::PageLeft, -100, "-100"}, {-100, S::LineLeft, -100, "-100"}, {0, S::LineLeft, -1, " -1"},
    };
    for (const auto& c : cases) {
        // Thumb sets the value outright, so no case depends on the one before.
        logic->ScrollFineTune(S::Thumb, c.from);
        logic->ScrollFineTune(c.code);
        EXPECT_EQ(logic->FineTuneValue(), c.expected) << c.from;
        EXPECT_EQ(logic->FineTuneText(), c.text) << c.from;
        EXPECT_EQ(tuner->m_table.GetFineTune(CHANNEL_BAND_AIR, 1), c.expected);
    }
}

// Every way to the lock dialog: a lock is changed only after its code.
TEST_F(ChannelSetup, LockDialogOpensOnlyWithTheCode)
{
    const struct {
        const char* name;
        unsigned char shown;  // current channel, on screen, at opening
        int row;
        Code code;
        bool lockWindowBegins;  // the clock moves into channel 5's window
        std::vector<LockEdit> edits;
        // A refused code has to bring back the channel shown at opening: row 2 with a wrong code
        // ends on channel 1, not 3.
        unsigned char currentAfter;
    } cases[] = {
        {"unlocked channel needs no code", 1, 1, Code::None, false, {{2, false}}, 2},
        {"locked row, right code", 1, 2, Code::Right, false, {{3, true}}, 3},
        {"locked row, wrong code", 1, 2, Code::Wrong, false, {}, 1},
        {"locked row, no code", 1, 2, Code::None, false, {}, 1},
        {"current row, right code", 3, 2, Code::Right, false, {{3, true}}, 3},
        {"current row, wrong code", 3, 2, Code::Wrong, false, {}, 3},
        {"current row, no code", 3, 2, Code::None, false, {}, 3},
        {"lock not in force, wrong code", 1, 4, Code::Wrong, false, {}, 1},
        {"window began while shown, no code", 5, 4, Code::None, true, {}, 5},
        {"window began while shown, right code", 5, 4, Code::Right, true, {{5, true}}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Show(c.shown);
        logic->Open();
        // The clock moves after opening, so the lock comes into force while channel 5 is already
        // on screen. 20:05 lies within its hour.
        if (c.lockWindowBegins) clock.SetLocalTime(quil::MakeLocalTime(2026, 7, 3, 20, 5));
        answer = c.code;
        // Read beforehand, because a successful edit removes the lock.
        const bool wasLocked = logic->Row(c.row).locked;
        EXPECT_EQ(logic->EditLock(c.row), !c.edits.empty() || !wasLocked);
        EXPECT_EQ(edits, c.edits);
        EXPECT_EQ(tuner->GetCurrentChannel(), c.currentAfter);
        // One prompt for a locked row, whether or not it is current or its lock in force, and none
        // for an unlocked one.
        EXPECT_EQ(prompts.size(), wasLocked ? 1u : 0u);
        // The lock survives exactly when the editor was kept from running.
        EXPECT_EQ(Locked(static_cast<unsigned char>(c.row + 1)), wasLocked && c.edits.empty());
        EXPECT_EQ(logic->Row(c.row).lock, Locked(static_cast<unsigned char>(c.row + 1)) ? "LOCK" : "UnLock");
    }
}

TEST_F(ChannelSetup, RefusedCodeStopsTheChainedAction)
{
    Show(1);
    logic->Open();
    answer = Code::Wrong;
    EXPECT_FALSE(logic->BeginRename(2));
    EXPECT_FALSE(logic->Rename(2, "Renamed"));  // channel 3 is not the current one
    EXPECT_FALSE(logic->ToggleMember(2));
    EXPECT_EQ(Name(3), "A3");
    // Channel 1 is still current after the refusal, so a rename that went ahead anyway would have
    // hit it.
    EXPECT_EQ(Name(1), "A1");
    EXPECT_TRUE(logic->Row(2).member);
    EXPECT_EQ(tuner->GetCurrentChannel(), 1);
    EXPECT_EQ(tuner->m_bParked, 0);
    // The three outcomes: row 2 is locked and its code wrong, row 0 is tuned already, and row 79
    // is one past the last row.
    EXPECT_EQ(logic->TuneRow(2), ChannelSetupLogic::Tune::Refused);
    EXPECT_EQ(logic->TuneRow(0), ChannelSetupLogic::Tune::Unchanged);
    EXPECT_EQ(logic->TuneRow(79), ChannelSetupLogic::Tune::Refused);
}

TEST_F(ChannelSetup, QuickScanMarksTheBandAboveItsLastChannel)
{
    const struct {
        int group;
        int last;
        int count;
    } cases[] = {{0, 69, 80}, {1, 125, 130}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        SetUp();
        Show(1);
        logic->Open();
        ASSERT_TRUE(logic->SelectGroup(c.group));
        const int band = tuner->m_nBand;
        const unsigned char start = tuner->GetCurrentChannel();
        // The fake hardware reports a signal at this divider, so channel 2 is found and channel 1
        // is not. The band has to be selected first, as the divider depends on it.
        hardware.lockedDividers.insert(static_cast<unsigned short>(tuner->m_table.GetDivider(band, 2)));
        EXPECT_EQ(logic->QuickScanLast(), c.last);
        std::vector<unsigned char> scanned;
        logic->QuickScan([&](unsigned char channel, bool) { scanned.push_back(channel); });
        // One call for each channel from 1 to the last, so in the Air band channel 3, whose code
        // is refused, and invalid channel 6 are counted too.
        ASSERT_EQ(scanned.size(), static_cast<std::size_t>(c.last));
        EXPECT_EQ(scanned.back(), c.last);
        EXPECT_EQ(tuner->m_table.IsValid(band, 2), 1);
        EXPECT_EQ(tuner->m_table.IsValid(band, 1), 0);
        // Channels above the last one scanned lose their valid flag without being visited.
        for (int ch = c.last + 1; ch < c.count; ++ch)
            EXPECT_EQ(tuner->m_table.IsValid(band, static_cast<unsigned char>(ch)), 0) << ch;
        EXPECT_EQ(tuner->GetCurrentChannel(), start);
        EXPECT_FALSE(logic->IsScanning());
        EXPECT_FALSE(host.muted);
    }
}

TEST_F(ChannelSetup, QuickScanStopsAfterTheChannelInHand)
{
    Show(1);
    logic->Open();
    std::vector<unsigned char> scanned;
    logic->QuickScan([&](unsigned char channel, bool) {
        scanned.push_back(channel);
        // The stop comes from inside the callback for channel 4, which therefore stays the last
        // one reported.
        if (channel == 4) logic->StopScan();
    });
    EXPECT_EQ(scanned, (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(prompts, (std::vector<unsigned char>{3}));  // the locked channel asked, was refused, kept its flag
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, 3), 1);
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, 70), 1);  // a stopped scan marks nothing above
}

// Neither the scan's final choice nor Escape's restore shows a locked-now
// channel without its code.
TEST_F(ChannelSetup, RestoringALockedChannelAsksForItsCode)
{
    const struct {
        const char* name;
        bool byScan;
        Code code;
        int parked;
    } cases[] = {
        {"scan, no code", true, Code::None, 1},        {"scan, right code", true, Code::Right, 0},
        {"escape, no code", false, Code::None, 1},     {"escape, wrong code", false, Code::Wrong, 1},
        {"escape, right code", false, Code::Right, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Show(3);  // its code was given before the dialog opened
        logic->Open();
        // The scan passes channel 3 itself, and that prompt has to be refused in every case; the
        // case's own answer is set later.
        answer = Code::None;
        if (c.byScan) {
            logic->QuickScan([&](unsigned char channel, bool) {
                if (channel == 5) {
                    // Set just before the scan ends, so this answer meets the prompt for the
                    // return to channel 3.
                    logic->StopScan();
                    answer = c.code;
                }
            });
        } else {
            // Moves to the Cable band, so that closing has to bring Air channel 3 back and ask for
            // its code.
            ASSERT_TRUE(logic->SelectGroup(1));
            answer = c.code;
            logic->Close(false);
        }
        EXPECT_EQ(tuner->m_nBand, CHANNEL_BAND_AIR);
        EXPECT_EQ(tuner->GetCurrentChannel(), 3);
        // Number and band are restored either way. Without the right code the tuner is parked, so
        // the channel is current but not shown.
        EXPECT_EQ(tuner->m_bParked, c.parked);
    }
}

TEST_F(ChannelSetup, EscapeRestoresTheOpeningGroupAndChannelExitKeepsTheNewOnes)
{
    for (const bool exitPressed : {false, true}) {
        SCOPED_TRACE(exitPressed);
        SetUp();
        Show(2);
        logic->Open();
        ASSERT_TRUE(logic->SelectGroup(1));
        EXPECT_EQ(tuner->m_nBand, CHANNEL_BAND_CABLE);
        // Row 6 of the Cable group is channel 7.
        EXPECT_EQ(logic->TuneRow(6), ChannelSetupLogic::Tune::Tuned);
        logic->Close(exitPressed);
        EXPECT_FALSE(setupHost.dialogOpen);
        EXPECT_EQ(logic->Group(), exitPressed ? 1 : 0);
        EXPECT_EQ(tuner->m_nBand, exitPressed ? CHANNEL_BAND_CABLE : CHANNEL_BAND_AIR);
        EXPECT_EQ(tuner->GetCurrentChannel(), exitPressed ? 7 : 2);
        EXPECT_EQ(tuner->m_bParked, 0);
        EXPECT_EQ(setupHost.displayed.back(), exitPressed ? 7 : 2);
        // Neither channel 2 nor the Cable channels are locked, so the way there and back asks for
        // nothing.
        EXPECT_TRUE(prompts.empty());
    }
}

TEST_F(ChannelSetup, GroupsKeepTheirDefaultsAndNames)
{
    Show(1);
    logic->Open();
    // The built-in groups hold indices 0 and 1, so the first new one is index 2 and is offered as
    // "Group 2". Each insertion selects the new group.
    for (int i = 2; i < 12; ++i) {
        const std::string name = logic->DefaultNewGroupName();
        EXPECT_EQ(name, "Group " + std::to_string(i));
        EXPECT_EQ(logic->CheckGroupName(name, -1), ChannelSetupLogic::GroupName::Accepted) << name;
        ASSERT_TRUE(logic->InsertGroup(name, CHANNEL_BAND_AIR));
        EXPECT_EQ(logic->Group(), i);
    }
    EXPECT_EQ(logic->CheckGroupName("TV Air", -1), ChannelSetupLogic::GroupName::Duplicate);
    // The second argument is the group being edited, which may keep its own name; with -1 the same
    // name is a duplicate.
    EXPECT_EQ(logic->CheckGroupName("Group 11", 11), ChannelSetupLogic::GroupName::Accepted);
    EXPECT_EQ(logic->CheckGroupName("Group 11", -1), ChannelSetupLogic::GroupName::Duplicate);
    EXPECT_EQ(logic->CheckGroupName("Much too long", -1), ChannelSetupLogic::GroupName::TooLong);
    EXPECT_TRUE(logic->RenameGroup("News", CHANNEL_BAND_AIR));
    EXPECT_EQ(logic->GroupNames().back(), "News");

    // Answers the question that deleting a group asks.
    boxes.SetAnswer(IDOK);
    ASSERT_TRUE(logic->DeleteGroup());
    EXPECT_EQ(logic->GroupNames().size(), 11u);
    // The last of twelve groups is gone, so the selection falls back to the one before it, index
    // 10.
    EXPECT_EQ(logic->Group(), 10);

    ASSERT_TRUE(logic->SelectGroup(0));
    EXPECT_FALSE(logic->DeleteGroup());
    EXPECT_FALSE(logic->CanRenameGroup());
    EXPECT_FALSE(logic->RenameGroup("Other", CHANNEL_BAND_AIR));
    const std::vector<std::string> texts = boxes.Texts();
    ASSERT_GE(texts.size(), 3u);
    // The refusal to delete is next to last, so of the two rename calls after it just one puts up
    // a box.
    EXPECT_EQ(texts[texts.size() - 2], setup_text::kCannotDeleteDefault);
    EXPECT_EQ(texts.back(), setup_text::kCannotModifyDefault);
}

TEST_F(ChannelSetup, PalSecamFollowsTheChannelAndTheDecoder)
{
    // Set before opening; with 0, as at the end of this test, the choice is not offered at all.
    tuner->m_nPalSecam = 1;
    Show(1);
    logic->Open();
    EXPECT_TRUE(logic->PalSecamShown());
    EXPECT_TRUE(logic->PalSecamEnabled());
    EXPECT_FALSE(logic->IsSecam());
    logic->ChooseStandard(true);
    EXPECT_TRUE(logic->IsSecam());
    // The choice goes to the decoder at once, without waiting for the dialog to close.
    EXPECT_EQ(host.standard, kVideoStandardSecamDK);
    logic->TuneRow(1);
    // The standard is kept per channel: channel 2 is still PAL, and going back to channel 1 finds
    // SECAM again.
    EXPECT_FALSE(logic->IsSecam());
    logic->TuneRow(0);
    EXPECT_TRUE(logic->IsSecam());
    host.videoSource = 1;
    // Another video source disables the choice but does not hide it. The logic reads the source
    // afresh, so it need not be reopened.
    EXPECT_FALSE(logic->PalSecamEnabled());
    tuner->m_nPalSecam = 0;
    EXPECT_FALSE(logic->PalSecamShown());
}

}  // namespace
