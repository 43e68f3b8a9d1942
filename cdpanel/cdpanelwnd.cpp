/*
 * Turns Qt input, timers and bus messages into controller calls and repaints from the controller's
 * state. A press records the button in m_hoverId and starts seek or volume repeats at once; the
 * other buttons act on release, through ButtonUp. Three timers drive the disc poll, the seek
 * repeats and the volume repeats. m_created guards the handlers, because bitmaps, rectangles and
 * settings are loaded only after the CD device has opened. Closing goes through closeEvent, which
 * restores the mixer and ends the event loop, and the destructor saves the volume level.
 */
#include "cdpanel/cdpanelwnd.h"

#include "cdpanel/cdstrings.h"
#include "common/help_page.h"
#include "common/inifiles.h"
#include "common/messages.h"
#include "common/window_titles.h"
#include "platform/launcher.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/qt_rect.h"
#include "platform/winmsg.h"
#include "platform/skin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

using namespace cdpanel;

namespace {

constexpr int kPollMs = 100;
// Shared by the seek and volume timers; the first step is taken on the press, so this is also the
// delay before the second.
constexpr int kRepeatMs = 200;
constexpr int kViewerStartWaitMs = 1000;

using quil::ToQRect;

int ReadSetting(const char* section, const char* key, int fallback)
{
    return static_cast<int>(GetPrivateProfileInt(section, key, fallback, ini::kSettingsFile));
}

// The help page's opener answered: a failure is said, as the viewer's
// panels say it.
void ShowHelpFailure(quil::OpenResult result)
{
    if (result == quil::OpenResult::Opened) return;
    // Only a missing opener has a text of its own; other failures fall back to the general
    // message. The string is kept in a local so that c_str() stays valid during the message box.
    const std::string problem = result == quil::OpenResult::NoOpener ? quil::DocumentOpenerProblem() : "";
    MessageBox(nullptr, problem.empty() ? kCdStringCannotOpenFile : problem.c_str(), kCdStringWarning,
               MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

CCdPanelWnd::CCdPanelWnd(std::unique_ptr<ICdDevice> device, IMixerSystem* mixer)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_cd(std::move(device)), m_mixer(mixer)
{
    setWindowTitle(kCdPanelTitle);
    setFixedSize(kPanelWidth, kPanelHeight);
    // Without tracking, Qt sends move events only while a button is held, and the hover faces
    // would not appear.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to cover the whole window itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Places the top left corner as if a 640 by 480 window were centred: on a 1920 by 1080
        // screen that is (640, 300).
        const QSize size = screen->size();
        move((size.width() - 640) / 2, (size.height() - 480) / 2);
    }

    // The outside tuner and remote-control programs learn that the panel runs.
    for (const char* title : {kOutsideTunerTitle, kOutsideRemoteTitle}) {
        if (auto window = quil::FindWindow(title))
            quil::PostMessage(window, CD_PANEL_ANNOUNCE, CD_PANEL_ANNOUNCE_CODE, 0);
    }

    if (m_cd.Open(this) != MCI_NO_ERROR) {
        MessageBox(this, kCdStringCannotOpen, kCdStringWarning, MB_OK);
        // The destructor calls the controller even after a failed open, so one must exist.
        // m_created stays false, which keeps the input handlers idle.
        m_controller = std::make_unique<CdPanelController>(m_cd, m_mixer, 0);
        return;
    }
    // Read before the bitmaps and rectangles, which both depend on it and must agree on the button
    // layout.
    m_withFm = ReadSetting(ini::hardware::kSection, ini::hardware::kTunerStyle, ini::hardware::kTunerStyleDefault) != 0;
    m_pollTimer.start(kPollMs, this);
    m_bitmaps = LoadCdBitmaps(quil::CurrentSkinName(), m_withFm);
    m_controller = std::make_unique<CdPanelController>(
        m_cd, m_mixer,
        ReadSetting(ini::tvinfo_upper::kSection, ini::tvinfo_upper::kCdVolume, ini::tvinfo_upper::kCdVolumeDefault));
    m_rects = ButtonRects(m_withFm);
    m_viewerTitle = GetProfileStringValue(ini::app::kSection, ini::app::kWindowName, ini::app::kWindowNameDefault,
                                          ini::kSettingsFile);
    m_mixer.SaveAndRaise();
    // Set last: from here on the handlers may use the bitmaps, rectangles and controller, and the
    // destructor has a mixer state to restore.
    m_created = true;
}

CCdPanelWnd::~CCdPanelWnd()
{
    if (m_created) {
        // closeEvent has already restored the mixer if it ran; this covers a window destroyed
        // without being closed.
        if (!m_destroyed) m_mixer.Restore();
        char level[16];
        std::snprintf(level, sizeof level, "%i", m_controller->VolumeLevel());
        WritePrivateProfileString(ini::tvinfo_upper::kSection, ini::tvinfo_upper::kCdVolume, level, ini::kSettingsFile);
    }
    m_controller->Shutdown();
}

LRESULT CCdPanelWnd::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!m_created) return 0;
    if (msg == WM_CD_COMMAND) {
        // True means a power-off command, which closes the panel instead of repainting it.
        if (m_controller->OnCdCommand(wParam))
            ClosePanel();
        else
            update();
        return 0;
    }
    if (msg == WM_CD_REMOTE_COMMAND) {
        LRESULT result = m_controller->OnCdRemoteCommand(wParam, lParam);
        update();
        return result;
    }
    if (msg == WM_CLOSE) {
        ClosePanel();
        return 0;
    }
    return 0;
}

// Returns the button at a point only if it can act now. A transport button that is unavailable
// gives kNone, so pressing Play while the disc is playing counts as a press on the bare panel and
// moves the window.
int CCdPanelWnd::HitButton(int x, int y)
{
    auto in = [&](int id) { return Contains(m_rects[id], x, y); };
    CdPanelController& c = *m_controller;
    if (in(kPlay)) return c.DiscPresent() && !c.DiscPlaying() ? kPlay : kNone;
    if (in(kStop)) return c.DiscPresent() && c.DiscPlayingOrPaused() ? kStop : kNone;
    if (in(kPause)) return c.DiscPresent() && c.DiscPlayingOrPaused() ? kPause : kNone;
    for (int id : {kSeekForward, kSeekBackward, kNextTrack, kPreviousTrack})
        if (in(id)) return c.DiscPresent() ? id : kNone;
    for (int id = kEject; id <= kCdMode; ++id)
        if (in(id)) return id;
    return kNone;
}

void CCdPanelWnd::mousePressEvent(QMouseEvent* event)
{
    if (!m_created || event->button() != Qt::LeftButton) return;
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    m_faceState = 2;
    const RECT knob = KnobRect(m_controller->VolumeLevel());
    m_hoverId = HitButton(x, y);
    // The knob is tested only where no button answers.
    if (m_hoverId == kNone && Contains(knob, x, y)) {
        m_knobDrag = true;
        // Keeps the distance from the knob's left edge, so the knob doesn't jump to the pointer: a
        // press at 150 on a knob at 146 stores 4, which DragLevel subtracts again.
        m_grabOffset = x - knob.left;
        grabMouse();
    }
    switch (m_hoverId) {
    case kSeekForward:
    case kSeekBackward:
        // BeginSeekRun already takes the first step; the timer adds the later ones.
        m_controller->BeginSeekRun(m_hoverId == kSeekForward);
        m_seekTimer.start(kRepeatMs, this);
        break;
    case kVolumeUp:
    case kVolumeDown:
        if (m_hoverId == kVolumeUp)
            m_controller->VolumeUp();
        else
            m_controller->VolumeDown();
        m_repeatId = m_hoverId;
        m_volumeTimer.start(kRepeatMs, this);
        break;
    case kNone:
        // The window has no frame to drag, so a press on the bare panel hands the move to the
        // window system.
        if (!m_knobDrag && windowHandle()) windowHandle()->startSystemMove();
        break;
    default: break;
    }
    update();
}

void CCdPanelWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_created) return;
    const int x = event->position().toPoint().x(), y = event->position().toPoint().y();
    // Leaving the button stops the repeats but not the run: the disc stays paused until the
    // release calls EndSeekRun.
    if (m_controller->SeekRunActive() && m_seekTimer.isActive() &&
        !Contains(m_rects[m_hoverId == kSeekBackward ? kSeekBackward : kSeekForward], x, y))
        m_seekTimer.stop();
    if (m_knobDrag) {
        const int level = DragLevel(x, y, m_grabOffset);
        // A pointer outside the accepted range gives -1, and the knob stays at its last level.
        if (level >= 0) m_controller->SetVolumeLevel(level);
        update();
        return;
    }
    const int id = HitButton(x, y);
    if (id != m_hoverId) {
        // The release acts on m_hoverId, so a press that slides onto another available button
        // triggers that one.
        m_hoverId = id;
        m_faceState = 1;
        update();
    }
}

void CCdPanelWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_created || event->button() != Qt::LeftButton) return;
    m_faceState = 0;
    if (m_knobDrag) {
        m_knobDrag = false;
        releaseMouse();
    }
    // A seek run ends on release even when the pointer has left its button:
    // the disc must not stay paused on a run nobody ends.
    if (m_controller->SeekRunActive()) {
        m_seekTimer.stop();
        m_controller->EndSeekRun();
    } else {
        ButtonUp(m_hoverId);
    }
    update();
}

void CCdPanelWnd::ButtonUp(int id)
{
    switch (id) {
    case kPlay: m_controller->Play(); break;
    case kStop:
        // The poll is held during the stop and then gets a fresh interval, so the next one comes a
        // full 100 ms after Stop has returned.
        m_pollTimer.stop();
        m_controller->Stop();
        m_pollTimer.start(kPollMs, this);
        break;
    case kPause: m_controller->PauseOrResume(); break;
    case kNextTrack: m_controller->NextTrack(); break;
    case kPreviousTrack: m_controller->PreviousTrack(); break;
    case kEject: m_controller->EjectOrClose(); break;
    case kPowerOff:
        // Power off also asks the viewer to close; the message is posted, so the panel doesn't
        // wait for it.
        if (auto viewer = quil::FindWindow(m_viewerTitle)) quil::PostMessage(viewer, WM_CLOSE, 0, 0);
        ClosePanel();
        break;
    case kMinimize: showMinimized(); break;
    case kAbout: ShowAbout(); break;
    case kHelp: quil::ShellExecuteOpen(quil::HelpPageLocation(), ShowHelpFailure); break;
    case kMute: m_controller->ToggleMute(); break;
    case kVolumeUp:
    // The level already changed on the press, so only the repeats are left to end.
    case kVolumeDown: m_volumeTimer.stop(); break;
    case kTvMode: ModeSwitch(MS_TV_PANEL); break;
    case kFmMode: ModeSwitch(MS_FM_PANEL); break;
    case kVcrMode: ModeSwitch(MS_VCR_PANEL); break;
    default: break;
    }
}

void CCdPanelWnd::ModeSwitch(WPARAM mode)
{
    // Looks the viewer up again when it runs, since a viewer just started has a window only later.
    // If there is still none, nothing is posted and the panel closes all the same. The mode is
    // captured by value because the delayed call runs after ModeSwitch has returned.
    auto post = [this, mode] {
        if (auto viewer = quil::FindWindow(m_viewerTitle)) quil::PostMessage(viewer, WM_MODE_SWITCH, mode, 0);
        ClosePanel();
    };
    if (quil::FindWindow(m_viewerTitle)) {
        post();
        return;
    }
    quil::WinExec(kTvViewerProgram, SW_SHOW);
    // The viewer gets its second to appear while the panel keeps answering.
    QTimer::singleShot(kViewerStartWaitMs, this, post);
}

void CCdPanelWnd::ClosePanel()
{
    // Lets only the first of several close requests through. Shutdown runs again in closeEvent and
    // in the destructor, so it has to tolerate repeated calls.
    if (m_closing) return;
    m_closing = true;
    m_controller->Shutdown();
    close();
}

void CCdPanelWnd::closeEvent(QCloseEvent* event)
{
    // A close from the window system arrives here without ClosePanel, so the full cleanup is done
    // here. m_destroyed keeps it to one pass and tells the destructor that the mixer is already
    // restored.
    if (m_created && !m_destroyed) {
        m_destroyed = true;
        m_mixer.Restore();
        m_controller->Shutdown();
        m_pollTimer.stop();
        m_seekTimer.stop();
        m_volumeTimer.stop();
        QCoreApplication::quit();
    }
    event->accept();
}

void CCdPanelWnd::keyPressEvent(QKeyEvent* event)
{
    // The keyboard's own repeats are ignored because m_volumeTimer repeats the step, at the same
    // rate as for the mouse.
    if (!m_created || event->isAutoRepeat()) return;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // The key borrows the button's id so that keyReleaseEvent can tell that a volume run is
        // on.
        m_hoverId = event->key() == Qt::Key_Left ? kVolumeDown : kVolumeUp;
        if (m_hoverId == kVolumeUp)
            m_controller->VolumeUp();
        else
            m_controller->VolumeDown();
        m_repeatId = m_hoverId;
        m_volumeTimer.start(kRepeatMs, this);
        update();
    } else if (event->key() == Qt::Key_M) {
        m_controller->ToggleMute();
        update();
    }
}

void CCdPanelWnd::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat()) return;
    if (m_hoverId == kVolumeUp || m_hoverId == kVolumeDown) m_volumeTimer.stop();
    m_hoverId = 0;
    m_knobDrag = false;
}

void CCdPanelWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_pollTimer.timerId()) {
        // When the pointer has left the window during a press, the pressed face is dropped, and a
        // release out there acts on no button.
        if (m_faceState == 2 && !underMouse()) {
            m_hoverId = 0;
            update();
        }
        if (m_controller->Poll()) update();
    } else if (event->timerId() == m_seekTimer.timerId()) {
        // Outside the window the seek only stops stepping; the run itself still waits for the
        // release.
        if (!underMouse()) {
            m_seekTimer.stop();
            return;
        }
        m_controller->StepSeekRun();
        update();
    } else if (event->timerId() == m_volumeTimer.timerId()) {
        // Uses the id stored when the timer started, because m_hoverId follows the pointer.
        if (m_repeatId == kVolumeUp)
            m_controller->VolumeUp();
        else if (m_repeatId == kVolumeDown)
            m_controller->VolumeDown();
        update();
    }
}

bool CCdPanelWnd::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_created) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (int id = 1; id <= kButtonCount; ++id) {
            // Tests the bare rectangles rather than HitButton, so unavailable buttons show their
            // tooltips too.
            if (Contains(m_rects[id], help->pos().x(), help->pos().y())) {
                QToolTip::showText(help->globalPos(), ButtonTooltip(id), this, ToQRect(m_rects[id]));
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void CCdPanelWnd::PaintDisplay(QPainter& p)
{
    const QRect area = ToQRect(kDisplayArea);
    // Restores the display's background from the same place in the bitmap before the text goes on
    // top.
    p.drawImage(area.topLeft(), m_bitmaps[CdBitmap::Background], area);
    QFont font("Arial");
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(QColor(242, 194, 0));
    const CdPanelController& c = *m_controller;
    char track[32], time[32];
    // Without a disc the display reads TRACK 00 and TIME 00:00, whatever the controller last held.
    std::snprintf(track, sizeof track, "TRACK %02d", c.DiscPresent() ? c.DisplayTrack() : 0);
    std::snprintf(time, sizeof time, "TIME %02d:%02d", c.DiscPresent() ? c.DisplayMinutes() : 0,
                  c.DiscPresent() ? c.DisplaySeconds() : 0);
    p.drawText(QRect(20, 13, 170, 15), Qt::AlignLeft | Qt::AlignTop, track);
    p.drawText(QRect(20, 27, 170, 15), Qt::AlignLeft | Qt::AlignTop, time);
}

void CCdPanelWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The bitmaps are not loaded in this state, so the window is simply filled.
    if (!m_created) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.drawImage(0, 0, m_bitmaps[CdBitmap::Background]);
    if ((m_faceState == 1 || m_faceState == 2) && m_hoverId > 0) {
        const QRect rc = ToQRect(m_rects[m_hoverId]);
        // The hover and pressed bitmaps show the whole panel in that state, so the button's own
        // rectangle is both source and target.
        p.drawImage(rc.topLeft(), m_bitmaps[m_faceState == 1 ? CdBitmap::Hover : CdBitmap::Pressed], rc);
    }
    // The lamps cover the Mute and Pause buttons, so they must be drawn after the button faces.
    if (m_controller->Muted()) p.drawImage(200, 49, m_bitmaps[CdBitmap::MuteLamp], 0, 0, 48, 15);
    if (m_controller->Paused()) p.drawImage(289, 12, m_bitmaps[CdBitmap::PauseLamp], 0, 0, 24, 23);
    const RECT knob = KnobRect(m_controller->VolumeLevel());
    // The fill reaches up to the knob's left edge: level 16 puts the knob at 146 and shows 36
    // pixels.
    p.drawImage(110, 44, m_bitmaps[CdBitmap::SliderFill], 110, 44, knob.left - 110, 12);
    p.fillRect(ToQRect(knob), QColor(200, 200, 208));
    PaintDisplay(p);
    // Ends leftover repeats when the seek run was finished by something other than the mouse
    // release.
    if (!m_controller->SeekRunActive() && m_seekTimer.isActive()) m_seekTimer.stop();
}

void CCdPanelWnd::ShowAbout()
{
    QDialog dialog(this);
    dialog.setWindowTitle("About");
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel("Quil CD Player\nVersion 2.10\nQuil", &dialog);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // exec runs its own event loop, so the disc poll goes on while the dialog is open. Both
    // buttons merely close it, as the result is not used.
    dialog.exec();
}
