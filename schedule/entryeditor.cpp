/*
 * Edits one scheduled job in a dialog and hands back a changed copy. The constructor fills the
 * controls from the entry, and small handlers then enable, limit or clear fields as the repeat
 * mode, action or source changes. Entry() gathers the controls into a new record on top of the
 * stored one, and accept() completes that record with a file name for recordings, checks it and
 * only then stores it. Combo box indexes and radio button ids are themselves the stored codes, so
 * the order of the choices must match the schedule constants.
 */
#include "schedule/entryeditor.h"

#include "common/window_titles.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "schedule/schedulebook.h"
#include "schedule/strings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

// The day control: a number for monthly jobs, the weekday's name for weekly
// ones and "Daily" for daily ones; the number behind it is the stored day.
class DaySpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

    // Switches range, text and enabled state to the given repeat mode. Day 20 of a monthly job
    // becomes 7 when switched to weekly, and going back to monthly leaves it at 7, as the old day
    // is not remembered.
    void SetRepeat(int repeat)
    {
        // Set first, because the calls below redraw the text through textFromValue, which depends
        // on the mode.
        m_repeat = repeat;
        // A wrapping spin box would take a day past the new end round to
        // 1; a monthly day past 7 becomes Sunday instead.
        const int last = repeat == kScheduleWeekly ? 7 : 31;
        if (value() > last) setValue(last);
        setRange(1, last);
        if (repeat == kScheduleDaily) setValue(1);
        setEnabled(repeat != kScheduleDaily);
        // Neither range nor value may have changed; the text still must.
        setSuffix(QString());
    }

protected:
    QString textFromValue(int value) const override
    {
        if (m_repeat == kScheduleDaily) return QString::fromLatin1(sched::kDailyEditor);
        // The names are indexed from zero: day 3 takes element 2. The bounds test keeps a value
        // outside the week from reading past the table.
        if (m_repeat == kScheduleWeekly && value >= 1 && value <= 7)
            return QString::fromLatin1(sched::kWeekdayNames[static_cast<std::size_t>(value - 1)]);
        return QString::number(value);
    }

    // Reverses textFromValue, so that the spin box gets the same day back from the name it
    // displays.
    int valueFromText(const QString& text) const override
    {
        for (int day = 1; day <= 7; ++day)
            if (text == QLatin1String(sched::kWeekdayNames[static_cast<std::size_t>(day - 1)])) return day;
        if (m_repeat == kScheduleDaily) return 1;
        return text.toInt();
    }

    QValidator::State validate(QString& text, int& pos) const override
    {
        // Weekday names and the daily text are not numbers, and the base class would reject them.
        if (m_repeat != kScheduleMonthly) return QValidator::Acceptable;
        return QSpinBox::validate(text, pos);
    }

private:
    int m_repeat = kScheduleMonthly;
};

namespace {

QSpinBox* NumberSpin(QWidget* parent, int min, int max, int value)
{
    auto* spin = new QSpinBox(parent);
    // The range comes before the value: a new spin box ends at 99, so a length of 120 set first
    // would be cut to 99. A value outside the given range is pulled to its nearest end, an hour of
    // 30 to 23.
    spin->setRange(min, max);
    // Stepping up from minute 59 gives 0.
    spin->setWrapping(true);
    spin->setValue(value);
    return spin;
}

QComboBox* Choices(QWidget* parent, std::initializer_list<const char*> texts, int index)
{
    auto* combo = new QComboBox(parent);
    for (const char* text : texts) combo->addItem(QString::fromLatin1(text));
    // A stored code with no matching choice shows the first one.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
    return combo;
}

}  // namespace

std::unique_ptr<QFileDialog> MakeRecordFileDialog(QWidget* owner)
{
    // A fresh account may not have its videos folder yet; the dialog would
    // then open wherever the program was started. The recording goes there
    // anyway, so the folder is made now.
    const std::filesystem::path folder = quil::VideosDirectory();
    // A failure to create the folder is not reported; the dialog is offered all the same.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    auto dialog = std::make_unique<QFileDialog>(
        owner, QString(), QString::fromStdString((folder / "Capture.avi").string()), QStringLiteral("*.avi (*.avi)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed as "news" comes back as "news.avi".
    dialog->setDefaultSuffix(QStringLiteral("avi"));
    return dialog;
}

CEditAreaDlg::CEditAreaDlg(const ScheduleEntry& entry, QWidget* parent) : QDialog(parent), m_entry(entry)
{
    setWindowTitle(QStringLiteral("Edit Area"));
    m_askFileName = [](QWidget* owner) -> std::optional<std::string> {
        const std::unique_ptr<QFileDialog> dialog = MakeRecordFileDialog(owner);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
        return dialog->selectedFiles().first().toStdString();
    };

    auto* form = new QFormLayout(this);
    m_action = Choices(this, {sched::kActionActive, sched::kActionRecord}, entry.action);
    form->addRow(QStringLiteral("Action"), m_action);

    AddRepeatRows(*form, entry);
    AddTimeRows(*form, entry);
    AddRecordingRows(*form, entry);
    AddButtons(*form);

    // The two actions use different fields: a recording has a quality, an active job a
    // description. These starting states follow the same rules as the change handlers.
    const bool record = m_action->currentIndex() == kScheduleRecord;
    m_quality->setEnabled(record);
    m_description->setEnabled(!record);
    m_channel->setEnabled(m_source->currentIndex() == kScheduleSourceTv);

    // Connected after the controls are filled, so that filling them cannot run OnActionChanged,
    // which would wipe the entry's text.
    connect(m_repeat, &QButtonGroup::idClicked, this, [this](int) { OnRepeatChanged(); });
    connect(m_action, &QComboBox::currentIndexChanged, this, [this](int) { OnActionChanged(); });
    connect(m_source, &QComboBox::currentIndexChanged, this, [this](int) { OnSourceChanged(); });
}

// How the entry repeats, and the day it falls on (a weekday when weekly).
void CEditAreaDlg::AddRepeatRows(QFormLayout& form, const ScheduleEntry& entry)
{
    auto* repeatRow = new QHBoxLayout;
    m_repeat = new QButtonGroup(this);
    const std::pair<const char*, int> modes[] = {
        {"Monthly", kScheduleMonthly}, {"Weekly", kScheduleWeekly}, {"Daily", kScheduleDaily}};
    for (const auto& [text, id] : modes) {
        auto* radio = new QRadioButton(QString::fromLatin1(text), this);
        radio->setObjectName(QString::fromLatin1(text));
        m_repeat->addButton(radio, id);
        repeatRow->addWidget(radio);
    }
    // A repeat code outside the known modes falls back to 0. The fallback must be one of the ids
    // added above, since button() returns null for an unknown id.
    const int repeat = entry.repeat >= kScheduleMonthly && entry.repeat <= kScheduleDaily ? entry.repeat : 0;
    m_repeat->button(repeat)->setChecked(true);
    form.addRow(repeatRow);

    m_day = new DaySpinBox(this);
    m_day->setWrapping(true);
    // The day is first set within the full month and then narrowed by SetRepeat, so a weekly entry
    // stored with day 20 opens at 7.
    m_day->setRange(1, 31);
    m_day->setValue(entry.day);
    m_day->SetRepeat(repeat);
    m_day->setObjectName(QStringLiteral("day"));
    form.addRow(QStringLiteral("Day"), m_day);
}

void CEditAreaDlg::AddTimeRows(QFormLayout& form, const ScheduleEntry& entry)
{
    m_hour = NumberSpin(this, 0, 23, entry.hour);
    form.addRow(QStringLiteral("Hour"), m_hour);
    m_minute = NumberSpin(this, 0, 59, entry.minute);
    form.addRow(QStringLiteral("Minute"), m_minute);
    m_length = NumberSpin(this, 1, 999, entry.length);
    form.addRow(QStringLiteral("Length"), m_length);
}

// Where the picture comes from, then the quality a recording takes and the
// entry's description.
void CEditAreaDlg::AddRecordingRows(QFormLayout& form, const ScheduleEntry& entry)
{
    m_source = Choices(this, {sched::kSourceExtern, sched::kSourceSVideo, sched::kSourceTv}, entry.source);
    form.addRow(QStringLiteral("Source"), m_source);
    m_channel = NumberSpin(this, 1, 125, entry.channel);
    form.addRow(QStringLiteral("Channel"), m_channel);
    m_quality = Choices(this, {sched::kQualityCompressed, sched::kQualityUncompressed}, entry.quality);
    form.addRow(QStringLiteral("Quality"), m_quality);
    m_description = new QLineEdit(QString::fromStdString(std::string(entry.Text())), this);
    // Keeps a typed description within the length of the entry's text field.
    m_description->setMaxLength(static_cast<int>(kScheduleTextMax));
    form.addRow(QStringLiteral("Description"), m_description);
}

void CEditAreaDlg::AddButtons(QFormLayout& form)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form.addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CEditAreaDlg::OnRepeatChanged()
{
    // A monthly day past 7 has no weekday: the weekly range keeps it at 7.
    m_day->SetRepeat(m_repeat->checkedId());
}

void CEditAreaDlg::OnActionChanged()
{
    const bool record = m_action->currentIndex() == kScheduleRecord;
    m_quality->setEnabled(record);
    m_description->setEnabled(!record);
    // The entry has one text field, a file path for a recording and a description for an active
    // job, so text from one action must not carry over to the other.
    m_description->clear();
}

void CEditAreaDlg::OnSourceChanged() { m_channel->setEnabled(m_source->currentIndex() == kScheduleSourceTv); }

ScheduleEntry CEditAreaDlg::Entry() const
{
    // Starting from the stored entry preserves whatever has no control here.
    ScheduleEntry e = m_entry;
    e.action = m_action->currentIndex();
    e.repeat = m_repeat->checkedId();
    e.day = e.repeat == kScheduleDaily ? 1 : m_day->value();
    e.hour = m_hour->value();
    e.minute = m_minute->value();
    e.length = m_length->value();
    e.source = m_source->currentIndex();
    e.channel = m_channel->value();
    e.quality = m_quality->currentIndex();
    // A recording keeps its stored text at this point; accept() replaces it with the chosen path.
    if (e.action == kScheduleActive) e.SetText(m_description->text().toStdString());
    return e;
}

void CEditAreaDlg::accept()
{
    // Works on a copy, so a refused entry leaves m_entry unchanged and the dialog open with the
    // user's input.
    ScheduleEntry e = Entry();
    if (e.action == kScheduleRecord) {
        const std::optional<std::string> path = m_askFileName(this);
        // The file's text field holds 39 characters: a longer path cannot
        // be stored, and a cut one would name another file.
        if (path && !e.SetText(*path)) {
            MessageBox(this, sched::kOutOfRange, kScheduleEditorTitle, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // Cancelling the file dialog does not cancel the edit: the job is stored with the fixed
        // text for a name made from the time.
        if (!path) e.SetText(sched::kFileNameByTime);
    }
    // Checked last, when the text is final too.
    if (!sched::EntryInRange(e)) {
        MessageBox(this, sched::kOutOfRange, kScheduleEditorTitle, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Stored before the dialog closes, because Run reads m_entry once exec has returned.
    m_entry = e;
    QDialog::accept();
}

std::optional<ScheduleEntry> CEditAreaDlg::Run(const ScheduleEntry& entry, QWidget* parent)
{
    CEditAreaDlg dialog(entry, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.m_entry;
}
