/*
 * Builds the channel table from AllPlans, writes it to a temporary file and uses it in two ways:
 * CChannelTable reads it back for known frequencies, control words and flags, and InstallDefaults
 * takes it as the source to install. The fixture makes a fresh gen.tbl for each test and removes
 * its folder afterwards. The install tests point MORVIX_WINDIR into that folder before they touch
 * a profile or a table. Each then runs the installer several times over the same folder, so their
 * steps depend on order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/profile.h"
#include "common/first_start.h"
#include "tools/chantable/table_builder.h"
#include "tv/channels/channel_table.h"

namespace {

class GeneratedTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/quil-chantable-XXXXXX";
        dir = mkdtemp(tmpl);
        const auto bytes = chantable::BuildTableFile(chantable::AllPlans());
        // The stream closes when SetUp returns, so the whole file is on disk before a test body
        // opens it.
        std::ofstream out(dir / "gen.tbl", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};

struct CountryCase {
    const char* name;
    int band;
    int channel;
    float mhz;
    unsigned short control;
};

TEST_F(GeneratedTable, EveryCountryLoadsWithItsPlan)
{
    // The three Taiwan air rows touch each tuner band once: 55.25 MHz expects the low control
    // word, 175.25 the mid and 801.25 the high one. Cable numbers do not follow frequency:
    // Taiwan's cable 95 lies at 91.25 MHz.
    const CountryCase cases[] = {
        {"Taiwan(NTSC)", CHANNEL_BAND_AIR, 2, 55.25f, 0x8EA0},
        {"Taiwan(NTSC)", CHANNEL_BAND_AIR, 7, 175.25f, 0x8E90},
        {"Taiwan(NTSC)", CHANNEL_BAND_AIR, 69, 801.25f, 0x8E30},
        {"Taiwan(NTSC)", CHANNEL_BAND_CABLE, 1, 73.25f, 0x8EA0},
        {"Taiwan(NTSC)", CHANNEL_BAND_CABLE, 95, 91.25f, 0x8EA0},
        {"USA(NTSC)", CHANNEL_BAND_CABLE, 125, 799.25f, 0x8E30},
        {"Japan(NTSC)", CHANNEL_BAND_AIR, 1, 91.25f, 0x8EA0},
        {"Japan(NTSC)", CHANNEL_BAND_CABLE, 13, 109.25f, 0x8EA0},
        {"Germany(PAL)", CHANNEL_BAND_AIR, 5, 175.25f, 0x8E90},
        {"Germany(PAL)", CHANNEL_BAND_AIR, 21, 471.25f, 0x8E30},
        {"Germany(PAL)", CHANNEL_BAND_CABLE, 21, 303.25f, 0x8E90},
        {"UK(PAL)", CHANNEL_BAND_AIR, 69, 855.25f, 0x8E30},
        {"China(PAL)", CHANNEL_BAND_AIR, 6, 168.25f, 0x8E90},
        {"France(SECAM)", CHANNEL_BAND_AIR, 3, 60.5f, 0x8EA0},
        {"Russia(SECAM)", CHANNEL_BAND_AIR, 6, 175.25f, 0x8E90},
    };
    for (const CountryCase& c : cases) {
        CChannelTable table;
        ASSERT_EQ(table.TableFile((dir / "gen.tbl").c_str(), 0, c.name), 1) << c.name;
        // Both counts are the fixed 150 records, not the number of channels in the plan; a number
        // outside the plan still has its record, and IsValid turns it down, as for air channel 70
        // below.
        EXPECT_EQ(table.GetAirCount(), 150);
        EXPECT_EQ(table.GetCableCount(), 150);
        const ChannelRecord* r = table.GetRecord(c.band, static_cast<unsigned char>(c.channel));
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(r->frequency, c.mhz) << c.name << " " << c.channel;
        EXPECT_EQ(r->number, c.channel);
        EXPECT_EQ(r->mappedTo, c.channel);
        EXPECT_TRUE(table.IsValid(c.band, static_cast<unsigned char>(c.channel)));
        EXPECT_EQ(table.GetControlWord(c.band, static_cast<unsigned char>(c.channel)), c.control) << c.name;
        EXPECT_EQ(table.GetRecord(c.band, 0)->flags, 0) << "index 0 is a placeholder";
        // Building a std::string compares the text, where == on two character pointers would
        // compare addresses. The France row expects the flag to be clear although its name says
        // SECAM too.
        const bool secam = std::string(c.name) == "Russia(SECAM)";
        EXPECT_EQ((r->flags & CHANNEL_FLAG_SECAM_DK) != 0, secam) << c.name;
    }
    CChannelTable taiwan;
    taiwan.TableFile((dir / "gen.tbl").c_str(), 0, "Taiwan(NTSC)");
    // The divider is the picture carrier plus the intermediate frequency in sixteenths of a MHz:
    // (55.25 + 45.75) * 16 = 1616.
    EXPECT_EQ(taiwan.GetDivider(CHANNEL_BAND_AIR, 2), 1616.0f);
    EXPECT_FALSE(taiwan.IsValid(CHANNEL_BAND_AIR, 1));
    EXPECT_FALSE(taiwan.IsValid(CHANNEL_BAND_AIR, 70));
    EXPECT_LT(taiwan.Header().sweepStart, 56.0f);
    EXPECT_GE(taiwan.Header().sweepEnd, 801u);
}

TEST_F(GeneratedTable, InstallFillsOnlyWhatIsMissing)
{
    setenv("MORVIX_WINDIR", (dir / "win").c_str(), 1);
    std::filesystem::create_directories(dir / "win");
    // A country chosen beforehand must survive, so it is not among the 6 keys counted below.
    WritePrivateProfileString("TVInfo", "CountryName", "Japan(NTSC)", "MORVIX2K.ini");

    quil::DefaultsReport first = quil::InstallDefaults(dir / "gen.tbl");
    EXPECT_TRUE(first.error.empty());
    EXPECT_TRUE(first.tableInstalled);
    EXPECT_TRUE(first.boardFileInstalled);
    EXPECT_EQ(first.keysWritten, 6);
    EXPECT_EQ(GetProfileStringValue("TVInfo", "CountryName", "", "MORVIX2K.ini"), "Japan(NTSC)");
    EXPECT_EQ(GetProfileStringValue("TVInfo", "FirstTime", "", "MORVIX2K.ini"), "9");
    EXPECT_EQ(GetProfileStringValue("Hardware", "TunerBrand", "", "MORVIX99.INI"), "2");
    EXPECT_EQ(std::filesystem::file_size(dir / "win" / "MORVIX2K.tbl"), std::filesystem::file_size(dir / "gen.tbl"));

    // Changing the installed 9 to 99 lets the second run show that it leaves an existing value
    // alone.
    WritePrivateProfileString("TVInfo", "FirstTime", "99", "MORVIX2K.ini");
    quil::DefaultsReport second = quil::InstallDefaults(dir / "gen.tbl");
    EXPECT_FALSE(second.tableInstalled);
    EXPECT_FALSE(second.boardFileInstalled);
    EXPECT_EQ(second.keysWritten, 0);
    EXPECT_EQ(GetProfileStringValue("TVInfo", "FirstTime", "", "MORVIX2K.ini"), "99");

    // With the installed table gone the installer needs its source again, so an absent source has
    // to end in an error.
    std::filesystem::remove(dir / "win" / "MORVIX2K.tbl");
    quil::DefaultsReport missing = quil::InstallDefaults(dir / "absent.tbl");
    EXPECT_FALSE(missing.error.empty());
    unsetenv("MORVIX_WINDIR");
}

// A table that cannot be a table, or one cut short, is replaced by the
// default, and the damaged one stays beside it under another name; a
// usable table, even with other countries, is never touched.
TEST_F(GeneratedTable, InstallReplacesOnlyADamagedTable)
{
    setenv("MORVIX_WINDIR", (dir / "win").c_str(), 1);
    std::filesystem::create_directories(dir / "win");
    const auto installed = dir / "win" / "MORVIX2K.tbl";
    const std::string junk(135000, '\xA5');
    {
        // The inner scope closes the stream, so all the junk is on disk before the installer looks
        // at it.
        std::ofstream out(installed, std::ios::binary);
        out << junk;
    }
    quil::DefaultsReport report = quil::InstallDefaults(dir / "gen.tbl");
    EXPECT_TRUE(report.error.empty()) << report.error;
    EXPECT_TRUE(report.tableInstalled);
    ASSERT_FALSE(report.damagedTableKeptAs.empty());
    EXPECT_EQ(report.damagedTableKeptAs.parent_path(), dir / "win");
    EXPECT_EQ(std::filesystem::file_size(report.damagedTableKeptAs), junk.size());
    EXPECT_EQ(std::filesystem::file_size(installed), std::filesystem::file_size(dir / "gen.tbl"));
    CChannelTable table;
    EXPECT_EQ(table.TableFile(installed.c_str(), 0, "Taiwan(NTSC)"), 1);

    report = quil::InstallDefaults(dir / "gen.tbl");
    EXPECT_FALSE(report.tableInstalled);
    EXPECT_TRUE(report.damagedTableKeptAs.empty());

    // Cutting the good table to 4 + 80 + 168 = 252 bytes keeps a genuine beginning, so the first
    // bytes alone cannot show the damage as they can with the junk above.
    std::filesystem::resize_file(installed, 4 + 80 + 56 * 3);
    report = quil::InstallDefaults(dir / "gen.tbl");
    EXPECT_TRUE(report.tableInstalled);
    ASSERT_FALSE(report.damagedTableKeptAs.empty());
    EXPECT_EQ(std::filesystem::file_size(report.damagedTableKeptAs), 4u + 80u + 56u * 3u);
    EXPECT_EQ(std::filesystem::file_size(installed), std::filesystem::file_size(dir / "gen.tbl"));
    unsetenv("MORVIX_WINDIR");
}

}  // namespace
