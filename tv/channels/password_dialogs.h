// The Confirm Password dialog and the Channel LockOut dialog.
#pragma once

#include <QDialog>

#include "tv/channels/lock_form.h"

class CTVTuner;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

// Set by the main window to the panels' "a dialog is open" flag, which the
// Confirm Password dialog raises while it is shown.
extern int* g_pDialogOpenFlag;

class CConfirmPasswordDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConfirmPasswordDlg(CTVTuner& tuner, QWidget* parent = nullptr);
    ~CConfirmPasswordDlg() override;

    void OnOK();

private:
    CTVTuner& m_tuner;
    QLineEdit* m_code;
};

// Runs the Confirm Password dialog for the tuner's current channel; true
// when it ended with OK.
bool RunConfirmPasswordDialog(CTVTuner& tuner);

class CChannelLockDlg : public QDialog {
    Q_OBJECT
public:
    // codeConfirmed: the caller already asked for the channel's code; else a
    // change or removal of an existing lock asks for it first.
    explicit CChannelLockDlg(CTVTuner& tuner, bool codeConfirmed = false, QWidget* parent = nullptr);

    bool IsChangeMode() const { return m_nMode == 1; }
    void Spin(lock_form::Field field, bool up);
    void OnOK();
    void OnRadio(lock_form::Radio radio);

private:
    QGroupBox* CreateTypeGroup();
    QGroupBox* CreateTimesGroup();
    QGridLayout* CreateCodeRows();
    QHBoxLayout* CreateButtons();
    void OnInitDialog();
    void OnCodeChanged();
    void OnConfirmChanged();
    void SetDayGroupEnabled(bool on);
    void SetTimeGroupsEnabled(bool on);
    void SetCodeGroupEnabled(bool on);
    void ShowWeeklyDay();
    lock_form::Radio CheckedRadio() const;
    QLineEdit* EditOf(lock_form::Field field) const;
    QScrollBar* MakeSpinner(lock_form::Field field, int id);

    CTVTuner& m_tuner;
    bool m_bCodeConfirmed;
    int m_nMode = 0;
    QRadioButton* m_radios[5] = {};
    QLabel* m_dayLabel;
    QLabel* m_hourLabel;
    QLabel* m_minuteLabel;
    QLabel* m_lengthLabel;
    QLabel* m_unitLabel;
    QLabel* m_codeLabel;
    QLabel* m_confirmLabel;
    QLabel* m_title;
    QLabel* m_help;
    QLineEdit* m_day;
    QLineEdit* m_hour;
    QLineEdit* m_minute;
    QLineEdit* m_length;
    QLineEdit* m_code;
    QLineEdit* m_confirm;
    QScrollBar* m_daySpin;
    QScrollBar* m_hourSpin;
    QScrollBar* m_minuteSpin;
    QScrollBar* m_lengthSpin;
    QPushButton* m_ok;
};
