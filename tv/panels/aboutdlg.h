// The information box every panel's "information" button runs: the program
// icon and four lines; OK or a click anywhere closes it. While it is up the
// panels ignore mouse and keys (g_bDialogOpen).
#pragma once

#include <QDialog>

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent);
    ~CAboutDlg() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
