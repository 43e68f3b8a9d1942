/*
 * Asks for a channel's code and edits the lock of the tuner's current channel. The lock dialog's
 * constructor builds the widgets and then runs OnInitDialog, which fills them from the lock table
 * and picks new or change mode. Radio clicks, spinners and code edits adjust the widgets, and a
 * weekly day may also be corrected in the table. OnOK gathers the texts into a lock_form::Input,
 * lets PressOk judge them, and carries out the Outcome: message, cleared codes, focus, store,
 * close.
 */
#include "tv/channels/password_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/dialog_title.h"
#include "platform/msgbox.h"
#include "tv/channels/channel_strings.h"
#include "tv/channels/tv_tuner.h"

int* g_pDialogOpenFlag = nullptr;

using lock_form::Field;
using lock_form::Radio;

namespace {

// Object names are the decimal text of an id, so 1027 gives "1027", the name CreateTimesGroup
// searches for.
QString Id(int id) { return QString::number(id); }

// The limit counts QString's UTF-16 units, so the UTF-8 result can hold more bytes than that.
std::string TextOf(const QLineEdit* edit, int limit) { return edit->text().left(limit).toStdString(); }

void Show(const std::string& text, UINT icon)
{
    MessageBox(nullptr, text.c_str(), channel_text::kCaption, MB_OK | icon);
}

}  // namespace

CConfirmPasswordDlg::CConfirmPasswordDlg(CTVTuner& tuner, QWidget* parent) : QDialog(parent), m_tuner(tuner)
{
    setWindowTitle("Confirm Password");
    setObjectName("dialog205");
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Confirm :", this));
    m_code = new QLineEdit(this);
    m_code->setObjectName(Id(1084));
    m_code->setEchoMode(QLineEdit::Password);
    row->addWidget(m_code);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName(Id(1));
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName(Id(2));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CConfirmPasswordDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Not "Confirm... sword".
    quil::MakeRoomForTitle(*this);

    // Raised here and lowered in the destructor, so the flag spans the object's whole life,
    // however the dialog ends. The pointer starts out null, hence the test in both places.
    if (g_pDialogOpenFlag) *g_pDialogOpenFlag = 1;
    // Clears an earlier approval, so that cancelling this dialog does not leave the old one
    // standing.
    m_tuner.m_bPasswordOK = 0;
}

CConfirmPasswordDlg::~CConfirmPasswordDlg()
{
    if (g_pDialogOpenFlag) *g_pDialogOpenFlag = 0;
}

void CConfirmPasswordDlg::OnOK()
{
    // The code is compared and forgotten: it is never shown or kept here.
    const std::string typed = TextOf(m_code, 9);
    // Cleared only after the text was copied; the other way round there would be nothing left to
    // compare.
    m_code->clear();
    if (!m_tuner.CheckTypedCode(typed)) Show(channel_text::kWrongPassword, MB_ICONEXCLAMATION);
    // The dialog closes as accepted after a wrong code too, so a second try needs a new dialog.
    accept();
}

bool RunConfirmPasswordDialog(CTVTuner& tuner)
{
    // Widgets need a QApplication; without one no dialog is made and the answer is false.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    CConfirmPasswordDlg dialog(tuner);
    // True tells that OK was pressed, not that the code matched.
    return dialog.exec() == QDialog::Accepted;
}

CChannelLockDlg::CChannelLockDlg(CTVTuner& tuner, bool codeConfirmed, QWidget* parent)
    : QDialog(parent), m_tuner(tuner), m_bCodeConfirmed(codeConfirmed)
{
    setWindowTitle("Channel LockOut");
    setObjectName("dialog194");
    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(Id(1039));
    m_help = new QLabel(this);
    m_help->setObjectName(Id(1040));
    layout->addWidget(m_title);
    layout->addWidget(m_help);

    auto* top = new QHBoxLayout;
    top->addWidget(CreateTypeGroup());
    top->addWidget(CreateTimesGroup());
    layout->addLayout(top);
    layout->addLayout(CreateCodeRows());
    layout->addLayout(CreateButtons());
    // Comes last because it reads and sets widgets that the Create methods above have made.
    OnInitDialog();
}

// The five lock types as radio buttons, one group so that one is checked.
QGroupBox* CChannelLockDlg::CreateTypeGroup()
{
    auto* typeBox = new QGroupBox("Type", this);
    auto* typeLayout = new QVBoxLayout(typeBox);
    // The order matters: OnInitDialog and Spin address the buttons by fixed index, and the Radio
    // value is worked out from the position.
    const struct {
        int id;
        const char* text;
        const char* tip;
    } radios[5] = {{1018, "Always", channel_text::kTipAlways},
                   {1019, "Monthly", channel_text::kTipMonthly},
                   {1020, "Weekly", channel_text::kTipWeekly},
                   {1021, "Daily", channel_text::kTipDaily},
                   {1105, "UnLock", channel_text::kTipUnlock}};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        m_radios[i] = new QRadioButton(radios[i].text, typeBox);
        m_radios[i]->setObjectName(Id(radios[i].id));
        m_radios[i]->setToolTip(radios[i].tip);
        group->addButton(m_radios[i]);
        typeLayout->addWidget(m_radios[i]);
        // Radio values start at 1 for the first button, so Weekly at index 2 passes 3. OnRadio and
        // CheckedRadio rely on the same offset.
        const Radio radio = static_cast<Radio>(i + 1);
        connect(m_radios[i], &QRadioButton::clicked, this, [this, radio] { OnRadio(radio); });
    }

    return typeBox;
}

// Day, hour, minute and length, each an edit with a spinner beside it.
QGroupBox* CChannelLockDlg::CreateTimesGroup()
{
    auto* timesBox = new QGroupBox("Times Table", this);
    auto* grid = new QGridLayout(timesBox);
    // The edit parameter is a reference to a member pointer, so the calls below fill in m_day,
    // m_hour, m_minute and m_length. The label is returned for the caller to keep.
    auto addRow = [&](int row, const char* label, int labelId, QLineEdit*& edit, int editId, const char* tip,
                      Field field, int spinId) {
        auto* l = new QLabel(label, timesBox);
        l->setObjectName(Id(labelId));
        edit = new QLineEdit(timesBox);
        edit->setObjectName(Id(editId));
        edit->setToolTip(tip);
        grid->addWidget(l, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(MakeSpinner(field, spinId), row, 2);
        return l;
    };
    m_dayLabel = addRow(0, "Day :", 1032, m_day, 1022, channel_text::kTipDay, Field::Day, 1027);
    m_hourLabel = addRow(1, "Hour :", 1033, m_hour, 1024, channel_text::kTipHour, Field::Hour, 1028);
    m_minuteLabel = addRow(2, "Minute :", 1034, m_minute, 1025, channel_text::kTipMinute, Field::Minute, 1029);
    m_lengthLabel = addRow(3, "Length :", 1035, m_length, 1026, channel_text::kTipLength, Field::Length, 1030);
    // Finds the spinners by object name, so these ids must equal the ones passed to addRow. The
    // grid has moved the spinners under timesBox, which the recursive search from the dialog still
    // reaches.
    m_daySpin = findChild<QScrollBar*>(Id(1027));
    m_hourSpin = findChild<QScrollBar*>(Id(1028));
    m_minuteSpin = findChild<QScrollBar*>(Id(1029));
    m_lengthSpin = findChild<QScrollBar*>(Id(1030));
    m_unitLabel = new QLabel("(Minutes)", timesBox);
    m_unitLabel->setObjectName(Id(1036));
    grid->addWidget(m_unitLabel, 3, 3);
    return timesBox;
}

// The password and its confirmation, both hidden as typed and four digits long.
QGridLayout* CChannelLockDlg::CreateCodeRows()
{
    auto* codes = new QGridLayout;
    m_codeLabel = new QLabel("Password :", this);
    m_codeLabel->setObjectName(Id(1037));
    m_code = new QLineEdit(this);
    m_code->setObjectName(Id(1023));
    m_code->setToolTip(channel_text::kTipPassword);
    m_confirmLabel = new QLabel("Confirm :", this);
    m_confirmLabel->setObjectName(Id(1038));
    m_confirm = new QLineEdit(this);
    m_confirm->setObjectName(Id(1031));
    m_confirm->setToolTip(channel_text::kTipConfirm);
    for (QLineEdit* edit : {m_code, m_confirm}) {
        // SetCodeGroupEnabled, OnCodeChanged and OnConfirmChanged wait for exactly this length; a
        // change here must be made there too.
        edit->setMaxLength(4);
        edit->setEchoMode(QLineEdit::Password);
    }
    codes->addWidget(m_codeLabel, 0, 0);
    codes->addWidget(m_code, 0, 1);
    codes->addWidget(m_confirmLabel, 1, 0);
    codes->addWidget(m_confirm, 1, 1);
    connect(m_code, &QLineEdit::textChanged, this, &CChannelLockDlg::OnCodeChanged);
    connect(m_confirm, &QLineEdit::textChanged, this, &CChannelLockDlg::OnConfirmChanged);
    return codes;
}

QHBoxLayout* CChannelLockDlg::CreateButtons()
{
    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton("OK", this);
    m_ok->setObjectName(Id(1));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName(Id(2));
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    connect(m_ok, &QPushButton::clicked, this, &CChannelLockDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return buttons;
}

// Uses a scroll bar as a pair of arrow buttons. Its value rests at 1 in the range 0 to 2, which
// leaves room for one step either way. The upper arrow is a subtracting step in Qt's terms, but it
// raises the field.
QScrollBar* CChannelLockDlg::MakeSpinner(Field field, int id)
{
    auto* bar = new QScrollBar(Qt::Vertical, this);
    bar->setObjectName(Id(id));
    bar->setRange(0, 2);
    bar->setValue(1);
    bar->setFixedHeight(24);
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar, field](int action) {
        if (action == QAbstractSlider::SliderSingleStepSub)
            Spin(field, true);
        else if (action == QAbstractSlider::SliderSingleStepAdd)
            Spin(field, false);
        // Qt emits actionTriggered after moving the slider position and before taking it over as
        // the value. Putting the position back to 1 here keeps the next click from meeting an end
        // of the range. Actions other than single steps are recentred as well, without changing
        // the field.
        bar->setSliderPosition(1);
    });
    return bar;
}

// A field that has no edit gives null, which OnOK takes as "leave the focus alone". Spin filters
// such fields out before it uses the result.
QLineEdit* CChannelLockDlg::EditOf(Field field) const
{
    switch (field) {
    case Field::Day: return m_day;
    case Field::Hour: return m_hour;
    case Field::Minute: return m_minute;
    case Field::Length: return m_length;
    case Field::Code: return m_code;
    default: return nullptr;
    }
}

void CChannelLockDlg::SetDayGroupEnabled(bool on)
{
    m_dayLabel->setEnabled(on);
    m_day->setEnabled(on);
    m_daySpin->setEnabled(on);
}

void CChannelLockDlg::SetTimeGroupsEnabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_hourLabel, m_hour, m_hourSpin, m_minuteLabel, m_minute,
                                                      m_minuteSpin, m_lengthLabel, m_length, m_lengthSpin, m_unitLabel})
        w->setEnabled(on);
}

void CChannelLockDlg::SetCodeGroupEnabled(bool on)
{
    m_codeLabel->setEnabled(on);
    m_code->setEnabled(on);
    // The confirmation opens only with a complete password: two characters leave it disabled, four
    // enable it.
    const bool confirmOn = on && m_code->text().size() == 4;
    m_confirmLabel->setEnabled(confirmOn);
    m_confirm->setEnabled(confirmOn);
}

// WeeklyDayText turns the stored day into text and may put a different day into its second
// argument. If it does, a copy of the lock with that day goes back into the table at once, without
// waiting for OK. With no lock entry the field keeps its text.
void CChannelLockDlg::ShowWeeklyDay()
{
    ChannelLockInfo* lock = m_tuner.m_table.GetLockInfo(m_tuner.m_nBand, m_tuner.GetCurrentChannel());
    if (!lock) return;
    unsigned char day = lock->day;
    m_day->setText(QString::fromStdString(lock_form::WeeklyDayText(lock->day, &day)));
    if (day != lock->day) {
        ChannelLockInfo corrected = *lock;
        corrected.day = day;
        m_tuner.m_table.SetLockInfo(m_tuner.m_nBand, m_tuner.GetCurrentChannel(), &corrected);
    }
}

void CChannelLockDlg::OnInitDialog()
{
    const ChannelLockInfo* stored = m_tuner.m_table.GetLockInfo(m_tuner.m_nBand, m_tuner.GetCurrentChannel());
    // A copy with default values stands in when the table has no entry, so the code below needs no
    // null test.
    const ChannelLockInfo lock = stored ? *stored : ChannelLockInfo{};
    m_nMode = lock.locked ? 1 : 0;
    // An unlocked channel starts in new mode: UnLock is greyed out, and OK waits until both codes
    // have four characters. In change mode OK is available from the start, and PressOk judges
    // whatever is entered.
    if (m_nMode == 0) {
        m_title->setText(channel_text::kNewPasswordTitle);
        m_help->setText(channel_text::kNewPasswordHelp);
        m_radios[4]->setEnabled(false);
        m_ok->setEnabled(false);
    } else {
        m_title->setText(channel_text::kChangePasswordTitle);
        m_help->setText(channel_text::kChangePasswordHelp);
    }
    m_confirm->setEnabled(false);
    m_confirmLabel->setEnabled(false);

    // The plain number goes in first; for type 3 ShowWeeklyDay then replaces it with the weekly
    // text.
    m_day->setText(QString::number(lock.day));
    // Stored types 1 to 4 select the buttons at index 0 to 3, so type 4 checks Daily and disables
    // the day alone. Another value leaves all buttons unchecked. setChecked does not emit clicked,
    // so OnRadio does not run and the groups must be set here.
    switch (lock.type) {
    case 1:
        m_radios[0]->setChecked(true);
        SetDayGroupEnabled(false);
        SetTimeGroupsEnabled(false);
        break;
    case 2: m_radios[1]->setChecked(true); break;
    case 3:
        m_radios[2]->setChecked(true);
        ShowWeeklyDay();
        break;
    case 4:
        m_radios[3]->setChecked(true);
        SetDayGroupEnabled(false);
        break;
    default: break;
    }
    m_hour->setText(QString::number(lock.hour));
    m_minute->setText(QString::number(lock.minute));
    m_length->setText(QString::number(lock.length));
}

// The fourth character enables the confirmation and moves the focus there. If the confirmation
// already has its four, OK is enabled instead and the focus stays where it is.
void CChannelLockDlg::OnCodeChanged()
{
    if (m_code->text().size() == 4 && m_confirm->text().size() == 4) {
        m_ok->setEnabled(true);
    } else if (m_code->text().size() == 4) {
        m_confirm->setEnabled(true);
        m_confirmLabel->setEnabled(true);
        m_confirm->setFocus();
    }
}

// Looks at the lengths alone; whether the two codes agree is not decided here.
void CChannelLockDlg::OnConfirmChanged()
{
    if (m_code->text().size() == 4 && m_confirm->text().size() == 4) {
        m_ok->setEnabled(true);
        m_ok->setFocus();
    }
}

void CChannelLockDlg::OnRadio(Radio radio)
{
    // Checks the button itself, so that a call from code has the same effect as a click. None has
    // no button, and its index would be out of range.
    if (radio != Radio::None) m_radios[static_cast<int>(radio) - 1]->setChecked(true);
    switch (radio) {
    case Radio::Always:
        SetDayGroupEnabled(false);
        SetTimeGroupsEnabled(false);
        break;
    case Radio::Monthly:
    case Radio::Weekly:
        SetDayGroupEnabled(true);
        SetTimeGroupsEnabled(true);
        break;
    case Radio::Daily:
        SetDayGroupEnabled(false);
        SetTimeGroupsEnabled(true);
        break;
    // Removing a lock takes no times and no new code, so this case leaves before the code group is
    // switched on below.
    case Radio::Unlock:
        SetDayGroupEnabled(false);
        SetTimeGroupsEnabled(false);
        SetCodeGroupEnabled(false);
        return;
    case Radio::None: return;
    }
    SetCodeGroupEnabled(true);
    // Monthly shows the stored day as a number, or 0 without an entry, while Weekly shows it as
    // text. Switching to Monthly therefore replaces a day that was typed but not stored.
    if (radio == Radio::Monthly) {
        const ChannelLockInfo* lock = m_tuner.m_table.GetLockInfo(m_tuner.m_nBand, m_tuner.GetCurrentChannel());
        m_day->setText(QString::number(lock ? lock->day : 0));
    } else if (radio == Radio::Weekly) {
        ShowWeeklyDay();
    }
}

// Gives None while no button is checked, as happens when the stored type lies outside 1 to 4.
Radio CChannelLockDlg::CheckedRadio() const
{
    for (int i = 0; i < 5; ++i)
        if (m_radios[i]->isChecked()) return static_cast<Radio>(i + 1);
    return Radio::None;
}

// Each helper takes the field's present text and returns the next one, so no count is kept between
// clicks. SpinDay is also told whether Monthly is checked, because the day is written differently
// for the weekly type.
void CChannelLockDlg::Spin(Field field, bool up)
{
    const std::string text = EditOf(field)->text().toStdString();
    std::string next;
    switch (field) {
    case Field::Day: next = lock_form::SpinDay(m_radios[1]->isChecked(), text, up); break;
    case Field::Hour: next = lock_form::SpinHour(text, up); break;
    case Field::Minute: next = lock_form::SpinMinute(text, up); break;
    case Field::Length: next = lock_form::SpinLength(text, up); break;
    default: return;
    }
    EditOf(field)->setText(QString::fromStdString(next));
}

void CChannelLockDlg::OnOK()
{
    // Band and channel are read once, so the lookup here and the store at the end address the same
    // lock even if the tuner moves in between.
    const int band = m_tuner.m_nBand;
    const unsigned char channel = m_tuner.GetCurrentChannel();
    const ChannelLockInfo* stored = m_tuner.m_table.GetLockInfo(band, channel);
    lock_form::Input input;
    input.changeMode = m_nMode == 1;
    input.radio = CheckedRadio();
    input.code = TextOf(m_code, 9);
    input.confirm = TextOf(m_confirm, 9);
    input.day = m_day->text().toStdString();
    input.hour = m_hour->text().toStdString();
    input.minute = m_minute->text().toStdString();
    input.length = m_length->text().toStdString();
    // Without an entry input.stored keeps its default value.
    if (stored) input.stored = *stored;

    lock_form::Outcome outcome = lock_form::PressOk(input);
    // An existing lock is changed or removed only by whoever knows its code.
    if (outcome.store && input.changeMode && !m_bCodeConfirmed) {
        // A refusal leaves before any message or store, with the dialog open and its fields
        // untouched. A success is remembered, so pressing OK again does not ask a second time.
        if (!m_tuner.ConfirmCurrentChannelCode()) return;
        m_bCodeConfirmed = true;
    }
    if (!outcome.message.empty()) Show(outcome.message, outcome.icon);
    // Clearing fires the textChanged handlers, but with an empty password their length tests fail,
    // so the state of OK and the confirmation stays as it was.
    if (outcome.clearCodes) {
        m_code->clear();
        m_confirm->clear();
    }
    if (QLineEdit* edit = EditOf(outcome.focus)) {
        if (outcome.setFocusText) edit->setText(QString::fromStdString(outcome.focusText));
        edit->setFocus();
    }
    // The lock is stored before accept, so a caller waiting on the dialog finds it in the table.
    // Storing and closing are separate answers of the outcome and are tested separately.
    if (outcome.store) m_tuner.m_table.SetLockInfo(band, channel, &outcome.lock);
    if (outcome.action == lock_form::Outcome::Action::Close) accept();
}
