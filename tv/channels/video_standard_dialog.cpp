/*
 * Shows the two stored standards as drop-down lists and hands the picked indexes to the choice
 * object when OK is pressed. The choice reads the settings as the dialog is constructed, before
 * the lists are filled from it; Cancel goes straight to reject, so nothing is written.
 */
#include "tv/channels/video_standard_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

#include "common/inifiles.h"
#include "platform/dialog_title.h"

namespace {
QComboBox* StandardList(int id, int selected, QWidget* parent)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::number(id));
    for (const char* label : kVideoStandardLabels) list->addItem(QString::fromLatin1(label));
    // Adding the first entry selects it, so an index of -1 has to be set here to leave the list
    // blank for an unrecognised name.
    list->setCurrentIndex(selected);
    return list;
}
}  // namespace

CVideoStandardDlg::CVideoStandardDlg(ITunerHost* host, QWidget* parent)
    : QDialog(parent), m_host(host), m_choice(ini::kSettingsFile)
{
    setWindowTitle(QStringLiteral("Video Standard Setup"));
    m_composite = StandardList(1085, m_choice.CompositeIndex(), this);
    m_sVideo = StandardList(1086, m_choice.SVideoIndex(), this);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Ext. Video"), m_composite);
    form->addRow(QStringLiteral("S-Video"), m_sVideo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CVideoStandardDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Not "Video ... Setup".
    quil::MakeRoomForTitle(*this);
}

void CVideoStandardDlg::OnOK()
{
    m_choice.SelectComposite(m_composite->currentIndex());
    m_choice.SelectSVideo(m_sVideo->currentIndex());
    // The dialog is closed before the settings are written and the host is called.
    accept();
    m_choice.Accept(m_host);
}
