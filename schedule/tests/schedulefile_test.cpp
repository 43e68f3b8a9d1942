/*
 * Checks how the schedule table travels to and from its file: where the file lies, that a saved
 * table reads back unchanged, and how missing, short or impossible files are told apart. Each test
 * works in a fresh temporary folder, which MORVIX_WINDIR points to while it runs. The reader
 * returns a status and fills the caller's table, so the tests check both.
 */
#include "schedule/schedulefile.h"

#include "schedule/schedulebook.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace sched {
namespace {

class ScheduleFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("schedule_test_" + std::to_string(getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ASSERT_EQ(setenv("MORVIX_WINDIR", m_dir.c_str(), 1), 0);
    }
    void TearDown() override
    {
        unsetenv("MORVIX_WINDIR");
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path m_dir;
};

TEST_F(ScheduleFileTest, LocationFollowsPathName)
{
    const std::string folder = (m_dir / "install").string();
    ASSERT_TRUE(WritePrivateProfileString("APPLICATION_INFO", "PATH_NAME", folder.c_str(), "MORVIX2K.ini"));
    // The install folder is never created, so the location is built from the setting alone.
    EXPECT_EQ(ScheduleFileLocation(), m_dir / "install" / "schdata.dat");
}

TEST_F(ScheduleFileTest, SavedTableReadsBackWhole)
{
    const std::filesystem::path path = m_dir / "schdata.dat";
    ScheduleTable table{};
    EXPECT_EQ(ReadScheduleFile(path, table), quil::FileRead::Missing);

    ScheduleEntry e = NewEntryDefaults();
    e.action = kScheduleRecord;
    e.hour = 21;
    ASSERT_TRUE(e.SetText("/home/u/Videos/news.avi"));
    table[0] = e;
    // The second slot differs from the first in its state alone, so the comparison below also
    // proves that on and off survive the file.
    e.state = kScheduleOff;
    table[1] = e;
    ASSERT_TRUE(WriteScheduleFile(path, table));
    EXPECT_EQ(std::filesystem::file_size(path), 2400u);

    ScheduleTable back{};
    ASSERT_EQ(ReadScheduleFile(path, back), quil::FileRead::Ok);
    EXPECT_EQ(back, table);
    ScheduleBook book;
    book.Load(back);
    EXPECT_EQ(book.Count(), 2u);

    // An empty table is still the whole file of empty slots.
    ASSERT_TRUE(WriteScheduleFile(path, ScheduleTable{}));
    EXPECT_EQ(std::filesystem::file_size(path), 2400u);
    ASSERT_EQ(ReadScheduleFile(path, back), quil::FileRead::Ok);
    book.Load(back);
    EXPECT_EQ(book.Count(), 0u);
}

TEST_F(ScheduleFileTest, ShortFileAndUnwritableFolder)
{
    const std::filesystem::path path = m_dir / "schdata.dat";
    ScheduleTable table{};
    table[0] = NewEntryDefaults();
    table[1] = NewEntryDefaults();
    ASSERT_TRUE(WriteScheduleFile(path, table));
    // A record takes 80 bytes, so 120 cuts the second one in half. The whole first record is kept,
    // the partial one becomes an empty slot, and the result is still Ok.
    std::filesystem::resize_file(path, 120);  // one whole record and a half
    ScheduleTable back{};
    ASSERT_EQ(ReadScheduleFile(path, back), quil::FileRead::Ok);
    EXPECT_EQ(back[0], table[0]);
    EXPECT_EQ(back[1], ScheduleEntry::Empty());

    EXPECT_FALSE(WriteScheduleFile(m_dir / "no-such-folder" / "schdata.dat", table));
}

TEST_F(ScheduleFileTest, FilesThatCannotBeASchedule)
{
    const std::filesystem::path path = m_dir / "schdata.dat";
    ScheduleTable table{};
    table[0] = NewEntryDefaults();
    ASSERT_TRUE(WriteScheduleFile(path, table));
    std::filesystem::resize_file(path, 8ull << 30);  // sparse: costs nothing unless read
    ScheduleTable back{};
    // A job placed in the target beforehand shows whether a failed read clears or overwrites the
    // caller's table.
    back[3] = NewEntryDefaults();
    const ScheduleTable before = back;
    EXPECT_EQ(ReadScheduleFile(path, back), quil::FileRead::Damaged);
    EXPECT_EQ(back, before) << "nothing of a damaged file is used";
    EXPECT_EQ(std::filesystem::file_size(path), 8ull << 30);

    std::filesystem::remove(path);
    // A folder at the path counts as damaged, not as missing, because something does stand there.
    std::filesystem::create_directory(path);
    EXPECT_EQ(ReadScheduleFile(path, back), quil::FileRead::Damaged);
    EXPECT_EQ(back, before);
}

}  // namespace
}  // namespace sched
