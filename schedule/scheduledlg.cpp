/*
 * Shows the job table in a window and turns clicks, keys and buttons into changes to it.
 * CScheduleListCtrl reports row numbers through callbacks, the dialog's handlers hand them to
 * m_book, and afterwards they update the one row concerned or rebuild the list. The code depends
 * on list row and table row having the same number, so the two must change together.
 * m_rememberedRow carries the last pressed row over to OnDelete. Starting, undoing and finishing a
 * save all go through LoadSchedule, which rereads the file.
 */
#include "schedule/scheduledlg.h"

#include "common/messages.h"
#include "common/window_titles.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/windowbus.h"
#include "schedule/entryeditor.h"
#include "schedule/schedulefile.h"
#include "schedule/strings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Sets the drawn image, the list's icon size and the width of the clickable area in
// mousePressEvent, so that they stay in step.
constexpr int kStateImageSize = 16;

// The on/off marks in front of each row, drawn here rather than shipped.
QIcon StateImage(bool on)
{
    QPixmap pixmap(kStateImageSize, kStateImageSize);
    // A new pixmap has undefined content, so it is cleared before anything is painted on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(2, 2, 11, 11);
    if (on) {
        painter.setPen(QPen(QColor(0, 128, 0), 2));
        painter.drawPolyline(QPolygon({QPoint(4, 8), QPoint(7, 11), QPoint(12, 4)}));
    }
    return QIcon(pixmap);
}

// The program's icon: a clock face.
QIcon ProgramIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 128), 2));
    painter.setBrush(QColor(255, 255, 224));
    painter.drawEllipse(QRect(2, 2, 28, 28));
    // The two hands start at the centre (16, 16), one pointing up and a shorter one to the right:
    // three o'clock.
    painter.drawLine(16, 16, 16, 7);
    painter.drawLine(16, 16, 23, 16);
    return QIcon(pixmap);
}

}  // namespace

// The list of jobs. It tells which row a press, a double-click or Delete
// concerns, and whether the press hit the row's on/off mark.
class CScheduleListCtrl : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    // Each callback may be left unset; the event handlers test before calling. A row of -1 means
    // the press hit no entry.
    std::function<void(int row, bool onStateImage)> onClick;
    std::function<void(int row)> onDoubleClick;
    std::function<void()> onDeleteKey;

    int RowAt(const QPoint& pos) const
    {
        QTreeWidgetItem* item = itemAt(pos);
        return item ? indexOfTopLevelItem(item) : -1;
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base class goes first, so the selection has already moved when onClick runs.
        QTreeWidget::mousePressEvent(event);
        if (event->button() != Qt::LeftButton) return;
        const QPoint pos = event->position().toPoint();
        const int row = RowAt(pos);
        bool onStateImage = false;
        if (row >= 0) {
            // Taking the cell's position from the view keeps the test right when the list is
            // scrolled sideways. With the cell at x = 0, positions up to 19 count as the mark: 16
            // for the image and 4 for a margin.
            const QRect cell = visualRect(indexFromItem(topLevelItem(row), 0));
            onStateImage = pos.x() < cell.left() + kStateImageSize + 4;
        }
        // Reported for empty space too, which lets the dialog forget the remembered row.
        if (onClick) onClick(row, onStateImage);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        QTreeWidget::mouseDoubleClickEvent(event);
        // Qt delivers the first press before the double-click, so onClick has already run for it.
        if (event->button() == Qt::LeftButton && onDoubleClick) onDoubleClick(RowAt(event->position().toPoint()));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Delete && onDeleteKey) {
            onDeleteKey();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }
};

CScheduleDlg::CScheduleDlg(std::filesystem::path file, QWidget* parent) : QDialog(parent), m_file(std::move(file))
{
    setWindowTitle(QString::fromLatin1(kScheduleEditorTitle));
    setWindowIcon(ProgramIcon());
    // The default editor; SetRunEditor can put another function in its place.
    m_runEditor = [](const ScheduleEntry& entry, QWidget* owner) { return CEditAreaDlg::Run(entry, owner); };

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(CreateList(), 1);
    layout->addLayout(CreateButtonColumn());

    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, [this] { OnTimer(); });
    m_clock->start();
    // Fills the date and time at once instead of leaving them blank for the first second.
    // CreateButtonColumn must have run, as it creates both fields.
    OnTimer();

    // Comes last because it fills the list built above and may open a message over the window.
    LoadSchedule();
}

// The jobs, one row each, with the columns the schedule file has always shown.
QTreeWidget* CScheduleDlg::CreateList()
{
    m_list = new CScheduleListCtrl(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setIconSize(QSize(kStateImageSize, kStateImageSize));
    m_list->setHeaderLabels({"Day", "Time", "Length", "Source", "Action", "Quality", "Description"});
    // The widths add up to 424, which leaves 56 of the minimum width of 480 for the frame and a
    // scroll bar.
    const int widths[] = {50, 50, 45, 50, 50, 80, 99};
    for (int i = 0; i < 7; ++i) m_list->setColumnWidth(i, widths[i]);
    // Header clicks go to m_book, and the widget's own sorting stays off: if the widget reordered
    // its rows, their numbers would no longer match the table.
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setSortIndicatorShown(false);
    m_list->setMinimumSize(480, 300);

    m_list->onClick = [this](int row, bool onStateImage) { OnClickList(row, onStateImage); };
    m_list->onDoubleClick = [this](int row) { OnEdit(row); };
    m_list->onDeleteKey = [this] {
        if (m_rememberedRow >= 0) OnDelete();
    };
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) { OnColumnClickList(column); });
    return m_list;
}

// The commands down the side, and under them the date and time the jobs run by.
QVBoxLayout* CScheduleDlg::CreateButtonColumn()
{
    auto* buttons = new QVBoxLayout;
    const auto addButton = [&](const char* text, void (CScheduleDlg::*handler)()) {
        auto* button = new QPushButton(QString::fromLatin1(text), this);
        // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would
        // then take Enter away from Add.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(button);
        return button;
    };
    QPushButton* add = addButton("&Add", &CScheduleDlg::OnAdd);
    add->setDefault(true);  // Enter adds a job
    addButton("&Delete", &CScheduleDlg::OnDelete);
    addButton("Delete &All", &CScheduleDlg::OnDeleteAll);
    addButton("&Save", &CScheduleDlg::OnSave);
    m_undo = addButton("&Undo", &CScheduleDlg::OnUndo);
    // Enabled by the handlers once a change has gone through, and disabled again by a successful
    // save.
    m_undo->setEnabled(false);
    // Exit takes the same route as Escape and closing the window, so they all ask the same
    // question.
    addButton("&Exit", &CScheduleDlg::reject);
    buttons->addStretch();
    m_date = new QLineEdit(this);
    m_time = new QLineEdit(this);
    for (QLineEdit* edit : {m_date, m_time}) {
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignCenter);
        // Keeps the two fields out of the tab order.
        edit->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(edit);
    }
    return buttons;
}

QTreeWidget* CScheduleDlg::List() const { return m_list; }

bool CScheduleDlg::Ask(const char* text)
{
    // Anything but an explicit Yes counts as a refusal.
    return MessageBox(this, text, kScheduleEditorTitle, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CScheduleDlg::Tell(const char* text) { MessageBox(this, text, kScheduleEditorTitle, MB_OK | MB_ICONEXCLAMATION); }

void CScheduleDlg::LoadSchedule()
{
    ScheduleTable table{};
    switch (sched::ReadScheduleFile(m_file, table)) {
    case quil::FileRead::Ok: m_book.Load(table); break;
    // A first start has no schedule yet: nothing to complain about.
    case quil::FileRead::Missing: m_book.LoadEmpty(); break;
    case quil::FileRead::Damaged:
        // Outlives the empty table loaded below, so that OnSave knows to move the unreadable file
        // away before writing.
        m_fileDamaged = true;
        Tell(sched::kCannotLoad);
        m_book.LoadEmpty();
        break;
    }
    FillList();
}

void CScheduleDlg::FillList()
{
    // A rebuilt list shows no selection, so no row is remembered either:
    // Delete would otherwise remove whatever entry now sits at that row.
    m_rememberedRow = -1;
    m_list->clear();
    for (std::size_t i = 0; i < m_book.Count(); ++i) {
        m_list->addTopLevelItem(new QTreeWidgetItem);
        ShowRow(static_cast<int>(i));
    }
}

void CScheduleDlg::ShowRow(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    // A row the list does not have is ignored.
    if (!item) return;
    const sched::ScheduleRow texts = sched::FormatRow(m_book.At(static_cast<std::size_t>(row)));
    // The order must match the header labels set in CreateList. The pointers refer to `texts`,
    // which lives until the end of the function.
    const std::string* columns[] = {&texts.day,    &texts.time,    &texts.length,     &texts.source,
                                    &texts.action, &texts.quality, &texts.description};
    for (int c = 0; c < 7; ++c) item->setText(c, QString::fromStdString(*columns[c]));
    item->setIcon(0, StateImage(texts.on));
    // The state image shares the Day column with the text: widen the column
    // rather than cut the day short.
    const QAbstractItemView* view = m_list;
    // Goes through the base class because QTreeView makes sizeHintForColumn protected. The column
    // only ever grows here.
    if (view->sizeHintForColumn(0) > m_list->columnWidth(0)) m_list->setColumnWidth(0, view->sizeHintForColumn(0));
}

void CScheduleDlg::OnTimer()
{
    // One reading serves both fields, so date and time cannot come from different sides of
    // midnight.
    const std::tm now = quil::CurrentClock().LocalNow();
    m_date->setText(QString::fromStdString(sched::FormatClockDate(now)));
    m_time->setText(QString::fromStdString(sched::FormatClockTime(now)));
}

void CScheduleDlg::OnAdd()
{
    const std::optional<ScheduleEntry> entry = m_runEditor(sched::NewEntryDefaults(), this);
    // Cancelling leaves the table and its changed flag as they were.
    if (!entry) return;
    switch (m_book.Add(*entry, quil::CurrentClock().LocalNow())) {
    case sched::AddResult::Conflict: Tell(sched::kDataExists); return;
    case sched::AddResult::Full: Tell(sched::kOutOfRange); return;
    case sched::AddResult::Added: break;
    }
    // The book appends at the end, so the list does too: the fourth job becomes row 3 in both.
    m_list->addTopLevelItem(new QTreeWidgetItem);
    ShowRow(static_cast<int>(m_book.Count()) - 1);
    m_undo->setEnabled(true);
}

void CScheduleDlg::OnEdit(int row)
{
    // Covers -1 from a double-click on empty space as well as a row past the last job.
    if (row < 0 || static_cast<std::size_t>(row) >= m_book.Count()) {
        OnAdd();
        return;
    }
    const std::optional<ScheduleEntry> entry = m_runEditor(m_book.At(static_cast<std::size_t>(row)), this);
    if (!entry) return;
    // The row was checked above, so false here means a clash.
    if (!m_book.Edit(static_cast<std::size_t>(row), *entry, quil::CurrentClock().LocalNow())) {
        Tell(sched::kDataExists);
        return;
    }
    ShowRow(row);
    m_undo->setEnabled(true);
}

void CScheduleDlg::OnDelete()
{
    const int row = m_rememberedRow;
    // Forgotten before the question is asked: after either answer a new click is needed, and
    // pressing Delete again cannot remove the entry that moved up.
    m_rememberedRow = -1;
    if (row < 0 || static_cast<std::size_t>(row) >= m_book.Count()) return;
    if (!Ask(sched::kAskDelete)) return;
    m_book.Delete(static_cast<std::size_t>(row));
    // takeTopLevelItem only detaches the item and hands over its ownership, so it is deleted here.
    // The rows below move up just as the entries in the book do.
    delete m_list->takeTopLevelItem(row);
    m_undo->setEnabled(true);
}

void CScheduleDlg::OnDeleteAll()
{
    if (!Ask(sched::kAskDeleteAll)) return;
    m_book.DeleteAll();
    m_list->clear();
    m_undo->setEnabled(true);
}

void CScheduleDlg::OnSave()
{
    // The unreadable file is kept under another name, not saved over.
    if (m_fileDamaged) {
        std::error_code ec;
        // symlink_status does not follow links, so a link with a missing target still counts as
        // present. A file that has gone needs no moving; one that cannot be moved stops the save,
        // leaving it in place.
        if (std::filesystem::symlink_status(m_file, ec).type() != std::filesystem::file_type::not_found &&
            quil::MoveDamagedFileAside(m_file).empty()) {
            Tell(sched::kCannotSave);
            return;
        }
        // Cleared before the write, so if that fails the next attempt does not move a file again.
        m_fileDamaged = false;
    }
    // The write has to succeed before the tray companion is told to reload, or it would read the
    // old table.
    if (!sched::WriteScheduleFile(m_file, m_book.Table())) {
        Tell(sched::kCannotSave);
        return;
    }
    // Without the tray companion running there is nobody to tell.
    if (const quil::WindowHandle tray = quil::FindWindow(kTrayTitle)) quil::SendMessage(tray, WM_SCHEDULE_RELOAD, 0, 0);
    m_undo->setEnabled(false);
    // Rereading shows what is really in the file and, through Load, clears the changed flag.
    LoadSchedule();
}

// Goes back to the file as last saved, dropping all changes since in one step.
void CScheduleDlg::OnUndo() { LoadSchedule(); }

void CScheduleDlg::OnClickList(int row, bool onStateImage)
{
    // Stored even when it is -1, so a press on empty space leaves Delete nothing to act on.
    m_rememberedRow = row;
    if (row < 0 || !onStateImage) return;
    if (m_book.Toggle(static_cast<std::size_t>(row))) {
        ShowRow(row);
        m_undo->setEnabled(true);
    }
}

void CScheduleDlg::OnColumnClickList(int column)
{
    m_book.ClickColumn(column);
    // Sorting can move any entry, so the whole list is rebuilt, which also drops the remembered
    // row.
    FillList();
}

void CScheduleDlg::reject()
{
    // Returning without calling the base class keeps the window open.
    if (!Ask(m_book.Changed() ? sched::kAskExitUnsaved : sched::kAskExit)) return;
    m_clock->stop();
    QDialog::reject();
}
