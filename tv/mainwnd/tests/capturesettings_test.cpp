/*
 * Exercises how capture settings move between the INI file, the g_CaptureSettings global and the
 * two dialogs that edit them. The fixture resets the globals and points the folder variables at a
 * temporary directory, so each test starts with nothing stored. Some tests call the load, save and
 * lookup functions directly; others build a dialog and call its handlers as its controls would.
 * Results are checked in the returned struct, in the global and as raw INI strings, because a
 * dialog changes the global well before anything is saved.
 */
#include "tv/mainwnd/capturedialogs.h"
#include "tv/mainwnd/capturesettings.h"
#include "tv/panels/panelglobals.h"

#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/qt_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A bare name with no folder, so the tests depend on MORVIX_WINDIR from SetUp to keep the file
// inside the temporary directory.
const char* kIni = "MORVIX2K.ini";

// Reads the raw stored string, bypassing the loader. The "<missing>" fallback tells a key that was
// never written from one stored with a value.
std::string Ini(const char* key) { return GetProfileStringValue("Capture", key, "<missing>", kIni); }
// A null value removes the key, as in the Windows call; the video size table uses this for its
// missing case.
void SetIni(const char* key, const char* value) { WritePrivateProfileString("Capture", key, value, kIni); }

class CaptureSettingsTest : public quil::test::WindowTest {
protected:
    // A failed assertion here makes the test framework skip the test body, so no test writes
    // settings without a usable directory.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        // Neither subfolder is created here. The tests compare path names only, so nothing has to
        // exist on disk.
        setenv("MORVIX_VIDEOS_DIR", qPrintable(dir.path() + "/Videos"), 1);
        setenv("MORVIX_PICTURES_DIR", qPrintable(dir.path() + "/Pictures"), 1);
        // The dialogs edit this global in place, so values left by an earlier test would otherwise
        // show up in the next one.
        g_CaptureSettings = CaptureSettings{};
        // Some tests let a dialog go out of scope without OK or Cancel, so the flag is cleared
        // here rather than relied on to be zero.
        g_bDialogOpen = 0;
    }
    // The variables belong to the whole process. Left set, they would send later tests to a
    // directory that is deleted with this fixture.
    void TearDown() override
    {
        unsetenv("MORVIX_WINDIR");
        unsetenv("MORVIX_VIDEOS_DIR");
        unsetenv("MORVIX_PICTURES_DIR");
    }
    std::string Videos() const { return (dir.path() + "/Videos/Capture.AVI").toStdString(); }

    // The framework builds a new fixture for each test, so every test gets its own directory,
    // removed when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(CaptureSettingsTest, MissingFileGivesTheDefaultsWithTheVideosFolder)
{
    // The argument says whether an audio device is present and comes back as bAudioDevice: true
    // gives 1 here, false gives 0 below.
    CaptureSettings s = LoadCaptureSettings(true);
    EXPECT_EQ(s.CaptureAudio, 1);
    EXPECT_EQ(s.AudioFormat, 0);
    EXPECT_EQ(s.ColorFormat, 0);
    EXPECT_EQ(s.VideoSize, 1);
    EXPECT_EQ(s.FileName, Videos());
    EXPECT_EQ(s.FileCheck, "");
    EXPECT_EQ(s.nTimeLimit, 1);
    EXPECT_EQ(s.EnableTime, 0);
    EXPECT_EQ(s.bAudioDevice, 1);
    EXPECT_EQ(s.bFileCheck, 0);
    EXPECT_EQ(LoadCaptureSettings(false).bAudioDevice, 0);

    // A file carried over from Windows names the old default: it means the
    // videos folder here; any other name is used as it stands.
    SetIni("FileName", "c:\\capture.avi");
    EXPECT_EQ(LoadCaptureSettings(false).FileName, Videos());
    SetIni("FileName", "/media/tv/show.avi");
    EXPECT_EQ(LoadCaptureSettings(false).FileName, "/media/tv/show.avi");
}

TEST_F(CaptureSettingsTest, SaveWritesEveryStoredKeyInItsFormatAndLoadReadsThemBack)
{
    // Seeded with a different name from the one in the struct below, so a save that wrote
    // FileCheck would be noticed.
    SetIni("FileCheck", "/v/0312.avi");
    CaptureSettings s;
    // The flags get nonzero values other than 1 on purpose: CaptureAudio 2, EnableTime 2 and
    // bFileCheck 7 must all be stored as "1".
    s.CaptureAudio = 2;
    s.AudioFormat = 3;
    s.ColorFormat = 1;
    s.VideoSize = 2;
    s.FileName = "/v/news.avi";
    s.FileCheck = "/somewhere/else.avi";
    s.nTimeLimit = 30000;
    s.EnableTime = 2;
    s.bAudioDevice = 1;
    s.bFileCheck = 7;
    SaveCaptureSettings(s);

    EXPECT_EQ(Ini("ColorFormat"), "1");
    EXPECT_EQ(Ini("VideoSize"), "2");
    EXPECT_EQ(Ini("AudioFormat"), "3");
    EXPECT_EQ(Ini("FileName"), "/v/news.avi");
    EXPECT_EQ(Ini("EnableTime"), "1");
    EXPECT_EQ(Ini("CaptureAudio"), "1");
    EXPECT_EQ(Ini("nTimeLimit"), "30000");
    EXPECT_EQ(Ini("bFileCheck"), "1");
    // Only the recording panels write FileCheck; the device flag is never stored.
    EXPECT_EQ(Ini("FileCheck"), "/v/0312.avi");
    EXPECT_EQ(Ini("bAudioDevice"), "<missing>");

    CaptureSettings back = LoadCaptureSettings(true);
    // The loaded struct differs from the saved one in four fields: three flags come back as 1, and
    // FileCheck comes from the file. bAudioDevice matches only because the load was passed true.
    CaptureSettings expected = s;
    expected.CaptureAudio = expected.EnableTime = expected.bFileCheck = 1;
    expected.FileCheck = "/v/0312.avi";
    EXPECT_EQ(back, expected);

    // The tray companion's hand-off while the viewer runs: the next load sees it.
    SetIni("FileName", "/v/job.avi");
    SetIni("bFileCheck", "0");
    back = LoadCaptureSettings(true);
    EXPECT_EQ(back.FileName, "/v/job.avi");
    EXPECT_EQ(back.bFileCheck, 0);
}

TEST_F(CaptureSettingsTest, FormatTablesRejectCodesOutsideThem)
{
    struct SizeCase {
        int code;
        bool known;
        int width, height;
    };
    for (const SizeCase& c : std::vector<SizeCase>{
             {0, true, 176, 144}, {1, true, 320, 240}, {2, true, 640, 480}, {3, false, 0, 0}, {-1, false, 0, 0}}) {
        auto size = CaptureSizeOf(c.code);
        // The assertion must stop the test on a mismatch, since the expected numbers of an unknown
        // code are only zero placeholders.
        ASSERT_EQ(size.has_value(), c.known) << c.code;
        if (size) {
            EXPECT_EQ(size->width, c.width);
            EXPECT_EQ(size->height, c.height);
        }
    }
    struct PcmCase {
        int code;
        bool known;
        int channels, rate, bits;
    };
    // Known codes run from 1 to 3. Code 0, the default AudioFormat, has no PCM format of its own,
    // so it has to be turned into a real code before a lookup.
    for (const PcmCase& c : std::vector<PcmCase>{{1, true, 2, 44100, 16},
                                                 {2, true, 1, 22050, 8},
                                                 {3, true, 1, 11025, 8},
                                                 {0, false, 0, 0, 0},
                                                 {4, false, 0, 0, 0}}) {
        auto pcm = PcmFormatOf(c.code);
        ASSERT_EQ(pcm.has_value(), c.known) << c.code;
        if (pcm) {
            EXPECT_EQ(pcm->channels, c.channels);
            EXPECT_EQ(pcm->samplesPerSecond, c.rate);
            EXPECT_EQ(pcm->bitsPerSample, c.bits);
        }
    }
}

// Stored sizes the box does not offer (a hand-edited or damaged file) give
// the default size instead of a graph that cannot be built.
TEST_F(CaptureSettingsTest, StoredSizesOutsideWhatTheBoxOffersFallBackToTheDefault)
{
    struct PreviewCase {
        const char* width;  // nullptr: key missing
        const char* height;
        int usedWidth, usedHeight;
    };
    // Width and height are judged as a pair: 640 and 240 each occur in an offered size, yet
    // 640x240 falls back to 320x240. 4294967616 is 2^32 + 320, a value that does not fit in 32
    // bits.
    for (const PreviewCase& c : std::vector<PreviewCase>{{nullptr, nullptr, 320, 240},
                                                         {"640", "480", 640, 480},
                                                         {"176", "144", 176, 144},
                                                         {"352", "288", 352, 288},
                                                         {"0", "240", 320, 240},
                                                         {"100000", "240", 320, 240},
                                                         {"320", "-1", 320, 240},
                                                         {"640", "240", 320, 240},
                                                         {"800", "600", 320, 240},
                                                         {"160", "120", 320, 240},
                                                         {"abc", "", 320, 240},
                                                         {"4294967616", "240", 320, 240}}) {
        const std::string name = std::string(c.width ? c.width : "-") + "x" + (c.height ? c.height : "-");
        // A null width or height deletes the key, so a row never sees a value left by the row
        // before it.
        WritePrivateProfileString("VIEW_INFO", "BUFFER_WIDTH", c.width, kIni);
        WritePrivateProfileString("VIEW_INFO", "BUFFER_HEIGHT", c.height, kIni);
        const CaptureSize used = StoredPreviewSize();
        EXPECT_EQ(used.width, c.usedWidth) << name;
        EXPECT_EQ(used.height, c.usedHeight) << name;
        // Nothing is written back: the buffer dialog still shows what is stored.
        EXPECT_EQ(GetProfileStringValue("VIEW_INFO", "BUFFER_WIDTH", "<missing>", kIni),
                  c.width ? c.width : "<missing>")
            << name;
    }

    struct VideoSizeCase {
        const char* stored;
        int used;
    };
    // Text that is no number reads as 0, and 0 is a valid code, so "x" gives size 0. A missing key
    // and the codes 3, 99 and -1 give the default 1 instead.
    for (const VideoSizeCase& c : std::vector<VideoSizeCase>{
             {nullptr, 1}, {"0", 0}, {"1", 1}, {"2", 2}, {"3", 1}, {"99", 1}, {"-1", 1}, {"x", 0}}) {
        SetIni("VideoSize", c.stored);
        EXPECT_EQ(StoredVideoSize(), c.used) << (c.stored ? c.stored : "missing");
        // The single lookup and the full load must agree, or the picture and the dialogs would
        // work from different sizes.
        EXPECT_EQ(LoadCaptureSettings(true).VideoSize, c.used) << (c.stored ? c.stored : "missing");
    }
}

TEST_F(CaptureSettingsTest, SoundOnWithoutAChosenQualityRecordsInCdQuality)
{
    struct Case {
        int captureAudio, audioFormat, recorded;
    };
    // Sound off always records as 0, even with a quality chosen. With sound on, quality 0 becomes
    // 1 while 2 and 3 pass through, and a CaptureAudio of 2 counts as on.
    for (const Case& c : std::vector<Case>{{1, 0, 1}, {1, 2, 2}, {1, 3, 3}, {0, 2, 0}, {0, 0, 0}, {2, 0, 1}}) {
        CaptureSettings s;
        s.CaptureAudio = c.captureAudio;
        s.AudioFormat = c.audioFormat;
        EXPECT_EQ(RecordingAudioFormat(s), c.recorded) << c.captureAudio << "/" << c.audioFormat;
    }
}

TEST_F(CaptureSettingsTest, SnapshotFolderMapsTheOldDriveRootToTheProgramsOwnFolder)
{
    // The album deletes the snapshots it lists: never the pictures folder.
    setenv("XDG_CACHE_HOME", qPrintable(dir.path() + "/cache"), 1);
    const std::string own = (dir.path() + "/cache/quiltv/snapshots/").toStdString();
    EXPECT_EQ(SnapshotFolder(), own);
    WritePrivateProfileString("DareRUD", "SnapDir", "C:\\", kIni);
    EXPECT_EQ(SnapshotFolder(), own);
    WritePrivateProfileString("DareRUD", "SnapDir", "/srv/snaps/", kIni);
    EXPECT_EQ(SnapshotFolder(), "/srv/snaps/");
    // TearDown does not clear this variable, so the test does. The checks above do not end the
    // test on failure, so this line is still reached.
    unsetenv("XDG_CACHE_HOME");
}

// ---- Capture Setup ------------------------------------------------------------

QStringList Items(QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

TEST_F(CaptureSettingsTest, SetupOffersTheSmallSizeOnlyUncompressed)
{
    // Both values must be in the global before the dialog is constructed, because its lists are
    // filled and selected from them.
    g_CaptureSettings.ColorFormat = 1;
    g_CaptureSettings.VideoSize = 0;
    CCaptureSetupDlg dialog;
    // Controls are found by object name, which here is a number in text form. A wrong name or type
    // gives null, hence the assertion.
    auto* color = dialog.findChild<QComboBox*>("1127");
    auto* size = dialog.findChild<QComboBox*>("1128");
    ASSERT_TRUE(color && size);
    EXPECT_EQ(color->currentText(), "Uncompressed(RGB24)");
    EXPECT_EQ(Items(size), QStringList({"176x144", "320x240", "640x480"}));
    EXPECT_EQ(size->currentText(), "176x144");

    dialog.OnColorChanged(0);
    EXPECT_EQ(g_CaptureSettings.ColorFormat, 0);
    EXPECT_EQ(Items(size), QStringList({"320x240", "640x480"}));
    // Going to uncompressed and back checks that the small size is added and removed cleanly, with
    // no entry doubled or lost.
    dialog.OnColorChanged(1);
    dialog.OnColorChanged(0);
    EXPECT_EQ(Items(size), QStringList({"320x240", "640x480"}));
    // Shown as 320x240, but nothing is stored until the list or OK sets it.
    EXPECT_EQ(size->currentText(), "320x240");
    EXPECT_EQ(g_CaptureSettings.VideoSize, 0);
    // The argument is a list position, not a size code. With 176x144 gone, position 1 is 640x480,
    // which is stored as code 2.
    dialog.OnSizeChanged(1);
    EXPECT_EQ(g_CaptureSettings.VideoSize, 2);
}

TEST_F(CaptureSettingsTest, SetupOkSavesAndRebuildsOnlyWhenSomethingChanged)
{
    struct Case {
        int colorAtOpen, sizeAtOpen;
        // Picks are list positions. In the second case the colour is compressed, so size position
        // 1 means 640x480 and the stored code is 2.
        int pickColor, pickSize;  // -1: leave as shown
        bool rebuilt;
        int storedColor, storedSize;
    };
    const std::vector<Case> cases{
        {0, 1, -1, -1, false, 0, 1},
        {0, 1, -1, 1, true, 0, 2},
        {0, 0, -1, -1, true, 0, 1},  // 176x144 cannot be compressed: OK stores 320x240
        {1, 2, 0, -1, true, 0, 2},
    };
    for (const Case& c : cases) {
        g_CaptureSettings = CaptureSettings{};
        g_CaptureSettings.ColorFormat = c.colorAtOpen;
        g_CaptureSettings.VideoSize = c.sizeAtOpen;
        // A null key removes the whole section. A "<missing>" after OK therefore proves that the
        // unchanged case wrote nothing.
        WritePrivateProfileString("Capture", nullptr, nullptr, kIni);
        int rebuilds = 0;
        CCaptureSetupDlg dialog([&] { ++rebuilds; });
        if (c.pickColor >= 0) dialog.OnColorChanged(c.pickColor);
        if (c.pickSize >= 0) dialog.OnSizeChanged(c.pickSize);
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(rebuilds, c.rebuilt ? 1 : 0) << c.colorAtOpen << c.sizeAtOpen;
        EXPECT_EQ(g_CaptureSettings.ColorFormat, c.storedColor);
        EXPECT_EQ(g_CaptureSettings.VideoSize, c.storedSize);
        EXPECT_EQ(Ini("VideoSize"), c.rebuilt ? std::to_string(c.storedSize) : "<missing>");
    }
}

// ---- Capture Dialog -------------------------------------------------------------

struct DialogControls {
    // Looks the controls up once by object name. The pointers are owned by the dialog, so this
    // struct must not be used after the dialog is gone.
    explicit DialogControls(CCaptureDlg& d)
        : fileName(d.findChild<QLineEdit*>("1108")), autoName(d.findChild<QCheckBox*>("1132")),
          setFile(d.findChild<QPushButton*>("1124")), enableTime(d.findChild<QCheckBox*>("1110")),
          timeLimit(d.findChild<QLineEdit*>("1133")), enableAudio(d.findChild<QCheckBox*>("1112")),
          quality(d.findChild<QComboBox*>("1113"))
    {
    }
    QLineEdit* fileName;
    QCheckBox* autoName;
    QPushButton* setFile;
    QCheckBox* enableTime;
    QLineEdit* timeLimit;
    QCheckBox* enableAudio;
    QComboBox* quality;
};

TEST_F(CaptureSettingsTest, DialogShowsTheSoundControlsByTheSettingAndTheDevice)
{
    struct Case {
        const char* captureAudio;
        bool device;
        bool checked, checkEnabled, listEnabled;
    };
    // The check box is enabled by the device alone, but it is checked, and the quality list
    // enabled, only when the setting and the device are both on.
    const std::vector<Case> cases{
        {"0", true, false, true, false},
        {"1", true, true, true, true},
        {"1", false, false, false, false},
        {"0", false, false, false, false},
    };
    for (const Case& c : cases) {
        SetIni("CaptureAudio", c.captureAudio);
        CCaptureDlg dialog(c.device);
        DialogControls ui(dialog);
        ASSERT_TRUE(ui.enableAudio && ui.quality);
        EXPECT_EQ(ui.enableAudio->isChecked(), c.checked) << c.captureAudio << c.device;
        EXPECT_EQ(ui.enableAudio->isEnabled(), c.checkEnabled) << c.captureAudio << c.device;
        EXPECT_EQ(ui.quality->isEnabled(), c.listEnabled) << c.captureAudio << c.device;
    }

    // Switching sound off and on with a device follows the check box.
    SetIni("CaptureAudio", "1");
    SetIni("AudioFormat", "0");
    // The constructor reloads the settings from the file, so the keys have to be written before
    // this line.
    CCaptureDlg dialog(true);
    DialogControls ui(dialog);
    EXPECT_EQ(ui.quality->currentText(), "CD Quality");
    // The handler flips the stored setting and then updates the check box itself, so no click is
    // needed; a second call turns sound on again.
    dialog.OnEnableAudio();
    EXPECT_EQ(g_CaptureSettings.CaptureAudio, 0);
    EXPECT_FALSE(ui.enableAudio->isChecked());
    EXPECT_FALSE(ui.quality->isEnabled());
    dialog.OnEnableAudio();
    EXPECT_TRUE(ui.quality->isEnabled());
    // The list starts at code 1, so position 2 is stored as format 3.
    dialog.OnQualityChanged(2);
    EXPECT_EQ(g_CaptureSettings.AudioFormat, 3);
}

TEST_F(CaptureSettingsTest, DialogKeepsAnOutOfRangeTimeLimitOpenAndSavesAValidOne)
{
    SetIni("EnableTime", "1");
    SetIni("nTimeLimit", "90");
    CCaptureDlg dialog(true);
    DialogControls ui(dialog);
    EXPECT_EQ(g_bDialogOpen, 1);
    EXPECT_TRUE(ui.enableTime->isChecked());
    EXPECT_TRUE(ui.timeLimit->isEnabled());
    EXPECT_EQ(ui.timeLimit->text(), "90");

    // Covers both sides of the range 1 to 30000, then a negative number, text and an empty box.
    for (const char* bad : {"0", "30001", "-5", "ten", ""}) {
        // The base fixture collects message texts. Clearing them lets each pass demand exactly one
        // message.
        messages.clear();
        ui.timeLimit->setText(bad);
        dialog.OnOK();
        EXPECT_EQ(messages, std::vector<std::string>{"Please enter an integer between 1 and 30000."}) << bad;
        // 0 is the result of a dialog that has not been accepted, so OK must have left it open.
        EXPECT_EQ(dialog.result(), 0) << bad;
        EXPECT_EQ(Ini("nTimeLimit"), "90") << bad;
        EXPECT_EQ(g_bDialogOpen, 1);
    }
    dialog.OnEnableTime();
    EXPECT_FALSE(ui.timeLimit->isEnabled());
    // The last bad value left the box empty. Text can be set on a disabled box, and OK stores the
    // limit even though the limit is switched off.
    ui.timeLimit->setText("30000");
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(g_bDialogOpen, 0);
    EXPECT_EQ(Ini("nTimeLimit"), "30000");
    EXPECT_EQ(Ini("EnableTime"), "0");
}

TEST_F(CaptureSettingsTest, DialogCancelSavesNothingAndFileChoicesFollowTheAutoName)
{
    CCaptureDlg dialog(true);
    DialogControls ui(dialog);
    // Replaces the file dialog with a function that returns a name at once, so the test never
    // waits for a user.
    dialog.SetFileChooser([](QWidget*) { return std::string("/v/chosen.avi"); });
    EXPECT_EQ(ui.fileName->text().toStdString(), Videos());
    EXPECT_FALSE(ui.fileName->isEnabled());
    EXPECT_TRUE(ui.setFile->isEnabled());
    dialog.OnSetFile();
    EXPECT_EQ(ui.fileName->text(), "/v/chosen.avi");
    dialog.OnAutoFileName();
    EXPECT_EQ(g_CaptureSettings.bFileCheck, 1);
    EXPECT_FALSE(ui.setFile->isEnabled());
    // By now the global holds a new name and bFileCheck 1. Cancel must keep both out of the file.
    dialog.OnCancel();
    EXPECT_EQ(g_bDialogOpen, 0);
    EXPECT_EQ(Ini("FileName"), "<missing>");
    EXPECT_EQ(Ini("bFileCheck"), "<missing>");

    // A chooser cancelled keeps the name; OK stores what was chosen before.
    CCaptureDlg again(true);
    again.SetFileChooser([](QWidget*) { return std::string("/v/first.avi"); });
    again.OnSetFile();
    // An empty string is how a chooser reports that the user cancelled.
    again.SetFileChooser([](QWidget*) { return std::string(); });
    again.OnSetFile();
    again.OnOK();
    EXPECT_EQ(Ini("FileName"), "/v/first.avi");
}

TEST_F(CaptureSettingsTest, SetupFromTheDialogLeavesItsChoiceForTheDialogsOk)
{
    CCaptureDlg dialog(true);
    int rebuilds = 0;
    // Runs the setup dialog's handlers in place of showing it. The colour comes first because
    // position 0 is 176x144 only in the uncompressed list.
    dialog.SetSetupRunner([&](CCaptureDlg&) {
        CCaptureSetupDlg setup([&] { ++rebuilds; });
        setup.OnColorChanged(1);
        setup.OnSizeChanged(0);
        // Rejecting skips the setup's OK, so nothing is saved or rebuilt, but the global already
        // holds colour 1 and size 0, which the outer OK then stores.
        setup.reject();
    });
    dialog.OnCaptureSetup();
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(Ini("ColorFormat"), "<missing>");
    dialog.OnOK();
    EXPECT_EQ(Ini("ColorFormat"), "1");
    EXPECT_EQ(Ini("VideoSize"), "0");
}

}  // namespace
