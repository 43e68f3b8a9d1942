/*
 * Draws a grid of channel stills with a number label in each cell and passes input to m_logic,
 * which holds the state. Open lays out the logic first, then places the labels and starts the
 * timer. Ticks go through Poll, and when it reports a step the live cell's label changes and the
 * window repaints. Input handlers hand their event to the logic and then call AfterAction, which
 * stops the timer once the logic has closed.
 */
#include "tv/channels/channel_preview.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "tv/channels/tv_tuner.h"

namespace {
const QColor kGrey(kPreviewGrey, kPreviewGrey, kPreviewGrey);
constexpr int kLabelWidth = 34;
constexpr int kLabelHeight = 20;
}  // namespace

CChannelWindow::CChannelWindow(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kLabelWidth, kLabelHeight);
    // Keys and clicks belong to the grid under the label.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CChannelWindow::SetChannel(int channel)
{
    m_nChannel = channel;
    update();
}

QString CChannelWindow::Text() const
{
    // Channel 7 reads "007"; channel 0 means no channel yet and gives an empty text.
    return m_nChannel ? QStringLiteral("%1").arg(m_nChannel, 3, 10, QLatin1Char('0')) : QString();
}

void CChannelWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kGrey);
    if (!m_nChannel) return;
    // The label's height is the font's whole line, as the number was drawn
    // there before; a face with wider digits shrinks until "000" fits.
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    // Tries 20 pixels down to 7 and stops at the first size that fits; if none does, 7 stays set.
    // The 3 taken off the width are the left margin used for drawing below.
    for (int size = kLabelHeight; size > 6; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        if (metrics.height() <= kLabelHeight && metrics.horizontalAdvance(QStringLiteral("000")) <= width() - 3) break;
    }
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(3, 0, width() - 3, height()), Qt::AlignLeft | Qt::AlignVCenter, Text());
}

CChPreview::CChPreview(CTVTuner& tuner, IChannelPreviewHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_logic(tuner, host),
      m_timer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("MORVIX 99 -- 16 Channel Preview"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The labels are children of this window, which deletes them.
    for (auto& label : m_labels) label = new CChannelWindow(this);
    // A coarse timer may fire a few milliseconds early; the walk counts a
    // tick only once 200 ms have passed, so an early one would be lost and
    // every step would come later than its 1.2 s.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(static_cast<int>(kPreviewTickMs));
    connect(m_timer, &QTimer::timeout, this, &CChPreview::OnTimer);
}

void CChPreview::Open(int screenWidth, int screenHeight)
{
    setGeometry(0, 0, screenWidth, screenHeight);
    // Must come before the loop, which reads the cell positions and channels set here.
    m_logic.Open(screenWidth, screenHeight);
    for (int i = 0; i < kPreviewCells; ++i) {
        const auto& cell = m_logic.CellInfo(i);
        CChannelWindow* label = m_labels[static_cast<std::size_t>(i)];
        // The label is 34 wide, so 44 from the right edge leaves a gap of 10 beside it.
        label->move(cell.left + m_logic.CellWidth() - 44, cell.top + 11);
        label->SetChannel(cell.channel);
        label->show();
    }
    setCursor(Qt::BlankCursor);
    show();
    setFocus();
    m_timer->start();
}

QRect CChPreview::PictureArea(int cell) const
{
    const auto& c = m_logic.CellInfo(cell);
    // A 256 by 192 cell gives a 234 by 175 picture, with 14 free on the left, 9 on top and 8 on
    // the right and bottom.
    return QRect(c.left + 14, c.top + 9, m_logic.CellWidth() - 22, m_logic.CellHeight() - 17);
}

void CChPreview::OnTimer()
{
    // False on ticks where the walk did not move, so those cause no repaint.
    if (!m_logic.Poll()) return;
    // Read after Poll, so this is the cell the walk has just moved to.
    const int live = m_logic.LiveCell();
    m_labels[static_cast<std::size_t>(live)]->SetChannel(m_logic.CellInfo(live).channel);
    update();
}

void CChPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kGrey);
    // Closing frees the stills, so a paint after that must stop before it reaches Frame.
    if (!m_logic.IsOpen()) return;
    const int w = m_logic.CellWidth();
    const int h = m_logic.CellHeight();
    for (int i = 0; i < kPreviewCells; ++i) {
        const auto& cell = m_logic.CellInfo(i);
        const QRect outer(cell.left, cell.top, w - 1, h - 1);
        // A raised border, and a second one around the picture.
        for (const QRect& r : {outer, outer.adjusted(7, 7, -7, -7)}) {
            painter.setPen(Qt::white);
            painter.drawLine(r.topLeft(), r.topRight());
            painter.drawLine(r.topLeft(), r.bottomLeft());
            painter.setPen(Qt::black);
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            painter.drawLine(r.topRight(), r.bottomRight());
        }
        // Stills are 24-bit bottom-up rows, as the grab delivers them.
        const QImage frame(m_logic.Frame(i), kPreviewFrameWidth, kPreviewFrameHeight, kPreviewFrameWidth * 3,
                           QImage::Format_BGR888);
        // mirrored() flips top to bottom by default, which puts the bottom-up rows upright.
        painter.drawImage(PictureArea(i), frame.mirrored());
    }
    const auto& selected = m_logic.CellInfo(m_logic.Selected());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    const QRect frame(selected.left + 3, selected.top + 3, w - 5, h - 5);
    painter.drawRect(QRect(frame.left(), frame.top(), frame.width(), 3));
    // QRect's bottom() is the last row inside, so starting 2 above it makes the 3-pixel bar end on
    // the edge. The right bar uses 4 and 5 in the same way.
    painter.drawRect(QRect(frame.left(), frame.bottom() - 2, frame.width(), 3));
    painter.drawRect(QRect(frame.left(), frame.top(), 5, frame.height()));
    painter.drawRect(QRect(frame.right() - 4, frame.top(), 5, frame.height()));
}

// Runs after each input passed to the logic, since any of these may have closed the preview.
void CChPreview::AfterAction()
{
    if (!m_logic.IsOpen()) {
        m_timer->stop();
        unsetCursor();
        return;
    }
    update();
}

void CChPreview::OnKey(ChannelPreviewLogic::Key key)
{
    m_logic.OnKey(key);
    AfterAction();
}

void CChPreview::OnVideoPress(QPoint at, bool left)
{
    if (left)
        m_logic.OnDoubleClick(at.x(), at.y());
    else
        m_logic.OnRightButton();
    AfterAction();
}

void CChPreview::keyPressEvent(QKeyEvent* event)
{
    using K = ChannelPreviewLogic::Key;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OnKey(K::Return); break;
    case Qt::Key_Escape: OnKey(K::Escape); break;
    case Qt::Key_Left: OnKey(K::Left); break;
    case Qt::Key_Right: OnKey(K::Right); break;
    case Qt::Key_Up: OnKey(K::Up); break;
    case Qt::Key_Down: OnKey(K::Down); break;
    // Other keys go to the base class and skip the logic.
    default: QWidget::keyPressEvent(event); return;
    }
}

void CChPreview::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Mouse tracking is on, so this arrives with no button held and the selection follows the
    // pointer.
    m_logic.OnMouseMove(p.x(), p.y());
    AfterAction();
}

void CChPreview::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    m_logic.OnDoubleClick(p.x(), p.y());
    AfterAction();
}

void CChPreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) return;
    m_logic.OnRightButton();
    AfterAction();
}

void CChPreview::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Takes the keyboard back while the preview is open; once the logic has closed, focus may
    // leave.
    if (m_logic.IsOpen()) setFocus();
}
