/*
 * Lets the user give channels new numbers, one at a time. A double-click in the ReMapping list
 * tunes that channel and runs the Mapping To dialog on a copy of the tables; the copy replaces the
 * ChannelRemapping's tables only when that dialog ends with OK. The final OK asks ChannelRemapping
 * to accept the whole set, and a refusal keeps the dialog open.
 */
#include "tv/channels/remap_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/msgbox.h"
#include "tv/channels/tv_tuner.h"

namespace {
QListWidget* ChannelList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("700"));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return list;
}

QDialogButtonBox* OkCancel(QWidget* parent)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    return buttons;
}
}  // namespace

CMappingToDlg::CMappingToDlg(CTVTuner& tuner, unsigned char channel, const RemapTables& tables, QWidget* parent)
    : QDialog(parent), m_channel(channel), m_tables(tables)
{
    setWindowTitle(QStringLiteral("Mapping To"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromLatin1(remap_text::kMappingToHelp), this));
    m_list = ChannelList(this);
    layout->addWidget(m_list);
    auto* buttons = OkCancel(this);
    layout->addWidget(buttons);
    // Rows and m_listed share one order, so OnOK can use the row as an index. The same channels go
    // into m_tables.listed, which is zeroed first so that no entries from the caller's copy remain
    // behind them.
    m_listed = RemappableChannels(tuner);
    m_tables.listed.fill(0);
    for (std::size_t i = 0; i < m_listed.size(); ++i) {
        m_tables.listed[i] = m_listed[i];
        m_list->addItem(QString::number(m_listed[i]));
    }
    // With the first row selected, OK works without a click in the list.
    if (!m_listed.empty()) m_list->setCurrentRow(0);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMappingToDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

void CMappingToDlg::OnOK()
{
    const int row = m_list->currentRow();
    // With no row selected currentRow is -1, and the dialog just stays open. The channel is tested
    // because it indexes the tables below.
    if (row < 0 || row >= static_cast<int>(m_listed.size()) || m_channel >= kChannelSlotsPerBand) return;
    // For channel 5 and a selected row that shows 7, target[5] becomes 7 and changed[5] becomes 1.
    m_tables.target[m_channel] = m_listed[static_cast<std::size_t>(row)];
    m_tables.changed[m_channel] = 1;
    accept();
}

CReMappingDlg::CReMappingDlg(CTVTuner& tuner, QWidget* parent) : QDialog(parent), m_tuner(tuner), m_remapping(tuner)
{
    setWindowTitle(QStringLiteral("ReMapping"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromLatin1(remap_text::kRemapHelp), this));
    m_list = ChannelList(this);
    layout->addWidget(m_list);
    auto* buttons = OkCancel(this);
    QPushButton* reset = buttons->addButton(QStringLiteral("Reset"), QDialogButtonBox::ResetRole);
    reset->setObjectName(QStringLiteral("563"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CReMappingDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(reset, &QPushButton::clicked, this, &CReMappingDlg::OnReset);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnDblClkList(); });
    // The default runner; SetMappingToRunner can replace it. The tables are copied out before the
    // local dialog goes away, and a cancel leaves the caller's tables as they were.
    m_runner = [this](unsigned char channel, RemapTables& tables) {
        CMappingToDlg dialog(m_tuner, channel, tables, this);
        if (dialog.exec() != QDialog::Accepted) return false;
        tables = dialog.Tables();
        return true;
    };
    // Opened before Fill, which lists the entries that m_remapping holds.
    m_remapping.Open();
    Fill();
}

void CReMappingDlg::Fill()
{
    m_list->clear();
    for (const std::string& entry : m_remapping.Entries()) m_list->addItem(QString::fromStdString(entry));
}

void CReMappingDlg::OnDblClkList()
{
    // A channel of 0 means the row stands for no channel, and nothing is tuned or opened.
    const unsigned char channel = m_remapping.ChannelAt(m_list->currentRow());
    if (channel == 0) return;
    // Tuned before the choice is made, so the channel stays tuned even if the Mapping To dialog is
    // cancelled.
    m_tuner.SetChannel(channel, 0, 0);
    RemapTables tables = m_remapping.Tables();
    if (!m_runner || !m_runner(channel, tables)) return;
    m_remapping.SetTables(tables);
    Fill();
}

void CReMappingDlg::OnReset()
{
    m_remapping.Reset();
    Fill();
}

void CReMappingDlg::OnOK()
{
    // Stays at -1 unless Accept reports a row, so the selection moves only when there is one to
    // point at.
    int position = -1;
    switch (m_remapping.Accept(&position)) {
    case ChannelRemapping::Verdict::SameTarget:
        MessageBox(nullptr, remap_text::kSameTarget, remap_text::kErrorCaption, MB_OK | MB_ICONEXCLAMATION);
        return;
    case ChannelRemapping::Verdict::DuplicateRemap:
        MessageBox(nullptr, remap_text::kDuplicateRemap, remap_text::kErrorCaption, MB_OK);
        if (position >= 0) m_list->setCurrentRow(position);
        return;
    case ChannelRemapping::Verdict::Accepted: accept(); return;
    }
}
