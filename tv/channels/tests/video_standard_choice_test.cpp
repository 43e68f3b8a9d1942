/*
 * Checks the path of a video standard from its name in the settings file, through a list index,
 * back to a stored name and a call on the host. The fixture tests that need settings write the INI
 * text first, build the choice or the dialog on it, then read the file and the fake host's counter
 * to see what was stored and applied. Both inputs are stored independently, while the apply step
 * depends on which source the host reports.
 */
#include "tv/channels/video_standard_choice.h"

#include <QApplication>
#include <QComboBox>
#include <gtest/gtest.h>

#include "tv/channels/video_standard_dialog.h"

#include "platform/profile.h"
#include "tv/channels/tests/tuner_fakes.h"

namespace {

TEST(VideoStandardName, LooksUpStoredNames)
{
    struct Case {
        const char* stored;
        int index;
    };
    const Case cases[] = {
        {"NTSC", 0},   {"NTSCJ", 1}, {"PALM", 2},  {"SECAMDK", 3},    {"SECAM", 4},
        {"PALBG", 5},  {"PALI", 6},  {"PALDK", 7}, {"PALN", 8},       {"NTSCX", -1},  // "NTSC" must match whole
        {"PALMX", 2},                                                  // the others match on their letters
        {"SECAMD", 4},                                                 // not SECAM-DK
        {"", -1},      {"pal", -1},  {"MPAL", -1}, {"SECAMDKXYZ", 3},  // only 7 characters are read
    };
    for (const Case& c : cases) EXPECT_EQ(VideoStandardIndexOfName(c.stored), c.index) << c.stored;
}

class VideoStandard : public ::testing::Test {
protected:
    // Reads the file itself, so the tests see what was written and not what the object remembers;
    // a missing key gives "(none)", which no expected name equals.
    std::string Stored(const char* key) { return GetProfileStringValue("TVINFO", key, "(none)", "MORVIX2K.ini"); }

    fakes::DataFolder data;
    fakes::FakeHost host;
};

TEST_F(VideoStandard, MissingKeysMeanNtsc)
{
    VideoStandardChoice choice("MORVIX2K.ini");
    EXPECT_EQ(choice.CompositeIndex(), 0);
    EXPECT_EQ(choice.SVideoIndex(), 0);
}

// SECAM is also the start of SECAMDK, so index 4 here shows that the shorter name is not taken for
// 3.
TEST_F(VideoStandard, StoredSecamIsPlainSecam)
{
    data.WriteIni("[TVINFO]\nEXTERNSYSTEM=SECAM\nS_VIDEOSYSTEM=PALDK\n");
    VideoStandardChoice choice("MORVIX2K.ini");
    EXPECT_EQ(choice.CompositeIndex(), 4);
    EXPECT_EQ(choice.StoredCompositeIndex(), 4);
    EXPECT_EQ(choice.SVideoIndex(), 7);
}

TEST_F(VideoStandard, AcceptWritesBothAndAppliesOnlyTheShownChangedInput)
{
    struct Case {
        int source;
        bool changeComposite, changeSVideo;
        // Expected number of apply calls: source 1 goes with composite and 2 with S-Video, so {1,
        // false, true} stores the S-Video name yet applies nothing.
        int applied;
    };
    const Case cases[] = {
        {0, true, true, 0},  // the tuner is shown: only the settings change
        {1, true, false, 1}, {1, false, true, 0}, {2, false, true, 1}, {2, true, false, 0}, {1, false, false, 0},
    };
    for (const Case& c : cases) {
        // Accept rewrites the file and the host is shared by the rows, so both are reset each
        // time; otherwise the second row would start on PALN and SECAMDK.
        data.WriteIni("[TVINFO]\nEXTERNSYSTEM=NTSC\nS_VIDEOSYSTEM=PALBG\n");
        host.standardApplied = 0;
        host.videoSource = c.source;
        VideoStandardChoice choice("MORVIX2K.ini");
        if (c.changeComposite) choice.SelectComposite(8);
        if (c.changeSVideo) choice.SelectSVideo(3);
        choice.Accept(&host);
        EXPECT_EQ(host.standardApplied, c.applied) << c.source << c.changeComposite << c.changeSVideo;
        EXPECT_EQ(Stored("EXTERNSYSTEM"), c.changeComposite ? "PALN" : "NTSC");
        EXPECT_EQ(Stored("S_VIDEOSYSTEM"), c.changeSVideo ? "SECAMDK" : "PALBG");
    }
}

TEST_F(VideoStandard, UnknownStoredNameIsKeptWhenNothingIsChosen)
{
    data.WriteIni("[TVINFO]\nEXTERNSYSTEM=HDTV\nS_VIDEOSYSTEM=PALI\n");
    host.videoSource = 1;
    VideoStandardChoice choice("MORVIX2K.ini");
    EXPECT_EQ(choice.CompositeIndex(), -1);
    choice.Accept(&host);
    EXPECT_EQ(Stored("EXTERNSYSTEM"), "HDTV");
    EXPECT_EQ(Stored("S_VIDEOSYSTEM"), "PALI");
    EXPECT_EQ(host.standardApplied, 0);
}

}  // namespace

// The dialog: the lists start on the stored standards and OK stores the
// picked ones.

namespace {

TEST_F(VideoStandard, DialogShowsAndStoresTheSelections)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // Qt needs the application object before any widget is built, and it keeps using argc and
    // argv, so these are declared first and outlive it.
    QApplication app(argc, argv);
    data.WriteIni("[TVINFO]\nEXTERNSYSTEM=SECAM\nS_VIDEOSYSTEM=PALI\n");
    host.videoSource = 2;
    CVideoStandardDlg dialog(&host);
    auto* composite = dialog.findChild<QComboBox*>("1085");
    auto* sVideo = dialog.findChild<QComboBox*>("1086");
    ASSERT_TRUE(composite && sVideo);
    EXPECT_EQ(composite->currentText().toStdString(), "SECAM");
    EXPECT_EQ(sVideo->currentText().toStdString(), "PAL-I");
    ASSERT_EQ(composite->count(), kVideoStandardCount);
    sVideo->setCurrentIndex(1);
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Stored("S_VIDEOSYSTEM"), "NTSCJ");
    EXPECT_EQ(Stored("EXTERNSYSTEM"), "SECAM");
    // The changed input is the one shown (source 2), hence one apply call.
    EXPECT_EQ(host.standardApplied, 1);
}

}  // namespace
