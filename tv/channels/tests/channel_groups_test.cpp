/*
 * Checks CChannelGroupList, which keeps two built-in groups (0 Air, 1 Cable) followed by user
 * groups from index 2, stores the user groups in a file and walks the channels of the current
 * group. The list has no band or channel of its own: it reads and changes them through a
 * ChannelGroupHost, here a fake whose fields the tests set beforehand and inspect afterwards. The
 * file tests save and load through a temporary folder and compare raw bytes, so they pin the
 * record layout as well as the behaviour.
 */
#include "tv/channels/channel_groups.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/msgbox.h"

#include "testing/channel_table_fixture.h"

using fixture::TempDir;

namespace {

// Holds in plain fields what the group list asks of its owner. Locks come from a set of channel
// numbers, so no clock or password is involved, and each stored band setting is logged so that a
// test can also prove that nothing was stored.
class FakeGroupHost : public ChannelGroupHost {
public:
    explicit FakeGroupHost(const TempDir& dir)
    {
        // The table file has to exist before the table is loaded from it on the next line.
        fixture::Write(dir / "t.tbl", fixture::FileBytes({fixture::SimpleTable("T", 8, 8)}, 1));
        table.TableFile((dir / "t.tbl").c_str(), 0, "T");
    }
    int CurrentBand() const override { return band; }
    void SetBand(int b) override { band = b; }
    // Returns a reference because the walk changes the channel by writing through it; the tests
    // then read the result from the array.
    unsigned char& CurrentChannelOf(int b) override { return current[b]; }
    unsigned char& PreviousChannelOf(int b) override { return previous[b]; }
    unsigned char MaxChannelOf(int) const override { return 7; }
    CChannelTable& Table() override { return table; }
    bool IsChannelLockedNow(unsigned char channel) override { return lockedNow.count(channel) != 0; }
    void StoreBandSetting(int b) override { stored.push_back(b); }

    int band = CHANNEL_BAND_AIR;
    // Indexed by band, 0 for Air and 1 for Cable.
    unsigned char current[2] = {1, 1};
    unsigned char previous[2] = {1, 1};
    std::set<int> lockedNow;
    std::vector<int> stored;
    CChannelTable table;
};

class ChannelGroups : public ::testing::Test {
protected:
    // Has to stay the first member: the host and the file path are both built from it, and members
    // are constructed in the order of their declaration.
    TempDir dir;
    FakeGroupHost host{dir};
    std::filesystem::path file = dir / "CHGroup.dta";
};

TEST_F(ChannelGroups, NoUserGroupsLeavesNoFileAndStartsOnTheBand)
{
    CChannelGroupList groups(host, file);
    // A new list starts on group 1 even though the host is on Air; only loading makes it follow
    // the band.
    EXPECT_EQ(groups.GetCurrentGroup(), 1);
    groups.SaveGroups();
    EXPECT_FALSE(std::filesystem::exists(file));
    host.band = CHANNEL_BAND_AIR;
    groups.LoadGroups();
    EXPECT_EQ(groups.GetCurrentGroup(), 0);
    EXPECT_EQ(groups.GetGroupCount(), 2);
}

TEST_F(ChannelGroups, FileRoundTrip)
{
    {
        CChannelGroupList groups(host, file);
        EXPECT_EQ(groups.AddGroup("Sports", CHANNEL_BAND_AIR), 2);
        // Members go to the current group, and AddGroup makes the new group current, so channel 3
        // lands in "Sports" and channel 5 in the second group.
        groups.SetMember(3, 1);
        EXPECT_EQ(groups.AddGroup("A name much longer than the record can hold", CHANNEL_BAND_CABLE), 3);
        groups.SetMember(5, 1);
        groups.SaveGroups();
    }
    const auto bytes = fixture::Read(file);
    // A 4-byte index of the current group, then 184 bytes for each user group: 4 + 2 * 184 = 372.
    // The built-in groups are not written.
    ASSERT_EQ(bytes.size(), 372u);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[4])), "Sports");
    // Within a record the name takes the first 30 bytes, then comes one flag per channel, counted
    // from channel 0. Channel 3 of the first group is therefore at 4 + 30 + 3 = 37.
    EXPECT_EQ(bytes[4 + 30 + 3], 1);
    // The band is at offset 180 of the record: 0 for the Air group here, 1 for the Cable group
    // below.
    EXPECT_EQ(bytes[4 + 180], 0);
    // A long name is cut to 29 characters so that its terminating zero still fits into the 30
    // bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[4 + 184])).size(), 29u);
    EXPECT_EQ(bytes[4 + 184 + 180], 1);

    host.band = CHANNEL_BAND_AIR;
    CChannelGroupList loaded(host, file);
    loaded.LoadGroups();
    EXPECT_EQ(loaded.GetCurrentGroup(), 3);
    EXPECT_EQ(loaded.GetGroupCount(), 4);
    EXPECT_EQ(host.band, CHANNEL_BAND_AIR) << "loading does not change the band";
    EXPECT_EQ(loaded.IsMember(5), 1);
    char name[32];
    int length = 0, source = -1;
    ASSERT_EQ(loaded.GetGroupInfo(name, &length, &source, 2), 1);
    EXPECT_STREQ(name, "Sports");
    EXPECT_EQ(length, 6);
    EXPECT_EQ(source, 0);
    ASSERT_EQ(loaded.GetGroupInfo(name, &length, &source, 1), 1);
    EXPECT_STREQ(name, "TV Cable");
    // A marker value: a refused index, below 0 or past the last group 3, has to leave the output
    // arguments untouched.
    length = 77;
    EXPECT_EQ(loaded.GetGroupInfo(name, &length, &source, -1), 0);
    EXPECT_EQ(loaded.GetGroupInfo(name, &length, &source, 4), 0);
    EXPECT_EQ(length, 77);
}

TEST_F(ChannelGroups, DamagedFilesAreCorrected)
{
    fixture::Write(file, std::vector<std::uint8_t>(100, 1));
    CChannelGroupList shortFile(host, file);
    shortFile.LoadGroups();
    // The host is on Air here, yet the current group is 1; only a missing or usable file lets the
    // band decide.
    EXPECT_EQ(shortFile.GetCurrentGroup(), 1);
    EXPECT_EQ(shortFile.GetGroupCount(), 2);

    std::vector<std::uint8_t> bytes(4 + 184, 0);
    // One record makes groups 0 to 2, so index 9 is out of range. The record itself is kept and
    // only the index is replaced, by the built-in group of the host's band.
    bytes[0] = 9;  // names no group
    fixture::Write(file, bytes);
    host.band = CHANNEL_BAND_CABLE;
    CChannelGroupList badIndex(host, file);
    badIndex.LoadGroups();
    EXPECT_EQ(badIndex.GetCurrentGroup(), 1);
    EXPECT_EQ(badIndex.GetGroupCount(), 3);
    EXPECT_EQ(badIndex.SelectGroup(7), 0);
}

// A group file that cannot be read or is larger than any group list: a
// message, the built-in groups, no crash; the file stays as it was until a
// save, which keeps it aside under another name before writing.
struct UnusableGroupFile {
    const char* what;
    void (*make)(const std::filesystem::path&);
};

class UnusableGroupFiles : public ChannelGroups, public ::testing::WithParamInterface<UnusableGroupFile> {};

TEST_P(UnusableGroupFiles, StartEmptyAndAreKeptAside)
{
    GetParam().make(file);
    const auto typeBefore = std::filesystem::status(file).type();
    // The type is tested first because file_size reports an error for a folder. The size limit
    // keeps the 8 GiB case from being read into memory.
    const bool smallFile =
        typeBefore == std::filesystem::file_type::regular && std::filesystem::file_size(file) < 65536;
    const auto bytesBefore = smallFile ? fixture::Read(file) : std::vector<std::uint8_t>{};
    // Has to exist before LoadGroups, so that the message is recorded for the checks below.
    quil::MessageBoxRecorder boxes;
    host.band = CHANNEL_BAND_CABLE;
    CChannelGroupList groups(host, file);
    groups.LoadGroups();
    EXPECT_TRUE(groups.WasRefusedAsDamaged());
    EXPECT_EQ(groups.GetGroupCount(), 2);
    EXPECT_EQ(groups.GetCurrentGroup(), 1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find(file.string()), std::string::npos);
    EXPECT_EQ(std::filesystem::status(file).type(), typeBefore) << "loading touches nothing";

    // A user group is needed here, since a list without one leaves no file behind when saved.
    groups.AddGroup("News", CHANNEL_BAND_AIR);
    groups.SaveGroups();
    EXPECT_EQ(fixture::Read(file).size(), 4u + 184u);
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().starts_with("CHGroup.dta.corrupt-")) {
            ++kept;
            // A folder is kept aside as a folder, so the type has to match as well as the name.
            EXPECT_EQ(entry.status().type(), typeBefore);
            if (smallFile) {
                EXPECT_EQ(fixture::Read(entry.path()), bytesBefore) << "the copy holds the original bytes";
            }
        }
    EXPECT_EQ(kept, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableGroupFiles,
    ::testing::Values(UnusableGroupFile{"folder",
                                        [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
                      UnusableGroupFile{"sparse_8GiB",
                                        [](const std::filesystem::path& p) {
                                            // Starts as a valid file with one group, so that its
                                            // size is the only thing wrong with it. Growing it on
                                            // the next line normally takes no real disk space, but
                                            // a loader that sized a buffer by the file would ask
                                            // for 8 GiB.
                                            fixture::Write(p, std::vector<std::uint8_t>(4 + 184, 0));
                                            std::filesystem::resize_file(p, 8ull << 30);
                                        }},
                      UnusableGroupFile{"one_group_too_many",
                                        [](const std::filesystem::path& p) {
                                            // Exceeds the limit by exactly one record.
                                            fixture::Write(p, std::vector<std::uint8_t>(kMaxGroupFileSize + 184, 0));
                                        }},
                      // Cut short: the last group would read half zeros and
                      // be saved back that way.
                      UnusableGroupFile{"cut_mid_record",
                                        [](const std::filesystem::path& p) {
                                            // 312 bytes: the index, one whole record and 124 of
                                            // the 184 bytes of the second. Index 3 names that
                                            // incomplete group.
                                            std::vector<std::uint8_t> bytes(4 + 2 * 184 - 60, 'g');
                                            bytes[0] = 3;
                                            bytes[1] = bytes[2] = bytes[3] = 0;
                                            fixture::Write(p, bytes);
                                        }},
                      UnusableGroupFile{"index_without_groups",
                                        [](const std::filesystem::path& p) {
                                            // Index 2 would be the first user group, but no record
                                            // follows.
                                            fixture::Write(p, std::vector<std::uint8_t>{2, 0, 0, 0});
                                        }},
                      UnusableGroupFile{"shorter_than_a_group",
                                        [](const std::filesystem::path& p) {
                                            fixture::Write(p, std::vector<std::uint8_t>(100, 1));
                                        }}),
    [](const ::testing::TestParamInfo<UnusableGroupFile>& info) { return std::string(info.param.what); });

TEST_F(ChannelGroups, SelectAddModifyDelete)
{
    CChannelGroupList groups(host, file);
    groups.SelectGroup(0);
    // The first selection may have stored a band, so the log is emptied before checking that a
    // repeat stores nothing.
    host.stored.clear();
    EXPECT_EQ(groups.SelectGroup(0), 1);
    EXPECT_TRUE(host.stored.empty()) << "selecting the current group writes nothing";
    EXPECT_EQ(groups.ModifyCurrentGroup("x", 1), 0);

    EXPECT_EQ(groups.AddGroup("Cab", CHANNEL_BAND_CABLE), 2);
    EXPECT_EQ(host.band, CHANNEL_BAND_AIR) << "adding does not change the band";
    // AddGroup left group 2 current. Moving away first makes the next selection a real change,
    // which has to switch the band and store it once.
    groups.SelectGroup(0);
    host.stored.clear();
    EXPECT_EQ(groups.SelectGroup(2), 1);
    EXPECT_EQ(host.band, CHANNEL_BAND_CABLE);
    EXPECT_EQ(host.stored, std::vector<int>{CHANNEL_BAND_CABLE});
    EXPECT_EQ(groups.ModifyCurrentGroup("Air now", CHANNEL_BAND_AIR), 1);

    EXPECT_EQ(groups.DeleteCurrentGroup(), 1);
    EXPECT_EQ(groups.GetGroupCount(), 2);
    EXPECT_EQ(host.band, CHANNEL_BAND_CABLE);
    // Only the built-in groups are left by now; the call still returns 1.
    EXPECT_EQ(groups.DeleteCurrentGroup(), 1) << "built-in groups stay";
}

// One step of the channel walk: the channels on offer, the locks, the starting channel and the
// direction, with the channel and return value expected after it.
struct WalkCase {
    const char* what;
    int group;              // 0 Air, 2 a user group on Air
    std::set<int> members;  // user group members, or the valid Air channels
    std::set<int> lockedNow;
    int start;
    bool next;
    int expectedChannel;
    unsigned expectedResult;
};

class ChannelWalk : public ChannelGroups, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ChannelWalk, Walks)
{
    const WalkCase& c = GetParam();
    CChannelGroupList groups(host, file);
    groups.SelectGroup(0);
    // For a user group every Air channel is marked invalid, which proves that the walk goes by
    // membership alone and ignores the table's valid flags.
    for (int ch = 1; ch <= 7; ++ch)
        host.table.SetValid(CHANNEL_BAND_AIR, static_cast<unsigned char>(ch), c.group == 0 ? c.members.count(ch) : 0);
    if (c.group == 2) {
        groups.AddGroup("U", CHANNEL_BAND_AIR);
        for (int ch : c.members) groups.SetMember(static_cast<unsigned char>(ch), 1);
    }
    host.lockedNow = c.lockedNow;
    host.current[0] = static_cast<unsigned char>(c.start);
    const unsigned result = c.next ? groups.NextChannel() : groups.PrevChannel();
    EXPECT_EQ(host.current[0], c.expectedChannel) << c.what;
    EXPECT_EQ(result, c.expectedResult) << c.what;
    // The previous channel is set to the start even when the walk finds nowhere to go.
    EXPECT_EQ(host.previous[0], c.start) << c.what;
}

// Returned when the channel changed. Otherwise the walk returns the channel it stayed on, so a
// caller can tell the two apart.
constexpr unsigned kMoved = 0xFFFFFFFFu;
// Channels run from 1 to 7. From 5 with members 2 and 5, next tries 6 and 7, wraps to 1 and stops
// at 2. A start of 200 is never met again on the way round, so the case without members proves
// that the walk still ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelWalk,
    ::testing::Values(WalkCase{"next valid", 0, {2, 5}, {}, 2, true, 5, kMoved},
                      WalkCase{"wraps past the maximum", 0, {2, 5}, {}, 5, true, 2, kMoved},
                      WalkCase{"previous wraps below 1", 0, {1, 7}, {}, 1, false, 7, kMoved},
                      WalkCase{"skips locked now", 0, {2, 3, 5}, {3}, 2, true, 5, kMoved},
                      WalkCase{"every other locked stays", 0, {2, 3, 5}, {3, 5}, 2, true, 2, 2},
                      WalkCase{"single member stays", 2, {4}, {}, 4, true, 4, 4},
                      WalkCase{"user group walks to invalid members", 2, {3, 6}, {}, 3, true, 6, kMoved},
                      WalkCase{"start outside the band ends", 0, {}, {}, 200, true, 200, 200},
                      WalkCase{"start outside the band finds a member", 0, {4}, {}, 200, false, 4, kMoved}));

}  // namespace
