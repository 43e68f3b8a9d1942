/*
 * Drives the channel setup dialog through mouse clicks, key presses and direct handler calls, and
 * compares its widgets with the tuner behind it. The fixture builds a tuner with 19 Air channels
 * and shows the dialog on channel 1. Code prompts and the lock editor are scripted callbacks, and
 * the other dialogs are replaced by an object that notes which one was asked for. Tests steer the
 * prompts through the typed code and then read the counters and lists the callbacks fill.
 */
#include "tv/channels/channel_setup_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tv/channels/channel_lock_rule.h"
#include "tv/channels/tests/tuner_fakes.h"

namespace {

// Controls carry their numeric id as object name. A missing one is recorded as a failure and null
// is returned, since ADD_FAILURE does not end the test.
template <typename T>
T* Child(QWidget& dialog, int id)
{
    T* w = dialog.findChild<T*>(QString::number(id));
    if (!w) ADD_FAILURE() << "no control " << id;
    return w;
}

// Each Run method adds one word to a shared list, so a test can check both which dialogs were
// opened and in what order.
class RecordingOpeners : public ChannelSetupOpeners {
public:
    void SetDialogOpen(bool open) override { dialogOpen = open; }
    void UpdateChannelDisplay(unsigned char channel) override { displayed = channel; }
    void RunAllChannelScan(CTVTuner&, QWidget*) override { opened.push_back("scan"); }
    void RunRemapping(CTVTuner&, QWidget*) override { opened.push_back("remap"); }
    void RunVideoStandardSetup(CTVTuner&, QWidget*) override { opened.push_back("standard"); }
    void RunVideoBufferSetup(QWidget*) override { opened.push_back("buffer"); }
    void RunColorAdjust(QWidget*) override { opened.push_back("color"); }
    void RunSelectSkin(QWidget*) override { opened.push_back("skin"); }
    void RunImageSequenceCapture(QWidget*) override { opened.push_back("sequence"); }

    bool dialogOpen = false;
    // -1 is no channel, so it shows that no display update has come yet.
    int displayed = -1;
    std::vector<std::string> opened;
};

class ChannelSetupDialog : public ::testing::Test, protected fakes::TunerBench {
protected:
    // Air 1-19, channel 3 locked at all times with code "AbCd".
    void SetUp() override
    {
        // SetUp also runs in mid-test, and no dialog built on the earlier tuner may be alive while
        // LoadTuner prepares the next one.
        dialog.reset();
        fixture::Table t = fixture::SimpleTable("Taiwan(NTSC)", 20, 30);
        t.air[3].locked = 1;
        t.air[3].lockType = LOCK_ALWAYS;
        t.air[3].code = "AbCd";
        LoadTuner(t, "[TVInfo]\nChannelType=AIR\nFirstTime=99\nAutoScan=0\nLockCountAir=1\n");
        tuner->SetPasswordPrompt([this](CTVTuner& t) {
            ++prompts;
            // Empty text plays a viewer who gives no code. True means that a code was typed, not
            // that it was right; CheckTypedCode judges that.
            if (typed.empty()) return false;
            t.CheckTypedCode(typed);
            return true;
        });
        ASSERT_EQ(tuner->LoadSettings(), 1);
        ASSERT_EQ(tuner->StartupCheck(), 1);
        tuner->m_nAirChannel = 1;
        dialog = std::make_unique<CChannelSetupDlg>(*tuner, openers);
        // Notes the channel that is current when the editor opens and leaves the lock alone, so
        // channel 3 stays locked for later steps.
        dialog->SetLockEditor([this](CTVTuner& t, bool confirmed) {
            lockEdits.push_back(t.GetCurrentChannel());
            lockConfirmed = confirmed;
        });
        dialog->show();
        // The mouse helpers take their coordinates from the list as laid out on screen, so the
        // window has to be up first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // Gives a point in viewport coordinates, 10 pixels into the cell: for column 1 that is the
    // width of column 0 plus 10. The row is scrolled into view first, because scrolling moves the
    // rectangle that is read next.
    QPoint Cell(int row, int column)
    {
        CChannelListCtrl* list = dialog->List();
        list->scrollToItem(list->topLevelItem(row));
        const QRect r = list->visualItemRect(list->topLevelItem(row));
        int x = 0;
        for (int c = 0; c < column; ++c) x += list->columnWidth(c);
        return QPoint(x + 10, r.center().y());
    }
    void DoubleClick(int row, int column)
    {
        QTest::mouseDClick(dialog->List()->viewport(), Qt::LeftButton, {}, Cell(row, column));
    }
    QString Text(int row, int column) { return dialog->List()->topLevelItem(row)->text(column); }

    // Declared before the dialog, which uses it; members are destroyed in reverse order, so it
    // outlives the dialog.
    RecordingOpeners openers;
    std::unique_ptr<CChannelSetupDlg> dialog;
    std::string typed;
    int prompts = 0;
    std::vector<int> lockEdits;
    bool lockConfirmed = false;
};

TEST_F(ChannelSetupDialog, OpensWithTheBandsChannelsAndGroups)
{
    EXPECT_TRUE(openers.dialogOpen);
    EXPECT_EQ(dialog->List()->topLevelItemCount(), 19);
    // Rows count from 0 and channels from 1, so row 2 is channel 3. Numbers are padded to three
    // places.
    EXPECT_EQ(Text(2, 0), QStringLiteral("  3"));
    EXPECT_EQ(Text(2, 1), QStringLiteral("LOCK"));
    EXPECT_EQ(Text(2, 2), QStringLiteral("A3"));
    EXPECT_EQ(Text(3, 1), QStringLiteral("UnLock"));
    EXPECT_EQ(dialog->List()->currentIndex().row(), 0);
    EXPECT_EQ(Child<QComboBox>(*dialog, 1132)->count(), 2);
    EXPECT_EQ(Child<QLabel>(*dialog, 1138)->text(), QStringLiteral("  0"));
    // A widget counts as visible only when its window is shown, so these checks mean something
    // because SetUp shows the dialog.
    EXPECT_FALSE(Child<QRadioButton>(*dialog, 1140)->isVisible());
    EXPECT_FALSE(Child<QRadioButton>(*dialog, 1141)->isVisible());
    // No empty frame stands where the two radios would be.
    for (QGroupBox* box : dialog->findChildren<QGroupBox*>()) {
        if (box->title() == QStringLiteral("Video Standard")) {
            EXPECT_FALSE(box->isVisible());
        }
    }
}

TEST_F(ChannelSetupDialog, DoubleClickOnTheNumberTogglesMembership)
{
    DoubleClick(4, 0);
    EXPECT_EQ(tuner->GetCurrentChannel(), 5);
    // In the built-in Air group membership is the table's own valid flag, so the click shows there
    // as well as in the row's UserRole data. The second click sets it again.
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, 5), 0);
    EXPECT_FALSE(dialog->List()->topLevelItem(4)->data(0, Qt::UserRole).toBool());
    DoubleClick(4, 0);
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, 5), 1);
}

TEST_F(ChannelSetupDialog, LockCellAsksTheCodeOfALockedChannel)
{
    const struct {
        const char* typed;
        std::vector<int> edits;
        int current;
    } cases[] = {{"", {}, 1}, {"zzzz", {}, 1}, {"AbCd", {3}, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        lockEdits.clear();
        prompts = 0;
        // Goes back to channel 1 while the typed code is still empty, so each case starts from the
        // same unlocked channel.
        dialog->OnChListTune(0, false);
        typed = c.typed;
        DoubleClick(2, 1);
        EXPECT_EQ(lockEdits, c.edits);
        EXPECT_EQ(tuner->GetCurrentChannel(), c.current);
        EXPECT_GE(prompts, 1);
        // After a refusal the highlight has to return to the channel that is still tuned, here row
        // 0.
        EXPECT_EQ(dialog->List()->currentIndex().row(), c.current - 1);
        typed.clear();
    }
    // The current row asks too.
    lockEdits.clear();
    // The last case left channel 3 current and cleared the typed code, so this request is turned
    // down even though no change of channel is involved.
    dialog->OnChListLock(2);
    EXPECT_TRUE(lockEdits.empty());
}

TEST_F(ChannelSetupDialog, NameCellOpensTheEditor)
{
    const struct {
        const char* keys;
        bool enter;
        QString name;
    } cases[] = {
        {"News channel that is far too long to fit", true, QStringLiteral("News channel that is far ")},
        {"Ignored", false, QStringLiteral("News channel that is far ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Queued before the double click, so that it runs from the event loop while the editor is
        // up and can be found as the active popup.
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<CInPlaceEditDlg*>(QApplication::activePopupWidget());
            ASSERT_TRUE(editor);
            auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("1152"));
            // The old name is selected so that typing replaces it.
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(c.keys));
            QTest::keyClick(edit, c.enter ? Qt::Key_Return : Qt::Key_Escape);
        });
        DoubleClick(6, 2);
        // The name is cut to 25 characters, the last being a space. Escape in the second case
        // leaves what the first one stored, so the order of the cases matters.
        EXPECT_EQ(Text(6, 2), c.name);
        EXPECT_EQ(QString::fromLatin1(tuner->m_table.GetRecord(CHANNEL_BAND_AIR, 7)->name), c.name);
    }
}

TEST_F(ChannelSetupDialog, CloseBoxRestoresExitKeeps)
{
    for (const bool exitPressed : {false, true}) {
        SCOPED_TRACE(exitPressed);
        // The first pass has changed group and channel, so each pass starts again from Air channel
        // 1.
        SetUp();
        Child<QComboBox>(*dialog, 1132)->setCurrentIndex(1);
        // QComboBox emits no activated signal when its index is set in code, so the test calls the
        // handler itself.
        dialog->OnSelChangeGroup(1);
        dialog->OnChListTune(9, false);
        EXPECT_EQ(tuner->m_nBand, CHANNEL_BAND_CABLE);
        if (exitPressed)
            QTest::mouseClick(Child<QPushButton>(*dialog, 1148), Qt::LeftButton);
        else
            dialog->reject();
        EXPECT_FALSE(openers.dialogOpen);
        EXPECT_EQ(tuner->m_nBand, exitPressed ? CHANNEL_BAND_CABLE : CHANNEL_BAND_AIR);
        // Row 9 is channel 10 of the Cable band. Exit keeps it; closing goes back to the group,
        // band and channel found at opening.
        EXPECT_EQ(tuner->GetCurrentChannel(), exitPressed ? 10 : 1);
        EXPECT_EQ(tuner->m_groups.GetCurrentGroup(), exitPressed ? 1 : 0);
    }
}

TEST_F(ChannelSetupDialog, GroupDialogRefusesDuplicatesAndTakesItsDefault)
{
    // Two built-in groups and these eight fill indices 0 to 9, so the default for the next one is
    // "Group 10", which is exactly 8 characters and just fits.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(dialog->Logic().InsertGroup("G" + std::to_string(i), 0));
    const struct {
        const char* name;
        bool accepted;
        const char* message;
    } cases[] = {
        {"TV Air", false, setup_text::kDuplicateGroup},
        {"Group 10", true, nullptr},
        {"Too long a name", false, "Please enter no more than 8 characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // -1 stands for a new group, so the name is compared with every existing group.
        CChannelGroupDlg group(dialog->Logic(), -1, dialog->Logic().DefaultNewGroupName(), 0);
        Child<QLineEdit>(group, 1151)->setText(QString::fromLatin1(c.name));
        // The messages pile up over the cases, so each case looks at what was added since this
        // count.
        const std::size_t before = boxes.Texts().size();
        group.OnOK();
        EXPECT_EQ(group.result() == QDialog::Accepted, c.accepted);
        if (c.message) {
            ASSERT_EQ(boxes.Texts().size(), before + 1);
            EXPECT_EQ(boxes.Texts().back(), c.message);
        }
    }
}

TEST_F(ChannelSetupDialog, ButtonsGoThroughTheOpeners)
{
    // Set before the clicks, so that a box asking for confirmation gets a yes.
    boxes.SetAnswer(IDYES);
    for (int id : {1143, 1134, 1144, 1145, 1146, 1147, 1149})
        QTest::mouseClick(Child<QPushButton>(*dialog, id), Qt::LeftButton);
    EXPECT_EQ(openers.opened,
              (std::vector<std::string>{"scan", "remap", "standard", "buffer", "color", "skin", "sequence"}));
}

TEST_F(ChannelSetupDialog, ScanButtonScansAndTurnsBack)
{
    auto* scan = Child<QPushButton>(*dialog, 1133);
    // The scan has run to its end when the click returns, so the checks see the button's resting
    // text and an enabled Exit.
    QTest::mouseClick(scan, Qt::LeftButton);
    EXPECT_EQ(scan->text(), QStringLiteral("Scan"));
    EXPECT_TRUE(Child<QPushButton>(*dialog, 1148)->isEnabled());
    EXPECT_EQ(tuner->GetCurrentChannel(), 1);
    EXPECT_EQ(prompts, 1);  // channel 3's code was asked for and not given
    EXPECT_FALSE(dialog->Logic().IsScanning());
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before the first widget, and the fixtures create theirs
    // inside RUN_ALL_TESTS.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
