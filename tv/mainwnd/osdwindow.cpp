/*
 * Shows the channel box and volume pills as a top-level widget masked to the shapes it paints.
 * ShowOSD computes the layout first, because the mask and paintEvent both take their shapes from
 * m_layout. Each paint asks the owner for the current content, so the window keeps only its kind,
 * its typed value and the layout. Clicks, the timer and lost activation all end in Dismiss, which
 * acts once, while mapped keys are handed to the owner.
 */
#include "tv/mainwnd/osdwindow.h"

#include "platform/qt_rect.h"
#include "tv/mainwnd/qtkeys.h"
#include "tv/mainwnd/viewlogic.h"
#include "tv/mainwnd/viewstrings.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTimerEvent>

#include <algorithm>

namespace {

constexpr char kOsdTitle[] = "VideoOSDTrans";
// The face's cell is 40 pixels high and its characters 10 wide on average.
constexpr int kFontCellHeight = 40;
constexpr int kFontAverageWidth = 10;

using quil::ToQRect;

// The corner is the full width of the rounding, while Qt takes a radius, so a corner of 20 gives a
// radius of 10.
QPainterPath RoundRectPath(const RECT& r, int corner)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(ToQRect(r)), corner / 2.0, corner / 2.0);
    return path;
}

// Built from the same path that paintEvent fills, so the mask and the painted box keep one
// outline; change both together.
QRegion RoundRectRegion(const RECT& r, int corner)
{
    return QRegion(RoundRectPath(r, corner).toFillPolygon().toPolygon());
}

}  // namespace

QFont OsdFont()
{
    const QStringList families = QFontDatabase::families();
    QString family = QStringLiteral("Arial");
    if (!families.contains(family)) family = QStringLiteral("Liberation Sans");
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Bold);
    // Cell height 40: the em is the cell less the internal leading.
    font.setPixelSize(kFontCellHeight);
    // The first size only serves to measure the face. If it measures 46 pixels high at 40, the
    // size becomes 40 * 40 / 46 = 34 in whole pixels.
    const int ascentDescent = QFontMetrics(font).height();
    if (ascentDescent > 0) font.setPixelSize(kFontCellHeight * kFontCellHeight / ascentDescent);
    // Measured again because the width depends on the size just set. An average of 17 gives a
    // stretch of 1000 / 17 = 58 percent; a zero average leaves the stretch alone.
    const int average = QFontMetrics(font).averageCharWidth();
    if (average > 0) font.setStretch(std::clamp(100 * kFontAverageWidth / average, 1, 4000));
    return font;
}

QRegion OsdRegion(const OsdLayout& layout)
{
    QRegion region;
    if (layout.hasVolume) {
        for (const RECT& pill : layout.pills) region += QRegion(ToQRect(pill), QRegion::Ellipse);
        region += RoundRectRegion(layout.volumeLabel, kOsdLabelCorner);
    }
    if (layout.hasChannelBox) region += RoundRectRegion(layout.channelBox, kOsdBoxCorner);
    return region;
}

// There is no parent to delete the window, so its end comes through Dismiss. The owner is held by
// reference and must outlive it.
COSDWindow::COSDWindow(IOsdOwner& owner, int kind, int value)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner), m_nKind(kind),
      m_nValue(value), m_font(OsdFont())
{
    setWindowTitle(kOsdTitle);
    // Qt clears nothing before a paint, so paintEvent has to fill the whole masked shape itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
}

void COSDWindow::ShowOSD()
{
    // The owner comes forward before the display is raised; the other way round it could cover the
    // display.
    if (!m_owner.OsdOwnerTopMost()) m_owner.OsdBringOwnerToFront();
    m_layout = LayOutOsd(m_nKind, OsdVideoArea(m_owner.OsdClientOnScreen(), m_owner.OsdFrameEnabled()));
    setGeometry(ToQRect(m_layout.window));
    // The mask and the painting use widget coordinates, whereas m_layout.window is placed on the
    // screen.
    setMask(OsdRegion(m_layout));
    // Starting a running timer restarts it, so a repeated call gives the full time again.
    m_hideTimer.start(kOsdHideMs, this);
    show();
    raise();
    // Without activation and focus the keys would not arrive here, and changeEvent would have no
    // loss of activation to act on.
    activateWindow();
    setFocus();
}

void COSDWindow::Dismiss()
{
    // Hiding can change the activation and lead back here through changeEvent, so the flag is set
    // before anything else happens.
    if (m_bDismissed) return;
    m_bDismissed = true;
    m_hideTimer.stop();
    m_owner.OsdDismissed(this);
    hide();
    // Dismiss runs inside this object's own event handlers, so deletion waits for the event loop.
    deleteLater();
}

void COSDWindow::paintEvent(QPaintEvent*)
{
    ++m_nPaints;
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(m_backColor);
    painter.setPen(m_textColor);
    // Read once per paint, so that the channel box and the volume part show the same moment.
    const OsdContent content = m_owner.OsdContentNow();

    if (m_layout.hasChannelBox) {
        painter.fillPath(RoundRectPath(m_layout.channelBox, kOsdBoxCorner), m_backColor);
        std::string text;
        // Typed digits take precedence over the input, so they show even on a video input. Only
        // the low byte of a number is used.
        if (m_nKind == OSD_DIGITS)
            text = OsdChannelText(content.groupName, m_nValue & 0xFF);
        else if (content.input == 1)
            text = TavrelString(211);
        else if (content.input == 2)
            text = TavrelString(212);
        else
            text = OsdChannelText(content.groupName, content.channel & 0xFF);
        painter.drawText(ToQRect(m_layout.channelBox), Qt::AlignHCenter | Qt::AlignVCenter,
                         QString::fromStdString(text));
    }
    if (m_layout.hasVolume) {
        // Pills light from index 0 up: a result of 3 paints pills 0, 1 and 2 in the text colour
        // and the rest in the background colour.
        const int lit = OsdLitPills(content.volume);
        for (int i = 0; i < kOsdPills; ++i) {
            QPainterPath pill;
            pill.addEllipse(QRectF(ToQRect(m_layout.pills[static_cast<std::size_t>(i)])));
            painter.fillPath(pill, i < lit ? m_textColor : m_backColor);
        }
        painter.fillPath(RoundRectPath(m_layout.volumeLabel, kOsdLabelCorner), m_backColor);
        painter.drawText(ToQRect(m_layout.volumeLabel), Qt::AlignHCenter | Qt::AlignVCenter,
                         QString::fromLatin1(TavrelString(content.muted ? 208 : 210)));
    }
}

void COSDWindow::mousePressEvent(QMouseEvent*) { Dismiss(); }

void COSDWindow::keyPressEvent(QKeyEvent* event)
{
    if (UINT key = VirtualKeyOf(event))
        m_owner.OsdKeyDown(key, event->isAutoRepeat());
    else
        QWidget::keyPressEvent(event);
}

void COSDWindow::keyReleaseEvent(QKeyEvent* event)
{
    UINT key = VirtualKeyOf(event);
    // Qt also sends releases while a key is held; only the real one reaches the owner.
    if (key && !event->isAutoRepeat())
        m_owner.OsdKeyUp(key);
    else
        QWidget::keyReleaseEvent(event);
}

void COSDWindow::changeEvent(QEvent* event)
{
    // This event comes for gaining and for losing activation. A change before the window was ever
    // active must not dismiss it.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            m_bWasActive = true;
        else if (m_bWasActive)
            Dismiss();
    }
    QWidget::changeEvent(event);
}

void COSDWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_hideTimer.timerId())
        Dismiss();
    else
        QWidget::timerEvent(event);
}
