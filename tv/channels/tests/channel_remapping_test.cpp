/*
 * Checks how channel numbers are remapped: edits are collected in a ChannelRemapping and reach the
 * tuner's table when Accept agrees to them. The tests make assignments, accept them and read the
 * stored mapping back through the table or through a second, freshly opened object. The last test
 * takes the same path through the two dialogs, with the inner one replaced by a callback.
 */
#include "tv/channels/channel_remapping.h"

#include <QApplication>
#include <QListWidget>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tv/channels/channel_lock_rule.h"
#include "tv/channels/remap_dialogs.h"
#include "tv/channels/tests/tuner_fakes.h"
#include "tv/channels/tv_tuner.h"

namespace {

using Entries = std::vector<std::string>;

// Start is called by each test instead of running as SetUp, which lets the dialog test create its
// QApplication first.
class Remapping : public ::testing::Test, protected fakes::TunerBench {
protected:
    // Air channels 1-9; channel 3 is locked, channel 6 does not exist.
    void Start()
    {
        // The count includes the unused slot 0, so 10 yields channels 1 to 9.
        fixture::Table t = fixture::SimpleTable("Taiwan(NTSC)", 10, 4);
        t.air[3].locked = 1;
        t.air[3].lockType = LOCK_ALWAYS;
        t.air[3].code = "AbCd";
        t.air[6].flags = 0;
        LoadTuner(t, "[TVInfo]\nChannelType=AIR\nFirstTime=99\nAutoScan=0\nLockCountAir=1\n");
        // Returning false means that no code was given, so channel 3 stays locked throughout.
        tuner->SetPasswordPrompt([](CTVTuner&) { return false; });
        ASSERT_EQ(tuner->LoadSettings(), 1);
        ASSERT_EQ(tuner->StartupCheck(), 1);
        // The current channel is set before Accept runs, because a remapping of channel 5 has to
        // carry it along.
        tuner->m_nAirChannel = 5;
        remap = std::make_unique<ChannelRemapping>(*tuner);
        remap->Open();
    }
    int MappedTo(int channel)
    {
        return tuner->m_table.GetRecord(CHANNEL_BAND_AIR, static_cast<unsigned char>(channel))->mappedTo;
    }

    std::unique_ptr<ChannelRemapping> remap;
};

TEST_F(Remapping, ListsExistingUnlockedChannelsOnly)
{
    Start();
    EXPECT_EQ(remap->Entries(), (Entries{"1", "2", "4", "5", "7", "8", "9"}));
    EXPECT_EQ(RemappableChannels(*tuner), (std::vector<unsigned char>{1, 2, 4, 5, 7, 8, 9}));
    // Positions count listed channels, not numbers: 3 is left out, so position 2 holds channel 4.
    // Seven entries make 6 the last position; 7 and -1 are outside and give 0, which is no
    // channel.
    EXPECT_EQ(remap->ChannelAt(2), 4);
    EXPECT_EQ(remap->ChannelAt(7), 0);
    EXPECT_EQ(remap->ChannelAt(-1), 0);
    EXPECT_EQ(remap->PositionOf(3), -1);
}

TEST_F(Remapping, SwapIsStoredAndTheCurrentChannelFollows)
{
    Start();
    ASSERT_EQ(tuner->m_nAirChannel, 5);
    remap->Assign(5, 7);
    // Both halves are needed. With 5->7 alone, channels 5 and 7 would share target 7 and Accept
    // would refuse.
    remap->Assign(7, 5);
    EXPECT_EQ(remap->Entries(), (Entries{"1", "2", "4", "5->7", "7->5", "8", "9"}));
    EXPECT_EQ(remap->Accept(), ChannelRemapping::Verdict::Accepted);
    EXPECT_EQ(MappedTo(5), 7);
    EXPECT_EQ(MappedTo(7), 5);
    EXPECT_EQ(MappedTo(8), 8);
    // The viewer was on 5, and 5 now maps to 7, so the current channel becomes 7.
    EXPECT_EQ(tuner->m_nAirChannel, 7);

    ChannelRemapping reopened(*tuner);
    reopened.Open();
    EXPECT_EQ(reopened.Entries(), (Entries{"1", "2", "4", "5->7", "7->5", "8", "9"}));
}

TEST_F(Remapping, RefusedMappingsStoreNothing)
{
    Start();
    remap->Assign(5, 7);  // 7 still maps to itself
    EXPECT_EQ(remap->Accept(), ChannelRemapping::Verdict::SameTarget);
    EXPECT_EQ(MappedTo(5), 5);

    // A fresh object is used because the first one still holds the refused 5->7.
    ChannelRemapping second(*tuner);
    second.Open();
    second.Assign(5, 3);  // the locked channel keeps its number but is not listed
    // Neither a position nor the -1 of a failed lookup, so the check below proves that Accept
    // filled it in.
    int position = -2;
    EXPECT_EQ(second.Accept(&position), ChannelRemapping::Verdict::DuplicateRemap);
    // The position of channel 5, the one to be corrected, in the list 1, 2, 4, 5.
    EXPECT_EQ(position, 3);
    EXPECT_EQ(MappedTo(5), 5);
    EXPECT_EQ(tuner->m_nAirChannel, 5);
}

TEST_F(Remapping, ResetMapsEveryChannelBackToItself)
{
    Start();
    remap->Assign(5, 7);
    remap->Assign(7, 5);
    ASSERT_EQ(remap->Accept(), ChannelRemapping::Verdict::Accepted);

    ChannelRemapping again(*tuner);
    again.Open();
    again.Reset();
    // The list shows the reset at once, while the table keeps the swap until Accept.
    EXPECT_EQ(again.Entries(), (Entries{"1", "2", "4", "5", "7", "8", "9"}));
    EXPECT_EQ(again.Accept(), ChannelRemapping::Verdict::Accepted);
    // Locked channel 3 is checked although it is not listed; 6 is left out because it does not
    // exist.
    for (int c : {1, 2, 3, 4, 5, 7, 8, 9}) EXPECT_EQ(MappedTo(c), c) << c;
}

TEST_F(Remapping, OutOfRangeAssignmentsAreIgnored)
{
    Start();
    remap->Assign(0, 5);
    remap->Assign(5, 200);
    remap->Assign(200, 5);
    // Channel 0, target 200 and source 200 must each leave no mark, so the flags equal those of a
    // new RemapTables.
    EXPECT_EQ(remap->Tables().changed, RemapTables{}.changed);
}

std::vector<std::string> Texts(QListWidget* list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

TEST_F(Remapping, DialogsMapTuneAndRefuse)
{
    int argc = 1;
    // QApplication keeps references to argc and argv, so they are locals that outlive it, and the
    // name is a writable array because argv takes char*.
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Start();

    CMappingToDlg pick(*tuner, 5, remap->Tables());
    auto* pickList = pick.findChild<QListWidget*>("700");
    ASSERT_TRUE(pickList);
    EXPECT_EQ(Texts(pickList), (Entries{"1", "2", "4", "5", "7", "8", "9"}));
    EXPECT_EQ(pickList->currentRow(), 0);
    // Row 4 of 1, 2, 4, 5, 7 is channel 7, so accepting maps 5 to 7. The tables are indexed by
    // channel, not by row.
    pickList->setCurrentRow(4);
    pick.OnOK();
    EXPECT_EQ(pick.result(), QDialog::Accepted);
    EXPECT_EQ(pick.Tables().target[5], 7);
    EXPECT_EQ(pick.Tables().changed[5], 1);

    CReMappingDlg dialog(*tuner);
    auto* list = dialog.findChild<QListWidget*>("700");
    ASSERT_TRUE(list && dialog.findChild<QWidget*>("563"));
    std::vector<int> asked;
    // Takes the place of the inner dialog: it maps 5 to 7 and whatever else it is asked for to 5,
    // and its true stands for an accepted choice.
    dialog.SetMappingToRunner([&](unsigned char channel, RemapTables& tables) {
        asked.push_back(channel);
        tables.target[channel] = channel == 5 ? 7 : 5;
        tables.changed[channel] = 1;
        return true;
    });
    list->setCurrentRow(3);  // channel 5
    dialog.OnDblClkList();
    EXPECT_EQ(tuner->m_nAirChannel, 5);
    // Each double click changes one channel, so row 4 still reads plain 7 and the swap is half
    // done.
    EXPECT_EQ(Texts(list), (Entries{"1", "2", "4", "5->7", "7", "8", "9"}));
    dialog.OnOK();  // 7 still maps to itself
    ASSERT_EQ(boxes.Texts(), (std::vector<std::string>{remap_text::kSameTarget}));
    // A refusal shows its message and leaves the dialog open, so the second half can still be
    // added.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(MappedTo(5), 5);

    list->setCurrentRow(4);  // channel 7
    dialog.OnDblClkList();
    EXPECT_EQ(Texts(list), (Entries{"1", "2", "4", "5->7", "7->5", "8", "9"}));
    EXPECT_EQ(asked, (std::vector<int>{5, 7}));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(MappedTo(5), 7);
    EXPECT_EQ(MappedTo(7), 5);

    CReMappingDlg again(*tuner);
    // The swap is stored by now, so this dialog starts from it and the reset has something to
    // undo.
    again.OnReset();
    EXPECT_EQ(Texts(again.findChild<QListWidget*>("700")), (Entries{"1", "2", "4", "5", "7", "8", "9"}));
}

}  // namespace
