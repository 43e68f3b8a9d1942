#include "platform/skin.h"

#include "platform/profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const std::vector<int> kIds{103, 105, 139, 140, 141, 142, 143, 144, 145, 171};

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("system");
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        setenv("MORVIX_SYSDIR", qPrintable(dir.path() + "/system"), 1);
        const char* testSkin = std::getenv("QUIL_TEST_SKIN");
        ASSERT_NE(testSkin, nullptr);
        ASSERT_TRUE(QFile::copy(testSkin, dir.path() + "/system/SkinDLL_Test.rcc"));
    }
    void TearDown() override
    {
        unsetenv("MORVIX_WINDIR");
        unsetenv("MORVIX_SYSDIR");
    }

    QTemporaryDir dir;
};

// The test skin paints its frame red; the own frame is grey.
bool IsRed(const QImage& frame)
{
    QColor c = frame.pixelColor(5, 200);
    return c.red() > 2 * c.green() && c.red() > 40;
}

TEST_F(SkinTest, SkinNamesAndWhatTheyLoad)
{
    struct Case {
        const char* name;
        bool fromSkin;
    };
    const std::vector<Case> cases{
        {"SkinDLL_Test.rcc", true},
        {"SkinDLL_Test.dll", true},  // names stored for the old skin libraries
        {"SkinDLL_Test.DLL", true},
        {"default", false},  // not "Default": no such file, own bitmaps
        {"SkinDLL_Missing.rcc", false},
        {"../system/SkinDLL_Test.rcc", false},  // never outside the system folder
        {"", false},
    };
    for (const Case& c : cases) {
        bool fromSkin = false;
        quil::SkinBitmaps bitmaps = quil::LoadSkinBitmaps(c.name, kIds, &fromSkin);
        EXPECT_EQ(fromSkin, c.fromSkin) << c.name;
        EXPECT_EQ(IsRed(bitmaps[103]), c.fromSkin) << c.name;
        // The test skin lacks the pressed faces: the own ones stand in.
        EXPECT_FALSE(bitmaps[105].isNull()) << c.name;
    }
}

TEST_F(SkinTest, SkinFileIsHeldOnlyWhileLoading)
{
    quil::LoadSkinBitmaps("SkinDLL_Test.rcc", kIds);
    // Replacing the file right after proves nothing keeps it mapped.
    ASSERT_TRUE(QFile::remove(dir.path() + "/system/SkinDLL_Test.rcc"));
    bool fromSkin = true;
    quil::LoadSkinBitmaps("SkinDLL_Test.rcc", kIds, &fromSkin);
    EXPECT_FALSE(fromSkin);
}

TEST_F(SkinTest, CurrentSkinComesFromTheSettings)
{
    EXPECT_EQ(quil::CurrentSkinName(), "Default");
    WritePrivateProfileString("APPLICATION_INFO", "SHELL_FILE", "SkinDLL_Test.dll", "MORVIX2K.ini");
    EXPECT_EQ(quil::CurrentSkinName(), "SkinDLL_Test.dll");
}

TEST_F(SkinTest, ChangeSkinKeepsBitmapsWhenTheSkinWillNotLoad)
{
    quil::SkinBitmaps bitmaps = quil::LoadSkinBitmaps("SkinDLL_Test.rcc", kIds);
    ASSERT_TRUE(IsRed(bitmaps[103]));
    EXPECT_FALSE(quil::ChangeSkinBitmaps("SkinDLL_Missing.rcc", kIds, bitmaps));
    EXPECT_TRUE(IsRed(bitmaps[103]));
    EXPECT_TRUE(quil::ChangeSkinBitmaps("Default", kIds, bitmaps));
    EXPECT_FALSE(IsRed(bitmaps[103]));
    EXPECT_TRUE(quil::ChangeSkinBitmaps("SkinDLL_Test.rcc", kIds, bitmaps));
    EXPECT_TRUE(IsRed(bitmaps[103]));

    quil::SkinBitmaps fresh;  // "Default" works with no skin ever loaded
    EXPECT_TRUE(quil::ChangeSkinBitmaps("Default", kIds, fresh));
    EXPECT_EQ(fresh.size(), kIds.size());
}

}  // namespace
