/*
 * Builds the whole box in its constructor and ties g_bDialogOpen to the object's lifetime rather
 * than to its visibility. Whoever opens the box must therefore destroy it after it closes, or the
 * panels stay inert.
 */
#include "tv/panels/aboutdlg.h"

#include "platform/skin.h"
#include "tv/panels/panelglobals.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    auto* icon = new QLabel(this);
    // A null image just leaves the icon label empty. Scaling keeps the proportions, so a 64 by 32
    // bitmap becomes 32 by 16.
    const QImage image = quil::OwnSkinBitmap(102);
    if (!image.isNull())
        icon->setPixmap(QPixmap::fromImage(image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    auto* lines = new QVBoxLayout;
    for (const char* text :
         {"QuilTV USB", "QuilTV USB Viewer version 1.0", "Copyright (C) QuilTV project", "The QuilTV project"})
        lines->addWidget(new QLabel(QString::fromLatin1(text), this));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, Qt::AlignTop);
    grid->addLayout(lines, 0, 1);
    grid->addWidget(ok, 1, 0, 1, 2, Qt::AlignHCenter);
    // The panels are inert while the box is up, however it closes.
    g_bDialogOpen = 1;
}

CAboutDlg::~CAboutDlg() { g_bDialogOpen = 0; }

void CAboutDlg::mousePressEvent(QMouseEvent* event)
{
    // Labels ignore presses, so a click on the text arrives here too.
    if (event->button() == Qt::LeftButton) accept();
}
