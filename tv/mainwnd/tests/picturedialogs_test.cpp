/*
 * Drives the color, image-sequence and video-buffer dialogs through their widgets and handlers,
 * then checks what reached the capture device or the ini file. The color tests compare the bars
 * with the graph, whose controls answer only after ConnectBox has lent the box's filter. The other
 * two write profile keys, construct a dialog that loads them, and read the keys back after OnOK.
 * Device or stored values must therefore be in place before a dialog is constructed. Keys outlive
 * each dialog within a test, and later steps build on what earlier ones left.
 */
#include "tv/mainwnd/picturedialogs.h"

#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/qt_app.h"
#include "tv/mainwnd/tests/picture_bench.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* kIni = "MORVIX2K.ini";

// The fallback text shows up in a failed comparison when a key is absent, so absence can't pass
// for a stored value.
std::string Ini(const char* section, const char* key) { return GetProfileStringValue(section, key, "<missing>", kIni); }

class PictureDialogsTest : public quil::test::WindowTest, protected PictureBench {
protected:
    // Hides the base class's static function of the same name, so the base setup has to be called
    // by hand.
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        RegisterTestDeviceProvider();
    }
    // A failed ASSERT in SetUpGraph returns only from that helper; the wrapper makes SetUp return
    // as well, so a step added after it would not run on a half-built graph.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpGraph()); }
    // The box is the bench's last member and so is destroyed first; TearDownGraph drops the lent
    // filter before that, while graph and elements still exist.
    void TearDown() override { TearDownGraph(); }
};

using Row = CColorAdjustDlg::Row;

TEST_F(PictureDialogsTest, ColorBarsApplyLiveAndCancelRestoresWhatWasThereAtOpening)
{
    ConnectBox();
    // None of these equals its default (128, 8, 8, 128), so the restore at the end can't be
    // mistaken for a reset.
    graph.SetColorControl(kColorBrightness, 100);
    graph.SetColorControl(kColorContrast, 15);
    graph.SetColorControl(kColorSaturation, 3);
    graph.SetColorControl(kColorHue, 40);
    CColorAdjustDlg dialog(graph);
    EXPECT_EQ(dialog.Value(Row::Brightness), 100);
    EXPECT_EQ(dialog.Bar(Row::Contrast)->value(), 15);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edit1045")->text(), "40");
    EXPECT_EQ(dialog.Bar(Row::Hue)->maximum(), 255);
    EXPECT_EQ(dialog.Bar(Row::Saturation)->maximum(), 15);

    // Every position of a dragged thumb reaches the device at once.
    for (int value : {101, 150, 255}) {
        dialog.Bar(Row::Brightness)->setValue(value);
        EXPECT_EQ(graph.GetColorControl(kColorBrightness), value);
    }
    // The thumb already stands at 255, so a page step up must be clamped there.
    dialog.Bar(Row::Brightness)->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(dialog.Value(Row::Brightness), 255);
    dialog.Bar(Row::Saturation)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(graph.GetColorControl(kColorSaturation), 2);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edit1044")->text(), "2");

    dialog.OnDefault();
    EXPECT_EQ(Device(), (std::vector<long>{128, 8, 8, 128}));
    EXPECT_EQ(dialog.Bar(Row::Hue)->value(), 128);
    dialog.OnCancel();
    EXPECT_EQ(Device(), (std::vector<long>{100, 15, 3, 40}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(PictureDialogsTest, ColorDialogWithoutPictureControlsSaysSo)
{
    // No ConnectBox here: each of the four controls fails and reports once, and a row without a
    // control reads -1.
    CColorAdjustDlg dialog(graph);
    EXPECT_EQ(messages, std::vector<std::string>(4, "Can not create color control interface."));
    EXPECT_EQ(dialog.Value(Row::Hue), -1);
}

TEST_F(PictureDialogsTest, ImageSequenceShowsTheStoredChoiceAndKeepsItWhenNoneIsPicked)
{
    struct Case {
        const char* frames;
        const char* interval;
        int frameIndex, intervalIndex;
    };
    // The index is the stored number minus one: "5" gives 4. "31" and "0" fall outside the lists
    // and select nothing, so OnOK leaves them as stored. A null value removes the key the previous
    // round wrote; the dialog then picks index 0, and OnOK stores "1".
    for (const Case& c : std::vector<Case>{{"5", "15", 4, 14}, {"31", "0", -1, -1}, {nullptr, nullptr, 0, 0}}) {
        WritePrivateProfileString("DareRUD", "SNAPFrame", c.frames, kIni);
        WritePrivateProfileString("DareRUD", "SNAPIntervalTime", c.interval, kIni);
        CImageSeqCaptureDlg dialog;
        auto* frames = dialog.findChild<QComboBox*>("1152");
        auto* interval = dialog.findChild<QComboBox*>("1153");
        ASSERT_TRUE(frames && interval);
        EXPECT_EQ(frames->count(), 30);
        EXPECT_EQ(interval->count(), 15);
        EXPECT_EQ(frames->currentIndex(), c.frameIndex);
        EXPECT_EQ(interval->currentIndex(), c.intervalIndex);
        dialog.OnOK();
        EXPECT_EQ(Ini("DareRUD", "SNAPFrame"), c.frames ? c.frames : "1");
        EXPECT_EQ(Ini("DareRUD", "SNAPIntervalTime"), c.interval ? c.interval : "1");
    }
    CImageSeqCaptureDlg dialog;
    dialog.findChild<QComboBox*>("1152")->setCurrentIndex(29);
    dialog.findChild<QComboBox*>("1153")->setCurrentIndex(1);
    dialog.OnOK();
    EXPECT_EQ(Ini("DareRUD", "SNAPFrame"), "30");
    EXPECT_EQ(Ini("DareRUD", "SNAPIntervalTime"), "2");
    CImageSeqCaptureDlg cancelled;
    cancelled.findChild<QComboBox*>("1152")->setCurrentIndex(0);
    cancelled.reject();
    EXPECT_EQ(Ini("DareRUD", "SNAPFrame"), "30");
}

TEST_F(PictureDialogsTest, BufferSetupWritesTheSizeAndTroubleCheckAndSaysWhatChanged)
{
    struct Case {
        const char* width;
        const char* height;
        const char* trouble;
        bool small, large, checked;
    };
    // 1088 stands for 640x480, and 1087 is the choice when no size is stored. 800x600 matches
    // neither button. The last row must stay last, since the next block relies on its 800x600 and
    // "2" still being stored.
    for (const Case& c : std::vector<Case>{{nullptr, nullptr, nullptr, true, false, false},
                                           {"640", "480", "1", false, true, true},
                                           {"800", "600", "2", false, false, false}}) {
        WritePrivateProfileString("VIEW_INFO", "BUFFER_WIDTH", c.width, kIni);
        WritePrivateProfileString("VIEW_INFO", "BUFFER_HEIGHT", c.height, kIni);
        WritePrivateProfileString("VGA", "TROUBLE CHECK", c.trouble, kIni);
        CVideoBufferDlg dialog;
        EXPECT_EQ(dialog.findChild<QRadioButton*>("1087")->isChecked(), c.small);
        EXPECT_EQ(dialog.findChild<QRadioButton*>("1088")->isChecked(), c.large);
        EXPECT_EQ(dialog.findChild<QCheckBox*>("1135")->isChecked(), c.checked);
    }
    // 800x600 stays when no size is picked; only the check is written, and
    // "2" counted as off already, so the preview needs no rebuild.
    {
        CVideoBufferDlg dialog;
        dialog.OnOK();
        EXPECT_EQ(Ini("VIEW_INFO", "BUFFER_WIDTH"), "800");
        EXPECT_EQ(Ini("VGA", "TROUBLE CHECK"), "0");
        EXPECT_FALSE(dialog.Changed());
    }
    // Starts from 800x600 with the check at "0", so both the size and the check differ when OnOK
    // runs.
    CVideoBufferDlg dialog;
    dialog.findChild<QRadioButton*>("1088")->click();
    dialog.findChild<QCheckBox*>("1135")->setChecked(true);
    dialog.OnOK();
    EXPECT_TRUE(dialog.Changed());
    EXPECT_EQ(Ini("VIEW_INFO", "BUFFER_WIDTH"), "640");
    EXPECT_EQ(Ini("VIEW_INFO", "BUFFER_HEIGHT"), "480");
    EXPECT_EQ(Ini("VGA", "TROUBLE CHECK"), "1");
}

}  // namespace
