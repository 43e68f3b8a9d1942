/*
 * Builds the channel setup window, its channel list and the small name and group editors, and
 * turns clicks, keys and slider moves into calls on one ChannelSetupLogic object. The list emits
 * signals carrying a row; the dialog's slots hand that row to the logic and then redraw rows,
 * selection and values from the logic's answers. The logic is opened in the constructor before the
 * widgets are filled, and closed once, from done or else from the destructor. A quick scan runs
 * inside its slot and processes events after each reported channel, so a Stop click or a close
 * request arrives while that slot is still active.
 */
#include "tv/channels/channel_setup_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/msgbox.h"
#include "tv/channels/channel_strings.h"
#include "tv/channels/password_dialogs.h"
#include "tv/channels/remap_dialogs.h"
#include "tv/channels/scan_dialogs.h"
#include "tv/channels/tv_tuner.h"
#include "tv/channels/video_standard_dialog.h"

namespace {
QString Latin(const std::string& text) { return QString::fromLatin1(text.c_str()); }

// The transparent icon has the list's 16 x 16 icon size, so channel numbers line up whether or not
// the row carries the mark.
QIcon MembershipIcon(bool member)
{
    if (member) return QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

QPushButton* Button(const char* text, int id, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::number(id));
    // QDialog makes its push buttons auto-default; turning that off keeps a focused button from
    // taking Enter away from the one set as default.
    button->setAutoDefault(false);
    return button;
}
}  // namespace

void ChannelSetupOpeners::RunAllChannelScan(CTVTuner& tuner, QWidget* parent)
{
    CAllChannelScanDlg dialog(tuner, parent);
    dialog.exec();
}

void ChannelSetupOpeners::RunRemapping(CTVTuner& tuner, QWidget* parent)
{
    CReMappingDlg dialog(tuner, parent);
    dialog.exec();
}

void ChannelSetupOpeners::RunVideoStandardSetup(CTVTuner& tuner, QWidget* parent)
{
    CVideoStandardDlg dialog(tuner.Owner(), parent);
    dialog.exec();
}

// ---------------------------------------------------------------- the list

CChannelListCtrl::CChannelListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("1142"));
    setColumnCount(3);
    setHeaderLabels({QString::fromLatin1(setup_text::kColumnNumber), QString::fromLatin1(setup_text::kLock),
                     QString::fromLatin1(setup_text::kColumnName)});
    setColumnWidth(0, 50);
    setColumnWidth(1, 50);
    setColumnWidth(2, 125);
    header()->setSectionsClickable(false);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    setSortingEnabled(false);
}

// Needs rows in channel order from 1 without gaps. Each pass adds one empty item, and ShowRow then
// finds its item by channel number: the row of channel 3 is filled only because three items exist
// by then.
void CChannelListCtrl::Fill(const std::vector<ChannelSetupRow>& rows)
{
    clear();
    for (const ChannelSetupRow& row : rows) {
        auto* item = new QTreeWidgetItem(this);
        Q_UNUSED(item);
        ShowRow(row);
    }
}

void CChannelListCtrl::ShowRow(const ChannelSetupRow& row)
{
    // Channel 1 sits at index 0. An index outside the list gives null, and the row is then
    // ignored.
    QTreeWidgetItem* item = topLevelItem(row.channel - 1);
    if (!item) return;
    item->setIcon(0, MembershipIcon(row.member));
    item->setData(0, Qt::UserRole, row.member);
    item->setText(0, Latin(row.number));
    item->setText(1, Latin(row.lock));
    item->setText(2, Latin(row.name));
}

void CChannelListCtrl::SelectRow(int row)
{
    QTreeWidgetItem* item = row >= 0 ? topLevelItem(row) : nullptr;
    if (!item) {
        // Clearing the selection alone is not enough: paintEvent frames the current item, so the
        // blue frame would stay on the old row.
        clearSelection();
        setCurrentItem(nullptr);
        scrollToTop();
        return;
    }
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
}

int CChannelListCtrl::RowAt(QPoint pos) const
{
    // The list is flat, so the model row is also the top-level item index. A point below the last
    // row gives -1.
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

void CChannelListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (topLevelItemCount() == 0) return;
    const QPoint pos = event->position().toPoint();
    const int row = RowAt(pos);
    // The base class runs before Tune is emitted, so the pressed row is already selected when the
    // slot runs, and a slot that is refused the channel can move the selection back.
    QTreeWidget::mousePressEvent(event);
    m_nColumnHit = pos.x() < columnWidth(0) ? 0 : 1;
    if (row >= 0 && event->button() == Qt::LeftButton) emit Tune(row, false);
}

// Qt sends a normal press before the double click, so Tune has already been emitted for the row
// when one of these actions starts. The base handler is not called, which keeps Qt's own
// double-click handling out of the way.
void CChannelListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (topLevelItemCount() == 0) return;
    const QPoint pos = event->position().toPoint();
    const int row = RowAt(pos);
    if (row < 0 || event->button() != Qt::LeftButton) return;
    // With the initial widths of 50, 50 and 125, lockEnd is 100: x from 0 to 49 toggles the group
    // mark, 50 to 100 edits the lock, and 101 onwards renames.
    const int lockEnd = columnWidth(0) + columnWidth(1);
    if (pos.x() < columnWidth(0)) {
        m_nColumnHit = 0;
        emit ToggleGroup(row);
    } else if (pos.x() <= lockEnd) {
        m_nColumnHit = 1;
        emit Lock(row);
    } else {
        m_nColumnHit = 1;
        const QRect cell = visualItemRect(topLevelItem(row));
        // The rename popup is a window of its own and is placed in screen coordinates, so the left
        // edge of the name cell is converted from viewport coordinates first.
        emit Rename(row, viewport()->mapToGlobal(QPoint(lockEnd, cell.top())));
    }
}

void CChannelListCtrl::keyPressEvent(QKeyEvent* event)
{
    if (topLevelItemCount() == 0) return;
    // The base class moves the current row first, so Down on row 4 emits Tune for row 5. A key
    // that moves nothing still emits it, with the unchanged row.
    QTreeWidget::keyPressEvent(event);
    const QModelIndex index = currentIndex();
    if (index.isValid()) emit Tune(index.row(), true);
}

void CChannelListCtrl::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    QTreeWidgetItem* item = currentItem();
    if (!item) return;
    const QRect cell = visualItemRect(item);
    // A row whose top edge is scrolled out of view gets no frame, even if its lower part still
    // shows.
    if (cell.top() < 0) return;
    QPainter painter(viewport());
    painter.setPen(QColor(0, 0, 255));
    // drawRect with a one-pixel pen covers one pixel more than the given width and height, hence
    // the -1. With the initial widths the frame starts at x = 50 and is given 50 + 125 - 1 = 174,
    // so it fills exactly the 175 pixels of the lock and name columns.
    painter.drawRect(QRect(columnWidth(0), cell.top(), columnWidth(1) + columnWidth(2) - 1, cell.height() - 1));
}

// ------------------------------------------------------ the name editor

CInPlaceEditDlg::CInPlaceEditDlg(QPoint at, const std::string& name, QWidget* parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    m_edit = new QLineEdit(Latin(name.substr(0, kMaxChannelNameEdit)), this);
    m_edit->setObjectName(QStringLiteral("1152"));
    m_edit->setMaxLength(kMaxChannelNameEdit);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    // 125 is the width the list first gives its name column, so the field covers the cell it
    // edits.
    setFixedSize(125, m_edit->sizeHint().height());
    move(at);
    // Typing goes into the name at once, without a click into the field.
    setFocusProxy(m_edit);
    m_edit->setFocus();
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::returnPressed, this, &QDialog::accept);
}

void CInPlaceEditDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus requested in the constructor comes before the window exists on screen, so activation
    // and focus are asked for again once it is shown.
    activateWindow();
    m_edit->setFocus(Qt::PopupFocusReason);
}

void CInPlaceEditDlg::keyPressEvent(QKeyEvent* event)
{
    // Must be set before the base class call: QDialog answers Escape with reject, which runs done,
    // and done reads this flag to choose the result.
    if (event->key() == Qt::Key_Escape) m_bEscaped = true;
    QDialog::keyPressEvent(event);
}

// accept, reject and closing the window all end here. The result code passed in is ignored; the
// Escape flag alone decides.
void CInPlaceEditDlg::done(int)
{
    // Hiding the popup takes the focus from the field, which ends nothing
    // a second time.
    if (m_bEnded) return;
    m_bEnded = true;
    // Only Escape leaves the name as it was; Enter and every other way out
    // (a click elsewhere closes the popup) keep what was typed.
    QDialog::done(m_bEscaped ? Rejected : Accepted);
}

bool CInPlaceEditDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Clicking elsewhere keeps what was typed, as Enter does.
    if (watched == m_edit && event->type() == QEvent::FocusOut && isVisible()) accept();
    return QDialog::eventFilter(watched, event);
}

std::string CInPlaceEditDlg::Text() const { return m_edit->text().left(kMaxChannelNameEdit).toStdString(); }

// ------------------------------------------------------ the group dialog

CChannelGroupDlg::CChannelGroupDlg(const ChannelSetupLogic& logic, int renameIndex, const std::string& name, int source,
                                   QWidget* parent)
    : QDialog(parent), m_logic(logic), m_nRenameIndex(renameIndex)
{
    setWindowTitle(QString::fromLatin1(setup_text::kGroupTitle));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("TV Source :"), this), 0, 0);
    m_air = new QRadioButton(QStringLiteral("Air"), this);
    m_air->setObjectName(QStringLiteral("1149"));
    m_cable = new QRadioButton(QStringLiteral("Cable"), this);
    m_cable->setObjectName(QStringLiteral("1150"));
    layout->addWidget(m_air, 0, 1);
    layout->addWidget(m_cable, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("Channel Name :"), this), 1, 0);
    m_name = new QLineEdit(Latin(name), this);
    m_name->setObjectName(QStringLiteral("1151"));
    layout->addWidget(m_name, 1, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons, 2, 0, 1, 3);
    (source == CHANNEL_BAND_CABLE ? m_cable : m_air)->setChecked(true);
    // A negative index means a new group. When renaming, the source buttons are locked but still
    // show the source passed in, so Source() keeps returning it.
    m_air->setEnabled(renameIndex < 0);
    m_cable->setEnabled(renameIndex < 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &CChannelGroupDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::string CChannelGroupDlg::Name() const { return m_name->text().toStdString(); }
int CChannelGroupDlg::Source() const { return m_cable->isChecked() ? CHANNEL_BAND_CABLE : CHANNEL_BAND_AIR; }

// Ok is connected here and not straight to accept, so a refused name leaves the dialog open with
// the typed text in place and the focus back in the field.
void CChannelGroupDlg::OnOK()
{
    switch (m_logic.CheckGroupName(Name(), m_nRenameIndex)) {
    case ChannelSetupLogic::GroupName::TooLong: {
        const std::string text =
            "Please enter no more than " + std::to_string(m_logic.GroupNameLimit()) + " characters.";
        MessageBox(nullptr, text.c_str(), setup_text::kGroupTitle, MB_OK | MB_ICONEXCLAMATION);
        m_name->setFocus();
        return;
    }
    case ChannelSetupLogic::GroupName::Duplicate:
        MessageBox(nullptr, setup_text::kDuplicateGroup, setup_text::kGroupTitle, MB_OK | MB_ICONEXCLAMATION);
        m_name->setFocus();
        return;
    case ChannelSetupLogic::GroupName::Accepted: accept(); return;
    }
}

// ---------------------------------------------------- the setup dialog

CChannelSetupDlg::CChannelSetupDlg(CTVTuner& tuner, ChannelSetupOpeners& openers, QWidget* parent)
    : QDialog(parent), m_tuner(tuner), m_openers(openers),
      m_logic(tuner, &openers, [this](CTVTuner& t, bool confirmed) {
          // The editor is looked up at the time of the call, so SetLockEditor takes effect
          // although the logic received this function during construction. Without a replacement
          // the normal lock dialog runs.
          if (m_lockEditor) {
              m_lockEditor(t, confirmed);
              return;
          }
          CChannelLockDlg dialog(t, confirmed, this);
          dialog.exec();
      })
{
    setWindowTitle(QString::fromLatin1(setup_text::kTitle));
    m_list = new CChannelListCtrl(this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(CreateGroupBox(), 0, 0);
    layout->addWidget(CreateFineTuneBox(), 1, 0);
    m_standardBox = CreateStandardBox();
    layout->addWidget(m_standardBox, 2, 0);
    layout->addWidget(m_list, 3, 0);
    layout->addWidget(CreateSetupButtons(), 0, 1, 4, 1);

    connect(m_list, &CChannelListCtrl::Tune, this, &CChannelSetupDlg::OnChListTune);
    connect(m_list, &CChannelListCtrl::Rename, this, &CChannelSetupDlg::OnChListRename);
    connect(m_list, &CChannelListCtrl::ToggleGroup, this, &CChannelSetupDlg::OnChListToggleGroup);
    connect(m_list, &CChannelListCtrl::Lock, this, &CChannelSetupDlg::OnChListLock);

    // Must precede the filling below, which reads groups, rows and the fine-tune value from the
    // logic.
    m_logic.Open();
    FillGroups();
    m_fine->setValue(m_logic.FineTuneValue());
    Refill(true);
    // A tuner without an owner counts as tuner input. With another input selected, the channel
    // controls are switched off below, while the other setup buttons and Exit stay usable.
    const bool tunerInput = !m_tuner.Owner() || m_tuner.Owner()->VideoSourceIndex() == kTunerVideoSourceIndex;
    // Comes before the disabling because it sets the enabled state of some of the same buttons and
    // would switch them on again.
    ShowValues();
    if (!tunerInput)
        for (QWidget* w : std::initializer_list<QWidget*>{m_group, m_scan, m_insert, m_delete, m_rename, m_remap,
                                                          m_fine, m_pal, m_secam, m_list, m_allScan})
            w->setEnabled(false);
}

CChannelSetupDlg::~CChannelSetupDlg()
{
    // Covers a dialog destroyed without passing through done; the flag keeps the logic from being
    // closed twice.
    if (!m_bClosed) m_logic.Close(m_bExit);
}

void CChannelSetupDlg::SetLockEditor(ChannelSetupLogic::LockEditor editor) { m_lockEditor = std::move(editor); }

QGroupBox* CChannelSetupDlg::CreateGroupBox()
{
    auto* box = new QGroupBox(QStringLiteral("Channel Group"), this);
    auto* layout = new QGridLayout(box);
    m_group = new QComboBox(box);
    m_group->setObjectName(QStringLiteral("1132"));
    m_scan = Button(setup_text::kScan, 1133, box);
    m_remap = Button("Remap", 1134, box);
    m_insert = Button("Insert", 1135, box);
    m_delete = Button("Delete", 1136, box);
    m_rename = Button("Rename", 1137, box);
    layout->addWidget(m_group, 0, 0, 1, 3);
    layout->addWidget(m_scan, 1, 0);
    layout->addWidget(m_remap, 1, 1);
    layout->addWidget(m_insert, 2, 0);
    layout->addWidget(m_delete, 2, 1);
    layout->addWidget(m_rename, 2, 2);
    // activated fires only for a choice by the user, so setting the index from FillGroups or
    // ShowValues does not come back as a group change.
    connect(m_group, &QComboBox::activated, this, &CChannelSetupDlg::OnSelChangeGroup);
    connect(m_scan, &QPushButton::clicked, this, &CChannelSetupDlg::OnScan);
    connect(m_remap, &QPushButton::clicked, this, [this] {
        m_openers.RunRemapping(m_tuner, this);
        // The remapping dialog works on the tuner and not through m_logic, so the logic is
        // reloaded before the list is rebuilt from it.
        m_logic.Reload();
        Refill(true);
    });
    connect(m_insert, &QPushButton::clicked, this, &CChannelSetupDlg::OnInsertGroup);
    connect(m_delete, &QPushButton::clicked, this, &CChannelSetupDlg::OnDeleteGroup);
    connect(m_rename, &QPushButton::clicked, this, &CChannelSetupDlg::OnRenameGroup);
    return box;
}

QGroupBox* CChannelSetupDlg::CreateFineTuneBox()
{
    auto* box = new QGroupBox(QStringLiteral("Fine Tune"), this);
    auto* layout = new QHBoxLayout(box);
    m_fine = new QScrollBar(Qt::Horizontal, box);
    m_fine->setObjectName(QStringLiteral("1139"));
    m_fine->setRange(-kFineTuneLimit, kFineTuneLimit);
    m_fine->setSingleStep(1);
    m_fine->setPageStep(kFineTunePage);
    m_fineText = new QLabel(QStringLiteral("00"), box);
    m_fineText->setObjectName(QStringLiteral("1138"));
    layout->addWidget(m_fine, 1);
    layout->addWidget(m_fineText);
    // actionTriggered reports the user's actions and stays silent on setValue, so ShowValues can
    // move the slider without causing another fine-tune step.
    connect(m_fine, &QScrollBar::actionTriggered, this, &CChannelSetupDlg::OnFineTune);
    return box;
}

QGroupBox* CChannelSetupDlg::CreateStandardBox()
{
    auto* box = new QGroupBox(QStringLiteral("Video Standard"), this);
    auto* layout = new QHBoxLayout(box);
    m_pal = new QRadioButton(QStringLiteral("PAL"), box);
    m_pal->setObjectName(QStringLiteral("1140"));
    m_secam = new QRadioButton(QStringLiteral("SECAM"), box);
    m_secam->setObjectName(QStringLiteral("1141"));
    layout->addWidget(m_pal);
    layout->addWidget(m_secam);
    // clicked, unlike toggled, is not emitted by setChecked, so showing the logic's standard does
    // not choose it again.
    connect(m_pal, &QRadioButton::clicked, this, [this] {
        m_logic.ChooseStandard(false);
        ShowValues();
    });
    connect(m_secam, &QRadioButton::clicked, this, [this] {
        m_logic.ChooseStandard(true);
        ShowValues();
    });
    return box;
}

QWidget* CChannelSetupDlg::CreateSetupButtons()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    m_allScan = Button("All Channel Scan", 1143, column);
    m_standard = Button("Video Standard Setup", 1144, column);
    m_buffer = Button("Video Buffer Setup", 1145, column);
    m_color = Button("Color Adjust", 1146, column);
    m_frame = Button("TV Frame", 1147, column);
    m_sequence = Button("Image Sequence Capture", 1149, column);
    m_exit = Button("Exit", 1148, column);
    // Enter presses Exit, which ends the dialog through OnExit and so with m_bExit set.
    m_exit->setDefault(true);
    for (QPushButton* b : {m_allScan, m_standard, m_buffer, m_color, m_frame, m_sequence}) layout->addWidget(b);
    layout->addStretch(1);
    layout->addWidget(m_exit);
    connect(m_allScan, &QPushButton::clicked, this, [this] {
        if (MessageBox(nullptr, setup_text::kAllScanWarning, channel_text::kCaption, MB_YESNO | MB_ICONEXCLAMATION) !=
            IDYES)
            return;
        m_openers.RunAllChannelScan(m_tuner, this);
        // The scan ran outside m_logic, so the current channel is tuned again before the rows are
        // read; the result decides whether its row gets selected.
        Refill(m_logic.RetuneCurrent());
    });
    connect(m_standard, &QPushButton::clicked, this, [this] { m_openers.RunVideoStandardSetup(m_tuner, this); });
    connect(m_buffer, &QPushButton::clicked, this, [this] { m_openers.RunVideoBufferSetup(this); });
    connect(m_color, &QPushButton::clicked, this, [this] { m_openers.RunColorAdjust(this); });
    connect(m_frame, &QPushButton::clicked, this, [this] { m_openers.RunSelectSkin(this); });
    connect(m_sequence, &QPushButton::clicked, this, [this] { m_openers.RunImageSequenceCapture(this); });
    connect(m_exit, &QPushButton::clicked, this, &CChannelSetupDlg::OnExit);
    return column;
}

void CChannelSetupDlg::FillGroups()
{
    // Entries go in the logic's order, because the box index is passed to SelectGroup as the group
    // index. Clearing drops the current entry, so it is set again at the end.
    m_group->clear();
    for (const std::string& name : m_logic.GroupNames()) m_group->addItem(Latin(name));
    m_group->setCurrentIndex(m_logic.Group());
}

void CChannelSetupDlg::Refill(bool select)
{
    // Filling deletes the old items and their selection, so the row can be selected only
    // afterwards. Without select, -1 leaves no row chosen and scrolls to the top.
    m_list->Fill(m_logic.Rows());
    m_list->SelectRow(select ? m_logic.CurrentRow() : -1);
    ShowValues();
}

void CChannelSetupDlg::ShowValues()
{
    // Remapping and both scans are offered for built-in groups only.
    const bool builtIn = !m_logic.IsUserGroup();
    for (QWidget* w : std::initializer_list<QWidget*>{m_remap, m_allScan, m_scan}) w->setEnabled(builtIn);
    // Without per-channel PAL/SECAM (NTSC tables) the box would stand empty.
    m_standardBox->setVisible(m_logic.PalSecamShown());
    m_pal->setVisible(m_logic.PalSecamShown());
    m_secam->setVisible(m_logic.PalSecamShown());
    m_pal->setEnabled(m_logic.PalSecamEnabled());
    m_secam->setEnabled(m_logic.PalSecamEnabled());
    (m_logic.IsSecam() ? m_secam : m_pal)->setChecked(true);
    m_fine->setValue(m_logic.FineTuneValue());
    m_fineText->setText(Latin(m_logic.FineTuneText()));
    m_group->setCurrentIndex(m_logic.Group());
}

void CChannelSetupDlg::OnChListTune(int row, bool)
{
    // The click or key has already moved the selection, so a refused channel needs it put back on
    // the row the logic still holds as current.
    if (m_logic.TuneRow(row) == ChannelSetupLogic::Tune::Refused) m_list->SelectRow(m_logic.CurrentRow());
    ShowValues();
}

void CChannelSetupDlg::OnChListRename(int row, QPoint at)
{
    if (!m_logic.BeginRename(row)) {
        m_list->SelectRow(m_logic.CurrentRow());
        return;
    }
    CInPlaceEditDlg editor(at, m_logic.Row(row).name, this);
    // Escape ends the test before Rename is called. The row is redrawn from the logic, so it shows
    // the name as stored, not as typed.
    if (editor.exec() == QDialog::Accepted && m_logic.Rename(row, editor.Text())) m_list->ShowRow(m_logic.Row(row));
    ShowValues();
}

void CChannelSetupDlg::OnChListToggleGroup(int row)
{
    if (m_logic.ToggleMember(row)) m_list->ShowRow(m_logic.Row(row));
    // The double click selected the row it hit; the selection goes back to the current channel,
    // whichever row was toggled.
    m_list->SelectRow(m_logic.CurrentRow());
    ShowValues();
}

void CChannelSetupDlg::OnChListLock(int row)
{
    m_logic.EditLock(row);
    m_list->ShowRow(m_logic.Row(row));
    m_list->SelectRow(m_logic.CurrentRow());
    ShowValues();
}

void CChannelSetupDlg::OnSelChangeGroup(int index)
{
    // The box also reports the user picking the entry already shown; that must not select the
    // group and rebuild the list again.
    if (index == m_logic.Group()) return;
    const bool shown = m_logic.SelectGroup(index);
    Refill(shown);
}

void CChannelSetupDlg::OnScan()
{
    // The same button starts and stops. While a scan runs, its click is delivered by processEvents
    // inside the first call, so this nested call just asks for the stop and the first call does
    // the tidying up after QuickScan returns.
    if (m_logic.IsScanning()) {
        m_logic.StopScan();
        return;
    }
    m_scan->setText(QString::fromLatin1(setup_text::kStop));
    EnableControls(false);
    // Kept in a local because events handled during the scan may end the tuner, and members of
    // this dialog must not be touched before the token is checked.
    auto alive = m_tuner.AliveToken();
    m_logic.QuickScan([this](unsigned char channel, bool) {
        // Rows count from 0 and channels from 1: channel 2 redraws and selects row 1.
        m_list->ShowRow(m_logic.Row(channel - 1));
        m_list->SelectRow(channel - 1);
        // Lets the changed row be painted and the Stop click or a close request come through while
        // the scan holds this thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    });
    if (!*alive) return;
    EnableControls(true);
    m_scan->setText(QString::fromLatin1(setup_text::kScan));
    Refill(true);
}

void CChannelSetupDlg::EnableControls(bool on)
{
    // m_scan is left out on purpose of the call in OnScan: it has to stay clickable as the Stop
    // button.
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_group, m_insert, m_delete, m_rename, m_remap, m_fine, m_pal, m_secam, m_list,
                                         m_allScan, m_standard, m_buffer, m_color, m_frame, m_exit, m_sequence})
        w->setEnabled(on);
    // Switching everything on goes too far for user groups and for tables without a PAL/SECAM
    // choice; ShowValues takes those controls back.
    if (on) ShowValues();
}

void CChannelSetupDlg::OnInsertGroup()
{
    // -1 marks a new group, which also leaves the Air and Cable buttons open for choice; the
    // tuner's band is preselected.
    CChannelGroupDlg dialog(m_logic, -1, m_logic.DefaultNewGroupName(), m_tuner.m_nBand, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const bool shown = m_logic.InsertGroup(dialog.Name(), dialog.Source());
    FillGroups();
    Refill(shown);
}

void CChannelSetupDlg::OnDeleteGroup()
{
    if (!m_logic.DeleteGroup()) return;
    FillGroups();
    Refill(true);
}

void CChannelSetupDlg::OnRenameGroup()
{
    if (!m_logic.CanRenameGroup()) return;
    const int group = m_logic.Group();
    CChannelGroupDlg dialog(m_logic, group, m_logic.GroupNames()[static_cast<std::size_t>(group)], m_tuner.m_nBand,
                            this);
    if (dialog.exec() != QDialog::Accepted) return;
    m_logic.RenameGroup(dialog.Name(), dialog.Source());
    // The box is filled anew to show the name; the channel rows are left as they are.
    FillGroups();
}

void CChannelSetupDlg::OnFineTune(int action)
{
    using S = ChannelSetupLogic::Scroll;
    // Jumps to either end of the bar have no case of their own and go to the logic as Other.
    S code = S::Other;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = S::LineLeft; break;
    case QAbstractSlider::SliderSingleStepAdd: code = S::LineRight; break;
    case QAbstractSlider::SliderPageStepSub: code = S::PageLeft; break;
    case QAbstractSlider::SliderPageStepAdd: code = S::PageRight; break;
    case QAbstractSlider::SliderMove: code = S::Thumb; break;
    default: break;
    }
    // During this signal sliderPosition already holds the new position, while value still returns
    // the old one.
    m_logic.ScrollFineTune(code, m_fine->sliderPosition());
    // The slider applies its own step after this signal; the value shown is
    // the one the logic clamped.
    QMetaObject::invokeMethod(
        this, [this] { ShowValues(); }, Qt::QueuedConnection);
    // Shows the new number at once, without waiting for the queued refresh.
    m_fineText->setText(Latin(m_logic.FineTuneText()));
}

void CChannelSetupDlg::OnExit()
{
    // Set before accept, because done hands the flag to the logic's Close. Escape or the window's
    // close button reach done with it still false.
    m_bExit = true;
    accept();
}

void CChannelSetupDlg::done(int result)
{
    if (m_logic.IsScanning()) {
        // Closing waits for the scan's channel in hand.
        m_logic.StopScan();
        // The close request is dropped, not remembered: the dialog stays open and has to be closed
        // again once the scan has ended.
        return;
    }
    if (!m_bClosed) {
        // Set before Close is called, so a second pass through done, or the destructor later, does
        // not close the logic again.
        m_bClosed = true;
        m_logic.Close(m_bExit);
    }
    QDialog::done(result);
}
