// A scheduled job's settings put back: the person's values return, keys
// the person changed meanwhile and keys nobody touched stay as they are.
#include "common/kept_settings.h"

#include "platform/profile.h"
#include "testing/temp_dir.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class KeptSettingsTest : public ::testing::Test {
protected:
    KeptSettingsTest() : file((dir.Path() / "settings.ini").string()) {}

    void Write(const char* key, const char* value) { WritePrivateProfileString("Capture", key, value, file.c_str()); }
    std::string Read(const char* key) const { return GetProfileStringValue("Capture", key, "(none)", file); }

    quil::test::TempDir dir;
    std::string file;
};

TEST_F(KeptSettingsTest, ThePersonsValuesComeBackAndTheirLaterChangesStay)
{
    Write("ColorFormat", "0");
    Write("NameByTime", "1");
    Write("FileName", "/home/p/Videos/mine.avi");
    Write("VideoSize", "2");
    Write("Other", "x");

    KeptSettings kept(file, "Capture", {"ColorFormat", "NameByTime", "FileName", "VideoSize", "EnableTime"});
    // The job's values.
    Write("ColorFormat", "1");
    Write("NameByTime", "0");
    Write("FileName", "/home/p/Videos/rec5.avi");
    Write("EnableTime", "0");  // a key the person never had
    kept.Overwritten();

    // During the job the person picks another size, and the
    // capture dialog writes the whole record (the job's format among it).
    Write("VideoSize", "1");
    Write("Other", "y");

    EXPECT_EQ(kept.Restore(), (std::vector<std::string>{"ColorFormat", "NameByTime", "FileName", "EnableTime"}));
    EXPECT_EQ(Read("ColorFormat"), "0");
    EXPECT_EQ(Read("NameByTime"), "1");
    EXPECT_EQ(Read("FileName"), "/home/p/Videos/mine.avi");
    EXPECT_EQ(Read("EnableTime"), "(none)") << "a key the job made stays after it";
    EXPECT_EQ(Read("VideoSize"), "1") << "the person's change during the job was undone";
    EXPECT_EQ(Read("Other"), "y");

    // A second restore changes nothing the person sets after it.
    Write("ColorFormat", "1");
    EXPECT_TRUE(kept.Restore().empty());
    EXPECT_EQ(Read("ColorFormat"), "1");
}

}  // namespace
