#include "tv/mainwnd/frameservices.h"

#include "common/inifiles.h"
#include "common/window_titles.h"
#include "hwlib/morvixdll.h"
#include "platform/launcher.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "platform/winmsg.h"
#include "tv/channels/channel_preview.h"
#include "tv/channels/tv_tuner.h"
#include "tv/mainwnd/capturesettings.h"
#include "tv/mainwnd/videowidget.h"
#include "platform/skin.h"
#include "tv/mainwnd/viewframe.h"
#include "tv/mainwnd/viewsettings.h"
#include "tv/mainwnd/viewstrings.h"
#include "tv/panels/panelwnd.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include <string>

int g_nFmStartFreq = 1033;

namespace {

constexpr const char* kIni = ini::kSettingsFile;

const char* Flag(int value) { return value ? "1" : "0"; }

// The key the remote's digit 0 gives the 16-channel preview (Enter).
constexpr UINT kReturnKey = 0x0D;

// The window is frameless: its rectangle is its client.
constexpr int kFrameX = 0;
constexpr int kFrameY = 0;

// Qt writes the iconic start state into the window's WM_HINTS when it
// minimises the window, and puts the normal one back only when it restores
// the window itself. Restored from outside (a task bar, _NET_ACTIVE_WINDOW),
// the window keeps the iconic hint while Qt already knows it is normal, so
// the next map after a hide (the channel grid hides the window) has the
// window manager take it straight back as an icon.
void ClearIconicStartHint(QWidget& window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window.windowHandle()) return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // ICCCM WM_HINTS: flags, input, initial_state, ... window_group.
    constexpr std::uint32_t kStateHint = 1U << 1;
    constexpr std::uint32_t kNormalState = 1;
    constexpr std::uint32_t kIconicState = 3;
    std::array<std::uint32_t, 9> hints{};
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, hints.size()),
            nullptr),
        &std::free);
    if (!reply || reply->format != 32) return;
    const auto count = std::min<std::size_t>(hints.size(), xcb_get_property_value_length(reply.get()) / 4);
    if (count < 3) return;
    std::memcpy(hints.data(), xcb_get_property_value(reply.get()), count * 4);
    if (!(hints[0] & kStateHint) || hints[2] != kIconicState) return;
    hints[2] = kNormalState;
    // On Qt's own connection, so it reaches the server before Qt's map.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        static_cast<std::uint32_t>(count), hints.data());
}

}  // namespace

CViewServices::CViewServices(IPanelSet* panels)
    : m_panels(panels ? *panels : m_noPanels), m_messages(*this, m_panels, m_selection)
{
}

CViewServices::~CViewServices()
{
    if (&CurrentPanelSelection() == &m_selection) SetPanelSelection(nullptr);
    m_selection.ClearListeners();
    for (const QMetaObject::Connection& c : m_frameConnections) QObject::disconnect(c);
    DeleteOSD();
    delete m_pChPreview.data();
}

void CViewServices::Attach(CViewFrame& frame)
{
    m_frame = &frame;
    // Every switch, whichever road asked for it, goes through this
    // window's selection; the window's panel button shows what it decided.
    SetPanelSelection(&m_selection);
    m_selection.ClearListeners();
    // The window may go before these services (a new one is then made).
    m_selection.OnChanged([this, window = QPointer<CViewFrame>(&frame)] {
        if (!window) return;
        window->m_bPanelVisible = m_selection.PanelUp() ? 1 : 0;
        window->update();
    });
    // The panels and a shown display follow the window's sound and channel,
    // whoever changed them (a key, a frame button, a panel, the remote).
    const auto repaintDisplay = [this] {
        if (m_pOSD) m_pOSD->update();
    };
    m_frameConnections = {
        QObject::connect(&frame, &CViewFrame::volumeChanged, &frame, repaintDisplay),
        QObject::connect(&frame, &CViewFrame::muteChanged, &frame,
                         [this, repaintDisplay] {
                             RedrawPanelMute();
                             repaintDisplay();
                         }),
        QObject::connect(&frame, &CViewFrame::channelChanged, &frame,
                         [this, repaintDisplay] {
                             RefreshChannelDisplay();
                             repaintDisplay();
                         }),
        // The preview walks the channels on the tuner: it goes before the
        // tuner does, and when the service goes (its picture goes with it).
        QObject::connect(&frame.Devices(), &CViewerDevices::tunerLost, &frame, [this] { DropChannelPreview(); }),
        QObject::connect(&frame.Devices(), &CViewerDevices::serviceLost, &frame, [this] { DropChannelPreview(); }),
    };
}

// ---- panels -------------------------------------------------------------------

PanelOrNone CViewServices::ShownPanel()
{
    if (!m_frame) return std::nullopt;
    if (g_nPanelKind == PANEL_FULLSCREEN) return PanelClass::FullScreenBar;
    // The pad state tells the family of the panel the keys go to.
    const int padState = g_nPanelKind == PANEL_VCR ? g_nVcrPadState : g_nTvPadState;
    const int family = padState == 2 || padState == 3 ? 0 : 1;
    return ChoosePanel(g_nPanelKind, m_frame->m_nVideoSource, family);
}

bool CViewServices::IsPanelShown()
{
    if (!m_frame || !m_selection.PanelUp()) return false;
    if (g_nPanelKind != PANEL_TV && g_nPanelKind != PANEL_VCR) return false;
    return m_panels.Exists(ShownPanel());
}

bool CViewServices::IsFullScreen() { return m_frame && m_frame->m_bFullScreen; }

bool CViewServices::ForwardKeyDown(UINT key, bool autoRepeat)
{
    if (IsFullScreen() && !m_panels.Exists(PanelClass::FullScreenBar)) {
        // Without the strip, Escape is still the way out.
        if (key == viewkey::Escape) LeaveFullScreen();
        return true;
    }
    // A fresh press reaches the panel as one even when the release of the
    // last went elsewhere: the press that put the full-screen strip in
    // front (F5), or the one that switched to another panel, which took
    // the release.
    const PanelOrNone panel = ShownPanel();
    return m_panels.Exists(panel) && m_panels.KeyDown(panel, key, autoRepeat);
}

bool CViewServices::ForwardKeyUp(UINT key)
{
    const PanelOrNone panel = ShownPanel();
    return m_panels.Exists(panel) && m_panels.KeyUp(panel, key);
}

void CViewServices::TogglePanel()
{
    if (!m_frame) return;
    CViewFrame& f = *m_frame;
    if (!m_selection.PanelUp() && g_nPanelKind != PANEL_FM) {
        g_rcPanel = PanelPlace(f.m_rcClient);
        f.SaveWindowRect();
        if (g_nPanelKind != PANEL_TV && g_nPanelKind != PANEL_VCR) return;
        if (const PanelOrNone panel = ChoosePanel(g_nPanelKind, f.m_nVideoSource, f.m_nTunerStyle))
            m_selection.Switch(*panel);
    } else {
        if (g_nPanelKind == PANEL_FULLSCREEN) return;
        m_selection.PanelDown();
    }
    f.update();
}

RECT CViewServices::PanelPlace(const RECT& client)
{
    const RECT origin = PanelOrigin(client, kFrameX, kFrameY);
    QScreen* screen = m_frame ? m_frame->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return origin;
    const QRect area = screen->availableGeometry();
    return KeepPanelOnScreen(origin, RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1});
}

bool CViewServices::IsTopMost() { return m_frame && m_frame->m_bTopMost; }
bool CViewServices::IsPanelVisible() { return m_selection.PanelUp(); }

void CViewServices::DrawFrameButton(int id)
{
    if (m_frame) m_frame->DrawButtonPressed(id);
}

void CViewServices::ChannelUp()
{
    if (m_frame) m_frame->ChannelUp();
}

void CViewServices::ChannelDown()
{
    if (m_frame) m_frame->ChannelDown();
}

void CViewServices::RefreshChannelDisplay()
{
    if (!m_frame || m_frame->m_nVideoSource != kInputTuner) return;
    // A panel hidden under the full-screen strip or the channel grid keeps
    // up too: it comes back showing the channel that plays.
    const int kind = g_nPanelKind == PANEL_VCR ? PANEL_VCR : PANEL_TV;
    const PanelOrNone panel = ChoosePanel(kind, kInputTuner, m_frame->m_nTunerStyle);
    if (m_panels.Exists(panel)) m_panels.UpdateChannelDisplay(panel, m_frame->GetCurrentChannel());
}

void CViewServices::RedrawPanelMute()
{
    // The FM panel and the full-screen strip show the mute lamp too,
    // though neither counts as the window's shown panel.
    if (g_nPanelKind == PANEL_FM || g_nPanelKind == PANEL_FULLSCREEN) {
        if (m_panels.Exists(ShownPanel())) m_panels.RedrawMute(ShownPanel());
        return;
    }
    if (!IsPanelShown()) return;
    m_panels.RedrawMute(ShownPanel());
}

void CViewServices::DeletePanels()
{
    DeleteOSD();
    m_panels.DeleteAll();
    m_selection.PanelsGone();
}

// ---- full screen and layouts ----------------------------------------------------

void CViewServices::EnterFullScreen()
{
    if (!m_frame || g_nPanelKind != PANEL_TV) return;
    CViewFrame& f = *m_frame;
    // No panel stays over the full-screen picture; whether the panel is up
    // is kept for the way back.
    m_selection.ShowNone(PANEL_FULLSCREEN);
    f.m_bFrameShown = 0;
    f.m_bFullScreen = 1;
    // The whole screen by geometry: a maximise request alone does nothing
    // where no window manager runs, and the strip covers the screen's bottom.
    m_normalGeometry = f.geometry();
    f.showNormal();
    if (QScreen* screen = f.screen()) f.setGeometry(screen->geometry());
    m_selection.Switch(PanelClass::FullScreenBar);
    f.PositionVideo();
    f.update();
}

void CViewServices::LeaveFullScreen()
{
    if (!m_frame) return;
    CViewFrame& f = *m_frame;
    const PanelOrNone live = LivePanel(f.m_nVideoSource, f.m_nTunerStyle);
    // The strip goes with the switch; the live panel comes back when the
    // person had it up.
    if (m_selection.PanelUp() && live)
        m_selection.Switch(*live);
    else
        m_selection.ShowNone(PANEL_TV);
    f.m_bFrameShown = f.m_bFrameEnabled;
    RestoreNormalGeometry();
    f.m_bFullScreen = 0;
    f.PositionVideo();
    RefreshChannelDisplay();
    f.update();
}

void CViewServices::ShowFrameNormal()
{
    if (!m_frame) return;
    CViewFrame& f = *m_frame;
    // Minimised with the frame's button and brought back by the desktop,
    // the window may still carry the minimised state; shown with it, it
    // would come back as an icon.
    if (QWindow* window = f.windowHandle()) window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    f.setWindowState(f.windowState() & ~Qt::WindowMinimized);
    ClearIconicStartHint(f);
    f.showNormal();
}

void CViewServices::RestoreNormalGeometry()
{
    ShowFrameNormal();
    if (m_normalGeometry.isValid()) m_frame->setGeometry(m_normalGeometry);
    m_normalGeometry = QRect();
}

void CViewServices::LeaveFullScreenWindow()
{
    if (!m_frame) return;
    CViewFrame& f = *m_frame;
    f.m_bFrameShown = f.m_bFrameEnabled;
    RestoreNormalGeometry();
    f.m_bFullScreen = 0;
    f.PositionVideo();
    f.update();
}

void CViewServices::ToggleFrame()
{
    if (!m_frame) return;
    CViewFrame& f = *m_frame;
    f.m_bFrameEnabled = f.m_bFrameEnabled ? 0 : 1;
    f.m_bFrameShown = f.m_bFrameEnabled;
    if (g_nPanelKind == PANEL_VCR) EnterCaptureLayout(false, true);
    f.PositionVideo();
    f.update();
}

void CViewServices::FullScreenClick(bool left)
{
    if (!m_frame) return;
    const bool strip = m_panels.Exists(PanelClass::FullScreenBar);
    if (left) {
        g_bFullScreenBarHidden = !g_bFullScreenBarHidden;
        if (!strip) return;
        if (g_bFullScreenBarHidden)
            m_panels.Hide(PanelClass::FullScreenBar);
        else
            m_panels.Show(PanelClass::FullScreenBar);
        return;
    }
    m_frame->PositionVideo();
    if (strip)
        m_panels.ExitFullScreen();
    else
        LeaveFullScreen();
}

void CViewServices::EnterCaptureLayout(bool rebuild, bool keepSize)
{
    if (!m_frame) return;
    CViewFrame& f = *m_frame;
    const int videoSize = StoredVideoSize();
    const ClientSize size = RecordingClientSize(videoSize);
    f.m_bFrameShown = 0;
    f.setMinimumSize(0, 0);
    if (!keepSize) {
        f.m_rcClient.right = size.width;
        f.m_rcClient.bottom = size.height;
        f.setGeometry(QRect(f.m_rcClient.left - kFrameX, f.m_rcClient.top - kFrameY, size.width + 2 * kFrameX,
                            size.height + 2 * kFrameX));
    }
    if (rebuild) {
        // The recording panels record from the capture graph alone: without
        // it their record button could only be refused. The sound path and
        // the level are set again for the new graph.
        // Compressed when unset, as the capture record loads it.
        const int colorFormat = ReadSettingInt(ini::capture::kSection, ini::capture::kColorFormat, 0);
        if (f.Graph()) f.Graph()->BuildCaptureGraph(videoSize, colorFormat);
        // The new stream puts the box's last standard back.
        f.SetVideoStandard();
        if (!f.m_bMute) f.SetMute(0);
        f.SetVolume(FALSE);
        f.SetVolume(TRUE);
    }
    f.PositionVideo();
    f.LayoutFrameButtons();
    f.update();
}

void CViewServices::LeaveCaptureLayout()
{
    if (!m_frame) return;
    CViewFrame& f = *m_frame;
    f.m_bFrameShown = f.m_bFrameEnabled;
    f.LoadWindowRect();
    if (f.Graph() && f.Graph()->GetState() != GRAPH_PREVIEW)
        f.Graph()->BuildPreviewGraph(f.m_nBufferWidth, f.m_nBufferHeight);
    if (!f.m_bMute) f.SetMute(0);
    f.SetVolume(FALSE);
    f.SetVolume(TRUE);
    const RECT& r = f.m_rcClient;
    f.setGeometry(QRect(r.left - kFrameX, r.top - kFrameY, r.right + 2 * kFrameX, r.bottom + 2 * kFrameY));
    f.PositionVideo();
    f.update();
}

void CViewServices::MoveWindowWithPanel(const RECT& outer)
{
    if (!m_frame) return;
    CViewFrame& f = *m_frame;
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    f.setGeometry(outer.left, outer.top, width, height);
    // The recording layout places its own panel as the window's resize
    // rebuilds it.
    if (g_nPanelKind != PANEL_TV || !IsPanelShown()) return;
    // From the asked rectangle, not from the window: a window manager may
    // answer the resize later.
    g_rcPanel = PanelPlace(RECT{outer.left + kFrameX, outer.top + kFrameY, width, height});
    if (const PanelOrNone panel = ShownPanel()) m_selection.Switch(*panel);
}

void CViewServices::OnResized()
{
    if (!m_frame || m_frame->isMinimized() || m_frame->isMaximized() || m_frame->isFullScreen()) return;
    CViewFrame& f = *m_frame;
    if (g_nPanelKind == PANEL_VCR) {
        EnterCaptureLayout(false, false);
        return;
    }
    // Dragging stops at the smallest live window while the pad belongs to
    // the window's family.
    const auto minimum = g_nPanelKind == PANEL_TV
                             ? LiveMinimumTrackSize(g_nTvPadState, f.m_nTunerStyle, kFrameX, kFrameY)
                             : std::nullopt;
    f.setMinimumSize(minimum ? QSize(minimum->width, minimum->height) : QSize(0, 0));
    const ClientSize now{f.width(), f.height()};
    const ClientSize clamped = ClampLiveClientSize(now);
    if (clamped == now) return;
    f.resize(clamped.width + 2 * kFrameX, clamped.height + 2 * kFrameY);
}

void CViewServices::ChangeSkin(const std::string& skinName)
{
    if (!m_frame) return;
    quil::SkinBitmaps bitmaps = m_frame->Bitmaps();
    if (!quil::ChangeSkinBitmaps(skinName, {kFrameBitmapIds.begin(), kFrameBitmapIds.end()}, bitmaps)) {
        // Every window keeps the look it has; the user learns why the
        // choice did nothing rather than guessing.
        const std::string text = "The skin " + skinName + " could not be loaded.";
        MessageBox(m_frame, text.c_str(), TavrelString(190), MB_OK | MB_ICONWARNING);
        return;
    }
    m_frame->ReloadBitmaps(bitmaps);
    m_panels.ChangeSkins(skinName, m_frame->m_nTunerStyle != 0);
}

void CViewServices::LaunchCdPanel()
{
    if (!m_frame) return;
    const bool frameShown = m_frame->isVisible();
    m_frame->hide();
    // Nothing of the viewer stays over the CD panel; the mode is kept.
    m_selection.HideAll();
    auto end = std::make_shared<quil::ProgramEnd>();
    if (WinExec(kCdPanelProgram, SW_SHOW, *end) <= 31) {
        // Without the CD panel nothing would be left on the screen: the
        // window and the panel of the mode come back, the sound stays on.
        if (frameShown) ShowFrameNormal();
        ShowModePanel();
        MessageBox(m_frame, kCdPanelNotStarted, TavrelString(190), MB_OK | MB_ICONWARNING);
        return;
    }
    if (m_frame->Hardware()) m_frame->Hardware()->QUIL_SetSoundSource(SOUND_SOURCE_MUTE);
    if (!end->IsValid()) return;
    // The CD panel may end at once (no drive) or much later: either way the
    // hidden, muted viewer would be left with nothing on the screen, so it
    // comes back with its panel and its sound when the CD panel is gone.
    // The watch belongs to the window and goes with it.
    auto* watch = new QSocketNotifier(end->Descriptor(), QSocketNotifier::Read, m_frame);
    QObject::connect(watch, &QSocketNotifier::activated, m_frame, [this, watch, end, frameShown] {
        watch->setEnabled(false);
        watch->deleteLater();
        ReturnFromCdPanel(frameShown);
    });
}

void CViewServices::ReturnFromCdPanel(bool frameShown)
{
    if (!m_frame) return;
    if (frameShown) ShowFrameNormal();
    ShowModePanel();
    // The mode's own source, or none when the user had muted.
    m_frame->SetMute(m_frame->IsMuted());
}

void CViewServices::ShowModePanel()
{
    CViewFrame& f = *m_frame;
    if (g_nPanelKind == PANEL_FM) {
        if (m_panels.Exists(PanelClass::FmBar)) m_selection.Switch(PanelClass::FmBar);
        return;
    }
    if (!m_selection.PanelUp() || (g_nPanelKind != PANEL_TV && g_nPanelKind != PANEL_VCR)) return;
    const PanelOrNone panel = ChoosePanel(g_nPanelKind, f.m_nVideoSource, f.m_nTunerStyle);
    if (panel && m_panels.Exists(panel)) m_selection.Switch(*panel);
}

void CViewServices::TuneFm()
{
    CMorvixdll* hardware = m_frame ? m_frame->Hardware() : nullptr;
    if (!hardware) return;
    hardware->QUIL_SetSoundSource(SOUND_SOURCE_FM);
    hardware->QUIL_Delay(10);
    hardware->QUIL_SetFMTuning(g_nFmStartFreq, 0);
    hardware->QUIL_Delay(10);
}

// ---- on-screen display ----------------------------------------------------------

void CViewServices::ShowOSD(int kind) { ShowOSD(kind, m_frame ? m_frame->m_digits.Value() & 0xFF : 0); }

void CViewServices::ShowOSD(int kind, int typed)
{
    if (!m_frame) return;
    CViewFrame& f = *m_frame;
    const bool previewing = f.Graph() && f.Graph()->GetState() == GRAPH_PREVIEW;
    switch (ClassifyOsdRequest(g_nPanelKind, kind, previewing, ClientSize{f.width(), f.height()})) {
    case OsdRequest::Ignore: return;
    case OsdRequest::Remove: RemoveOSD(); return;
    case OsdRequest::Replace: break;
    }
    RemoveOSD();
    const int value = kind == OSD_DIGITS ? (typed & 0xFF) : 0;
    m_pOSD = new COSDWindow(*this, kind, value);
    m_pOSD->ShowOSD();
}

void CViewServices::DeleteOSD()
{
    // The window is going: the display goes with it, not at a later turn
    // of an event loop that may not come.
    if (COSDWindow* osd = m_pOSD.data()) {
        m_pOSD = nullptr;
        delete osd;
    }
    for (QPointer<COSDWindow>& dismissed : m_dismissed) delete dismissed.data();
    m_dismissed.clear();
}

void CViewServices::RemoveOSD()
{
    if (COSDWindow* osd = m_pOSD.data()) {
        m_pOSD = nullptr;
        osd->Dismiss();
    }
}

void CViewServices::OsdDismissed(COSDWindow* osd)
{
    if (m_pOSD.data() == osd) m_pOSD = nullptr;
    // Deleted at the next turn of the event loop, or with the window.
    std::erase_if(m_dismissed, [](const QPointer<COSDWindow>& gone) { return gone.isNull(); });
    m_dismissed.emplace_back(osd);
}

RECT CViewServices::OsdClientOnScreen()
{
    if (!m_frame) return RECT{};
    const QPoint origin = m_frame->mapToGlobal(QPoint(0, 0));
    return RECT{origin.x(), origin.y(), m_frame->width(), m_frame->height()};
}

bool CViewServices::OsdFrameEnabled() { return m_frame && m_frame->m_bFrameEnabled; }
bool CViewServices::OsdOwnerTopMost() { return m_frame && m_frame->m_bTopMost; }

void CViewServices::OsdBringOwnerToFront()
{
    if (m_frame) m_frame->raise();
}

OsdContent CViewServices::OsdContentNow()
{
    OsdContent content;
    if (!m_frame) return content;
    content.input = m_frame->m_nVideoSource;
    content.volume = m_frame->Volume();
    content.muted = m_frame->m_bMute != 0;
    content.channel = m_frame->GetCurrentChannel();
    if (m_frame->Tuner()) content.groupName = m_frame->Tuner()->CurrentGroupName();
    return content;
}

void CViewServices::OsdKeyDown(UINT key, bool autoRepeat)
{
    if (m_frame) m_frame->ForwardKeyDown(key, autoRepeat);
}

void CViewServices::OsdKeyUp(UINT key)
{
    if (m_frame) m_frame->ForwardKeyUp(key);
}

// ---- messages ---------------------------------------------------------------------

LRESULT CViewServices::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!m_frame) return 0;
    return m_messages.OnWindowMessage(msg, wParam, lParam);
}

void CViewServices::Delay(int units)
{
    if (m_frame && m_frame->Hardware()) m_frame->Hardware()->QUIL_Delay(units);
}

bool CViewServices::IsStarted() { return m_frame && m_frame->m_bStarted; }
bool CViewServices::IsCaptureGraph()
{
    return m_frame && m_frame->Graph() && m_frame->Graph()->GetState() == GRAPH_CAPTURE;
}
bool CViewServices::IsFileCaptureRunning()
{
    return m_frame && m_frame->Graph() && m_frame->Graph()->IsFileCapturing();
}
void CViewServices::StopFileCapture()
{
    if (m_frame && m_frame->Graph()) m_frame->Graph()->StopFileCapture();
}
void CViewServices::HandleGraphEvents() {}
bool CViewServices::IsPreview16Open() { return m_frame && m_frame->m_bPreview16; }
void CViewServices::PreviewKey(UINT key)
{
    using K = ChannelPreviewLogic::Key;
    std::optional<K> previewKey;
    switch (key) {
    case kReturnKey: previewKey = K::Return; break;
    case viewkey::Escape: previewKey = K::Escape; break;
    case viewkey::Left: previewKey = K::Left; break;
    case viewkey::Right: previewKey = K::Right; break;
    case viewkey::Up: previewKey = K::Up; break;
    case viewkey::Down: previewKey = K::Down; break;
    default: return;
    }
    if (CChPreview* preview = m_pChPreview.data()) preview->OnKey(*previewKey);
}

void CViewServices::ToggleChannelPreview()
{
    if (!m_frame) return;
    if (m_frame->m_bPreview16)
        LeaveChannelPreview();
    else
        OpenChannelPreview();
}

void CViewServices::OpenChannelPreview()
{
    CViewFrame& f = *m_frame;
    // Not from the FM layout either: the window is hidden there and the
    // grid's end would bring it back over the radio.
    if (f.m_nVideoSource != kInputTuner || f.m_bFullScreen || m_pChPreview || g_nPanelKind == PANEL_FM) return;
    // The preview rebuilds the graph: in the recording layout that would
    // end the recording under way and leave the layout without its graph.
    if (!f.Graph() || f.Graph()->GetState() != GRAPH_PREVIEW || !f.Tuner() || !g_pTVTuner) return;

    auto* preview = new CChPreview(*g_pTVTuner, m_previewHost);
    m_pChPreview = preview;
    m_rcClientAtPreview = f.m_rcClient;
    if (!f.Graph()->BuildPreviewGraph(kPreviewFrameWidth, kPreviewFrameHeight)) {
        // The graph told why; the window keeps its own picture.
        delete preview;
        if (f.Graph()->BuildPreviewGraph(f.m_nBufferWidth, f.m_nBufferHeight)) f.TakeVideo();
        f.SetVideoStandard();
        return;
    }
    f.SetVideoStandard();
    f.Graph()->ShowVideo(FALSE);
    f.hide();
    f.Graph()->SetOwnerWindow(preview);
    if (CVideoWidget* video = f.Graph()->VideoWidget()) {
        // The click may close the preview, which rebuilds the graph and so
        // deletes this picture: it acts once the picture's handler is done.
        video->onMousePress = [preview = QPointer<CChPreview>(preview), video](QMouseEvent* event) {
            const bool left = event->button() == Qt::LeftButton;
            if (!left && event->button() != Qt::RightButton) return;
            const QPoint at = video->mapTo(video->window(), event->position().toPoint());
            QMetaObject::invokeMethod(
                preview,
                [preview, at, left] {
                    if (preview) preview->OnVideoPress(at, left);
                },
                Qt::QueuedConnection);
        };
    }
    QScreen* screen = f.screen() ? f.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    f.m_bPreview16 = 1;
    preview->Open(area.width(), area.height());
    f.ApplyVolume();
}

void CViewServices::LeaveChannelPreview()
{
    CViewFrame& f = *m_frame;
    f.m_bPreview16 = 0;
    CChPreview* preview = m_pChPreview.data();
    m_pChPreview = nullptr;
    if (f.Graph()) {
        // Back to the window's own display buffer (the preview ran at 320 x 240).
        f.Graph()->BuildPreviewGraph(f.m_nBufferWidth, f.m_nBufferHeight);
        f.SetVideoStandard();
    }
    ShowFrameNormal();
    if (f.Graph()) {
        f.Graph()->ShowVideo(FALSE);
        f.TakeVideo();
    }
    f.resize(m_rcClientAtPreview.right + 2 * kFrameX, m_rcClientAtPreview.bottom + 2 * kFrameY);
    f.PositionVideo();
    if (f.Graph()) f.Graph()->ShowVideo(TRUE);
    f.ApplyVolume();
    // Called from the preview's own handlers: it goes once they are done.
    if (preview) {
        preview->hide();
        preview->deleteLater();
    }
}

void CViewServices::CloseChannelPreview()
{
    if (!m_pChPreview) return;
    // No tuning and no rebuild: the window shuts down right after. The
    // picture leaves the preview first so the graph still owns it.
    if (m_frame) {
        m_frame->m_bPreview16 = 0;
        if (m_frame->Graph()) m_frame->Graph()->SetOwnerWindow(m_frame);
    }
    delete m_pChPreview.data();
    m_pChPreview = nullptr;
}

void CViewServices::DropChannelPreview()
{
    if (!m_pChPreview || !m_frame) return;
    CViewFrame& f = *m_frame;
    // Deleted now, not later: its timer would tune once more on the tuner
    // that goes right after. The window comes back without a rebuild; the
    // picture returns with the box.
    f.m_bPreview16 = 0;
    if (f.Graph()) f.Graph()->SetOwnerWindow(&f);
    const BYTE opening = m_pChPreview->Logic().OpeningChannel();
    delete m_pChPreview.data();
    m_pChPreview = nullptr;
    ShowFrameNormal();
    f.resize(m_rcClientAtPreview.right + 2 * kFrameX, m_rcClientAtPreview.bottom + 2 * kFrameY);
    f.PositionVideo();
    // Closed without a choice: back to the channel at opening, which the
    // panel still names (the box follows when it is back).
    if (opening != 0 && f.Tuner()) f.TuneChannel(opening);
}

void CViewServices::UpdateLiveChannelDisplay(BYTE channel)
{
    if (!m_frame) return;
    const PanelOrNone panel = ChoosePanel(PANEL_TV, kInputTuner, m_frame->m_nTunerStyle);
    if (m_panels.Exists(panel)) m_panels.UpdateChannelDisplay(panel, channel);
}

void CViewServices::SetBufferSize(int width, int height, bool store, bool rebuild)
{
    if (!m_frame) return;
    CViewFrame& f = *m_frame;
    if (store) {
        f.m_nBufferWidth = width;
        f.m_nBufferHeight = height;
    }
    if ((store || rebuild) && f.Graph() && f.Graph()->BuildPreviewGraph(width, height)) f.TakeVideo();
    OnResized();
    f.PositionVideo();
}
void CViewServices::CycleVideoSourceFullScreen() { CycleVideoSource(); }
bool CViewServices::IsPaused() { return m_frame && m_frame->IsVideoPaused(); }

void CViewServices::TogglePaused()
{
    if (m_frame) m_frame->TogglePause();
}

void CViewServices::ShowPausedWarning()
{
    if (m_frame) m_frame->ShowPausedWarning();
}

void CViewServices::TakeSnapshot()
{
    if (m_frame) m_frame->SnapshotToAlbum();
}

int CViewServices::TunerStyle() { return m_frame ? m_frame->m_nTunerStyle : 0; }

int CViewServices::ReadTunerStyle()
{
    return ReadSettingInt(ini::hardware::kSection, ini::hardware::kTunerStyle, ini::hardware::kTunerStyleDefault);
}

int CViewServices::VideoSource() { return m_frame ? m_frame->m_nVideoSource : kInputTuner; }

void CViewServices::SetVideoSource(int input)
{
    if (m_frame && input >= kInputTuner && input <= kInputSVideo) m_frame->m_nVideoSource = input;
}

void CViewServices::SetVideoStandard()
{
    if (m_frame) m_frame->SetVideoStandard();
}

void CViewServices::CycleVideoSource()
{
    if (!m_frame) return;
    m_frame->m_nVideoSource = NextVideoSource(m_frame->m_nVideoSource);
    SetVideoStandard();
}

void CViewServices::TuneChannel(BYTE channel)
{
    if (m_frame) m_frame->TuneChannel(channel);
}

BYTE CViewServices::CurrentChannel() { return m_frame ? m_frame->GetCurrentChannel() : 0; }

void CViewServices::RetuneCurrentChannel()
{
    if (m_frame && m_frame->Tuner()) m_frame->Tuner()->SetChannel(m_frame->Tuner()->GetCurrentChannel());
}

void CViewServices::SelectNextGroup()
{
    if (!m_frame || !m_frame->Tuner()) return;
    m_frame->RestoreGroupChannel(m_frame->Tuner()->SelectNextGroup());
}

void CViewServices::RecallChannel()
{
    if (m_frame && m_frame->Tuner()) m_frame->Tuner()->RecallChannel();
}

bool CViewServices::IsAutoScanRunning() { return m_frame && m_frame->Tuner() && m_frame->Tuner()->IsAutoScanRunning(); }

void CViewServices::StopAutoScan()
{
    if (m_frame && m_frame->Tuner()) m_frame->Tuner()->StopAutoScan();
}

void CViewServices::AutoScanChannels()
{
    if (!m_frame || !m_frame->Tuner()) return;
    // The scan pumps events; a close meanwhile waits for it to unwind.
    CViewFrame& frame = *m_frame;
    frame.BeginWork();
    frame.Tuner()->AutoScanChannels();
    frame.EndWork();
}

bool CViewServices::IsMuted() { return m_frame && m_frame->m_bMute; }

void CViewServices::SetMute(bool mute)
{
    if (m_frame) m_frame->SetMute(mute ? 1 : 0);
}

void CViewServices::KeyPress(UINT key)
{
    if (!m_frame) return;
    m_frame->OnKeyDown(key);
    if (m_frame && !m_frame->IsDestroyed()) m_frame->OnKeyUp(key);
}

void CViewServices::RedrawFrameStrip()
{
    if (m_frame) m_frame->DrawFrameStrip();
}

void CViewServices::ShowMainWindow() { ShowFrameNormal(); }

void CViewServices::HideMainWindow()
{
    if (m_frame) m_frame->hide();
}

void CViewServices::PositionVideo()
{
    if (m_frame) m_frame->PositionVideo();
}

void CViewServices::PumpMessages()
{
    if (!m_frame) return;
    CViewFrame& frame = *m_frame;
    frame.BeginWork();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    frame.EndWork();
}

bool CViewServices::WindowExists(const char* title) { return static_cast<bool>(quil::FindWindow(title)); }

void CViewServices::CloseWindow(const char* title, bool wait)
{
    const quil::WindowHandle window = quil::FindWindow(title);
    if (!window) return;
    if (wait)
        quil::SendMessage(window, WM_CLOSE, 0, 0);
    else
        quil::PostMessage(window, WM_CLOSE, 0, 0);
}

void CViewServices::SaveScheduledCaptureSettings(int colorFormat)
{
    // The record the recording reads: the stored choices (the file name and
    // naming rule the tray companion just wrote among them), this job's
    // colour format, timed capture off.
    using namespace ini::capture;
    // What the viewer writes here is the person's until the job ends; the
    // file name and its rule are the tray companion's to put back.
    if (!m_personsCaptureSettings)
        m_personsCaptureSettings.emplace(kIni, kSection,
                                         std::vector<std::string>{kColorFormat, kVideoSize, kAudioFormat, kFileName,
                                                                  kEnableTime, kCaptureAudio, kTimeLimit, kNameByTime});
    const int videoSize = StoredVideoSize();
    const int audioFormat = ReadSettingInt(kSection, kAudioFormat, kAudioFormatDefault);
    const std::string fileName = GetProfileStringValue(kSection, kFileName, kFileNameWindowsDefault, kIni);
    const int captureAudio = ReadSettingInt(kSection, kCaptureAudio, kCaptureAudioDefault);
    const int timeLimit = ReadSettingInt(kSection, kTimeLimit, kTimeLimitDefault);
    const int nameByTime = ReadSettingInt(kSection, kNameByTime, kNameByTimeDefault);
    WriteSettingInt(kSection, kColorFormat, colorFormat);
    WriteSettingInt(kSection, kVideoSize, videoSize);
    WriteSettingInt(kSection, kAudioFormat, audioFormat);
    WritePrivateProfileString(kSection, kFileName, fileName.c_str(), kIni);
    WritePrivateProfileString(kSection, kEnableTime, "0", kIni);
    WritePrivateProfileString(kSection, kCaptureAudio, Flag(captureAudio), kIni);
    WriteSettingInt(kSection, kTimeLimit, timeLimit);
    WritePrivateProfileString(kSection, kNameByTime, Flag(nameByTime), kIni);
    m_personsCaptureSettings->Overwritten();
}

bool CViewServices::RestoreCaptureSettings()
{
    if (!m_personsCaptureSettings) return false;
    const std::vector<std::string> restored = m_personsCaptureSettings->Restore();
    m_personsCaptureSettings.reset();
    using namespace ini::capture;
    return std::any_of(restored.begin(), restored.end(),
                       [](const std::string& key) { return key == kColorFormat || key == kVideoSize; });
}

int CViewServices::ReadScheduleInit()
{
    return ReadSettingInt(ini::app::kSection, ini::app::kScheduleInit, ini::app::kScheduleInitDefault);
}

void CViewServices::WriteScheduleInit(const char* value)
{
    WritePrivateProfileString(ini::app::kSection, ini::app::kScheduleInit, value, kIni);
}

void CViewServices::SetTimer(UINT id, UINT milliseconds)
{
    if (m_frame) m_frame->SetTimer(id, milliseconds);
}

void CViewServices::DestroyWindow()
{
    RemoveOSD();
    if (m_frame) m_frame->DestroyWindow();
}
