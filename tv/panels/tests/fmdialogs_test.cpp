// The FM preset dialogs under the offscreen platform: what each button
// checks, stores and leaves alone.
#include "tv/panels/fmdialogs.h"

#include "platform/msgbox.h"
#include "tv/panels/fmtuner.h"
#include "tv/panels/panelglobals.h"
#include "tv/panels/tests/fmfakes.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Compared whole with the message shown, so the spacing after the colon, which differs between
// these two, matters.
const char* const kBadStation = "ERROR:Invalid number. Please input number 1 to 20.";
const char* const kBadFrequency = "ERROR: Invalid number. Please input number 87.5 to 108.";

class FmDialogsTest : public ::testing::Test {
protected:
    // Gives every preset a value that tells its number: preset 3 is at 91 MHz, preset 5 at 93. The
    // dialog flag is a global that outlives a test, so it is cleared here too.
    void SetUp() override
    {
        g_bDialogOpen = 0;
        for (int i = 1; i <= kFmPresets; ++i) {
            tuner.SetPresetFrequency(i, 88.0 + i);
            tuner.SetPresetName(i, "Station " + std::to_string(i));
        }
    }

    FakeFmReceiver receiver;
    FakeFmView view;
    // Holds references to the receiver and the view, so it must stay declared after them.
    FmTuner tuner{receiver, view};
    quil::MessageBoxRecorder boxes;
};

TEST_F(FmDialogsTest, ConfigOpensOnTheTunedFrequencyAndCurrentPreset)
{
    CFmConfigDlg dialog(tuner);
    EXPECT_EQ(g_bDialogOpen, 1);
    // The tuner's own frequency, not that of preset 1, which SetUp put at 89.
    EXPECT_EQ(dialog.FrequencyEdit()->text(), "90");
    EXPECT_EQ(dialog.StationEdit()->text(), "1");
    EXPECT_EQ(dialog.InfoEdit()->text(), "Station 1");
    // Stops the test on a wrong count, since the lines below use row 4 without checking it for
    // null.
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 20);
    // Rows count from 0 and presets from 1, so row 4 is preset 5.
    EXPECT_EQ(dialog.List()->topLevelItem(4)->text(0), "5");
    EXPECT_EQ(dialog.List()->topLevelItem(4)->text(1), "93.00");
    EXPECT_EQ(dialog.List()->topLevelItem(4)->text(2), "Station 5");
}

TEST_F(FmDialogsTest, RowClicksFillTheFieldsAndMoveTheSelection)
{
    CFmConfigDlg dialog(tuner);
    dialog.OnListClick(4);
    EXPECT_EQ(dialog.StationEdit()->text(), "5");
    // The edit field drops trailing zeros, while the list shows the same preset as 93.00.
    EXPECT_EQ(dialog.FrequencyEdit()->text(), "93");
    EXPECT_EQ(dialog.InfoEdit()->text(), "Station 5");
    dialog.OnListClick(6);
    EXPECT_FALSE(dialog.List()->topLevelItem(4)->isSelected());
    EXPECT_TRUE(dialog.List()->topLevelItem(6)->isSelected());
}

TEST_F(FmDialogsTest, MemoryChecksThenStoresAndStaysOpen)
{
    struct Case {
        const char* station;
        const char* mhz;
        const char* error;  // nullptr: stored
    };
    // Both band edges are accepted and the values 50 kHz outside them refused. "1o0" starts with a
    // digit but is not a number as a whole.
    const Case cases[] = {
        {"21", "100", kBadStation},     {"0", "100", kBadStation},     {"abc", "100", kBadStation},
        {"3", "108.05", kBadFrequency}, {"3", "87.45", kBadFrequency}, {"3", "1o0", kBadFrequency},
        {"3", "87.5", nullptr},         {"4", "108", nullptr},
    };
    // One dialog serves all the rows, so their order matters: the checks after the loop rely on
    // the last row storing 108 in preset 4.
    CFmConfigDlg dialog(tuner);
    dialog.show();
    for (const Case& c : cases) {
        // The recorder keeps every message, so each row is judged by how many it adds.
        const std::size_t shown = boxes.Texts().size();
        // The rows with a bad frequency aim at preset 3, so this is the value a refusal must leave
        // alone.
        const double before = tuner.GetPresetFrequency(3);
        dialog.StationEdit()->setText(c.station);
        dialog.FrequencyEdit()->setText(c.mhz);
        dialog.InfoEdit()->setText("Jazz FM");
        dialog.OnMemory();
        if (c.error) {
            ASSERT_EQ(boxes.Texts().size(), shown + 1) << c.station << " " << c.mhz;
            EXPECT_EQ(boxes.Texts().back(), c.error);
            EXPECT_EQ(tuner.GetPresetFrequency(3), before);
        } else {
            EXPECT_EQ(boxes.Texts().size(), shown) << c.station << " " << c.mhz;
            const int station = std::atoi(c.station);
            EXPECT_DOUBLE_EQ(tuner.GetPresetFrequency(station), std::atof(c.mhz));
            EXPECT_EQ(tuner.GetPresetName(station), "Jazz FM");
            EXPECT_EQ(dialog.List()->topLevelItem(station - 1)->text(2), "Jazz FM");
        }
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(tuner.FrequencyText(), "108.00") << "Memory tunes what it stores";
    EXPECT_EQ(dialog.List()->topLevelItem(3)->text(1), "108.00");
}

TEST_F(FmDialogsTest, ExitChecksTheFieldsBeforeEnding)
{
    CFmConfigDlg dialog(tuner);
    dialog.show();
    dialog.FrequencyEdit()->setText("ninety");
    // A refused accept leaves the dialog up and the open flag set; only the second one, with 95.5,
    // ends it.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(g_bDialogOpen, 1);
    dialog.FrequencyEdit()->setText("95.5");
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(g_bDialogOpen, 0);
}

TEST_F(FmDialogsTest, FavoriteChannelNeedsAStationInRange)
{
    // This dialog is given no tuner: it only collects the two numbers for its caller.
    CFmStationDlg dialog;
    dialog.show();
    EXPECT_EQ(g_bDialogOpen, 1);
    dialog.StationEdit()->setText("21");
    dialog.ChannelEdit()->setText("8750");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], kBadStation);
    // Only the station is corrected. The channel typed before the refusal must still be there for
    // GetChannel.
    dialog.StationEdit()->setText("3");
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.GetStation(), 3);
    EXPECT_EQ(dialog.GetChannel(), 8750);
    EXPECT_EQ(g_bDialogOpen, 0);

    // Leaving by reject must clear the open flag as well.
    CFmStationDlg escaped;
    escaped.show();
    escaped.reject();
    EXPECT_EQ(g_bDialogOpen, 0);
}

// The channel field counts 10 kHz. A frequency typed in MHz (or nothing a
// number can be read from) is refused with a message while the dialog stays
// up, and the preset keeps its station when the dialog is closed.
TEST_F(FmDialogsTest, FavoriteChannelRefusesWhatIsNotAWholeNumberOf10kHz)
{
    // The last column is what preset 3 must hold afterwards: 91.0 when refused, otherwise the
    // channel divided by 100, so 9730 gives 97.3. Blanks around the number are accepted, but text
    // after it is not.
    const struct {
        const char* typed;
        bool stored;
        double mhz;
    } cases[] = {
        {"97.30", false, 91.0}, {"", false, 91.0},    {"9730 kHz", false, 91.0},
        {"97,3", false, 91.0},  {"9730", true, 97.3}, {" 8750 ", true, 87.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Put back for each row, because a stored row changes it.
        tuner.SetPresetFrequency(3, 91.0);
        const std::size_t boxesBefore = boxes.Texts().size();
        bool refusedWhileOpen = false;
        // RunFavoriteDialog does not return until its dialog closes, so the input is queued first
        // and runs inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<CFmStationDlg*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            dialog->StationEdit()->setText("3");
            dialog->ChannelEdit()->setText(QString::fromLatin1(c.typed));
            dialog->accept();
            // Noted before the reject below, since the dialog is closed by the time the checks
            // run.
            refusedWhileOpen = dialog->isVisible();
            // The person gives up with Escape.
            if (dialog->isVisible()) dialog->reject();
        });
        RunFavoriteDialog(tuner);
        EXPECT_EQ(refusedWhileOpen, !c.stored);
        EXPECT_DOUBLE_EQ(tuner.GetPresetFrequency(3), c.mhz);
        // Storing a channel changes only the frequency; the preset keeps its name.
        EXPECT_EQ(tuner.GetPresetName(3), "Station 3");
        if (c.stored) {
            EXPECT_EQ(boxes.Texts().size(), boxesBefore);
        } else {
            ASSERT_EQ(boxes.Texts().size(), boxesBefore + 1);
            EXPECT_EQ(boxes.Texts().back(), kBadFavoriteChannel);
        }
        EXPECT_EQ(g_bDialogOpen, 0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The dialogs are widgets too, so the application object has to exist before the first test.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
