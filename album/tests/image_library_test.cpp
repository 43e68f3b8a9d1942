/*
 * Checks image reading and saving on real files in a temporary folder. Each test gets a fresh
 * 320x240 BMP as its source, and results are judged by reading written files back or by what is
 * left in the folder. The save tests therefore lean on ReadInfo being right.
 */
#include "album/core/image_library.h"

#include <gtest/gtest.h>

#include <QImage>

#include <fstream>

namespace quil::album {
namespace {

class ImageLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("album-imagelib-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        QImage picture(320, 240, QImage::Format_RGB888);
        // The pattern has far more than 256 colours, so the 8-bit saves have to reduce them.
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) picture.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
        m_source = m_dir / "05090307.BMP";
        ASSERT_TRUE(picture.save(QString::fromStdString(m_source.string()), "BMP"));
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path m_dir;
    std::filesystem::path m_source;
};

TEST_F(ImageLibraryTest, ReadsSnapshotSize)
{
    const auto info = ImageLibrary::ReadInfo(m_source);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 320);
    EXPECT_EQ(info->height, 240);
    EXPECT_EQ(info->bitCount, 24);
    EXPECT_FALSE(ImageLibrary::ReadInfo(m_dir / "gone.BMP"));

    // The right first two letters are not enough; the rest must form a picture too.
    std::ofstream(m_dir / "junk.BMP") << "BM not a picture";
    EXPECT_FALSE(ImageLibrary::ReadInfo(m_dir / "junk.BMP"));
}

TEST_F(ImageLibraryTest, SavesEveryFormatAtTheNewSize)
{
    struct Case {
        ImageFormat format;
        bool trueColour;
        const char* name;
    };
    const Case cases[] = {
        {ImageFormat::Bmp, true, "a.BMP"}, {ImageFormat::Bmp, false, "b.BMP"}, {ImageFormat::Tif, true, "c.TIF"},
        {ImageFormat::Jpg, true, "d.JPG"}, {ImageFormat::Pcx, false, "e.PCX"},
    };
    for (const auto& c : cases) {
        const auto target = m_dir / c.name;
        ASSERT_TRUE(ImageLibrary::Save(m_source, target, {c.format, c.trueColour, {160, 120}})) << c.name;
        const auto info = ImageLibrary::ReadInfo(target);
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->width, 160) << c.name;
        EXPECT_EQ(info->height, 120) << c.name;
        // Depth is checked only for saves without true colour, which must come out at 8 bits.
        if (!c.trueColour) {
            EXPECT_EQ(info->bitCount, 8) << c.name;
        }
    }
    QImage bmp(QString::fromStdString((m_dir / "a.BMP").string()));
    EXPECT_EQ(bmp.size(), QSize(160, 120)) << "the BMP reads back as a plain bitmap";
}

TEST_F(ImageLibraryTest, FailedSaveLeavesNoFile)
{
    const auto target = m_dir / "x.BMP";
    EXPECT_FALSE(ImageLibrary::Save(m_dir / "gone.BMP", target, {ImageFormat::Bmp, true, {160, 120}}));
    // Save does not create missing folders, so a caller that wants them has to make them first.
    EXPECT_FALSE(ImageLibrary::Save(m_source, m_dir / "no" / "such" / "x.BMP", {ImageFormat::Bmp, true, {160, 120}}));
    EXPECT_FALSE(ImageLibrary::Save(m_source, target, {ImageFormat::Bmp, true, {0, 120}}));
    EXPECT_FALSE(std::filesystem::exists(target));
    // The one entry is the source picture, so the failed saves left neither a target nor a partial
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1) << "no temporary files left";

    // No size is passed, so the picture keeps its own width of 320.
    EXPECT_TRUE(ImageLibrary::SaveAsBmp(m_source, m_dir / "wall.bmp"));
    EXPECT_EQ(ImageLibrary::ReadInfo(m_dir / "wall.bmp")->width, 320);
}

}  // namespace
}  // namespace quil::album
