#include "tv/mainwnd/viewframe.h"

#include "common/inifiles.h"
#include "common/window_titles.h"
#include "hwlib/morvixdll.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/qt_rect.h"
#include "platform/windowbus.h"
#include "platform/winmsg.h"
#include "common/messages.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "tv/mainwnd/capturesettings.h"
#include "tv/mainwnd/logging.h"
#include "tv/mainwnd/panellogic.h"
#include "tv/mainwnd/qtkeys.h"
#include "tv/mainwnd/videowidget.h"
#include "tv/mainwnd/viewsettings.h"
#include "tv/mainwnd/viewstrings.h"
#include "tv/panels/fmbar.h"
#include "tv/panels/fmreceiver.h"
#include "tv/panels/panelselection.h"
#include "tv/channels/video_standard_choice.h"
#include "tv/mainwnd/tunerbridge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include <string>
#include <vector>

int g_nSnapFrames = 1;
int g_nSnapInterval = 1;
CViewFrame* g_pViewFrame = nullptr;

namespace {

constexpr const char* kIni = ini::kSettingsFile;
// The frameless window has no border of its own: the window rectangle is
// the client rectangle.
constexpr int kFrameX = 0;
constexpr int kFrameY = 0;

constexpr std::array<DWORD, 4> kMixerLines{MIXERLINE_COMPONENTTYPE_SRC_LINE, MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY,
                                           MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS};

// Why a paused picture is lost: the box stopped answering its button.
constexpr const char* kServiceSilent = "The QuilTV USB device service does not answer.";

using quil::ToQRect;

}  // namespace

std::unique_ptr<CMorvixdll> CreateHardwareOnCaptureSource(GstElement* captureFilter)
{
    StandardCaptureElements elements;
    IBaseFilter* filter = elements.CaptureFilterOf(captureFilter);
    if (!filter) return nullptr;
    return std::make_unique<CMorvixdll>(filter);
}

CViewFrame::CViewFrame(ViewFrameDeps deps)
    : m_deps(std::move(deps)), m_services(m_deps.services ? *m_deps.services : m_noServices), m_Mixer(m_deps.mixer),
      m_keys(*this), m_digits(*this)
{
    if (!m_deps.createHardware) m_deps.createHardware = CreateHardwareOnCaptureSource;
    if (!m_deps.createTuner) {
        m_deps.createTuner = [this](CViewFrame& frame, CMorvixdll& hardware) {
            return CreateTVTuner(frame, hardware, m_services);
        };
    }

    // One viewer at a time: the second start makes no window and says nothing.
    if (quil::FindWindow(kTvViewerTitle)) return;
    auto registered = quil::RegisterWindow(kTvViewerCreatedTitle, [this](UINT msg, WPARAM wParam, LPARAM lParam) {
        return OnWindowMessage(msg, wParam, lParam);
    });
    if (!registered || registered->BusState() == quil::BusNameState::TakenByOther) return;
    m_hWndSelf = std::move(registered);
    m_bHasWindow = true;

    // The live kind with no panel yet, as the panel selection sets it.
    CurrentPanelSelection().ShowNone(PANEL_TV);
    g_nSnapFrames = 1;
    g_nSnapInterval = 1;

    LoadWindowRect();
    // A panel opened before the panel button was ever pressed (the CD
    // panel's TV switch) opens under the window too.
    g_rcPanel = PanelOrigin(m_rcClient, kFrameX, kFrameY);
    m_nVolume.Set(
        ReadSettingInt(ini::hw_info::kSection, ini::hw_info::kVolumeNumber, ini::hw_info::kVolumeNumberDefault));
    m_bFrameEnabled = ReadSettingInt(ini::tvinfo_upper::kSection, ini::tvinfo_upper::kFrameEnable,
                                     ini::tvinfo_upper::kFrameEnableDefault);
    m_bFrameShown = m_bFrameEnabled != 0;
    m_nTunerStyle =
        ReadSettingInt(ini::hardware::kSection, ini::hardware::kTunerStyle, ini::hardware::kTunerStyleDefault);
    g_nTvPadState = g_nVcrPadState = m_nTunerStyle == 0 ? 2 : 0;
    const CaptureSize buffer = StoredPreviewSize();
    m_nBufferWidth = buffer.width;
    m_nBufferHeight = buffer.height;

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(kTvViewerCreatedTitle);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    GetFrameRect();
    setGeometry(ToQRect(m_rcWindow));
    OnCreate();

    g_pViewFrame = this;
    PrepareMixer();

    LayoutFrameButtons();
}

CViewFrame::~CViewFrame()
{
    if (!m_bHasWindow) return;  // the second instance saves nothing over the first one's settings
    // The settings go into the file in one pass, however large it is.
    quil::ProfileWriteBatch batch;
    if (!m_bDestroyed) {
        m_bDestroyed = true;
        OnDestroy();
    }
    SaveWindowRect();
    WriteSettingInt(ini::hw_info::kSection, ini::hw_info::kVideoSource, m_nVideoSource);
    WriteSettingInt(ini::hw_info::kSection, ini::hw_info::kAudioType, m_bMute);
    WriteSettingInt(ini::hw_info::kSection, ini::hw_info::kVolumeNumber, m_nVolume.Level());
    if (!m_bPanelOwnsFrameSwitch)
        WriteSettingInt(ini::tvinfo_upper::kSection, ini::tvinfo_upper::kFrameEnable, m_bFrameEnabled);
    m_services.DeletePanels();
    m_Mixer.Close();
    if (g_pViewFrame == this) g_pViewFrame = nullptr;
}

void CViewFrame::OnCreate()
{
    m_bitmaps = quil::LoadSkinBitmaps(quil::CurrentSkinName(), {kFrameBitmapIds.begin(), kFrameBitmapIds.end()});
    WritePrivateProfileString(ini::app::kSection, ini::app::kEnable, "0", kIni);
    SetTimer(kHardwareStartTimer, 100);
    SetTimer(kSnapshotButtonTimer, 1500);
}

void CViewFrame::ReloadBitmaps(const quil::SkinBitmaps& bitmaps)
{
    m_bitmaps = bitmaps;
    update();
}

void CViewFrame::PrepareMixer()
{
    m_Mixer.Open(this);
    for (std::size_t i = 0; i < 3; ++i) m_savedMixer[i] = m_Mixer.GetMute(kMixerLines[i]);
    for (std::size_t i = 0; i < 4; ++i) {
        m_savedMixer[3 + 2 * i] = m_Mixer.GetVolume(kMixerLines[i], TRUE);
        m_savedMixer[4 + 2 * i] = m_Mixer.GetVolume(kMixerLines[i], FALSE);
    }
    for (std::size_t i = 0; i < 3; ++i) m_Mixer.SetMute(kMixerLines[i], FALSE);
    for (DWORD line : kMixerLines) m_Mixer.SetVolume(line, 50000, 50000);
}

void CViewFrame::RestoreMixer()
{
    for (std::size_t i = 0; i < 4; ++i)
        m_Mixer.SetVolume(kMixerLines[i], m_savedMixer[3 + 2 * i], m_savedMixer[4 + 2 * i]);
    for (std::size_t i = 0; i < 3; ++i) m_Mixer.SetMute(kMixerLines[i], m_savedMixer[i] == 1);
}

void CViewFrame::LoadWindowRect()
{
    int top = ReadSettingInt(ini::winsize::kSection, ini::winsize::kTop, ini::winsize::kTopDefault);
    int left = ReadSettingInt(ini::winsize::kSection, ini::winsize::kLeft, ini::winsize::kLeftDefault);
    int width = ReadSettingInt(ini::winsize::kSection, ini::winsize::kRight, ini::winsize::kWidthDefault);
    int height = ReadSettingInt(ini::winsize::kSection, ini::winsize::kBottom, ini::winsize::kHeightDefault);
    std::vector<RECT> screens;
    QRect desktop;
    for (QScreen* screen : QGuiApplication::screens()) {
        QRect g = screen->geometry();
        screens.push_back(RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
        desktop = desktop.united(g);
    }
    if (!ini::winsize::IsUsableSize(width, height, desktop.width(), desktop.height())) {
        width = ini::winsize::kWidthDefault;
        height = ini::winsize::kHeightDefault;
    }
    POINT placed = PlaceOnScreen(left, top, screens);
    m_rcClient = RECT{placed.x, placed.y, width, height};
}

void CViewFrame::SaveWindowRect()
{
    // The recording layout sizes the window to the capture format; the
    // user's own size is what was saved before it.
    if (g_nPanelKind == PANEL_VCR) return;
    WriteSettingInt(ini::winsize::kSection, ini::winsize::kTop, m_rcClient.top);
    WriteSettingInt(ini::winsize::kSection, ini::winsize::kLeft, m_rcClient.left);
    WriteSettingInt(ini::winsize::kSection, ini::winsize::kRight, m_rcClient.right);
    WriteSettingInt(ini::winsize::kSection, ini::winsize::kBottom, m_rcClient.bottom);
}

RECT CViewFrame::GetFrameRect()
{
    m_rcWindow = RECT{m_rcClient.left - kFrameX, m_rcClient.top - kFrameY, m_rcClient.left + m_rcClient.right + kFrameX,
                      m_rcClient.top + m_rcClient.bottom + kFrameY};
    return m_rcWindow;
}

void CViewFrame::LayoutFrameButtons() { m_rcButton = ::LayoutFrameButtons(width(), height()); }

void CViewFrame::PositionVideo()
{
    if (!Graph()) return;
    RECT r = VideoRect(width(), height(), m_bFrameShown);
    Graph()->SetWindowPosition(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CViewFrame::TakeVideo()
{
    if (!Graph()) return;
    Graph()->SetOwnerWindow(this);
    Graph()->SetVideoMouseHandler([this](QMouseEvent* event) { OnVideoMouse(event); });
    PositionVideo();
}

CVideoWidget* CViewFrame::VideoWindow() const { return Graph() ? Graph()->VideoWidget() : nullptr; }

// ---- timers -----------------------------------------------------------------

void CViewFrame::SetTimer(UINT id, UINT milliseconds) { m_timers[id].start(static_cast<int>(milliseconds), this); }

void CViewFrame::KillTimer(UINT id)
{
    auto timer = m_timers.find(id);
    if (timer != m_timers.end()) timer->second.stop();
}

void CViewFrame::timerEvent(QTimerEvent* event)
{
    for (auto& [id, timer] : m_timers) {
        if (timer.timerId() == event->timerId()) {
            OnTimer(id);
            return;
        }
    }
    QWidget::timerEvent(event);
}

void CViewFrame::OnTimer(UINT id)
{
    if (m_bDestroyed) return;
    switch (id) {
    case kHardwareStartTimer:
        KillTimer(kHardwareStartTimer);
        StartHardware();
        break;
    case kSnapshotButtonTimer:
        if (Hardware() && m_bStarted && !m_recovery.IsLost()) PollSnapshotButton();
        break;
    case kSnapshotSequenceTimer: OnSnapshotSequenceTimer(); break;
    case kCloseRetryTimer:
        if (!IsWorkRunning()) {
            KillTimer(kCloseRetryTimer);
            DestroyWindow();
        }
        break;
    case kStreamRecoverTimer:
        if (!m_recovery.IsLost())
            KillTimer(kStreamRecoverTimer);
        else
            OnRecoveryStep();
        break;
    case kDigitEntryTimer:
        if (m_digits.OnTimer()) CommitDigitEntry();
        KillTimer(kDigitEntryTimer);
        break;
    default: break;
    }
}

// ---- start and end ------------------------------------------------------------

void CViewFrame::StartHardware()
{
    m_bStarting = true;
    bool started = RunStartSteps();
    m_bStarting = false;
    if (!started || m_bDestroyPending) {
        DestroyWindow();
        return;
    }
    m_bStarted = 1;
    WritePrivateProfileString(ini::app::kSection, ini::app::kEnable, "1", kIni);
    activateWindow();
    setFocus();
}

bool CViewFrame::RunStartSteps()
{
    auto fail = [this](const char* message) {
        if (message && !m_bDestroyPending) MessageBox(this, message, kTavrelTitle, MB_OK);
        return false;
    };
    if (m_deps.whyNoCaptureDevice) {
        // The graph would only say that there is no device; the person needs the cause.
        const std::string cause = m_deps.whyNoCaptureDevice();
        if (!cause.empty()) return fail((std::string(kNoCaptureDevice) + "\n" + cause).c_str());
    }
    m_devices.SetGraph(std::make_unique<CCaptureGraph>(m_deps.captureElements));
    if (!Graph()->FindCaptureDevice() || m_bDestroyPending) return fail(nullptr);
    if (!Graph()->BuildPreviewGraph(m_nBufferWidth, m_nBufferHeight) || m_bDestroyPending) {
        const std::string& cause = Graph()->StreamFailure();
        return fail(cause.empty() ? nullptr : (std::string(TavrelString(131)) + "\n" + cause).c_str());
    }
    TakeVideo();
    // The picture comes before the hardware's set-up, which holds this
    // thread for a while (sound, tuning).
    if (CVideoWidget* video = Graph()->VideoWidget()) video->ShowWaitingFrame();
    Graph()->SetNotify([this] { OnGraphEvents(); });

    m_devices.SetHardware(m_deps.createHardware(Graph()->GetCaptureFilter()));
    if (!Hardware() || m_bDestroyPending) return fail(TavrelString(131));
    if (FAILED(Hardware()->QUIL_SoundInit())) return fail(TavrelString(131));
    Hardware()->QUIL_SetSoundBass(-6);
    Hardware()->QUIL_SetSoundTreble(-6);
    AttachFmReceiver();

    m_nVolume.Set(m_nVolume.Level() + 1);
    SetVolume(FALSE);
    SetVideoStandard();

    if (m_deps.createTuner) {
        m_devices.SetTuner(m_deps.createTuner(*this, *Hardware()));
        if (Tuner()) {
            Tuner()->LoadSettings();
            Tuner()->StartupCheck();
        }
    }
    return !m_bDestroyPending;
}

void CViewFrame::OnGraphEvents()
{
    // From the start on: a service lost during the first-start scan is lost
    // all the same.
    if (!Graph() || m_bDestroyed) return;
    std::string cause;
    for (const std::string& event : Graph()->TakeEvents())
        if (cause.empty() && event.rfind("error: ", 0) == 0) cause = event.substr(7);
    if (!cause.empty()) LoseStream(cause);
}

void CViewFrame::LoseStream(const std::string& cause)
{
    PictureState was;
    was.layout = Graph() && Graph()->GetState() == GRAPH_CAPTURE ? PictureLayout::Recording : PictureLayout::Live;
    was.paused = IsVideoPaused();
    if (!m_recovery.Lose(was)) return;
    qCInfo(lcViewer).noquote() << "recovery: the picture is lost:" << QString::fromStdString(cause) << "- layout"
                               << (was.layout == PictureLayout::Recording ? "recording" : "live")
                               << (was.paused ? "paused" : "running");
    // Every request fails at once from here on, so nothing waits on the
    // service; the tuner, the dialogs and the panels keep what they hold.
    if (Hardware()) Hardware()->EnterServiceGone();
    // A scan without the box would take every channel it walks for empty.
    if (Tuner() && Tuner()->IsScanning()) {
        qCInfo(lcViewer) << "recovery: the running scan stops";
        Tuner()->StopScans();
    }
    m_devices.AnnounceServiceLost();
    // A recording in progress already has its end (the source sends it
    // before the error) and is finished by the teardown.
    Graph()->Teardown();
    // The service's return is found by a probe off this thread each tick (a
    // device monitor started here would wait on a stalled service).
    SetTimer(kStreamRecoverTimer, kStreamRecoverMs);
    if (!m_recovery.TakeMessage()) return;
    m_lostPictureMessage = cause;
    // The message waits in a loop of its own and the recovery goes on
    // meanwhile: nothing waits for the person to answer it.
    QMetaObject::invokeMethod(
        this,
        [this, cause] {
            // Back already: the message would be stale from the start.
            if (!m_bDestroyed && m_recovery.IsLost()) MessageBox(this, cause.c_str(), kTavrelTitle, MB_OK);
            m_recovery.MessageClosed();
        },
        Qt::QueuedConnection);
}

// The box about the lost picture still up when the picture is back would
// tell the person something no longer true: it goes, answered as by OK.
void CViewFrame::CloseLostPictureMessage()
{
    const QString text = QString::fromLocal8Bit(m_lostPictureMessage.c_str());
    m_lostPictureMessage.clear();
    if (text.isEmpty()) return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (box && box->isVisible() && box->text() == text) box->done(QMessageBox::Ok);
    }
}

void CViewFrame::OnRecoveryStep()
{
    if (m_bDestroyed || m_bDestroyPending || !Hardware()) return;
    switch (m_recovery.Next(GetTickCount())) {
    case StreamRecovery::Step::Nothing: break;
    case StreamRecovery::Step::Probe:
        // Off this thread: a stalled service holds the probe, not the windows.
        if (m_poll.Start(*Hardware(), true)) m_bPollPending = true;
        break;
    case StreamRecovery::Step::Rebuild: RecoverStream(); break;
    }
}

void CViewFrame::OnHardwarePolled(const CHardwarePoll::Result& result)
{
    m_bPollPending = false;
    if (m_bDestroyed) return;
    if (result.probe) {
        if (!result.answered || !m_recovery.IsLost()) return;
        qCInfo(lcViewer) << "recovery: the device service answers again";
        m_recovery.ServiceAnswered();
        OnRecoveryStep();
        return;
    }
    if (!result.answered) {
        // A paused picture takes no frames, so its stream cannot notice the
        // loss: the button's read does.
        if (!m_recovery.IsLost() && IsVideoPaused()) LoseStream(kServiceSilent);
        return;
    }
    if (!result.pressed || !Graph() || Graph()->GetState() != GRAPH_PREVIEW) return;
    if (IsVideoPaused())
        ShowPausedWarning();
    else
        SnapshotToAlbum();
}

// The FM panel tunes this board; it takes the receiver when first made.
void CViewFrame::AttachFmReceiver()
{
    m_pFmReceiver = std::make_unique<CMorvixFmReceiver>(*Hardware());
    SetFmReceiver(m_pFmReceiver.get());
}

// A seek or scan of the FM panel must not tick on a board that is gone.
void CViewFrame::ReleaseFmReceiver()
{
    if (g_pFmBar) g_pFmBar->Tuner().Stop();
    SetFmReceiver(nullptr);
    m_pFmReceiver.reset();
}

void CViewFrame::RecoverStream()
{
    if (!m_recovery.IsLost() || m_bDestroyed || m_bDestroyPending || !Graph() || !Hardware()) return;
    // A rebuild runs the graph's waits, in which the box can be announced
    // again: one attempt at a time.
    if (m_recovery.IsRebuilding()) return;
    BeginWork();
    m_recovery.RebuildStarted();
    const PictureState was = m_recovery.Was();
    qCInfo(lcViewer) << "recovery: rebuilding the" << (was.layout == PictureLayout::Recording ? "recording" : "live")
                     << "picture";
    bool rebuilt = false;
    {
        // The person was told once; a failed attempt tells nobody anew.
        QuietGraphMessages quiet;
        rebuilt = RebuildPicture(was);
    }
    if (rebuilt) {
        m_recovery.RebuildSucceeded();
        KillTimer(kStreamRecoverTimer);
        qCInfo(lcViewer) << "recovery: the box is back: the picture runs again";
        CloseLostPictureMessage();
    } else {
        m_recovery.RebuildFailed();
        if (Hardware()) Hardware()->EnterServiceGone();
        qCInfo(lcViewer) << "recovery: the rebuild failed; trying again when the service answers";
    }
    EndWork();
}

bool CViewFrame::RebuildPicture(const PictureState& was)
{
    if (!Graph()->FindCaptureDevice()) {
        qCInfo(lcViewer) << "recovery: the capture device is not listed";
        Graph()->Teardown();
        return false;
    }
    bool built = false;
    if (was.layout == PictureLayout::Recording) {
        const int videoSize =
            ReadSettingInt(ini::capture::kSection, ini::capture::kVideoSize, ini::capture::kVideoSizeDefault);
        const int colorFormat = ReadSettingInt(ini::capture::kSection, ini::capture::kColorFormat, 0);
        built = Graph()->BuildCaptureGraph(videoSize, colorFormat) != FALSE;
    } else {
        built = Graph()->BuildPreviewGraph(m_nBufferWidth, m_nBufferHeight) != FALSE;
    }
    if (!built) {
        qCInfo(lcViewer) << "recovery: the pipeline was not built";
        Graph()->Teardown();
        return false;
    }
    TakeVideo();
    if (FAILED(Hardware()->QUIL_SoundInit())) {
        qCInfo(lcViewer) << "recovery: the box does not answer on the new pipeline";
        Graph()->Teardown();
        return false;
    }
    Hardware()->QUIL_SetSoundBass(-6);
    Hardware()->QUIL_SetSoundTreble(-6);
    ApplyVolume();
    // Input, standard and mute; then the tuner where it was, so the box,
    // the tuner and the panel name one channel.
    SetVideoStandard();
    if (Tuner() && m_nVideoSource == kInputTuner) {
        const BYTE channel = Tuner()->GetCurrentChannel();
        if (channel != 0) Tune([channel](IViewTuner& tuner) { tuner.SetChannel(channel); });
        emit channelChanged(Tuner()->GetCurrentChannel());
    }
    if (was.paused && !IsVideoPaused()) TogglePause();
    return true;
}

void CViewFrame::DestroyWindow()
{
    if (m_bDestroyed) return;
    if (!m_bHasWindow) {
        // Nothing was started: the running viewer's settings stay untouched.
        m_bDestroyed = true;
        deleteLater();
        return;
    }
    if (m_bStarting) {
        m_bDestroyPending = true;
        return;
    }
    if (IsWorkRunning()) {
        // Deleting the tuner or the graph now would pull them out from under
        // the work still on the stack.
        m_bDestroyPending = true;
        StopRunningWork();
        SetTimer(kCloseRetryTimer, kCloseRetryMs);
        return;
    }
    m_bDestroyed = true;
    OnDestroy();
    hide();
    deleteLater();
}

void CViewFrame::PowerOffFromPanel()
{
    if (m_bDestroyed) return;
    m_bPanelOwnsFrameSwitch = true;
    QMetaObject::invokeMethod(
        this, [this] { DestroyWindow(); }, Qt::QueuedConnection);
}

bool CViewFrame::IsWorkRunning()
{
    return m_nWork > 0 || QApplication::activeModalWidget() || (Tuner() && Tuner()->IsScanning());
}

void CViewFrame::StopRunningWork()
{
    m_bStopSnapshots = 1;
    if (Tuner()) Tuner()->StopScans();
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
}

void CViewFrame::OnDestroy()
{
    quil::ProfileWriteBatch batch;
    m_services.CloseChannelPreview();
    m_bStarted = 0;
    for (auto& [id, timer] : m_timers) timer.stop();
    // The read in hand works on the hardware object that goes below.
    m_poll.Wait();
    RestoreMixer();
    if (Hardware()) Hardware()->QUIL_SetSoundSource(SOUND_SOURCE_MUTE);
    if (Tuner()) Tuner()->SaveSettings();
    m_devices.ReleaseTuner();
    ReleaseFmReceiver();
    m_devices.ReleaseGraph();
    m_hWndSelf.reset();
    WritePrivateProfileString(ini::app::kSection, ini::app::kEnable, "0", kIni);
    WritePrivateProfileString(ini::app::kSection, ini::app::kScheduleInit, "0", kIni);
}

void CViewFrame::closeEvent(QCloseEvent* event)
{
    event->ignore();
    DestroyWindow();
}

LRESULT CViewFrame::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_bDestroyed) return 0;
    if (msg == WM_CLOSE) {
        DestroyWindow();
        return 0;
    }
    if (msg == MM_MIXM_CONTROL_CHANGE) return 1;
    return m_services.OnWindowMessage(msg, wParam, lParam);
}

// ---- volume and mute ----------------------------------------------------------

void CViewFrame::SetVolume(BOOL up)
{
    const int before = m_nVolume.Level();
    int attenuation = m_nVolume.Step(up != 0);
    if (Hardware()) Hardware()->QUIL_SetSoundVolume(static_cast<unsigned>(attenuation));
    AnnounceVolume(before);
}

void CViewFrame::VolumeUp()
{
    const int before = m_nVolume.Level();
    int attenuation = m_nVolume.ButtonStep(true);
    if (Hardware()) Hardware()->QUIL_SetSoundVolume(static_cast<unsigned>(attenuation));
    AnnounceVolume(before);
}

void CViewFrame::VolumeDown()
{
    const int before = m_nVolume.Level();
    int attenuation = m_nVolume.ButtonStep(false);
    if (Hardware()) Hardware()->QUIL_SetSoundVolume(static_cast<unsigned>(attenuation));
    AnnounceVolume(before);
}

void CViewFrame::AnnounceVolume(int levelBefore)
{
    if (m_nVolume.Level() != levelBefore) emit volumeChanged(m_nVolume.Level());
}

void CViewFrame::ApplyVolume()
{
    if (Hardware()) Hardware()->QUIL_SetSoundVolume(static_cast<unsigned>(m_nVolume.Attenuation()));
}

void CViewFrame::SetMute(BOOL mute)
{
    const bool changed = (mute != 0) != (m_bMute != 0);
    if (mute) {
        m_bMute = 1;
        if (Hardware()) Hardware()->QUIL_SetSoundSource(SOUND_SOURCE_MUTE);
    } else {
        m_bMute = 0;
        if (Hardware() && g_nPanelKind == PANEL_FM) {
            // The radio plays in FM mode: its sound comes back, not the TV's.
            Hardware()->QUIL_SetSoundSource(SOUND_SOURCE_FM);
        } else if (Hardware()) {
            Hardware()->QUIL_SetSoundSource(SOUND_SOURCE_TV);
            Hardware()->QUIL_SetSoundSource(IsExternalInput() ? SOUND_SOURCE_EXTERNAL : SOUND_SOURCE_TV);
        }
    }
    update();
    if (changed) emit muteChanged(m_bMute != 0);
}

void CViewFrame::ToggleMute() { SetMute(!m_bMute); }

void CViewFrame::ToggleTopMost()
{
    m_bTopMost = !m_bTopMost;
    // New flags make a new native window; the X server takes the picture's
    // own window down with the old one, behind Qt's back. The picture
    // leaves first and comes back into the new window with a window of its
    // own again.
    const bool picture = Graph() && VideoWindow();
    if (picture) Graph()->SetOwnerWindow(nullptr);
    setWindowFlag(Qt::WindowStaysOnTopHint, m_bTopMost != 0);
    setGeometry(ToQRect(GetFrameRect()));
    show();
    if (picture) TakeVideo();
}

// ---- channels -------------------------------------------------------------------

void CViewFrame::DigitEntry(int digit)
{
    m_digits.AddDigit(digit);
    ShowOSD(OSD_DIGITS);
}

BOOL CViewFrame::CommitDigitEntry()
{
    BYTE channel = 0;
    if (!m_digits.Commit(&channel)) return FALSE;
    Tune([channel](IViewTuner& tuner) { tuner.SetChannel(channel); });
    return TRUE;
}

void CViewFrame::TuneChannel(BYTE channel)
{
    Tune([channel](IViewTuner& tuner) { tuner.SetChannel(channel); });
}

void CViewFrame::Tune(const std::function<void(IViewTuner&)>& request)
{
    if (!Tuner()) return;
    const BYTE before = Tuner()->GetCurrentChannel();
    request(*Tuner());
    // A request can wait in a dialog (a locked channel asks for its code).
    if (!Tuner()) return;
    const BYTE after = Tuner()->GetCurrentChannel();
    if (after != before) emit channelChanged(after);
}

BYTE CViewFrame::GetCurrentChannel() { return Tuner() ? Tuner()->GetCurrentChannel() : 0; }

void CViewFrame::SaveGroupChannel()
{
    if (Tuner()) m_aGroupChannel.Save(Tuner()->CurrentGroup(), Tuner()->GetCurrentChannel());
}

void CViewFrame::RestoreGroupChannel(int group)
{
    if (!Tuner()) return;
    int channel = m_aGroupChannel.Restore(group, Tuner()->GetCurrentChannel(),
                                          [this](int ch) { return Tuner()->IsMember(static_cast<BYTE>(ch)); });
    if (channel >= 1 && channel <= kMaxChannel)
        Tune([channel](IViewTuner& tuner) { tuner.ReloadBandAndTune(static_cast<BYTE>(channel)); });
}

void CViewFrame::ChannelUp()
{
    Tune([](IViewTuner& tuner) { tuner.ChannelUp(); });
}

void CViewFrame::ChannelDown()
{
    Tune([](IViewTuner& tuner) { tuner.ChannelDown(); });
}

// ---- what the panels, the on-screen display and full screen do ---------------------

void CViewFrame::ShowPausedWarning() { MessageBox(this, TavrelString(189), TavrelString(190), MB_OK); }
void CViewFrame::ShowOSD(int kind) { m_services.ShowOSD(kind); }
void CViewFrame::EnterFullScreen() { m_services.EnterFullScreen(); }

// ---- pause, video standard and snapshots ---------------------------------------------

void CViewFrame::TogglePause()
{
    if (Graph()) Graph()->TogglePause();
}

bool CViewFrame::IsVideoPaused() { return Graph() && Graph()->IsPaused(); }

void CViewFrame::SetVideoStandard()
{
    const char* key = nullptr;
    switch (m_nVideoSource) {
    case kInputTuner:
        if (Hardware()) Hardware()->QUIL_SetVideoSource(VIDEO_SOURCE_TUNER);
        key = ini::tvinfo_upper::kTvSystem;
        break;
    case kInputComposite:
        if (Hardware()) Hardware()->QUIL_SetVideoSource(VIDEO_SOURCE_COMPOSITE);
        key = ini::tvinfo_upper::kExternSystem;
        break;
    case kInputSVideo:
        if (Hardware()) Hardware()->QUIL_SetVideoSource(VIDEO_SOURCE_SVIDEO);
        key = ini::tvinfo_upper::kSVideoSystem;
        break;
    default: break;
    }
    // The mute state decides the input's sound source.
    SetMute(m_bMute);
    if (!key || !Graph()) return;
    std::string name =
        GetProfileStringValue(ini::tvinfo_upper::kSection, key, ini::tvinfo_upper::kVideoSystemDefault, kIni);
    int index = VideoStandardIndexOfName(name);
    // A name outside the table leaves the standard as it is.
    if (index >= 0) Graph()->SetVideoStandard(index + 1);
}

BOOL CViewFrame::SaveSnapshot()
{
    if (m_bStopSnapshots) return TRUE;
    std::tm now = quil::CurrentClock().LocalNow();
    // The size is what really flows to the still tap, never a remembered one.
    StillGrabber grab = [this](std::vector<BYTE>& pixels, int* width, int* height) {
        if (!Graph() || !Graph()->GetStillSize(width, height)) return false;
        pixels.assign(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 3, 0);
        return Graph()->GrabStill(pixels.data(), *width, *height) != FALSE;
    };
    switch (WriteSnapshot(grab, now, nullptr)) {
    case SnapshotResult::Saved: return TRUE;
    case SnapshotResult::GrabFailed: MessageBox(this, TavrelString(144), kTavrelTitle, MB_OK); return FALSE;
    case SnapshotResult::WriteFailed:
        // Naming the folder tells the user what to fix.
        MessageBox(this, (std::string(TavrelString(143)) + "\n" + SnapshotFolder()).c_str(), kTavrelTitle, MB_OK);
        return FALSE;
    }
    return FALSE;
}

void CViewFrame::SnapshotToAlbum()
{
    if (m_bDestroyed || !SaveSnapshot()) return;
    bool albumStarting = false;
    if (quil::WindowHandle album = quil::FindWindow(kAlbumTitle)) {
        quil::SendMessage(album, WM_ALBUM_NEW_SNAPSHOT, 0, 0);
    } else if (WinExec(kAlbumProgram, SW_SHOW) <= 31) {
        MessageBox(this, TavrelString(145), kTavrelTitle, MB_OK | MB_ICONSTOP);
        // The whole shutdown still runs: hardware released, mixer back,
        // the settings told the viewer is gone.
        DestroyWindow();
        return;
    } else {
        // The album shows the picture SnapFile names when it starts.
        albumStarting = true;
    }
    if (!m_services.IsFullScreen()) m_bFrameShown = m_bFrameEnabled;
    // A started album comes up on its own; one already running is called
    // to the front, or the person would see nothing happen.
    if (!albumStarting) BringAlbumForward(quil::FindWindow(kAlbumTitle));
    namespace snap = ini::snapshots;
    g_nSnapFrames = ReadSettingInt(snap::kSection, snap::kSnapFrames, snap::kSnapFramesDefault);
    g_nSnapInterval = ReadSettingInt(snap::kSection, snap::kSnapInterval, snap::kSnapIntervalDefault);
    m_snapSequence.Start(g_nSnapFrames, g_nSnapInterval, GetTickCount(), albumStarting);
    // The rest follows on a timer, so the window keeps answering meanwhile.
    SetTimer(kSnapshotSequenceTimer, 100);
    OnSnapshotSequenceTimer();
}

void CViewFrame::BringAlbumForward(const quil::WindowHandle& album)
{
    if (!album) return;
    // The full-screen picture gives up the top-most band, which would keep
    // the album under it; the window stays as large as the screen.
    if (m_services.IsFullScreen() && windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        show();
    }
    unsetCursor();
    // Only the album can raise its own window: it restores, raises and
    // activates itself on this message.
    quil::PostMessage(album, WM_ALBUM_SHOW, 0, 0);
}

void CViewFrame::OnSnapshotSequenceTimer()
{
    for (;;) {
        const bool albumStarting = m_snapSequence.IsWaitingForAlbum();
        quil::WindowHandle album = quil::FindWindow(kAlbumTitle);
        // The album just started may open behind the full-screen picture.
        if (albumStarting && album) BringAlbumForward(album);
        SnapshotSequence::Step step = m_snapSequence.Poll(GetTickCount(), static_cast<bool>(album), m_bStopSnapshots);
        if (step == SnapshotSequence::Step::Wait) return;
        if (step == SnapshotSequence::Step::Take && SaveSnapshot()) {
            quil::SendMessage(album, WM_ALBUM_NEW_SNAPSHOT, 0, 0);
            m_snapSequence.Taken(GetTickCount());
            if (m_bDestroyed) return;
            continue;
        }
        m_snapSequence.Stop();
        KillTimer(kSnapshotSequenceTimer);
        m_bStopSnapshots = 0;
        return;
    }
}

void CViewFrame::PollSnapshotButton()
{
    if (!Hardware() || m_bPollPending) return;
    if (m_poll.Start(*Hardware(), false)) m_bPollPending = true;
}

// ---- keys ---------------------------------------------------------------------------

void CViewFrame::OnKeyDown(UINT key, bool autoRepeat)
{
    if (m_bDestroyed) return;
    if (!autoRepeat) m_keys.NewPress();
    if (m_services.IsFullScreen() || m_services.IsPanelShown()) {
        m_services.ForwardKeyDown(key, autoRepeat);
        return;
    }
    m_keys.OnKeyDown(key);
}

void CViewFrame::OnKeyUp(UINT key)
{
    if (m_bDestroyed) return;
    if (m_services.IsFullScreen() || m_services.IsPanelShown()) {
        m_services.ForwardKeyUp(key);
        return;
    }
    m_keys.OnKeyUp(key);
}

void CViewFrame::ForwardKeyDown(UINT key, bool autoRepeat) { OnKeyDown(key, autoRepeat); }
void CViewFrame::ForwardKeyUp(UINT key) { OnKeyUp(key); }

void CViewFrame::keyPressEvent(QKeyEvent* event)
{
    UINT key = VirtualKeyOf(event);
    if (!key) {
        QWidget::keyPressEvent(event);
        return;
    }
    OnKeyDown(key, event->isAutoRepeat());
}

void CViewFrame::keyReleaseEvent(QKeyEvent* event)
{
    UINT key = VirtualKeyOf(event);
    // A held key repeats as key-downs only; the release comes once at the end.
    if (!key || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    OnKeyUp(key);
}

void CViewFrame::DrawButtonPressed(int button)
{
    m_buttons.KeyPress(button);
    update();
}

void CViewFrame::ReleaseButtons() { DrawFrameStrip(); }

void CViewFrame::DrawFrameStrip()
{
    m_buttons.ReleaseAll();
    update();
}

// ---- mouse ----------------------------------------------------------------------------

void CViewFrame::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_buttons.MoveTo(FrameButtonAt(m_rcButton, p.x(), p.y()))) update();
}

void CViewFrame::leaveEvent(QEvent*)
{
    if (m_buttons.Leave()) update();
}

void CViewFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    if (m_buttons.Press(FrameButtonAt(m_rcButton, p.x(), p.y()))) {
        update();
        return;
    }
    if (g_ClickTimer.IsRepeat(1)) return;  // a double click does nothing
    StartDrag();
}

void CViewFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on a button is two clicks on it; elsewhere it is the
    // second click the click timer tells apart.
    mousePressEvent(event);
}

void CViewFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_bFrameShown) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    const std::optional<int> run = m_buttons.Release(FrameButtonAt(m_rcButton, p.x(), p.y()), !IsExternalInput());
    if (!run) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (*run)
        OnButtonAction(*run);
    else
        update();
}

void CViewFrame::OnButtonAction(int button)
{
    switch (button) {
    case BTN_POWER:
        // The frame comes back on at the next start; the destructor writes it.
        m_bFrameEnabled = 1;
        DestroyWindow();
        return;
    case BTN_CLOSE: DestroyWindow(); return;
    case BTN_CHANNEL_UP:
        ChannelUp();
        ShowOSD(OSD_CHANNEL);
        break;
    case BTN_CHANNEL_DOWN:
        ChannelDown();
        ShowOSD(OSD_CHANNEL);
        break;
    case BTN_VOLUME_UP:
        VolumeUp();
        ShowOSD(OSD_VOLUME);
        break;
    case BTN_VOLUME_DOWN:
        VolumeDown();
        ShowOSD(OSD_VOLUME);
        break;
    case BTN_MUTE:
        ToggleMute();
        ShowOSD(OSD_VOLUME);
        break;
    case BTN_PANEL: m_services.TogglePanel(); break;
    case BTN_MINIMIZE: showMinimized(); break;
    case BTN_FULLSCREEN: EnterFullScreen(); break;
    default: return;
    }
    if (m_bDestroyed) return;
    m_buttons.ActionDone();
    update();
}

void CViewFrame::OnVideoMouse(QMouseEvent* event)
{
    m_bFrameShown = m_bFrameEnabled != 0;
    if (m_services.IsFullScreen()) {
        m_services.FullScreenClick(event->button() == Qt::LeftButton);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (g_ClickTimer.IsRepeat(1)) return;
    StartDrag();
}

void CViewFrame::StartDrag()
{
    if (QWindow* window = windowHandle()) window->startSystemMove();
}

bool CViewFrame::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int hit = FrameButtonAt(m_rcButton, help->pos().x(), help->pos().y());
        if (hit) {
            QToolTip::showText(help->globalPos(), FrameButtonFaceOf(hit).tooltip, this, ToQRect(m_rcButton[hit]));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void CViewFrame::moveEvent(QMoveEvent* event)
{
    m_rcClient.left = event->pos().x() + kFrameX;
    m_rcClient.top = event->pos().y() + kFrameY;
    QWidget::moveEvent(event);
}

void CViewFrame::resizeEvent(QResizeEvent* event)
{
    if (!isMinimized()) {
        m_rcClient.right = width();
        m_rcClient.bottom = height();
    }
    LayoutFrameButtons();
    PositionVideo();
    QWidget::resizeEvent(event);
    m_services.OnResized();
}

// ---- painting ----------------------------------------------------------------------------

void CViewFrame::DrawFace(QPainter& painter, const FrameFace& face)
{
    const RECT& r = m_rcButton[static_cast<std::size_t>(face.button)];
    const FrameButtonFace& look = FrameButtonFaceOf(face.button);
    if (face.pressed) {
        auto sheet = m_bitmaps.find(IDB_FRAME_PRESSED);
        if (sheet == m_bitmaps.end() || sheet->second.isNull()) return;
        QRect target = ToQRect(r);
        painter.drawImage(target.topLeft(), sheet->second,
                          QRect(look.pressedX, look.pressedY, target.width(), target.height()));
        return;
    }
    auto hover = m_bitmaps.find(look.hoverBitmap);
    if (hover == m_bitmaps.end() || hover->second.isNull()) return;
    painter.drawImage(QPoint(r.left + look.hoverDx, r.top + look.hoverDy), hover->second);
}

void CViewFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_bFrameShown) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    auto frame = m_bitmaps.find(IDB_FRAME);
    if (frame != m_bitmaps.end() && !frame->second.isNull()) {
        for (const FramePiece& piece : FramePieces(width(), height()))
            painter.drawImage(ToQRect(piece.destination), frame->second, ToQRect(piece.source));
    }
    if (m_bMute) {
        auto lamp = m_bitmaps.find(IDB_MUTE_LAMP);
        const RECT& mute = m_rcButton[BTN_MUTE];
        if (lamp != m_bitmaps.end()) painter.drawImage(QPoint(mute.left - 2, mute.top - 2), lamp->second);
    }
    const FrameFaceContext window{m_services.IsPanelShown(), !IsExternalInput(), m_bMute != 0};
    for (const FrameFace& face : m_buttons.Faces(window)) DrawFace(painter, face);
}
