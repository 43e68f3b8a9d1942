/*
 * Draws the album strip and turns mouse, keyboard and bus messages into calls on the session and
 * its list. Input handlers change the list or the small state here (m_hot, m_pressed,
 * m_dragOffset) and call update; paintEvent then redraws everything from that state and changes
 * none of it. Buttons act on release through Act, while the page track acts at once through
 * TrackTo. Turn Off, a window close and WM_ALBUM_QUIT all end in Quit, which is the one place that
 * sets m_quitting and lets the window close.
 */
#include "album/albumwnd.h"

#include "album/core/album_layout.h"
#include "album/saveasdlg.h"
#include "common/messages.h"
#include "common/window_titles.h"
#include "platform/msgbox.h"
#include "platform/qt_rect.h"
#include "platform/skin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include <cstdio>

namespace quil::album {

namespace {

using quil::ToQRect;

constexpr int kTextRowHeight = 13;

ClickModifier ModifierOf(Qt::KeyboardModifiers modifiers)
{
    // Shift wins when both keys are held.
    if (modifiers & Qt::ShiftModifier) return ClickModifier::Shift;
    if (modifiers & Qt::ControlModifier) return ClickModifier::Ctrl;
    return ClickModifier::None;
}

}  // namespace

// Tries pixel sizes from 13 down to 7 and keeps the first whose line height fits the row. If none
// fits, the font stays at 7.
QFont AlbumTextFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setWeight(QFont::Medium);
    // The height names the whole line, not the letters: the largest size
    // whose line fits the row.
    for (int pixels = kTextRowHeight; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= kTextRowHeight) break;
    }
    return font;
}

AlbumWnd::AlbumWnd()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_faces(AlbumFaces::Load(CurrentSkinName()))
{
    setWindowTitle(QString::fromLatin1(::kAlbumTitle));
    setFixedSize(kWindowWidth, kWindowHeight);
    // Without tracking, Qt sends move events only while a button is down, and the hover look would
    // never appear.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centres on the full screen: at 1920 by 1080 the strip goes to 804, 484 from the screen's
        // corner.
        move(area.x() + (area.width() - kWindowWidth) / 2, area.y() + (area.height() - kWindowHeight) / 2);
    }
}

bool AlbumWnd::Register()
{
    // The handler captures this, so the registration must not outlive the window; the member that
    // owns it ends with the window.
    m_registration =
        RegisterWindow(::kAlbumTitle, [this](UINT msg, WPARAM w, LPARAM l) { return HandleMessage(msg, w, l); });
    // Only a title held by another window counts as failure; every other bus state returns true.
    return m_registration->BusState() != BusNameState::TakenByOther;
}

LRESULT AlbumWnd::HandleMessage(UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    case WM_ALBUM_NEW_SNAPSHOT: AddSnapshot(); return 0;
    case WM_ALBUM_QUIT: Quit(); return 0;
    case WM_ALBUM_HIDE: hide(); return 0;
    case WM_ALBUM_SHOW:
        // The viewer asks after a snapshot: the album comes to the front
        // and takes the keys, over the viewer's window.
        showNormal();
        raise();
        activateWindow();
        update();
        return 0;
    case WM_ALBUM_RELOAD_SKIN: ReloadSkin(); return 0;
    default: return 0;
    }
}

void AlbumWnd::LoadNewestSnapshot()
{
    // This only forgets the entries; unlike Quit, it leaves their files on disk.
    m_session.List().Clear();
    m_dragOffset = 0;
    AddSnapshot();
}

void AlbumWnd::AddSnapshot()
{
    m_session.AddSnapshot();
    // The offset was worked out for the old number of pages, so it is dropped whenever the list
    // may have grown.
    m_dragOffset = 0;
    update();
}

void AlbumWnd::Quit()
{
    if (!m_session.Quit()) return;
    // Must be set before close, because closeEvent would otherwise refuse the event and call Quit
    // again.
    m_quitting = true;
    close();
    QApplication::quit();
}

void AlbumWnd::ReloadSkin()
{
    // The flag makes paintEvent return early while the faces are being replaced. A failed reload
    // keeps the old faces, so its result needs no handling.
    m_reloadingSkin = true;
    m_faces.Reload(CurrentSkinName());
    m_reloadingSkin = false;
    update();
}

void AlbumWnd::paintEvent(QPaintEvent*)
{
    if (m_reloadingSkin) return;
    QPainter p(this);
    p.drawImage(0, 0, m_faces.normal);
    if (m_hot != 0 || m_pressed != 0) {
        // The look follows the pointer: press Save As and drag off it, and m_hot is 0, FindControl
        // finds nothing and the normal face shows; drag back and the pressed face returns. Another
        // control under the pointer gets the hover face meanwhile.
        const int shown = m_hot != 0 ? m_hot : 0;
        if (const Control* c = FindControl(shown); c && c->id != kPageTrack) {
            const QImage& face = m_pressed == shown ? m_faces.pressed : m_faces.hover;
            const QRect r = ToQRect(c->rect);
            // Faces share the window's coordinates, so the control's rectangle is both source and
            // destination.
            p.drawImage(r.topLeft(), face, r);
        }
    }
    p.drawImage(kPageTextRect.left, kPageTextRect.top, m_faces.pageText);

    const AlbumList& list = m_session.List();
    if (list.Count() > 0) p.drawImage(kTrackThumbX, list.TrackThumbY(m_dragOffset), m_faces.trackThumb);

    p.setFont(AlbumTextFont());
    p.setPen(QColor(205, 253, 56));
    p.setBackgroundMode(Qt::TransparentMode);

    for (int slot = 0; slot < kSlotsPerPage; ++slot) {
        const auto index = list.SlotEntry(slot);
        if (!index) continue;
        const auto& entry = list.Entries()[static_cast<size_t>(*index)];
        const RECT r = SlotRect(slot);
        const QImage thumb = m_session.Thumbnail(*index);
        // The offsets centre the thumbnail in its slot. A picture without one leaves the slot's
        // background visible.
        if (!thumb.isNull()) p.drawImage(r.left + entry.thumb.xOffset, r.top + entry.thumb.yOffset, thumb);
    }
    if (const auto focused = list.FocusedEntry()) {
        const auto& entry = list.Entries()[static_cast<size_t>(*focused)];
        const QString name = QString::fromStdString(std::filesystem::path(entry.savedPath).filename().string());
        p.drawText(ToQRect(kNameTextRect), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
        char size[16];
        // Nine characters hold "1920x1080" exactly; the cut below drops anything longer.
        std::snprintf(size, sizeof size, "%dx%d", entry.width, entry.height);
        // Drawn from its corner like the page text: the length limit is the
        // only cut.
        p.drawText(QRect(kSizeTextAt.x, kSizeTextAt.y, kPageTextRect.right - kSizeTextAt.x, kTextRowHeight),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                   QString::fromLatin1(size).left(9));
    }
    if (list.CurrentPage() > 0) {
        char text[32];
        // Fifteen characters are enough for "PAGE 100 OF 100".
        std::snprintf(text, sizeof text, "PAGE %d OF %d", list.CurrentPage(), list.PageCount());
        p.drawText(QRect(kPageTextRect.left, kPageTextRect.top, 148, kTextRowHeight),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                   QString::fromLatin1(text).left(15));
    }

    p.setBrush(Qt::NoBrush);
    for (int slot = 0; slot < kSlotsPerPage; ++slot) {
        if (!list.IsSelected(slot) || !list.SlotEntry(slot)) continue;
        p.setPen(QColor(255, 255, 0));
        // The outline covers one pixel more than the rectangle's size, so one is taken off to keep
        // it inside the slot.
        p.drawRect(ToQRect(SlotRect(slot)).adjusted(0, 0, -1, -1));
    }
    // Drawn after the yellow frames, because a clicked slot is both selected and focused and red
    // has to win.
    if (list.FocusedSlot() >= 0 && list.SlotEntry(list.FocusedSlot())) {
        p.setPen(QColor(255, 0, 0));
        p.drawRect(ToQRect(SlotRect(list.FocusedSlot())).adjusted(0, 0, -1, -1));
    }
}

void AlbumWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // ControlAt gives 0 for no control, and no control has that id, so the value serves as the
    // condition.
    if (const int control = ControlAt(pos.x(), pos.y())) {
        m_pressed = control;
        if (control == kPageTrack) TrackTo(pos.y());
        update();
        return;
    }
    const int slot = SlotAt(pos.x(), pos.y());
    // Click refuses an empty slot, so a press there falls through to the code below like one on
    // the bare face.
    if (slot >= 0 && m_session.List().Click(slot, ModifierOf(event->modifiers()))) {
        update();
        return;
    }
    m_session.List().ClearFocus();
    update();
    // The window has no frame to drag it by, so a press on free space starts the move. The handle
    // is null until a native window exists.
    if (QWindow* window = windowHandle()) window->startSystemMove();
}

void AlbumWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Only y matters while the track is held, so the drag goes on when the pointer slips off the
    // track sideways.
    if (m_pressed == kPageTrack && (event->buttons() & Qt::LeftButton)) {
        TrackTo(pos.y());
        return;
    }
    const int hot = ControlAt(pos.x(), pos.y());
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void AlbumWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    // Copied and cleared before Act, which may open a dialog; the button must not look pressed
    // behind it.
    const int pressed = m_pressed;
    m_pressed = 0;
    // Dropping the offset lets the thumb snap to the start of its page's stretch.
    m_dragOffset = 0;
    update();
    // The button acts only when released over the control where the press began, so dragging off
    // cancels it.
    if (pressed != 0 && pressed != kPageTrack && ControlAt(pos.x(), pos.y()) == pressed) Act(pressed);
}

void AlbumWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int slot = SlotAt(pos.x(), pos.y());
    // SlotAt may give -1, for which SlotEntry returns nothing.
    const auto index = m_session.List().SlotEntry(slot);
    if (event->button() == Qt::LeftButton && index)
        m_session.OpenWithViewer(m_session.List().Entries()[static_cast<size_t>(*index)].path);
}

void AlbumWnd::keyPressEvent(QKeyEvent* event)
{
    AlbumList& list = m_session.List();
    switch (event->key()) {
    case Qt::Key_PageUp: list.PageUp(); break;
    case Qt::Key_PageDown: list.PageDown(); break;
    case Qt::Key_Home: list.Home(); break;
    case Qt::Key_End: list.End(); break;
    case Qt::Key_Delete: m_session.DeleteSelected(); break;
    case Qt::Key_S: RequestSnapshot(); break;
    default: QWidget::keyPressEvent(event); return;
    }
    update();
}

void AlbumWnd::leaveEvent(QEvent*)
{
    // No move events arrive once the pointer is outside, so the hover look has to be ended here.
    if (m_hot != 0) {
        m_hot = 0;
        update();
    }
}

void AlbumWnd::closeEvent(QCloseEvent* event)
{
    // Only Turn Off ends the album: its snapshot files go with it.
    if (m_quitting) {
        event->accept();
        return;
    }
    // This event is refused. If the user agrees, Quit sets m_quitting and closes again, and that
    // second event is accepted above.
    event->ignore();
    Quit();
}

bool AlbumWnd::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Control* c = FindControl(ControlAt(help->pos().x(), help->pos().y()));
        if (c)
            QToolTip::showText(help->globalPos(), QString::fromLatin1(c->tooltip), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void AlbumWnd::Act(int control)
{
    AlbumList& list = m_session.List();
    switch (control) {
    case kTurnOff: Quit(); return;
    case kMinimize: showMinimized(); return;
    case kWallpaper: m_session.SetWallpaper(); break;
    case kSaveAs: SaveAs(); break;
    case kPageUp: list.PageUp(); break;
    case kPageDown: list.PageDown(); break;
    default: break;
    }
    update();
}

void AlbumWnd::TrackTo(int y)
{
    AlbumList& list = m_session.List();
    if (list.Count() == 0) return;
    list.GoToPage(list.PageAtTrackY(y));
    // Page and offset together put the thumb under the pointer: with a step of 10 and y 23 below
    // the track's top, page 3 starts at 20 and the offset adds 3.
    m_dragOffset = list.DragOffsetAtTrackY(y);
    update();
}

void AlbumWnd::SaveAs()
{
    if (!m_session.List().FocusedEntry()) {
        ::MessageBox(nullptr, kMsgSelectPicture, ::kAlbumTitle, MB_OK);
        return;
    }
    SaveAsDlg dialog(m_session, this);
    dialog.exec();
}

void AlbumWnd::RequestSnapshot()
{
    // The message is posted and not waited for, and nothing happens without a viewer. A new
    // picture enters the list only through AddSnapshot.
    if (const WindowHandle viewer = FindWindow(::kTvViewerCreatedTitle))
        PostMessage(viewer, WM_REMOTE_COMMAND, RC_SNAPSHOT, 0);
}

}  // namespace quil::album
