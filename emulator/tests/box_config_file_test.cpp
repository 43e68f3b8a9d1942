/*
 * Checks how LoadBoxConfig turns an ini file into a BoxConfig, and what it gives when there is no
 * file. The fixture names one temporary path per test, Write fills it, and TearDown removes it.
 */
#include "emulator/box_config_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace quil::emu {
namespace {

class BoxConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side off each other's file.
        m_path = std::filesystem::temp_directory_path() / ("quil-box-" + std::to_string(getpid()) + ".ini");
    }
    void TearDown() override { std::filesystem::remove(m_path); }
    std::string Write(const std::string& text)
    {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the path is returned.
        std::ofstream(m_path) << text;
        return m_path.string();
    }
    std::filesystem::path m_path;
};

TEST_F(BoxConfigFile, ReadsStationsChipAndBoardBytes)
{
    // The entries "junk", "-3" and "xs" are dropped without harming their neighbours, which leaves
    // two stations in each list.
    BoxConfig c = LoadBoxConfig(Write("[Stations]\nTV=55.25, 61.25 junk -3\nFM=88.1s 91.5 xs\n"
                                      "[Board]\nSoundChip=MSP3415D\nTDA9840=1\nByte1=0xC8\nByte2=300\n"));
    ASSERT_EQ(c.tvStations.size(), 2u);
    EXPECT_EQ(c.tvStations[1].pictureKhz, 61250);
    ASSERT_EQ(c.fmStations.size(), 2u);
    EXPECT_EQ(c.fmStations[0].khz, 88100);
    EXPECT_TRUE(c.fmStations[0].stereo);
    EXPECT_FALSE(c.fmStations[1].stereo);
    EXPECT_EQ(c.soundChip, SoundChip::Msp3415D);
    EXPECT_TRUE(c.hasTda9840);
    EXPECT_EQ(c.eeprom[0x41], 0xC8);
    EXPECT_EQ(c.eeprom[0x42], 0x00);  // 300 is no byte: the default stays
}

TEST_F(BoxConfigFile, MissingFileGivesTheDefaultBox)
{
    // Write was not called, so nothing exists at this path.
    BoxConfig c = LoadBoxConfig(m_path.string());
    BoxConfig d = BoxConfig::Default();
    EXPECT_EQ(c.tvStations.size(), d.tvStations.size());
    EXPECT_EQ(c.fmStations.size(), d.fmStations.size());
    EXPECT_EQ(c.eeprom, d.eeprom);
    EXPECT_EQ(c.soundChip, SoundChip::Plain);
}

}  // namespace
}  // namespace quil::emu
