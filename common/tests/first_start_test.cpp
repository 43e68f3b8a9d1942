/*
 * Plants a damaged or usable file in a temporary Windows folder, runs InstallDefaultsAtStart on
 * it, and checks what was set aside, what stands in its place and what the user was told. The
 * folder reaches the code under test through the MORVIX_WINDIR environment variable, which is
 * shared by the whole process, so these tests must not run beside others in one process. Each case
 * empties the folder before planting its file, and a MessageBoxRecorder has to be alive before the
 * start it observes. Damage is judged by content: bytes no reader can interpret, or a channel
 * table shorter than it claims.
 */
#include "common/first_start.h"

#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/channel_table_fixture.h"
#include "testing/encoded_text.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quil::test::TempDir;
using quil::test::Wide;

// Gives the same n bytes on each run, because the seed is fixed, so a failing case can be
// repeated.
std::string RandomBytes(std::size_t n)
{
    std::string junk(n, '\0');
    std::uint32_t x = 88172645u;
    // The 32-bit state wraps on overflow, which is well defined for unsigned types. The top byte
    // is taken because the low bits of such a generator repeat after short periods.
    for (char& c : junk) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    return junk;
}

// Finds set-aside copies by prefix, since what follows ".corrupt-" is not known to the tests. A
// fresh file under the plain name does not match. Directory order is unspecified, so callers check
// that there is one result before they use kept[0].
std::vector<fs::path> KeptAside(const fs::path& dir, const std::string& name)
{
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(name + ".corrupt-")) kept.push_back(entry.path());
    return kept;
}

class FirstStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("MORVIX_WINDIR", (dir / "win").c_str(), 1);
        fs::create_directories(dir / "win");
        // The second argument is the number of tables the file claims to hold. Here it matches the
        // one table given, so the default itself passes as whole.
        fixture::Write(dir / "default.tbl", fixture::FileBytes({fixture::SimpleTable("Taiwan(NTSC)", 4, 4)}, 1));
    }
    // Runs before dir is destroyed, so the variable does not go on naming this test's folder in
    // later tests.
    void TearDown() override { ::unsetenv("MORVIX_WINDIR"); }

    TempDir dir;
};

// One damaged file: bytes is a std::string because the contents include NULs, and the string
// carries their length where a C string would end early.
struct DamagedSettings {
    const char* what;
    const char* file;
    std::string bytes;
};

// A settings file no reader can use: the first program to start keeps it
// whole under another name, starts from the defaults and says so once; the
// next start finds the fresh file and says nothing.
TEST_F(FirstStart, UnreadableSettingsFilesAreKeptAsideAndReportedOnce)
{
    const std::string text = "[TVInfo]\r\nCountryName=Japan(NTSC)\r\n";
    // The arguments of Wide after the text are bytes per character, big-endian order, and whether
    // a byte order mark comes first. UTF-16 with its mark is missing here because it counts as
    // readable and is covered by the next test.
    const DamagedSettings cases[] = {
        {"random bytes", "MORVIX2K.ini", RandomBytes(3000)},
        {"UTF-16 without its mark", "MORVIX2K.ini", Wide(text, 2, false, false)},
        {"UTF-32 with its mark", "MORVIX2K.ini", Wide(text, 4, false, true)},
        {"UTF-32 BE without its mark", "MORVIX2K.ini", Wide(text, 4, true, false)},
        {"text with NULs and no mark", "MORVIX2K.ini", text + std::string(3, '\0') + "FirstTime=99\r\n"},
        {"board facts in UTF-16 without its mark", "MORVIX99.INI",
         Wide("[Hardware]\r\nTunerBrand=7\r\n", 2, true, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy left by the previous case would match the same prefix and make the count below 2.
        for (const auto& entry : fs::directory_iterator(dir / "win")) fs::remove_all(entry.path());
        const fs::path path = dir / "win" / c.file;
        fixture::Write(path, std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));

        quil::MessageBoxRecorder boxes;
        const quil::DefaultsReport report = quil::InstallDefaultsAtStart(dir / "default.tbl");
        const auto kept = KeptAside(dir / "win", c.file);
        ASSERT_EQ(kept.size(), 1u);
        const auto keptBytes = fixture::Read(kept[0]);
        EXPECT_EQ(std::string(keptBytes.begin(), keptBytes.end()), c.bytes) << "the copy holds the original bytes";
        // The flag stays false although the file was unreadable, because by now it has been set
        // aside and a fresh one written.
        EXPECT_FALSE(report.settingsDamaged);
        EXPECT_EQ(quil::CheckProfileFile(c.file), quil::FileRead::Ok) << "a fresh file stands in its place";
        // Both settings files are checked in each case: one was damaged and the other was absent,
        // and both must end up with defaults. In the case holding FirstTime=99, reading "9" also
        // shows that nothing was salvaged from the damaged text.
        EXPECT_EQ(GetProfileStringValue("TVInfo", "FirstTime", "", "MORVIX2K.ini"), "9");
        EXPECT_EQ(GetProfileStringValue("Hardware", "TunerBrand", "", "MORVIX99.INI"), "2");
        // The single box has to name both the original path and the copy, so that the user can
        // find the old settings.
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_NE(boxes.Texts()[0].find(path.string()), std::string::npos) << boxes.Texts()[0];
        EXPECT_NE(boxes.Texts()[0].find(kept[0].string()), std::string::npos) << boxes.Texts()[0];

        // A second recorder separates the boxes of the second start from those of the first.
        quil::MessageBoxRecorder again;
        quil::InstallDefaultsAtStart(dir / "default.tbl");
        EXPECT_TRUE(again.Texts().empty()) << "reported once";
        EXPECT_EQ(KeptAside(dir / "win", c.file).size(), 1u);
    }
}

// A file that merely lacks keys, or carries text in an older code page, is
// no damage: it stays where it is, its own keys as they were.
TEST_F(FirstStart, ReadableSettingsStayInPlace)
{
    // The readable forms include bare line feeds, a lone 0xE9 byte that is not valid UTF-8, a
    // UTF-8 mark, and UTF-16 with its mark. Rejecting text merely for failing UTF-8 validation
    // would set aside older users' settings.
    const std::string cases[] = {"", "[TVInfo]\nCountryName=Japan(NTSC)\n", "[Album]\nAppPath=C:\\Caf\xE9\n",
                                 "\xEF\xBB\xBF[TVInfo]\r\nCountryName=Japan(NTSC)\r\n",
                                 Wide("[TVInfo]\r\nCountryName=Japan(NTSC)\r\n", 2, false, true)};
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes);
        for (const auto& entry : fs::directory_iterator(dir / "win")) fs::remove_all(entry.path());
        fixture::Write(dir / "win" / "MORVIX2K.ini", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        quil::MessageBoxRecorder boxes;
        quil::InstallDefaultsAtStart(dir / "default.tbl");
        EXPECT_TRUE(boxes.Texts().empty());
        EXPECT_TRUE(KeptAside(dir / "win", "MORVIX2K.ini").empty());
        if (bytes.find("Japan") != std::string::npos) {
            EXPECT_EQ(GetProfileStringValue("TVInfo", "CountryName", "", "MORVIX2K.ini"), "Japan(NTSC)");
        }
    }
}

// A channel table cut short would load its missing channels as zeros and
// be saved back that way: it is kept aside whole and the default installed.
TEST_F(FirstStart, ChannelTableCutShortIsKeptAsideAndReplaced)
{
    const auto full = fixture::FileBytes(
        {fixture::SimpleTable("Taiwan(NTSC)", 40, 40), fixture::SimpleTable("Japan(NTSC)", 30, 30)}, 2);
    struct Cut {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The header cut falls at 4 + 80 + 80 * 56 + 20 = 4584 bytes: 4 ahead of the first table, its
    // 80-byte header, its 40 + 40 records of 56 bytes, then 20 bytes into the second header. The
    // last case ends exactly on a table boundary, so just the claimed count of 2 gives it away.
    const Cut cuts[] = {
        {"cut in half", {full.begin(), full.begin() + static_cast<long>(full.size() / 2)}},
        {"cut inside the last record", {full.begin(), full.end() - 7}},
        {"cut inside a header", {full.begin(), full.begin() + 4 + 80 + 80 * 56 + 20}},
        {"one table of the two it counts", fixture::FileBytes({fixture::SimpleTable("Taiwan(NTSC)", 40, 40)}, 2)},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir / "win")) fs::remove_all(entry.path());
        fixture::Write(dir / "win" / "MORVIX2K.tbl", c.bytes);
        quil::MessageBoxRecorder boxes;
        const quil::DefaultsReport report = quil::InstallDefaultsAtStart(dir / "default.tbl");
        const auto kept = KeptAside(dir / "win", "MORVIX2K.tbl");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0], report.damagedTableKeptAs);
        EXPECT_EQ(fixture::Read(kept[0]), c.bytes) << "the copy holds the original bytes";
        EXPECT_EQ(fixture::Read(dir / "win" / "MORVIX2K.tbl"), fixture::Read(dir / "default.tbl"));
        // The settings files are absent here too, and creating them must not add a box of its own.
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_NE(boxes.Texts()[0].find(kept[0].string()), std::string::npos);
    }
    // Whole tables, however many countries, stay as they are.
    for (const auto& entry : fs::directory_iterator(dir / "win")) fs::remove_all(entry.path());
    // This file holds two countries and the default one, so finding it unchanged proves that it
    // was not replaced.
    fixture::Write(dir / "win" / "MORVIX2K.tbl", full);
    quil::MessageBoxRecorder boxes;
    quil::InstallDefaultsAtStart(dir / "default.tbl");
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(fixture::Read(dir / "win" / "MORVIX2K.tbl"), full);
}

}  // namespace
