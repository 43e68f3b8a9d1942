/*
 * Frames pages it knows only as widgets: each becomes a tab, and OK and Apply both walk the tabs
 * and invoke the pages' apply method by name. OK then closes the dialog, while Cancel closes it
 * without telling the pages.
 */
#include "proppage/videosettings/settingsdialog.h"

#include "proppage/vfwext.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quil::proppage {

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent), m_tabs(new QTabWidget)
{
    setWindowTitle(QStringLiteral("Video Settings"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        ApplyPages();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &SettingsDialog::ApplyPages);
}

bool SettingsDialog::AddPage(QWidget* page)
{
    // A null page adds no tab and is reported as false.
    if (!page) return false;
    m_tabs->addTab(page, page->windowTitle());
    return true;
}

int SettingsDialog::PageCount() const { return m_tabs->count(); }

QWidget* SettingsDialog::Page(int index) const { return m_tabs->widget(index); }

void SettingsDialog::ApplyPages()
{
    // The call goes through the meta-object, so a page must declare that method invokable.
    for (int i = 0; i < m_tabs->count(); ++i) QMetaObject::invokeMethod(m_tabs->widget(i), kApplyMethod);
}

}  // namespace quil::proppage
