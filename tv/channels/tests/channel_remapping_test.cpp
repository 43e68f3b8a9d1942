#include "tv/channels/channel_remapping.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tv/channels/channel_lock_rule.h"
#include "tv/channels/tests/tuner_fakes.h"
#include "tv/channels/tv_tuner.h"

namespace {

using Entries = std::vector<std::string>;

class Remapping : public ::testing::Test {
protected:
    // Air channels 1-9; channel 3 is locked, channel 6 does not exist.
    void Start() {
        fixture::Table t = fixture::SimpleTable("Taiwan(NTSC)", 10, 4);
        t.air[3].locked = 1;
        t.air[3].lockType = LOCK_ALWAYS;
        t.air[3].code = "AbCd";
        t.air[6].flags = 0;
        fixture::Write(data / "MORVIX2K.tbl", fixture::FileBytes({t}, 1));
        data.WriteIni("[TVInfo]\nChannelType=AIR\nFirstTime=99\nAutoScan=0\nLockCountAir=1\n");
        tuner = std::make_unique<CTVTuner>(&host, &hardware);
        tuner->SetPasswordPrompt([](CTVTuner&) { return false; });
        ASSERT_EQ(tuner->LoadSettings(), 1);
        ASSERT_EQ(tuner->StartupCheck(), 1);
        tuner->m_nAirChannel = 5;
        remap = std::make_unique<ChannelRemapping>(*tuner);
        remap->Open();
    }
    int MappedTo(int channel) { return tuner->m_table.GetRecord(CHANNEL_BAND_AIR, static_cast<unsigned char>(channel))->mappedTo; }

    fakes::DataFolder data;
    fakes::FakeTunerHardware hardware;
    fakes::FakeHost host;
    quil::FakeClock clock;
    quil::ScopedClock scopedClock{clock};
    quil::MessageBoxRecorder boxes;
    std::unique_ptr<CTVTuner> tuner;
    std::unique_ptr<ChannelRemapping> remap;
};

TEST_F(Remapping, ListsExistingUnlockedChannelsOnly) {
    Start();
    EXPECT_EQ(remap->Entries(), (Entries{"1", "2", "4", "5", "7", "8", "9"}));
    EXPECT_EQ(RemappableChannels(*tuner), (std::vector<unsigned char>{1, 2, 4, 5, 7, 8, 9}));
    EXPECT_EQ(remap->ChannelAt(2), 4);
    EXPECT_EQ(remap->ChannelAt(7), 0);
    EXPECT_EQ(remap->ChannelAt(-1), 0);
    EXPECT_EQ(remap->PositionOf(3), -1);
}

TEST_F(Remapping, SwapIsStoredAndTheCurrentChannelFollows) {
    Start();
    ASSERT_EQ(tuner->m_nAirChannel, 5);
    remap->Assign(5, 7);
    remap->Assign(7, 5);
    EXPECT_EQ(remap->Entries(), (Entries{"1", "2", "4", "5->7", "7->5", "8", "9"}));
    EXPECT_EQ(remap->Accept(), ChannelRemapping::Verdict::Accepted);
    EXPECT_EQ(MappedTo(5), 7);
    EXPECT_EQ(MappedTo(7), 5);
    EXPECT_EQ(MappedTo(8), 8);
    EXPECT_EQ(tuner->m_nAirChannel, 7);

    ChannelRemapping reopened(*tuner);
    reopened.Open();
    EXPECT_EQ(reopened.Entries(), (Entries{"1", "2", "4", "5->7", "7->5", "8", "9"}));
}

TEST_F(Remapping, RefusedMappingsStoreNothing) {
    Start();
    remap->Assign(5, 7);  // 7 still maps to itself
    EXPECT_EQ(remap->Accept(), ChannelRemapping::Verdict::SameTarget);
    EXPECT_EQ(MappedTo(5), 5);

    ChannelRemapping second(*tuner);
    second.Open();
    second.Assign(5, 3);  // the locked channel keeps its number but is not listed
    int position = -2;
    EXPECT_EQ(second.Accept(&position), ChannelRemapping::Verdict::DuplicateRemap);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(MappedTo(5), 5);
    EXPECT_EQ(tuner->m_nAirChannel, 5);
}

TEST_F(Remapping, ResetMapsEveryChannelBackToItself) {
    Start();
    remap->Assign(5, 7);
    remap->Assign(7, 5);
    ASSERT_EQ(remap->Accept(), ChannelRemapping::Verdict::Accepted);

    ChannelRemapping again(*tuner);
    again.Open();
    again.Reset();
    EXPECT_EQ(again.Entries(), (Entries{"1", "2", "4", "5", "7", "8", "9"}));
    EXPECT_EQ(again.Accept(), ChannelRemapping::Verdict::Accepted);
    for (int c : {1, 2, 3, 4, 5, 7, 8, 9}) EXPECT_EQ(MappedTo(c), c) << c;
}

TEST_F(Remapping, OutOfRangeAssignmentsAreIgnored) {
    Start();
    remap->Assign(0, 5);
    remap->Assign(5, 200);
    remap->Assign(200, 5);
    EXPECT_EQ(remap->Tables().changed, RemapTables{}.changed);
}

}  // namespace
