/*
 * Operates the password, lock and scan dialogs through their own controls, on a tuner that runs
 * against fake hardware. Start() loads a table and takes the tuner through its start-up; a test
 * then opens a dialog, clicks and types in it, and reads the outcome from the channel table, the
 * tuner, the message boxes and the saved profile. Scans find a station where the divider is in
 * hardware.lockedDividers. A scan keeps control until it ends but handles events on the way, so a
 * zero-delay timer set beforehand is how a test cancels it or removes the tuner halfway.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tv/channels/channel_lock_rule.h"
#include "tv/channels/channel_strings.h"
#include "tv/channels/password_dialogs.h"
#include "tv/channels/scan_dialogs.h"
#include "tv/channels/tests/tuner_fakes.h"

namespace {

// The dialogs name each control after its numeric id, so the id is turned into text for the
// search. T has to fit as well: an id that belongs to another widget class is not found, which
// records a failure and returns null.
template <typename T>
T* Child(QWidget& dialog, int id)
{
    T* w = dialog.findChild<T*>(QString::number(id));
    if (!w) ADD_FAILURE() << "no control " << id;
    return w;
}

// The divider the tuner writes for a frequency, with the fraction dropped: 55.25 MHz gives 101 *
// 16 = 1616. The fake hardware knows stations by this number, not by frequency.
unsigned short DividerOf(float mhz) { return static_cast<unsigned short>((mhz + 45.75) * 16); }

class ChannelDialogs : public ::testing::Test, protected fakes::TunerBench {
protected:
    // Set `lockCount` and, if channel 1 is locked, `typed` before the call: the first goes into
    // the profile text, and the second may be needed while start-up tunes.
    void Start(fixture::Table table)
    {
        LoadTuner(table, "[TVInfo]\nChannelType=AIR\nFirstTime=99\nAutoScan=0\nLockCountAir=" +
                             std::to_string(lockCount) + "\n");
        // Answers in place of the password dialog and must be in place before StartupCheck(),
        // which may already ask. It returns true even for a wrong code; the verdict is whatever
        // CheckTypedCode() leaves in the tuner.
        tuner->SetPasswordPrompt([this](CTVTuner& t) {
            ++prompts;
            t.CheckTypedCode(typed);
            return true;
        });
        ASSERT_EQ(tuner->LoadSettings(), 1);
        ASSERT_EQ(tuner->StartupCheck(), 1);
    }

    static fixture::Table Table(int air, int cable)
    {
        fixture::Table t = fixture::SimpleTable("Taiwan(NTSC)", air, cable);
        // The all-channels scan sweeps this range, which is wide enough for the stations at 61.25
        // and 83.25 MHz.
        t.sweepStart = 50.0f;
        t.sweepEnd = 120;
        return t;
    }

    std::string typed;
    int prompts = 0;
    // Tests set this to the number of locked Air channels in their table.
    int lockCount = 0;
};

TEST_F(ChannelDialogs, ConfirmPasswordChecksTheCurrentChannelsCode)
{
    fixture::Table t = Table(6, 3);
    t.air[2].locked = 1;
    t.air[2].lockType = LOCK_ALWAYS;
    t.air[2].code = "AbCd";
    lockCount = 1;
    Start(t);
    tuner->m_nAirChannel = 2;
    int dialogOpen = 0;
    // The dialog raises this flag while it exists and lowers it when destroyed. It points to a
    // local variable, so it is reset before the test returns.
    g_pDialogOpenFlag = &dialogOpen;

    // OK closes the dialog as accepted even when the code is wrong, so only m_bPasswordOK tells
    // whether it matched. Case matters: "abCd" fails without a message, while the five characters
    // of "AbCde" also bring up the wrong-password box. Cancel leaves the code unconfirmed although
    // the right one was typed.
    struct Case {
        const char* typed;
        bool ok;
        int pressButton;
        bool message;
    } cases[] = {
        {"AbCd", true, 1, false}, {"abCd", false, 1, false}, {"AbCde", false, 1, true}, {"AbCd", false, 2, false}};
    for (const Case& c : cases) {
        boxes.SetAnswer(IDOK);
        const size_t shown = boxes.Texts().size();
        auto dialog = std::make_unique<CConfirmPasswordDlg>(*tuner);
        EXPECT_EQ(dialogOpen, 1);
        auto* edit = Child<QLineEdit>(*dialog, 1084);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << "the code is never shown";
        QTest::keyClicks(edit, c.typed);
        QTest::mouseClick(Child<QPushButton>(*dialog, c.pressButton), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), c.pressButton == 1 ? QDialog::Accepted : QDialog::Rejected) << c.typed;
        EXPECT_EQ(tuner->m_bPasswordOK, c.ok ? 1 : 0) << c.typed;
        EXPECT_EQ(boxes.Texts().size(), shown + (c.message ? 1 : 0)) << c.typed;
        if (c.message) {
            EXPECT_EQ(boxes.Texts().back(), channel_text::kWrongPassword);
        }
        dialog.reset();
        EXPECT_EQ(dialogOpen, 0);
    }
    g_pDialogOpenFlag = nullptr;
}

TEST_F(ChannelDialogs, LockDialogNewLock)
{
    fixture::Table t = Table(6, 3);
    // The record has lock times but is not locked, so the dialog opens for a new lock and still
    // shows the stored type and day.
    t.air[3].lockType = LOCK_WEEKLY;
    t.air[3].lockDay = 3;
    Start(t);
    tuner->m_nAirChannel = 3;
    CChannelLockDlg dialog(*tuner);
    EXPECT_FALSE(dialog.IsChangeMode());
    EXPECT_EQ(Child<QLabel>(dialog, 1039)->text(), channel_text::kNewPasswordTitle);
    // OK stays disabled until a code has been typed in 1023 and again in 1031, and 1031 opens only
    // once 1023 has text. Choice 1105, which removes a lock, is disabled because there is none.
    EXPECT_FALSE(Child<QPushButton>(dialog, 1)->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(dialog, 1105)->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(dialog, 1031)->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(dialog, 1020)->isChecked());
    // Stored day 3 is shown as Tuesday, so the week counts from Sunday as 1.
    EXPECT_EQ(Child<QLineEdit>(dialog, 1022)->text(), "Tue.");
    EXPECT_EQ(Child<QLineEdit>(dialog, 1023)->toolTip(), channel_text::kTipPassword);

    dialog.Spin(lock_form::Field::Day, true);
    EXPECT_EQ(Child<QLineEdit>(dialog, 1022)->text(), "Wed.");
    QTest::mouseClick(Child<QRadioButton>(dialog, 1021), Qt::LeftButton);  // Daily
    // A daily lock has no use for a day, so that field is closed.
    EXPECT_FALSE(Child<QLineEdit>(dialog, 1022)->isEnabled());
    Child<QLineEdit>(dialog, 1024)->setText("21");
    Child<QLineEdit>(dialog, 1026)->setText("240");
    QTest::keyClicks(Child<QLineEdit>(dialog, 1023), "pqrs");
    EXPECT_TRUE(Child<QLineEdit>(dialog, 1031)->isEnabled());
    QTest::keyClicks(Child<QLineEdit>(dialog, 1031), "pqrs");
    EXPECT_TRUE(Child<QPushButton>(dialog, 1)->isEnabled());
    QTest::mouseClick(Child<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const ChannelLockInfo* lock = tuner->m_table.GetLockInfo(CHANNEL_BAND_AIR, 3);
    EXPECT_EQ(lock->locked, 1);
    EXPECT_EQ(lock->type, LOCK_DAILY);
    EXPECT_EQ(lock->hour, 21);
    EXPECT_EQ(lock->length, 240);
    EXPECT_EQ(std::memcmp(lock->code, "pqrs", 4), 0);
    EXPECT_EQ(prompts, 0) << "a new lock needs no old code";
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(ChannelDialogs, LockDialogChangesOnlyWithTheCode)
{
    fixture::Table t = Table(6, 3);
    t.air[1].locked = 1;
    t.air[1].lockType = LOCK_ALWAYS;
    t.air[1].code = "AbCd";
    lockCount = 1;
    typed = "AbCd";
    Start(t);  // the start-up tuning of channel 1 asks once
    // Forgets the question asked during start-up, so the count below covers this dialog alone.
    prompts = 0;
    {
        CChannelLockDlg dialog(*tuner);
        EXPECT_TRUE(dialog.IsChangeMode());
        EXPECT_EQ(Child<QLabel>(dialog, 1040)->text(), channel_text::kChangePasswordHelp);
        EXPECT_FALSE(Child<QLineEdit>(dialog, 1022)->isEnabled()) << "Always disables the times";
        typed = "nope";
        QTest::mouseClick(Child<QRadioButton>(dialog, 1105), Qt::LeftButton);
        // The wrong code leaves the dialog open with the removal still selected, so the same OK
        // button can be pressed again once `typed` is right.
        QTest::mouseClick(Child<QPushButton>(dialog, 1), Qt::LeftButton);
        EXPECT_EQ(prompts, 1);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(tuner->m_table.IsLocked(CHANNEL_BAND_AIR, 1)) << "a wrong code removes nothing";
        typed = "AbCd";
        QTest::mouseClick(Child<QPushButton>(dialog, 1), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(tuner->m_table.IsLocked(CHANNEL_BAND_AIR, 1));
        EXPECT_EQ(boxes.Texts().back(), channel_text::kUnlocked);
    }
    {
        // The caller already checked the code: nothing more is asked.
        prompts = 0;
        // Locks the channel again by editing a copy and storing it, which also brings back its old
        // code for the check at the end.
        ChannelLockInfo again = *tuner->m_table.GetLockInfo(CHANNEL_BAND_AIR, 1);
        again.locked = 1;
        tuner->m_table.SetLockInfo(CHANNEL_BAND_AIR, 1, &again);
        CChannelLockDlg dialog(*tuner, true);
        QTest::mouseClick(Child<QRadioButton>(dialog, 1019), Qt::LeftButton);  // Monthly
        // A monthly lock takes a day of the month: 40 brings up the range message and keeps the
        // dialog open, and 12 goes through.
        Child<QLineEdit>(dialog, 1022)->setText("40");
        QTest::mouseClick(Child<QPushButton>(dialog, 1), Qt::LeftButton);
        EXPECT_EQ(boxes.Texts().back(), channel_text::kDayRange);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        Child<QLineEdit>(dialog, 1022)->setText("12");
        Child<QLineEdit>(dialog, 1026)->setText("60");
        QTest::mouseClick(Child<QPushButton>(dialog, 1), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(tuner->m_table.GetLockInfo(CHANNEL_BAND_AIR, 1)->type, LOCK_MONTHLY);
        // No new code was typed, so the old one has to survive the change of type.
        EXPECT_EQ(std::memcmp(tuner->m_table.GetLockInfo(CHANNEL_BAND_AIR, 1)->code, "AbCd", 4), 0);
        EXPECT_EQ(prompts, 0);
    }
}

TEST_F(ChannelDialogs, AutoScanAirMarksChannelsAndStoresTheBand)
{
    Start(Table(80, 130));
    // Air channels start at 55.25 MHz and lie 6 MHz apart, so these are 79.25 MHz for channel 5
    // and 109.25 MHz for channel 10.
    hardware.lockedDividers = {DividerOf(55.25f + 6.0f * 4), DividerOf(55.25f + 6.0f * 9)};
    tuner->m_bCableDisabled = 1;
    CAutoScanDlg dialog(*tuner);
    EXPECT_FALSE(dialog.CableRadio()->isEnabled());
    EXPECT_FALSE(dialog.BothRadio()->isEnabled());
    EXPECT_TRUE(dialog.AirRadio()->isChecked());
    tuner->m_table.SetValid(CHANNEL_BAND_AIR, 75, 1);
    QTest::mouseClick(Child<QPushButton>(dialog, 1068), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    for (int c = 1; c <= 69; ++c)
        EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, static_cast<unsigned char>(c)), c == 5 || c == 10) << c;
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, 75), 1) << "Air channels above 69 are not tested";
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_CABLE, 100), 1) << "Cable untouched";
    // The scan ends on the lowest station it found and really tunes it: the last divider written
    // is (79.25 + 45.75) * 16 = 2000.
    EXPECT_EQ(tuner->GetCurrentChannel(), 5);
    EXPECT_EQ(hardware.writes.back().divider, DividerOf(55.25f + 6.0f * 4));
    EXPECT_EQ(GetProfileStringValue("TVInfo", "ChannelType", "", "MORVIX2K.ini"), "AIR");
    EXPECT_EQ(tuner->m_groups.GetCurrentGroup(), 0);
}

TEST_F(ChannelDialogs, AutoScanBothCancelDuringAirStillScansCable)
{
    Start(Table(80, 130));
    tuner->m_bCableDisabled = 0;
    hardware.lockedDividers = {DividerOf(73.25f + 6.0f * 2)};  // Cable channel 3
    CAutoScanDlg dialog(*tuner);
    dialog.BothRadio()->setChecked(true);
    // Cancel arrives while the Air pass pumps events.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(dialog.IsRunning());
        QTest::mouseClick(Child<QPushButton>(dialog, 2), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QPushButton>(dialog, 1068), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The scan clears a channel's mark only when it tests the channel. Channel 60 still has the
    // mark from the table, so the pass stopped before reaching it.
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, 60), 1) << "the Air pass ended early";
    for (int c = 1; c <= 125; ++c)
        EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_CABLE, static_cast<unsigned char>(c)), c == 3) << c;
    // Cable remembers the station it found, yet the tuner and the saved profile stay on Air.
    EXPECT_EQ(tuner->m_nCableChannel, 3);
    EXPECT_EQ(tuner->m_nBand, CHANNEL_BAND_AIR);
    EXPECT_EQ(GetProfileStringValue("TVInfo", "ChannelType", "", "MORVIX2K.ini"), "AIR");
}

// Each station locks at five dividers, for example from 60.75 to 61.75 MHz in steps of 0.25, and
// must still yield one channel, at the middle of that range. Stations are numbered from 1 in order
// of frequency, the remaining channels up to 125 lose their mark, and the lock on channel 7 goes
// together with its count.
TEST_F(ChannelDialogs, AllChannelsScanFillsTheBand)
{
    fixture::Table t = Table(150, 3);
    t.air[7].locked = 1;
    t.air[7].lockType = LOCK_DAILY;
    t.air[7].lockLength = 1;
    lockCount = 1;
    Start(t);
    // Stations at 61.25 and 83.25 MHz, each locking over +-0.5 MHz.
    for (float station : {61.25f, 83.25f})
        for (float f = station - 0.5f; f <= station + 0.5f; f += 0.25f) hardware.lockedDividers.insert(DividerOf(f));
    CAllChannelScanDlg dialog(*tuner);
    // Called directly instead of waiting for the dialog's timer; the whole sweep has run when it
    // returns.
    dialog.OnTimer();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(tuner->m_nAirMaxChannel, 125);
    EXPECT_FLOAT_EQ(tuner->m_table.GetRecord(CHANNEL_BAND_AIR, 1)->frequency, 61.25f);
    EXPECT_FLOAT_EQ(tuner->m_table.GetRecord(CHANNEL_BAND_AIR, 2)->frequency, 83.25f);
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, 2), 1);
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, 3), 0);
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, 125), 0);
    EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, 130), 1) << "above 125 untouched";
    EXPECT_FALSE(tuner->m_table.IsLocked(CHANNEL_BAND_AIR, 7));
    EXPECT_EQ(tuner->m_nLockCountAir, 0);
    EXPECT_EQ(tuner->GetCurrentChannel(), 1);
    EXPECT_EQ(hardware.writes.back().divider, DividerOf(61.25f));
    EXPECT_TRUE(Child<QLabel>(dialog, 1150)->text().startsWith("Progress..."));
    EXPECT_TRUE(Child<QLabel>(dialog, 1150)->text().endsWith("%"));
    EXPECT_FALSE(host.muted);
}

TEST_F(ChannelDialogs, AllChannelsScanStopAndNothingFound)
{
    Start(Table(150, 3));
    CAllChannelScanDlg dialog(*tuner);
    // Fires while the sweep handles events and presses Stop almost at the start, before any
    // station can be found.
    QTimer::singleShot(0, &dialog, [&] { QTest::mouseClick(Child<QPushButton>(dialog, 1), Qt::LeftButton); });
    dialog.OnTimer();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_LE(dialog.LastTunedChannel(), 1);
    for (int c = 1; c <= 125; ++c)
        EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_AIR, static_cast<unsigned char>(c)), 1)
            << "no station found: every channel stays usable";
}

TEST_F(ChannelDialogs, ScanSurvivesTheTunerGoingAway)
{
    Start(Table(150, 3));
    auto* dialog = new CAllChannelScanDlg(*tuner);
    // Destroys the tuner from inside OnTimer(). When control returns to the sweep, the tuner it
    // was using is gone, so it has to notice that before touching it again.
    QTimer::singleShot(0, dialog, [&] { tuner.reset(); });
    dialog->OnTimer();
    EXPECT_EQ(tuner, nullptr);
    EXPECT_EQ(dialog->result(), QDialog::Rejected) << "the dialog ends with its tuner";
    // The tuner no longer exists here, so the dialog's destructor has to manage without it too.
    delete dialog;
}

// StopScans() has to end three kinds of scan: the sweep, the auto scan dialog and the tuner's own
// scan without a dialog. It reaches further than Cancel, which ends the Air pass but lets the
// Cable pass run.
TEST_F(ChannelDialogs, ClosingWindowStopsEveryScan)
{
    Start(Table(150, 130));
    tuner->m_bCableDisabled = 0;
    EXPECT_FALSE(tuner->IsScanning());
    {
        CAllChannelScanDlg sweep(*tuner);
        QTimer::singleShot(0, &sweep, [&] {
            EXPECT_TRUE(tuner->IsScanning());
            tuner->StopScans();
        });
        sweep.OnTimer();
        EXPECT_EQ(sweep.result(), QDialog::Accepted);
        EXPECT_LE(sweep.LastTunedChannel(), 1);
    }
    EXPECT_FALSE(tuner->IsScanning());
    {
        CAutoScanDlg scan(*tuner);
        scan.BothRadio()->setChecked(true);
        QTimer::singleShot(0, &scan, [&] { tuner->StopScans(); });
        QTest::mouseClick(Child<QPushButton>(scan, 1068), Qt::LeftButton);
        EXPECT_EQ(scan.result(), QDialog::Accepted);
        // The table marked Cable channel 100 as valid and no station is set up, so a Cable pass
        // would have cleared it.
        EXPECT_EQ(tuner->m_table.IsValid(CHANNEL_BAND_CABLE, 100), 1) << "the Cable pass never ran";
    }
    EXPECT_FALSE(tuner->IsScanning());
    QTimer::singleShot(0, [&] { tuner->StopScans(); });
    tuner->AutoScanChannels();
    EXPECT_FALSE(tuner->IsAutoScanRunning());
    EXPECT_FALSE(tuner->IsScanning());
}

}  // namespace

int main(int argc, char** argv)
{
    // Widgets need an application object, so it is created before any test runs. It also removes
    // Qt's own options from argv before GoogleTest reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
