// The settings dialog: holds the pages the library adds, and tells them to
// apply on OK and Apply.
#pragma once

#include <QDialog>

class QTabWidget;

namespace quil::proppage {

class SettingsDialog : public QDialog {
public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    // Takes a page the library offers.
    bool AddPage(QWidget* page);
    int PageCount() const;
    QWidget* Page(int index) const;
    void ApplyPages();

private:
    QTabWidget* m_tabs;
};

}  // namespace quil::proppage
