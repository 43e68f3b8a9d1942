/*
 * Checks the binary schedule file, a table of 30 records of 80 bytes each: ten 32-bit
 * little-endian numbers followed by a 40-byte text. Loading and storing are both held against
 * bytes written out by hand, because a round trip alone would miss a mistake the two share.
 * Further tests cover files of the wrong length, the two rules for where the used entries end, and
 * how the file's path is built. An empty slot has -1 in each number and zeros in its text, and the
 * loader gives such slots for whatever a file does not fully hold.
 */
#include "common/schedule_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A weekly Record job from the TV on channel 12, Sundays 22:05 for 90
// minutes, uncompressed, switched on, recording to a path; written out byte
// by byte as the file holds it.
std::vector<std::uint8_t> RecordFixture()
{
    // Each number takes four bytes with the lowest first, so 0x5A 00 00 00 is 90 and four 0xFF
    // bytes are -1. The order of the fields is part of the format.
    std::vector<std::uint8_t> b = {
        0x01, 0x00, 0x00, 0x00,  // action 1 Record
        0x0C, 0x00, 0x00, 0x00,  // channel 12
        0x07, 0x00, 0x00, 0x00,  // day 7 (Sunday)
        0x16, 0x00, 0x00, 0x00,  // hour 22
        0x5A, 0x00, 0x00, 0x00,  // length 90
        0x05, 0x00, 0x00, 0x00,  // minute 5
        0x01, 0x00, 0x00, 0x00,  // quality 1 uncompressed
        0x02, 0x00, 0x00, 0x00,  // source 2 TV
        0x01, 0x00, 0x00, 0x00,  // repeat 1 weekly
        0xFF, 0xFF, 0xFF, 0xFF,  // state -1 off
    };
    const std::string text = "/home/u/Videos/news.avi";
    b.insert(b.end(), text.begin(), text.end());
    // The path has 23 characters and fills bytes 40 to 62. The zeros added here fill 63 to 79,
    // completing the record and ending the text.
    b.resize(80, 0);
    return b;
}

// Returns a view of one 80-byte record without copying, so the vector must outlive it and must not
// be resized meanwhile. Slot n starts at byte n * 80, and the vector has to reach the end of that
// slot, since the span functions do not check it.
std::span<const std::uint8_t, kScheduleEntrySize> Record(const std::vector<std::uint8_t>& b, std::size_t slot = 0)
{
    return std::span<const std::uint8_t>(b).subspan(slot * kScheduleEntrySize).first<kScheduleEntrySize>();
}

TEST(ScheduleEntry, LoadsEveryFieldFromLittleEndianBytes)
{
    const auto bytes = RecordFixture();
    // Channel, day, hour, length and minute hold five different values, so reading any two of them
    // in swapped order shows up below.
    const ScheduleEntry e = LoadScheduleEntry(Record(bytes));
    EXPECT_EQ(e.action, kScheduleRecord);
    EXPECT_EQ(e.channel, 12);
    EXPECT_EQ(e.day, 7);
    EXPECT_EQ(e.hour, 22);
    EXPECT_EQ(e.length, 90);
    EXPECT_EQ(e.minute, 5);
    EXPECT_EQ(e.quality, kScheduleUncompressed);
    EXPECT_EQ(e.source, kScheduleSourceTv);
    EXPECT_EQ(e.repeat, kScheduleWeekly);
    EXPECT_EQ(e.state, kScheduleOff);
    EXPECT_EQ(e.Text(), "/home/u/Videos/news.avi");
    EXPECT_FALSE(e.IsNameByTime());
}

TEST(ScheduleEntry, StoreGivesBackTheFixtureBytes)
{
    const auto bytes = RecordFixture();
    std::array<std::uint8_t, kScheduleEntrySize> out{};
    // The buffer is filled with a value the fixture does not contain, so a byte the store skips
    // cannot pass for a written zero.
    out.fill(0xAA);
    StoreScheduleEntry(LoadScheduleEntry(Record(bytes)), out);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), bytes);
}

TEST(ScheduleEntry, TextIsCutAtItsZeroAndTheRestStoredAsZeros)
{
    auto bytes = RecordFixture();
    // Junk after the terminator is no part of the text and is not kept.
    const std::size_t textStart = 40;
    // Byte 43 becomes the terminator, leaving "/ho", while the X at byte 50 lies behind it.
    // Storing must clear bytes 43 to 79, so leftovers of an earlier, longer text do not reach the
    // file.
    bytes[textStart + 3] = 0;
    bytes[textStart + 10] = 'X';
    const ScheduleEntry e = LoadScheduleEntry(Record(bytes));
    EXPECT_EQ(e.Text(), "/ho");

    std::array<std::uint8_t, kScheduleEntrySize> out{};
    out.fill(0xAA);
    StoreScheduleEntry(e, out);
    for (std::size_t i = textStart + 3; i < kScheduleEntrySize; ++i) EXPECT_EQ(out[i], 0) << "byte " << i;
}

TEST(ScheduleEntry, TextFieldWithoutTerminatorKeeps39Characters)
{
    auto bytes = RecordFixture();
    // All 40 bytes are letters. The loader keeps 39 and gives up the last one, so that the stored
    // record always has room for its zero at byte 79.
    for (std::size_t i = 40; i < 80; ++i) bytes[i] = 'a';
    const ScheduleEntry e = LoadScheduleEntry(Record(bytes));
    EXPECT_EQ(e.Text(), std::string(39, 'a'));

    std::array<std::uint8_t, kScheduleEntrySize> out{};
    StoreScheduleEntry(e, out);
    EXPECT_EQ(out[79], 0);
}

TEST(ScheduleEntry, SetTextRefusesWhatDoesNotFit)
{
    ScheduleEntry e;
    ASSERT_TRUE(e.SetText(kScheduleFileNameByTime));
    EXPECT_TRUE(e.IsNameByTime());
    EXPECT_TRUE(e.SetText(std::string(39, 'b')));
    // 39 characters fit beside the terminator and 40 do not. The text is refused whole, not
    // shortened, so a path cannot silently turn into a different one.
    EXPECT_FALSE(e.SetText(std::string(40, 'c')));
    EXPECT_EQ(e.Text(), std::string(39, 'b')) << "a refused text changes nothing";
    // The explicit length 5 carries the NUL into the view. Such a text would come back from the
    // file as "ab", so it is refused.
    EXPECT_FALSE(e.SetText(std::string_view("ab\0cd", 5)));
    EXPECT_TRUE(e.SetText(""));
    EXPECT_EQ(e.Text(), "");
}

TEST(ScheduleTable, EmptyTableIsAllMinusOneWithEmptyTexts)
{
    const auto bytes = StoreScheduleTable(ScheduleTable{});
    // 30 slots of 80 bytes: the table is written at full size even when no slot is used.
    ASSERT_EQ(bytes.size(), 2400u);
    for (std::size_t slot = 0; slot < kScheduleEntryCount; ++slot) {
        for (std::size_t i = 0; i < 40; ++i) ASSERT_EQ(bytes[slot * 80 + i], 0xFF) << slot << ":" << i;
        for (std::size_t i = 40; i < 80; ++i) ASSERT_EQ(bytes[slot * 80 + i], 0x00) << slot << ":" << i;
    }
    const ScheduleTable back = LoadScheduleTable(bytes);
    for (const ScheduleEntry& e : back) EXPECT_EQ(e, ScheduleEntry::Empty());
}

TEST(ScheduleTable, RoundTripKeepsSlotOrder)
{
    ScheduleTable table{};
    const auto fixture = RecordFixture();
    table[0] = LoadScheduleEntry(Record(fixture));
    table[1].action = kScheduleActive;
    table[1].channel = -1;
    table[1].day = 31;
    table[1].hour = 0;
    table[1].length = 999;
    table[1].minute = 59;
    table[1].quality = kScheduleCompressed;
    table[1].source = kScheduleSourceExtern;
    table[1].repeat = kScheduleMonthly;
    table[1].state = kScheduleOn;
    ASSERT_TRUE(table[1].SetText("Evening film"));
    // The first, second and last slots are filled and those between stay empty, so a shifted or
    // dropped slot changes the comparison.
    table[29] = table[0];

    const auto bytes = StoreScheduleTable(table);
    // Slot 0 is also compared with the handwritten bytes, which a load and a store sharing one
    // error would not match.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 80), fixture);
    EXPECT_EQ(LoadScheduleTable(bytes), table);
}

TEST(ScheduleTable, ShortOrLongFilesLoadWhatTheyFullyHold)
{
    ScheduleTable table{};
    const auto fixture = RecordFixture();
    table[0] = LoadScheduleEntry(Record(fixture));
    table[1] = table[0];
    table[1].channel = 99;
    const auto full = StoreScheduleTable(table);

    struct Case {
        std::size_t size;
        int slotsLoaded;
    };
    // A slot is loaded when all its 80 bytes are there: 159 bytes hold one record and a partial
    // one that is ignored. The full 2400 bytes still count as 2 because just two slots were
    // filled.
    const Case cases[] = {{0, 0}, {79, 0}, {80, 1}, {159, 1}, {160, 2}, {2400, 2}};
    for (const Case& c : cases) {
        const ScheduleTable loaded = LoadScheduleTable(std::span<const std::uint8_t>(full).first(c.size));
        EXPECT_EQ(loaded[0] == table[0], c.slotsLoaded >= 1) << "size " << c.size;
        EXPECT_EQ(loaded[1] == table[1], c.slotsLoaded >= 2) << "size " << c.size;
        if (c.slotsLoaded < 2) {
            EXPECT_EQ(loaded[1], ScheduleEntry::Empty()) << "size " << c.size;
        }
    }

    std::vector<std::uint8_t> longer(full.begin(), full.end());
    // The 600 bytes past the table would fill seven more slots, and they must be ignored, not
    // written past the end of the table.
    longer.resize(3000, 0x11);
    EXPECT_EQ(LoadScheduleTable(longer), table);
}

TEST(ScheduleTable, UsedEntriesEndAtTheFirstEmptySlot)
{
    ScheduleTable table{};
    EXPECT_EQ(CountEntriesForEditing(table), 0u);
    EXPECT_EQ(CountEntriesForRunning(table), 0u);

    // Day, hour and minute are enough to make a slot count as used. The other numbers keep their
    // initial -1.
    ScheduleEntry used;
    used.day = 1;
    used.hour = 0;
    used.minute = 0;
    table[0] = used;
    table[1] = used;
    table[1].state = kScheduleOff;  // switched off, still counted in place
    table[2] = used;
    table[4] = used;  // beyond a gap: not reached
    // Slots 0, 1 and 2 count. Slot 3 is empty and ends the run, so slot 4 is not reached, and
    // whoever removes an entry has to close the gap.
    EXPECT_EQ(CountEntriesForEditing(table), 3u);
    EXPECT_EQ(CountEntriesForRunning(table), 3u);

    // Where the two rules part: a day of 0 ends the trigger's run only.
    table[2].day = 0;
    EXPECT_EQ(CountEntriesForEditing(table), 3u);
    EXPECT_EQ(CountEntriesForRunning(table), 2u);

    // With no empty slot to stop at, the count has to end at the size of the table.
    table.fill(used);
    EXPECT_EQ(CountEntriesForEditing(table), 30u);
    EXPECT_EQ(CountEntriesForRunning(table), 30u);
}

TEST(ScheduleFilePath, FolderAndNameJoinedOnce)
{
    struct Case {
        const char* pathName;
        const char* expected;
    };
    // A path already ending in either kind of slash gets the name appended directly. Otherwise a
    // backslash is inserted, even after a path written with forward slashes, as "/tv" shows.
    const Case cases[] = {
        {"C:\\QuilTV USB", "C:\\QuilTV USB\\schdata.dat"},
        {"C:\\", "C:\\schdata.dat"},                  // a drive root already ends with '\'
        {"/opt/quiltv/", "/opt/quiltv/schdata.dat"},  // so does this folder
        {"/tv", "/tv\\schdata.dat"},                  // short, but still a folder
        {"", "schdata.dat"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScheduleFilePath(c.pathName), c.expected) << c.pathName;
}

}  // namespace
