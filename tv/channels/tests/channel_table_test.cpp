/*
 * Checks how CChannelTable loads, edits and saves a channel table file, and what divider and
 * control word it derives for tuning. A test describes a table with the fixture, turns it into
 * bytes, writes them to a temporary folder and loads them through TableFile, whose second argument
 * picks the action: 0 loads, 1 lets go of the table, 2 saves. Load tests compare fields. Save
 * tests make the same edit to the table object and to the fixture description, then compare the
 * file with freshly built bytes, so a stray write anywhere in the file shows up. A load must
 * succeed before a save, and a table that is already loaded refuses another load.
 */
#include "tv/channels/channel_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <vector>

#include "testing/channel_table_fixture.h"
#include "tv/channels/channel_lock_rule.h"

using fixture::TempDir;

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder
// and no table file in it.
class ChannelTableFile : public ::testing::Test {
protected:
    std::filesystem::path Path() const { return dir / "MORVIX2K.tbl"; }
    // The result is 1 only if `name` was found. A 0 does not mean that nothing was loaded, so
    // tests that care also ask IsLoaded().
    int Load(CChannelTable& t, const char* name) { return t.TableFile(Path().c_str(), 0, name); }
    TempDir dir;
};

TEST_F(ChannelTableFile, LoadsNamedTableFieldByField)
{
    // The counts include slot 0: 4 Air entries are numbers 0 to 3, so air[2] is channel 2.
    fixture::Table t = fixture::SimpleTable("Taiwan(NTSC)", 4, 3);
    // Nearly every field gets a value of its own, so two fields read from each other's place would
    // fail the test. The lock type has bits set in its high half, which must neither be dropped
    // nor leak into the length.
    t.air[2] = {.flags = 0x93,
                .frequency = 61.25f,
                .lockType = 0x23,
                .lockDay = 6,
                .lockHour = 22,
                .lockMinute = 30,
                .lockLength = 0xB4,
                .code = "Ab1z",
                .name = "Channel Two",
                .fineTune = -7,
                .mappedTo = 3,
                .locked = 1};
    fixture::Write(Path(), fixture::FileBytes({t}, 1));

    CChannelTable table;
    ASSERT_EQ(Load(table, "Taiwan(NTSC)"), 1);
    EXPECT_EQ(table.GetAirCount(), 4);
    EXPECT_EQ(table.GetCableCount(), 3);
    EXPECT_EQ(table.Header().reserved1, 0x12345678u);
    const ChannelRecord* r = table.GetRecord(CHANNEL_BAND_AIR, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, 0x93);
    EXPECT_EQ(r->number, 2);
    EXPECT_FLOAT_EQ(r->frequency, 61.25f);
    EXPECT_EQ(r->lockType, 0x23) << "the lock-type byte loads as written";
    EXPECT_EQ(r->lockDay, 6);
    EXPECT_EQ(r->lockHour, 22);
    EXPECT_EQ(r->lockMinute, 30);
    EXPECT_EQ(r->lockLength, 0xB4) << "high bits of the type byte say nothing of the length";
    EXPECT_EQ(std::memcmp(r->lockCode, "Ab1z", 4), 0);
    EXPECT_STREQ(r->name, "Channel Two");
    EXPECT_EQ(r->fineTune, -7);
    EXPECT_EQ(r->mappedTo, 3);
    EXPECT_EQ(r->locked, 1);
    // Cable channel i always lives at slot 150 + i.
    EXPECT_STREQ(table.GetRecord(CHANNEL_BAND_CABLE, 2)->name, "C2");
}

TEST_F(ChannelTableFile, NameMatchesExactlyElseLastTableStays)
{
    // The stored table count is 1 although two tables follow. The load still reaches the second
    // one, so a count that is too low does not end the search.
    fixture::Write(
        Path(),
        fixture::FileBytes({fixture::SimpleTable("Taiwan(NTSC)", 3, 3), fixture::SimpleTable("USA(NTSC)", 5, 2)}, 1));
    CChannelTable exact;
    EXPECT_EQ(Load(exact, "Taiwan(NTSC)"), 1);
    EXPECT_EQ(exact.GetAirCount(), 3);

    CChannelTable lower;
    // The comparison is case-sensitive. The search runs through to the end without a match and
    // returns 0, but the last table read, USA(NTSC) with 5 Air entries, stays loaded.
    EXPECT_EQ(Load(lower, "taiwan(ntsc)"), 0);
    EXPECT_TRUE(lower.IsLoaded());
    EXPECT_STREQ(lower.Header().name, "USA(NTSC)");
    EXPECT_EQ(lower.GetAirCount(), 5);
    EXPECT_EQ(Load(lower, "USA(NTSC)"), 0) << "a loaded table refuses a second load";
}

TEST_F(ChannelTableFile, SaveWritesTheLayoutByteForByte)
{
    fixture::Table t = fixture::SimpleTable("Japan(NTSC)", 3, 2);
    t.air[1].code = "wxyz";
    t.air[1].locked = 1;
    t.air[1].lockType = 4;
    t.air[1].lockLength = 90;
    // These bytes are the reference for the first save: with no edit and no new name, saving must
    // reproduce the file exactly.
    const auto original = fixture::FileBytes({t}, 1);
    fixture::Write(Path(), original);

    CChannelTable table;
    ASSERT_EQ(Load(table, "Japan(NTSC)"), 1);
    ASSERT_EQ(table.TableFile(Path().c_str(), 2, nullptr), 1);
    EXPECT_EQ(fixture::Read(Path()), original);

    table.SetFineTune(CHANNEL_BAND_CABLE, 1, 12);
    table.GetRecord(CHANNEL_BAND_AIR, 2)->lockLength = 255;
    table.GetRecord(CHANNEL_BAND_AIR, 2)->lockType = 0x74;  // high nibble of another writer
    // A name passed to a save replaces the table's name in the file, while nullptr keeps the old
    // one. The entry to overwrite is still found, although the file holds the old name at that
    // moment.
    ASSERT_EQ(table.TableFile(Path().c_str(), 2, "Renamed"), 1);
    // Repeats the edits on the description, so the expected file differs from the original in
    // these four places and nowhere else.
    t.name = "Renamed";
    t.cable[1].fineTune = 12;
    t.air[2].lockLength = 255;
    t.air[2].lockType = 0x74;
    EXPECT_EQ(fixture::Read(Path()), fixture::FileBytes({t}, 1));

    CChannelTable again;
    ASSERT_EQ(Load(again, "Renamed"), 1);
    EXPECT_EQ(again.GetRecord(CHANNEL_BAND_AIR, 2)->lockLength, 255);
    EXPECT_EQ(again.GetRecord(CHANNEL_BAND_AIR, 2)->lockType, 0x74);
    // The lock type is taken from the low bits alone: 0x74 reads as LOCK_DAILY, while the raw byte
    // in the record keeps its high half.
    EXPECT_EQ(again.GetLockInfo(CHANNEL_BAND_AIR, 2)->type, LOCK_DAILY);
    EXPECT_EQ(again.GetFineTune(CHANNEL_BAND_CABLE, 1), 12);
}

TEST_F(ChannelTableFile, SaveReplacesOnlyTheLoadedCountry)
{
    const fixture::Table first = fixture::SimpleTable("Taiwan(NTSC)", 3, 3);
    fixture::Table second = fixture::SimpleTable("Germany(PAL)", 4, 2);
    const fixture::Table third = fixture::SimpleTable("France(SECAM)", 2, 5);
    // Three tables are written under a stored count of 2. The save is expected to put the real
    // number, 3, in its place.
    fixture::Write(Path(), fixture::FileBytes({first, second, third}, 2));

    CChannelTable table;
    ASSERT_EQ(Load(table, "Germany(PAL)"), 1);
    // Germany sits between the other two, so a save that wrote at the wrong offset or shifted the
    // rest would damage a neighbour.
    table.SetFrequency(CHANNEL_BAND_AIR, 3, 199.25f);
    ASSERT_EQ(table.TableFile(Path().c_str(), 2, nullptr), 1);

    second.air[3].frequency = 199.25f;
    EXPECT_EQ(fixture::Read(Path()), fixture::FileBytes({first, second, third}, 3));
    for (const char* name : {"Taiwan(NTSC)", "France(SECAM)"}) {
        CChannelTable other;
        EXPECT_EQ(Load(other, name), 1) << name;
    }
}

TEST_F(ChannelTableFile, SaveNeverCreatesTheFileAndRefusesWhenNotLoaded)
{
    CChannelTable table;
    EXPECT_EQ(table.TableFile(Path().c_str(), 2, nullptr), 0);
    fixture::Write(Path(), fixture::FileBytes({fixture::SimpleTable("X", 2, 2)}, 1));
    ASSERT_EQ(Load(table, "X"), 1);
    // The table is still loaded here, so the 0 from the next save comes from the missing file and
    // not from a missing table.
    std::filesystem::remove(Path());
    EXPECT_EQ(table.TableFile(Path().c_str(), 2, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(Path()));
    // Action 1 needs neither path nor name. It returns 1 while a table is loaded and 0 when called
    // again, as there is nothing left to let go of.
    EXPECT_EQ(table.TableFile(nullptr, 1, nullptr), 1);
    EXPECT_EQ(table.TableFile(nullptr, 1, nullptr), 0);
}

TEST_F(ChannelTableFile, ShortAndCorruptFiles)
{
    CChannelTable missing;
    EXPECT_EQ(Load(missing, "X"), 0);
    EXPECT_FALSE(missing.IsLoaded());

    auto bytes = fixture::FileBytes({fixture::SimpleTable("X", 4, 4)}, 1);
    // The file starts with a 4-byte count and an 80-byte header, so 40 bytes end inside the header
    // and no table can be read.
    fixture::Write(Path(), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 40));
    CChannelTable noHeader;
    EXPECT_EQ(Load(noHeader, "X"), 0);
    EXPECT_FALSE(noHeader.IsLoaded());

    // A file cut inside its records is refused (see DamagedTableFile).

    // An unterminated name is cut to 30 characters.
    fixture::Table longName = fixture::SimpleTable("X", 2, 1);
    auto raw = fixture::FileBytes({longName}, 1);
    // Skips the count (4), the header (80) and the record of slot 0 (56), then 19 bytes into the
    // record of channel 1 to its name: offset 159. Filling 31 bytes leaves the name without a
    // terminating zero.
    std::memset(raw.data() + 4 + 80 + 56 + 19, 'n', 31);
    fixture::Write(Path(), raw);
    CChannelTable named;
    ASSERT_EQ(Load(named, "X"), 1);
    EXPECT_EQ(std::strlen(named.GetRecord(CHANNEL_BAND_AIR, 1)->name), 30u);
}

// Files that cannot be a table: refused as damaged, never loaded, never
// saved over, and left exactly as they were.
struct DamagedCase {
    const char* what;
    // Creates the path itself instead of returning bytes, because one case is a folder and another
    // is far too large to build in memory.
    std::function<void(const std::filesystem::path&)> make;
};

class DamagedTableFile : public ::testing::TestWithParam<DamagedCase> {};

// The description holds 3 Air and 1 Cable entries whatever the arguments say; only the stated
// counts change. WithCounts(3, 1) therefore agrees with its records and serves as the base for
// cases that spoil something else.
std::vector<std::uint8_t> WithCounts(std::int32_t air, std::int32_t cable, std::uint32_t tables = 1)
{
    fixture::Table t = fixture::SimpleTable("X", 3, 1);
    t.airCountOverride = air;
    t.cableCountOverride = cable;
    return fixture::FileBytes({t}, tables);
}

// Two whole countries, then the file cut to `keep(size)` bytes.
void WriteCut(const std::filesystem::path& p, std::size_t (*keep)(std::size_t))
{
    // X, the table the test asks for, comes second. W ends at 4 + 80 + 40 * 56 = 2324 and the
    // whole file is 5764 bytes, so half of it, 2882, falls among the records of X.
    auto bytes = fixture::FileBytes({fixture::SimpleTable("W", 20, 20), fixture::SimpleTable("X", 30, 30)}, 2);
    bytes.resize(keep(bytes.size()));
    fixture::Write(p, bytes);
}

TEST_P(DamagedTableFile, IsRefusedAndLeftUntouched)
{
    TempDir dir;
    const auto path = dir / "MORVIX2K.tbl";
    GetParam().make(path);
    const bool isFile = std::filesystem::is_regular_file(path);
    const auto sizeBefore = isFile ? std::filesystem::file_size(path) : 0;
    // A folder has no bytes to read, and the 4 GiB file is not read into memory: from 1 MiB up
    // only the size is compared.
    const auto bytesBefore = isFile && sizeBefore < (1u << 20) ? fixture::Read(path) : std::vector<std::uint8_t>{};

    CChannelTable table;
    EXPECT_EQ(table.TableFile(path.c_str(), 0, "X"), 0);
    EXPECT_FALSE(table.IsLoaded());
    // A name that is not found also gives 0, so this flag is what tells a damaged file from a
    // wrong name.
    EXPECT_TRUE(table.WasRefusedAsDamaged());
    EXPECT_EQ(table.TableFile(path.c_str(), 2, nullptr), 0) << "a table that was not loaded is never saved";
    if (isFile) {
        EXPECT_EQ(std::filesystem::file_size(path), sizeBefore);
        if (sizeBefore < (1u << 20)) {
            EXPECT_EQ(fixture::Read(path), bytesBefore);
        }
    } else {
        EXPECT_TRUE(std::filesystem::is_directory(path));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedTableFile,
    ::testing::Values(
        DamagedCase{"random bytes",
                    [](const std::filesystem::path& p) {
                        // A fixed seed gives the same bytes on every run. The unsigned arithmetic
                        // wraps modulo 2^32, and the top byte is used because the low bits of such
                        // a generator repeat after short periods.
                        std::vector<std::uint8_t> junk(4096);
                        std::uint32_t x = 12345;
                        for (auto& b : junk) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
                        fixture::Write(p, junk);
                    }},
        DamagedCase{"air count 151", [](const std::filesystem::path& p) { fixture::Write(p, WithCounts(151, 1)); }},
        DamagedCase{"negative cable count",
                    [](const std::filesystem::path& p) { fixture::Write(p, WithCounts(3, -5)); }},
        DamagedCase{"table count past any file",
                    [](const std::filesystem::path& p) { fixture::Write(p, WithCounts(3, 1, 0xFFFFFFFFu)); }},
        DamagedCase{"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        // Cut short: the missing records would load as zeros and be saved
        // back as channels.
        DamagedCase{"cut in half",
                    [](const std::filesystem::path& p) { WriteCut(p, [](std::size_t n) { return n / 2; }); }},
        DamagedCase{"cut inside the last record",
                    [](const std::filesystem::path& p) { WriteCut(p, [](std::size_t n) { return n - 10; }); }},
        DamagedCase{"cut inside the second header",
                    [](const std::filesystem::path& p) {
                        // Ends 30 bytes into the header of X, right after all 40 records of W.
                        WriteCut(p, [](std::size_t) -> std::size_t { return 4 + 80 + 40 * 56 + 30; });
                    }},
        DamagedCase{"cut at a table's edge",
                    [](const std::filesystem::path& p) {
                        // X is complete here, but the stored count promises a second table that is
                        // not there. A count that is too high makes the file damaged, unlike one
                        // that is too low.
                        fixture::Write(p, fixture::FileBytes({fixture::SimpleTable("X", 3, 1)}, 2));
                    }},
        DamagedCase{"4 GiB sparse file",
                    [](const std::filesystem::path& p) {
                        fixture::Write(p, WithCounts(3, 1));
                        // Growing the file adds zeros after a complete table, without using disk
                        // space where the file system supports holes. The size is exactly 2^32,
                        // which would become 0 if it were cut to 32 bits.
                        std::filesystem::resize_file(p, 4ull << 30);
                    }}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "cut at
        // a table's edge" becomes cut_at_a_table_s_edge. The names must also stay distinct after
        // the replacement.
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(ChannelTableFile, SaveLeavesAFileDamagedSinceTheLoadAlone)
{
    fixture::Write(Path(), fixture::FileBytes({fixture::SimpleTable("X", 3, 1)}, 1));
    CChannelTable table;
    ASSERT_EQ(Load(table, "X"), 1);
    // The table in memory is still good, but the file now claims 400 Air entries. The save has to
    // examine the file as it is on disk at that moment, not rely on what the load saw.
    const auto damaged = WithCounts(400, 1);
    fixture::Write(Path(), damaged);
    EXPECT_EQ(table.TableFile(Path().c_str(), 2, nullptr), 0);
    EXPECT_EQ(fixture::Read(Path()), damaged);
}

struct DividerCase {
    float frequency;
    std::uint32_t flags;
    // Must not change the divider, but GetFineTuneCurrent() has to report it.
    int fineTuneIgnored;
    float expectedDivider;
    unsigned short expectedControl;
};

class ChannelTableTuning : public ::testing::TestWithParam<DividerCase> {};

// The divider is (frequency + IF) * 16 with the fraction dropped: 100.1 MHz gives 145.85 * 16 =
// 2333.6, so 2333. At 453.9 MHz with flags 0 the second IF counts: 499.7 * 16 = 7995.2 gives 7995,
// where the first IF would give 7994. A frequency exactly on a band edge belongs to the upper
// band, so 160.0 takes the mid control word and 454.0 the high one. At 4200 MHz the product is
// 67932, and 67932 - 65536 leaves 2396.
TEST_P(ChannelTableTuning, DividerAndControlWord)
{
    const DividerCase& c = GetParam();
    TempDir dir;
    fixture::Table t = fixture::SimpleTable("T", 3, 2);
    t.flags = c.flags;
    t.ifMHz = 45.75f;
    t.secondIf = 45.80f;
    t.lowMid = 160.0f;
    t.midHigh = 454.0f;
    t.low = 0x8EA0;
    t.mid = 0x8E90;
    t.high = 0x8E30;
    t.air[1].frequency = c.frequency;
    t.air[1].fineTune = c.fineTuneIgnored;
    fixture::Write(dir / "t.tbl", fixture::FileBytes({t}, 1));
    CChannelTable table;
    ASSERT_EQ(table.TableFile((dir / "t.tbl").c_str(), 0, "T"), 1);
    EXPECT_EQ(table.GetDivider(CHANNEL_BAND_AIR, 1), c.expectedDivider);
    EXPECT_EQ(table.FrequencyToDivider(c.frequency), c.expectedDivider);
    EXPECT_EQ(table.GetControlWord(CHANNEL_BAND_AIR, 1), c.expectedControl);
    // Takes no channel, so it speaks for the one the calls above looked up; keep it after them.
    EXPECT_EQ(table.GetFineTuneCurrent(), c.fineTuneIgnored);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ChannelTableTuning,
    ::testing::Values(DividerCase{55.25f, 2, 0, 1616.0f, 0x8EA0}, DividerCase{100.1f, 2, 5, 2333.0f, 0x8EA0},
                      // Two IFs: the second applies from the low/mid edge on.
                      DividerCase{159.75f, 0, 0, 3288.0f, 0x8EA0}, DividerCase{160.0f, 0, 0, 3292.0f, 0x8E90},
                      DividerCase{160.0f, 2, 0, 3292.0f, 0x8E90}, DividerCase{453.9f, 0, 0, 7995.0f, 0x8E90},
                      DividerCase{454.0f, 0, -3, 7996.0f, 0x8E30},
                      // The divider keeps its low 16 bits.
                      DividerCase{4200.0f, 2, 0, 2396.0f, 0x8E30}));

TEST(ChannelTable, RemappedChannelTakesTargetFrequencyButOwnFineTune)
{
    TempDir dir;
    fixture::Table t = fixture::SimpleTable("T", 5, 2);
    t.air[1].mappedTo = 3;
    t.air[1].fineTune = 9;
    t.air[2].mappedTo = 77;  // names no channel of the band: ignored
    // Puts the band edge between channel 1 at 55.25 MHz and its target, channel 3, at 67.25 MHz.
    // The mid control word then proves that the band, too, is chosen by the target's frequency.
    t.lowMid = 60.0f;
    fixture::Write(dir / "t.tbl", fixture::FileBytes({t}, 1));
    CChannelTable table;
    ASSERT_EQ(table.TableFile((dir / "t.tbl").c_str(), 0, "T"), 1);
    EXPECT_EQ(table.GetDivider(CHANNEL_BAND_AIR, 1), table.FrequencyToDivider(67.25f));
    EXPECT_EQ(table.GetControlWord(CHANNEL_BAND_AIR, 1), t.mid);
    EXPECT_EQ(table.GetFineTuneCurrent(), 9);
    // With 5 Air entries 77 is out of range, so channel 2 keeps its own 61.25 MHz.
    EXPECT_EQ(table.GetDivider(CHANNEL_BAND_AIR, 2), table.FrequencyToDivider(61.25f));
}

TEST(ChannelTable, RefusesEverythingWhenNotLoadedOrOutOfRange)
{
    CChannelTable table;
    EXPECT_EQ(table.GetDivider(CHANNEL_BAND_AIR, 1), 0.0f);
    EXPECT_EQ(table.GetControlWord(CHANNEL_BAND_AIR, 1), 0);
    EXPECT_EQ(table.GetRecord(CHANNEL_BAND_AIR, 1), nullptr);
    EXPECT_EQ(table.GetLockInfo(CHANNEL_BAND_AIR, 1), nullptr);
    EXPECT_EQ(table.SetValid(CHANNEL_BAND_AIR, 1, 1), 0);

    TempDir dir;
    fixture::Write(dir / "t.tbl", fixture::FileBytes({fixture::SimpleTable("T", 3, 2)}, 1));
    ASSERT_EQ(table.TableFile((dir / "t.tbl").c_str(), 0, "T"), 1);
    // A count of 3 allows numbers 0 to 2, so the count itself is the first number refused; the
    // same goes for 2 on Cable.
    EXPECT_EQ(table.GetRecord(CHANNEL_BAND_AIR, 3), nullptr);
    EXPECT_EQ(table.GetRecord(CHANNEL_BAND_CABLE, 2), nullptr);
    EXPECT_EQ(table.GetRecord(2, 0), nullptr);
    EXPECT_EQ(table.SetFineTune(CHANNEL_BAND_CABLE, 5, 3), 0);
    EXPECT_EQ(table.IsValid(CHANNEL_BAND_AIR, 2), 1);
    EXPECT_EQ(table.SetValid(CHANNEL_BAND_AIR, 2, 0), 1);
    EXPECT_EQ(table.IsValid(CHANNEL_BAND_AIR, 2), 0);
}

TEST(ChannelTable, LockInfoRoundTripKeepsOtherTypeBits)
{
    TempDir dir;
    fixture::Table t = fixture::SimpleTable("T", 3, 1);
    // The low bits hold type 2 and the top bit is foreign: reading must hide it, and writing type
    // 4 must turn 0x82 into 0x84.
    t.air[1].lockType = 0x80 | 2;
    t.air[1].locked = 7;
    fixture::Write(dir / "t.tbl", fixture::FileBytes({t}, 1));
    CChannelTable table;
    ASSERT_EQ(table.TableFile((dir / "t.tbl").c_str(), 0, "T"), 1);
    ChannelLockInfo* info = table.GetLockInfo(CHANNEL_BAND_AIR, 1);
    EXPECT_EQ(info->type, 2);
    // The lock info shows the stored 7 as 1, while IsLocked() tests the stored byte itself and
    // says no.
    EXPECT_EQ(info->locked, 1);
    EXPECT_FALSE(table.IsLocked(CHANNEL_BAND_AIR, 1)) << "only a locked byte of 1 counts";
    // The order is type, day, hour, minute, length, code, locked. The length of 1000 does not fit
    // in one byte, so a narrower copy on the way to the record would be noticed.
    ChannelLockInfo set{4, 5, 6, 7, 1000, {'a', 'b', 'c', 'd'}, 1};
    ASSERT_EQ(table.SetLockInfo(CHANNEL_BAND_AIR, 1, &set), 1);
    const ChannelRecord* r = table.GetRecord(CHANNEL_BAND_AIR, 1);
    EXPECT_EQ(r->lockType, 0x80 | 4);
    EXPECT_EQ(r->lockDay, 5);
    EXPECT_EQ(r->lockLength, 1000);
    EXPECT_TRUE(table.IsLocked(CHANNEL_BAND_AIR, 1));
}

}  // namespace
