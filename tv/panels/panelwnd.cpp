/*
 * Puts PanelLogic behind Qt windows and manages the set of those windows. Qt events are translated
 * and fed to the logic, which calls back through IPanelWindow for repaints, timers, size and
 * dragging. The set lives in global pointers: ShowPanel() asks the current PanelSelection to
 * switch, and the fallback selection works on the windows through MakeOrShowPanel(), HidePanel()
 * and ActivatePanel(). SetPanelHost() has to come before the first panel is made, because the
 * constructor needs a host.
 */
#include "tv/panels/panelwnd.h"
#include "platform/qt_rect.h"
#include "tv/panels/logging.h"

#include "tv/panels/fmbar.h"

#include "tv/panels/aboutdlg.h"
#include "tv/panels/panelpaint.h"
#include "tv/panels/panelselection.h"
#include "tv/panels/panelstrings.h"
#include "tv/panels/recordingcontrol.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimerEvent>
#include <QToolTip>
#include <QWindow>

#include <utility>

using quil::ToQRect;

// Each pointer is null until MakeOrShowPanel() builds its window, and null again after
// DeletePanels(). Other code reaches them through PanelObject(), which also covers g_pFmBar from
// fmbar.h.
CTVBAR* g_pTVBAR = nullptr;
CNOFMTVBAR* g_pNOFMTVBAR = nullptr;
CTVSEBAR* g_pTVSEBAR = nullptr;
CNOFMTVSEBAR* g_pNOFMTVSEBAR = nullptr;
CFSCRBAR* g_pFSCRBAR = nullptr;
CVCRTVBAR* g_pVCRTVBAR = nullptr;
CNOFMVCRTVBAR* g_pNOFMVCRTVBAR = nullptr;
CVCRSEBAR* g_pVCRSEBAR = nullptr;
CNOFMVCRSEBAR* g_pNOFMVCRSEBAR = nullptr;

namespace {

// Not owned here. Host() throws while it is null; closeEvent() tests it instead.
IPanelHost* s_host = nullptr;

// CanShow() and RedrawPanelMute() walk this list next to kAllPanelClasses, so a new recording
// class has to be added here to be accepted and redrawn.
constexpr PanelClass kRecordingPanelClasses[] = {PanelClass::VcrTvBar, PanelClass::NoFmVcrTvBar, PanelClass::VcrSeBar,
                                                 PanelClass::NoFmVcrSeBar};

// What a PanelLogic uses to reach the other panels. It has no state and only passes calls on, so
// one instance serves every window.
class PanelSwitcher : public IPanelSwitcher {
public:
    bool CanShow(PanelClass panelClass) override
    {
        // Answers by class alone: a panel that was never made can still be shown. Exists() is the
        // test for a live object.
        for (PanelClass built : kAllPanelClasses)
            if (built == panelClass) return true;
        for (PanelClass built : kRecordingPanelClasses)
            if (built == panelClass) return true;
        return panelClass == PanelClass::FmBar;
    }
    // The leading :: matters: without it the call would find this member again and recurse without
    // end.
    void ShowPanel(PanelClass panelClass) override { ::ShowPanel(panelClass); }
    void ShowNoPanel(int kind) override { CurrentPanelSelection().ShowNone(kind); }
    bool Exists(PanelClass panelClass) override { return PanelObject(panelClass) != nullptr; }
    void UpdateChannelDisplay(PanelClass panelClass, int channel) override
    {
        // A panel not made yet simply misses the update.
        if (CPanelWnd* panel = PanelObject(panelClass)) panel->UpdateChannelDisplay(channel);
    }
};

PanelSwitcher s_switcher;

// The panel windows themselves, for a program that runs the panels without
// the viewer's own selection.
class PanelWindowSet : public IPanelWindowSet {
public:
    bool Exists(PanelClass panel) override { return PanelObject(panel) != nullptr; }
    // Create and Show can share one function because MakeOrShowPanel() itself checks whether the
    // object exists.
    void Create(PanelClass panel) override { MakeOrShowPanel(panel); }
    void Show(PanelClass panel) override { MakeOrShowPanel(panel); }
    void Hide(PanelClass panel) override { HidePanel(panel); }
    void Activate(PanelClass panel) override { ActivatePanel(panel); }
};

// Null means CurrentPanelSelection() uses its own fallback selection.
PanelSelection* s_selection = nullptr;

// Without a host (a panel shown before the viewer set one) nothing can act.
IPanelHost& Host()
{
    // Thrown from inside the panel's constructor, so the global pointer is not yet assigned and
    // stays null.
    if (!s_host) throw std::logic_error("panel host not set");
    return *s_host;
}

// Turns a Qt key into the panelkey code PanelLogic understands; 0 stands for a key the panels do
// not use.
UINT VirtualKey(const QKeyEvent* event)
{
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        const UINT digit = static_cast<UINT>(key - Qt::Key_0);
        // Qt gives the same key code for both rows of digits and tells them apart by the modifier:
        // a 7 becomes Numpad0 + 7 from the keypad and Digit0 + 7 otherwise.
        return (event->modifiers() & Qt::KeypadModifier) ? panelkey::Numpad0 + digit : panelkey::Digit0 + digit;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return panelkey::Return;
    case Qt::Key_Escape: return panelkey::Escape;
    case Qt::Key_Left: return panelkey::Left;
    case Qt::Key_Right: return panelkey::Right;
    case Qt::Key_Up: return panelkey::Up;
    case Qt::Key_Down: return panelkey::Down;
    case Qt::Key_E: return panelkey::E;
    case Qt::Key_F: return panelkey::F;
    case Qt::Key_M: return panelkey::M;
    case Qt::Key_S: return panelkey::S;
    case Qt::Key_T: return panelkey::T;
    case Qt::Key_V: return panelkey::V;
    case Qt::Key_F3: return panelkey::F3;
    case Qt::Key_F5: return panelkey::F5;
    default: return 0;
    }
}

int ScreenWidth(QScreen* screen)
{
    // No screen given means the primary one; with no screen at all the width falls back to 640,
    // matching the 480 rows the constructor assumes in that case.
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 640;
}

// A panel minimised once (its "_" button) keeps that state while hidden;
// every later show brings it back as it is, or nothing could reach it
// without a task bar.
void ShowNotMinimized(QWidget& window)
{
    // Only the minimized bit is cleared; the other window states stay as they were.
    if (window.windowState() & Qt::WindowMinimized) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
}

}  // namespace

// Each panel gives its logic the host that is set at construction, so call this before the first
// panel is made.
void SetPanelHost(IPanelHost* host) { s_host = host; }
IPanelHost* PanelHost() { return s_host; }

// The order counts: the layout gives the bitmap ids, and the logic must exist before show(), whose
// events already call into m_logic.
CPanelWnd::CPanelWnd(PanelClass panelClass, QScreen* screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint |
                           (panelClass == PanelClass::FullScreenBar ? Qt::WindowStaysOnTopHint : Qt::Widget))
{
    const PanelLayout& layout = PanelLayoutOf(panelClass);
    setWindowTitle(QString::fromLatin1(layout.title));
    // Without tracking, Qt reports moves only while a button is held, and the hover look would not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent() has to cover every pixel of the region
    // it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bitmaps = quil::LoadSkinBitmaps(quil::CurrentSkinName(), layout.bitmapIds);
    const int screenWidth = panelClass == PanelClass::FullScreenBar ? ScreenWidth(screen) : 0;
    // Host() throws when no host is set, while RecordingHost() may pass null.
    m_logic = std::make_unique<PanelLogic>(panelClass, Host(), *this, s_switcher, screenWidth, RecordingHost());
    if (panelClass == PanelClass::FullScreenBar) {
        QScreen* s = screen ? screen : QGuiApplication::primaryScreen();
        const QRect g = s ? s->geometry() : QRect(0, 0, screenWidth, 480);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. On a 1080-row
        // screen starting at 0 it is 1079, so the 33-row strip starts at 1080 - 33 = 1047 and ends
        // on row 1079.
        setGeometry(g.left(), g.bottom() + 1 - kStripHeight, g.width(), kStripHeight);
    } else {
        setGeometry(g_rcPanel.left, g_rcPanel.top, m_logic->Width(), m_logic->Height());
    }
    // This first show already runs showEvent(), so OnShowAgain() is called once before Start().
    show();
    m_logic->Start();
    // Width and height are read again because Start() may have changed them since the geometry was
    // set.
    if (panelClass != PanelClass::FullScreenBar) resize(m_logic->Width(), m_logic->Height());
}

CPanelWnd::~CPanelWnd() = default;

void CPanelWnd::ChangeSkin(const std::string& skinName)
{
    if (!quil::ChangeSkinBitmaps(skinName, m_logic->Layout().bitmapIds, m_bitmaps)) return;
    // FaceState does not record the skin, so the cached face must be dropped by hand or
    // paintEvent() would go on copying the old one.
    m_face = QImage();
    update();
}

void CPanelWnd::ShowAtPanelRect()
{
    if (m_logic->Class() != PanelClass::FullScreenBar) {
        const RECT r = m_logic->GetPanelRect();
        setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    ShowNotMinimized(*this);
    // Showing a window that is already visible at the same place paints nothing by itself.
    update();
}

// Whatever PaintPanelFace() draws from must be reflected here, or a change to it leaves a stale
// face in the cache. The values are positional and follow the field order of FaceState.
CPanelWnd::FaceState CPanelWnd::CurrentFace() const
{
    return {m_logic->HoverLookId(), m_logic->PressedId(), m_logic->PadShown(),
            m_logic->Muted(),       m_logic->TopMost(),   QSize(m_logic->Width(), m_logic->Height())};
}

// The timers rewrite text lines (the recording status ten times a second,
// the clock once): such a repaint copies the lines' part of the face from
// the cache and draws only those lines. Anything else redraws the face first.
void CPanelWnd::paintEvent(QPaintEvent* event)
{
    const QRegion& region = event->region();
    const std::vector<PanelLogic::TextField> fields = m_logic->TextFields();
    QRegion textArea;
    for (const auto& field : fields)
        textArea += ToQRect(field.rect);
    const FaceState face = CurrentFace();
    const qreal ratio = devicePixelRatioF();
    // The cached face is good only if state and pixel ratio are unchanged and the region lies
    // wholly inside the text lines. One exposed pixel outside them rebuilds it.
    if (m_face.isNull() || face != m_faceState || m_face.devicePixelRatio() != ratio ||
        !(region - textArea).isEmpty()) {
        // The image is sized in device pixels: a 300 x 100 panel at ratio 1.5 gets 450 x 150.
        // Setting the ratio lets the painter keep using panel coordinates.
        m_face = QImage(face.size * ratio, QImage::Format_RGB32);
        m_face.setDevicePixelRatio(ratio);
        QPainter facePainter(&m_face);
        PaintPanelFace(facePainter, *m_logic, m_bitmaps);
        m_faceState = face;
    }
    QPainter p(this);
    // The target is in window coordinates, the source in image pixels: at ratio 1.5, x = 10 reads
    // from pixel 15.
    for (const QRect& r : region)
        p.drawImage(QRectF(r), m_face, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    // Text goes on after the face, which would otherwise cover it.
    m_text.Paint(p, *m_logic, fields, region);
    m_logic->PaintDone();
    // What the person sees, line by line, when asked for (the recording
    // status's pace and last count).
    if (lcPanels().isDebugEnabled()) {
        for (const auto& field : fields)
            if (region.intersects(ToQRect(field.rect)))
                qCDebug(lcPanels).noquote() << "painted" << windowTitle() << "line" << field.rect.top << ":"
                                            << QString::fromStdString(field.text);
    }
}

void CPanelWnd::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_logic->OnMouseMove(pos.x(), pos.y());
}

void CPanelWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    // OnLButtonDown() takes no position, so the logic is first told where the pointer is; a click
    // may arrive without a move before it.
    m_logic->OnMouseMove(pos.x(), pos.y());
    m_logic->OnLButtonDown();
}

void CPanelWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    m_logic->OnLButtonUp();
}

void CPanelWnd::leaveEvent(QEvent*)
{
    // The pointer left the window: as a move over no button.
    m_logic->OnMouseMove(-1, -1);
}

void CPanelWnd::keyPressEvent(QKeyEvent* event)
{
    if (UINT key = VirtualKey(event)) {
        // A held key calls NewPress() once, while its repeats still reach OnKeyDown().
        if (!event->isAutoRepeat()) m_logic->NewPress();
        m_logic->OnKeyDown(key);
    }
}

void CPanelWnd::keyReleaseEvent(QKeyEvent* event)
{
    // Auto-repeat comes as release and press pairs; only the real release counts.
    if (event->isAutoRepeat()) return;
    // Unlike a press, the release of an unused key is passed on, as 0.
    m_logic->OnKeyUp(VirtualKey(event));
}

void CPanelWnd::timerEvent(QTimerEvent* event)
{
    for (auto& [id, timer] : m_timers) {
        // Qt's timer ids differ from the logic's, so the running QBasicTimer is matched to find
        // the logic's id.
        if (timer.timerId() == event->timerId()) {
            // The text timers wake the thread ten times a second while
            // recording; an update() would post the paint and wake it again.
            QPointer<CPanelWnd> alive(this);
            // The previous level is kept because handlers can nest: if one at loop level 1 opens a
            // message box, a timer firing inside it stores 2 and puts 1 back when done.
            const int outer = std::exchange(m_timerLoopLevel, QThread::currentThread()->loopLevel());
            m_logic->OnTimer(id);
            // The handler may have run an event loop in which the panel was deleted; no member may
            // be touched then.
            if (!alive) return;
            m_timerLoopLevel = outer;
            // The dirty region is emptied before painting, so anything invalidated during the
            // repaint is not lost or drawn twice.
            if (!m_timerDirty.isEmpty()) repaint(std::exchange(m_timerDirty, QRegion()));
            return;
        }
    }
    QWidget::timerEvent(event);
}

void CPanelWnd::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moves of a hidden panel are not reported to the logic.
    if (isVisible()) m_logic->OnMove(x(), y());
}

void CPanelWnd::closeEvent(QCloseEvent* event)
{
    // The window manager closed the panel: it only hides, and comes back
    // with its state the next time it is shown. Never leave the viewer
    // with nothing on the screen.
    m_logic->OnClose();
    if (s_host && !s_host->IsFrameVisible()) s_host->ShowFrame(true);
    // WA_DeleteOnClose is not set, so an accepted close hides the window and the global pointer
    // stays valid.
    event->accept();
}

void CPanelWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs for every show event, including a restore by the window manager.
    m_logic->OnShowAgain();
}

bool CPanelWnd::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int id = m_logic->ButtonAt(help->pos().x(), help->pos().y());
        // Null when the pointer is over no button.
        const PanelButtonLayout* b = m_logic->Button(id);
        if (b && b->tooltip != 0) {
            // Passing the button's rectangle makes Qt drop the tip as soon as the pointer leaves
            // that button.
            const RECT& r = m_logic->ButtonRect(id);
            QToolTip::showText(help->globalPos(), QString::fromLatin1(PanelString(b->tooltip)), this, ToQRect(r));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void CPanelWnd::Invalidate(const RECT& rect)
{
    // An empty rectangle, such as {0, 0, 0, 0}, asks for the whole window. The parameter hides
    // QWidget::rect(), hence this->.
    const QRect area = rect.right <= rect.left || rect.bottom <= rect.top ? this->rect() : ToQRect(rect);
    // A message box the handler opened runs its own loop: paints there go
    // the usual way.
    if (m_timerLoopLevel == QThread::currentThread()->loopLevel())
        m_timerDirty += area;
    else
        update(area);
}

// Precise: the text timers are set for the moment their text changes, and
// a coarse timer firing a little early would wake the thread twice.
void CPanelWnd::SetTimer(UINT id, UINT milliseconds)
{
    // Starting an id that is already running replaces its interval, so the logic can re-arm a
    // timer without killing it first.
    m_timers[id].start(static_cast<int>(milliseconds), Qt::PreciseTimer, this);
}

void CPanelWnd::KillTimer(UINT id)
{
    auto it = m_timers.find(id);
    // Stopped but not erased: a handler may kill its own timer while timerEvent() still holds a
    // reference to that entry.
    if (it != m_timers.end()) it->second.stop();
}

void CPanelWnd::SetPanelSize(int width, int height)
{
    // The top left corner stays and the far edges follow, as exclusive bounds: from (100, 50), a
    // size of 300 x 120 gives right 400 and bottom 170.
    setGeometry(g_rcPanel.left, g_rcPanel.top, width, height);
    g_rcPanel.right = g_rcPanel.left + width;
    g_rcPanel.bottom = g_rcPanel.top + height;
    ShowNotMinimized(*this);
    raise();
}

void CPanelWnd::Minimize() { showMinimized(); }

void CPanelWnd::Hide() { hide(); }

void CPanelWnd::RunAboutBox()
{
    CAboutDlg about(nullptr);
    about.exec();
}

void CPanelWnd::StartDrag()
{
    // There is no window handle before the native window exists. From here the window system moves
    // the panel, not mouseMoveEvent().
    if (QWindow* w = windowHandle()) w->startSystemMove();
}

// ---- the panel set ---------------------------------------------------------------

CPanelWnd* PanelObject(PanelClass panelClass)
{
    switch (panelClass) {
    case PanelClass::TvBar: return g_pTVBAR;
    case PanelClass::NoFmTvBar: return g_pNOFMTVBAR;
    case PanelClass::TvSeBar: return g_pTVSEBAR;
    case PanelClass::NoFmTvSeBar: return g_pNOFMTVSEBAR;
    case PanelClass::FullScreenBar: return g_pFSCRBAR;
    case PanelClass::FmBar: return g_pFmBar;
    case PanelClass::VcrTvBar: return g_pVCRTVBAR;
    case PanelClass::NoFmVcrTvBar: return g_pNOFMVCRTVBAR;
    case PanelClass::VcrSeBar: return g_pVCRSEBAR;
    case PanelClass::NoFmVcrSeBar: return g_pNOFMVCRSEBAR;
    default: return nullptr;
    }
}

// The selection is not owned and must outlive its use here; null brings back the fallback.
void SetPanelSelection(PanelSelection* selection) { s_selection = selection; }

PanelSelection& CurrentPanelSelection()
{
    if (s_selection) return *s_selection;
    // Built on first need, the window set ahead of the selection that works on it, and destroyed
    // in reverse order.
    static PanelWindowSet windows;
    static PanelSelection selection(windows);
    return selection;
}

CPanelWnd* ShowPanel(PanelClass panelClass)
{
    CurrentPanelSelection().Switch(panelClass);
    // Looked up after the switch, which may only now have made the window.
    return PanelObject(panelClass);
}

void ActivatePanel(PanelClass panelClass)
{
    if (CPanelWnd* panel = PanelObject(panelClass)) {
        // Activating picks the window and setFocus() the widget in it, so that keys reach
        // keyPressEvent().
        panel->activateWindow();
        panel->setFocus();
    }
}

CPanelWnd* MakeOrShowPanel(PanelClass panelClass)
{
    CPanelWnd* panel = PanelObject(panelClass);
    if (panel) {
        panel->ShowAtPanelRect();
    } else {
        // The constructors place and show the window themselves, so a new panel needs no
        // ShowAtPanelRect(). The strip is made without a screen here and so opens on the primary
        // one.
        switch (panelClass) {
        case PanelClass::TvBar: panel = g_pTVBAR = new CTVBAR; break;
        case PanelClass::NoFmTvBar: panel = g_pNOFMTVBAR = new CNOFMTVBAR; break;
        case PanelClass::TvSeBar: panel = g_pTVSEBAR = new CTVSEBAR; break;
        case PanelClass::NoFmTvSeBar: panel = g_pNOFMTVSEBAR = new CNOFMTVSEBAR; break;
        case PanelClass::FullScreenBar: panel = g_pFSCRBAR = new CFSCRBAR; break;
        case PanelClass::FmBar: panel = g_pFmBar = new CFmBar; break;
        case PanelClass::VcrTvBar: panel = g_pVCRTVBAR = new CVCRTVBAR; break;
        case PanelClass::NoFmVcrTvBar: panel = g_pNOFMVCRTVBAR = new CNOFMVCRTVBAR; break;
        case PanelClass::VcrSeBar: panel = g_pVCRSEBAR = new CVCRSEBAR; break;
        case PanelClass::NoFmVcrSeBar: panel = g_pNOFMVCRSEBAR = new CNOFMVCRSEBAR; break;
        default: return nullptr;
        }
    }
    return panel;
}

void HidePanel(PanelClass panelClass)
{
    // The object stays, and its running timers keep firing.
    if (CPanelWnd* panel = PanelObject(panelClass)) panel->hide();
}

void DeletePanels()
{
    // The selection is told while the windows still exist.
    CurrentPanelSelection().PanelsGone();
    // Deleting null does nothing, so panels that were never made need no test. The pointers are
    // cleared so that a later lookup finds no freed window.
    delete g_pTVBAR;
    delete g_pNOFMTVBAR;
    delete g_pTVSEBAR;
    delete g_pNOFMTVSEBAR;
    delete g_pFSCRBAR;
    delete g_pFmBar;
    g_pFmBar = nullptr;
    g_pTVBAR = nullptr;
    g_pNOFMTVBAR = nullptr;
    g_pTVSEBAR = nullptr;
    g_pNOFMTVSEBAR = nullptr;
    g_pFSCRBAR = nullptr;
    delete g_pVCRTVBAR;
    delete g_pNOFMVCRTVBAR;
    delete g_pVCRSEBAR;
    delete g_pNOFMVCRSEBAR;
    g_pVCRTVBAR = nullptr;
    g_pNOFMVCRTVBAR = nullptr;
    g_pVCRSEBAR = nullptr;
    g_pNOFMVCRSEBAR = nullptr;
}

RecordingControl* PanelRecording(int tunerStyle, int videoSource)
{
    CPanelWnd* panel = PanelObject(RecordingPanelClass(tunerStyle, videoSource));
    // Null when the panel was never made, so callers have to check.
    return panel ? panel->Logic().Recording() : nullptr;
}

CPanelWnd* KeyPanel(int videoSource)
{
    CPanelWnd* panel = nullptr;
    if (g_nPanelKind == PANEL_FULLSCREEN) {
        panel = g_pFSCRBAR;
    } else if (g_nPanelKind == PANEL_TV) {
        // Pad states 0 and 1 select tuner style 1, and states from 2 up select style 0. The
        // recording branch applies the same rule to its own pad state.
        const int tunerStyle = g_nTvPadState >= 2 ? 0 : 1;
        panel = PanelObject(LivePanelClass(tunerStyle, videoSource));
    } else if (g_nPanelKind == PANEL_VCR) {
        const int tunerStyle = g_nVcrPadState >= 2 ? 0 : 1;
        panel = PanelObject(RecordingPanelClass(tunerStyle, videoSource));
    }
    // The strip is exempt from the visibility test: keys still work in full screen after a click
    // has hidden it.
    if (panel && g_nPanelKind != PANEL_FULLSCREEN && !panel->isVisible()) return nullptr;
    return panel;
}

bool ForwardPanelKeyDown(UINT key, int videoSource)
{
    CPanelWnd* panel = KeyPanel(videoSource);
    // False tells the caller that no panel took the key.
    if (!panel) return false;
    panel->Logic().OnKeyDown(key);
    return true;
}

bool ForwardPanelKeyUp(UINT key, int videoSource)
{
    CPanelWnd* panel = KeyPanel(videoSource);
    if (!panel) return false;
    panel->Logic().OnKeyUp(key);
    return true;
}

void RedrawPanelMute()
{
    // Hidden panels can be skipped: the mute state is part of FaceState, so their next paint
    // redraws the face.
    for (PanelClass c : kAllPanelClasses)
        if (CPanelWnd* panel = PanelObject(c); panel && panel->isVisible()) panel->update();
    for (PanelClass c : kRecordingPanelClasses)
        if (CPanelWnd* panel = PanelObject(c); panel && panel->isVisible()) panel->update();
}

void UpdatePanelAudioText()
{
    // Hidden panels are included here, so their line is already right when they are shown again.
    for (PanelClass c : {PanelClass::TvBar, PanelClass::NoFmTvBar, PanelClass::TvSeBar, PanelClass::NoFmTvSeBar})
        if (CPanelWnd* panel = PanelObject(c)) panel->UpdateAudioText();
}

void FullScreenClick(bool left)
{
    if (!g_pFSCRBAR) return;
    if (!left) {
        g_pFSCRBAR->Logic().ExitFullScreen();
        return;
    }
    // The flag flips only when a strip exists, and the window then follows it.
    g_bFullScreenBarHidden = !g_bFullScreenBarHidden;
    if (g_bFullScreenBarHidden)
        g_pFSCRBAR->hide();
    else
        g_pFSCRBAR->show();
}

void ChangePanelSkins(const std::string& skinName, bool withFm)
{
    // The FM panel belongs to the family with the FM button like the others.
    for (PanelClass c : kEveryPanelClass) {
        CPanelWnd* panel = PanelObject(c);
        // A panel not made yet needs nothing: its constructor loads the skin that is current at
        // that time.
        if (!panel) continue;
        if (c == PanelClass::FullScreenBar || PanelLayoutOf(c).withFm == withFm) panel->ChangeSkin(skinName);
    }
}
