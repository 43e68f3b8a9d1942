#include "tv/mainwnd/viewmessages.h"

#include "common/messages.h"
#include "common/window_titles.h"
#include "platform/winmsg.h"
#include "tv/mainwnd/viewlogic.h"

#include <array>
#include <initializer_list>

namespace {

constexpr UINT kEnterKey = 0x0D;

// The preview's selection moves like a number pad: 5 is the middle.
constexpr std::array<std::initializer_list<UINT>, 10> kPreviewDigitKeys{{
    {kEnterKey},
    {viewkey::Left, viewkey::Up},
    {viewkey::Up},
    {viewkey::Up, viewkey::Right},
    {viewkey::Left},
    {},
    {viewkey::Right},
    {viewkey::Down, viewkey::Left},
    {viewkey::Down},
    {viewkey::Down, viewkey::Right},
}};

}  // namespace

LRESULT ViewMessageHandler::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SCHEDULE_START: return OnScheduleStart(wParam, lParam);
    case WM_SCHEDULE_STOP: return OnScheduleStop(wParam, lParam);
    case WM_REMOTE_COMMAND: return OnRemoteCommand(wParam, lParam);
    case WM_MODE_SWITCH: return OnModeSwitch(wParam, lParam);
    case WM_GRAPH_NOTIFY: return OnGraphNotify();
    case MM_MIXM_CONTROL_CHANGE: return 1;
    default: return 0;
    }
}

// ---- scheduled jobs -----------------------------------------------------------

LRESULT ViewMessageHandler::OnScheduleStart(WPARAM wParam, LPARAM lParam)
{
    m_host.Delay(10);
    if (!m_host.IsStarted()) return 1;

    if (m_host.IsCaptureGraph() && m_host.IsFileCaptureRunning()) {
        // Through the recording panel in use, so it leaves recording too;
        // the graph then ends whatever recording is left.
        const PanelOrNone recording = RecordingPanel(m_host.VideoSource(), m_host.TunerStyle());
        if (g_nPanelKind == PANEL_VCR && m_panels.Exists(recording)) m_panels.StopRecording(recording);
        m_host.StopFileCapture();
    } else if (m_host.IsPreview16Open()) {
        m_host.PreviewKey(viewkey::Escape);
    } else if (m_host.IsFullScreen()) {
        m_host.LeaveFullScreen();
    } else if (m_host.IsPaused()) {
        m_host.TogglePaused();
    } else if (g_bDialogOpen) {
        return -1;
    }

    const ScheduleStartRequest job = DecodeScheduleStart(wParam, lParam);
    m_host.SetVideoSource(job.videoSource);
    m_host.SetVideoStandard();
    // The schedule editor stores channels 1-125 only; anything else would
    // tune a placeholder, so it keeps the current channel.
    if (job.videoSource == kViewerSourceTuner && job.channel >= 1 && job.channel <= kMaxChannel)
        m_host.TuneChannel(job.channel);

    if (!job.record) {
        ShowWatchPanel();
        m_host.PumpMessages();
        return 1;
    }

    m_host.SaveScheduledCaptureSettings(job.colorFormat);
    m_bJobSettings = true;
    if (m_host.WindowExists(kCdPanelTitle)) m_host.CloseWindow(kCdPanelTitle, false);
    StartJobRecording();
    return 1;
}

void ViewMessageHandler::StartJobRecording()
{
    const int style = m_host.TunerStyle();
    const bool recordingKind =
        g_nPanelKind == PANEL_TV || g_nPanelKind == PANEL_VCR || (g_nPanelKind == PANEL_FM && style != 0);
    if (!recordingKind) return;
    const int input = m_host.VideoSource();
    const PanelOrNone live = LivePanel(input, style);
    // The job records through the live panel's own recording switch, which
    // hides whatever panel shows now (another input's recording panel, the
    // FM panel); the window comes back from the FM mode with it.
    m_host.ShowMainWindow();
    if (!m_panels.Exists(live) && live) m_selection.Switch(*live);
    if (!m_panels.Exists(live)) return;
    m_panels.SwitchToVcrMode(live);
    const PanelOrNone recording = RecordingPanel(input, style);
    if (!m_panels.Exists(recording)) return;
    m_panels.StartRecording(recording);
    m_bJobRecording = true;
}

LRESULT ViewMessageHandler::OnScheduleStop(WPARAM, LPARAM)
{
    StopSchedule(m_host.ReadScheduleInit() == 1);
    return 1;
}

void ViewMessageHandler::StopSchedule(bool closing)
{
    StopForClose(closing);
    m_bJobRecording = false;
    // The job's settings were for the job: the person's next recording is
    // made with the person's own.
    const bool layoutChanged = m_bJobSettings && m_host.RestoreCaptureSettings();
    m_bJobSettings = false;
    // The recording layout left shown was built for the job's format and
    // size; the person's own recordings are made in the person's.
    if (layoutChanged && !closing && g_nPanelKind == PANEL_VCR && m_host.IsCaptureGraph() &&
        !m_host.IsFileCaptureRunning())
        m_host.EnterCaptureLayout(true, false);
    m_host.SetTimer(kScheduleStopTimer, kScheduleStopTimerMs);
    if (!closing) return;  // the user had the viewer open: it stays
    m_host.WriteScheduleInit("0");
    m_host.DestroyWindow();
}

void ViewMessageHandler::ShowWatchPanel()
{
    // The job's input in the live layout, whatever showed before (the
    // recording panel of another input, the FM panel, no panel).
    const PanelOrNone live = LivePanel(m_host.VideoSource(), m_host.TunerStyle());
    if (!live) return;
    const bool recordingLayout = g_nPanelKind == PANEL_VCR;
    m_host.ShowMainWindow();
    m_selection.Switch(*live);
    if (recordingLayout) m_host.LeaveCaptureLayout();
}

void ViewMessageHandler::StopForClose(bool closing)
{
    if (!m_host.IsCaptureGraph()) {
        if (m_host.IsPreview16Open()) m_host.PreviewKey(viewkey::Escape);
        return;
    }
    // A recording the user started by hand ends only when the viewer closes;
    // a stop for a job this viewer never started leaves it running.
    if (g_nPanelKind != PANEL_VCR || (!closing && !m_bJobRecording)) return;
    const PanelOrNone recording = RecordingPanel(m_host.VideoSource(), m_host.TunerStyle());
    if (m_panels.Exists(recording)) m_panels.StopRecording(recording);
}

// ---- remote control -------------------------------------------------------------

bool ViewMessageHandler::IsFmMode() { return m_host.TunerStyle() != 0 && g_bTvMode == 0; }

LRESULT ViewMessageHandler::OnRemoteCommand(WPARAM code, LPARAM parameter)
{
    const auto command = DecodeRemoteCommand(code);
    if (!command) return 1;
    if (m_host.IsPreview16Open() && *command != RC_DIGIT && *command != RC_PREVIEW16) return 1;

    switch (*command) {
    case RC_EXIT_SCHEDULED:
    case RC_POWER:
        // The key asks for the close itself: a folder where the flag cannot
        // be written must not keep the viewer open.
        m_host.WriteScheduleInit("1");
        StopSchedule(true);
        break;
    case RC_NEXT_GROUP: NextGroup(); break;
    case RC_NEXT_SOURCE: NextSource(); break;
    case RC_AUDIO: AudioState(); break;
    case RC_DIGIT: Digit(parameter); break;
    case RC_VOLUME:
        if (g_nPanelKind == PANEL_TV || g_nPanelKind == PANEL_VCR || g_nPanelKind == PANEL_FULLSCREEN)
            m_host.KeyPress(DecodeRemoteDirection(parameter) == RemoteDirection::Down ? viewkey::Left : viewkey::Right);
        break;
    case RC_CHANNEL: Channel(parameter); break;
    case RC_DISPLAY: m_host.ShowOSD(OSD_CHANNEL_VOLUME); break;
    case RC_RECALL: Recall(); break;
    case RC_MUTE:
        m_host.SetMute(!m_host.IsMuted());
        m_host.ShowOSD(OSD_VOLUME);
        break;
    case RC_SCAN: Scan(); break;
    case RC_SNAPSHOT: Snapshot(); break;
    case RC_NO_ACTION: break;
    case RC_PREVIEW16:
        if (m_host.IsPreview16Open())
            m_host.PreviewKey(viewkey::Escape);
        else
            m_host.ToggleChannelPreview();
        break;
    case RC_FULL_SCREEN:
        if (m_host.WindowExists(kCdPanelTitle)) break;
        m_host.KeyPress(m_host.IsFullScreen() ? viewkey::Escape : viewkey::F5);
        break;
    case RC_CD_MODE: CdMode(); break;
    case RC_TV_FM_MODE: TvFmKey(); break;
    case RC_TUNER_SYSTEM: break;
    }
    return 1;
}

void ViewMessageHandler::NextGroup()
{
    const int style = m_host.TunerStyle();
    m_host.SetVideoStandard();
    m_host.SelectNextGroup();
    if (m_host.IsFullScreen()) {
        if (m_host.VideoSource() != kViewerSourceTuner) {
            m_host.SetVideoSource(kViewerSourceTuner);
            m_host.SetVideoStandard();
        }
    } else if (m_host.IsPanelShown() && (g_nPanelKind == PANEL_TV || g_nPanelKind == PANEL_VCR)) {
        const int input = m_host.VideoSource();
        if (input != kViewerSourceTuner) {
            const PanelOrNone videoPanel = ChoosePanel(g_nPanelKind, input, style);
            m_host.SetVideoSource(kViewerSourceTuner);
            m_host.SetVideoStandard();
            if (m_panels.Exists(videoPanel)) m_panels.SwitchToTuner(videoPanel);
        }
        const PanelOrNone tvPanel = ChoosePanel(g_nPanelKind, kViewerSourceTuner, style);
        if (m_panels.Exists(tvPanel)) m_panels.UpdateChannelDisplay(tvPanel, m_host.CurrentChannel());
    } else {
        m_host.RefreshChannelDisplay();
    }
    m_host.ShowOSD(OSD_CHANNEL);
}

void ViewMessageHandler::NextSource()
{
    if (m_host.IsFullScreen()) {
        m_host.CycleVideoSourceFullScreen();
        m_host.ShowOSD(OSD_CHANNEL);
        return;
    }
    if (!m_host.IsPanelShown() || (g_nPanelKind != PANEL_TV && g_nPanelKind != PANEL_VCR)) {
        m_host.CycleVideoSource();
        return;
    }
    const int input = m_host.VideoSource();
    const PanelOrNone panel = ChoosePanel(g_nPanelKind, input, m_host.TunerStyle());
    if (!m_panels.Exists(panel)) return;
    switch (input) {
    case kViewerSourceTuner: m_panels.SwitchToSVideo(panel); break;
    case kViewerSourceSVideo: m_panels.ToggleVideoInput(panel); break;
    default: m_panels.SwitchToTuner(panel); break;
    }
}

void ViewMessageHandler::AudioState()
{
    if (g_nPanelKind == PANEL_FULLSCREEN) {
        m_host.ShowOSD(OSD_VOLUME);
        return;
    }
    const PanelOrNone panel = ChoosePanel(g_nPanelKind, m_host.VideoSource(), m_host.TunerStyle());
    if (!m_panels.Exists(panel)) return;
    if (panel == PanelClass::VcrTvBar || panel == PanelClass::NoFmVcrTvBar)
        m_panels.UpdateChannelDisplay(panel, m_host.CurrentChannel());
    else
        m_panels.UpdateAudioText(panel);
}

void ViewMessageHandler::Digit(LPARAM parameter)
{
    const auto digit = DecodeRemoteDigit(parameter);
    if (!digit) return;
    if (IsFmMode()) {
        if (!m_panels.Exists(PanelClass::FmBar)) return;
        m_panels.FmButtonsUp();
        g_nPanelButtonState = PANEL_BUTTON_ACTED;
        m_panels.FmEnterDigit(*digit);
        m_panels.FmCommitEntry();
        return;
    }
    if (!m_host.IsPreview16Open()) {
        m_host.KeyPress(viewkey::Digit0 + static_cast<UINT>(*digit));
        return;
    }
    for (UINT key : kPreviewDigitKeys[static_cast<std::size_t>(*digit)]) m_host.PreviewKey(key);
}

void ViewMessageHandler::Channel(LPARAM parameter)
{
    const bool down = DecodeRemoteDirection(parameter) == RemoteDirection::Down;
    if (IsFmMode()) {
        if (!m_panels.Exists(PanelClass::FmBar)) return;
        m_panels.FmButtonsUp();
        g_nPanelButtonState = PANEL_BUTTON_ACTED;
        if (down)
            m_panels.FmNextPreset();
        else
            m_panels.FmPrevPreset();
        return;
    }
    m_host.KeyPress(down ? viewkey::Down : viewkey::Up);
}

void ViewMessageHandler::Recall()
{
    if (IsFmMode()) {
        if (!m_panels.Exists(PanelClass::FmBar)) return;
        m_panels.FmButtonsUp();
        g_nPanelButtonState = PANEL_BUTTON_ACTED;
        m_panels.FmRecallPreset();
        return;
    }
    m_host.RecallChannel();
    m_host.RefreshChannelDisplay();
    m_host.ShowOSD(OSD_CHANNEL);
}

void ViewMessageHandler::Scan()
{
    if (IsFmMode()) {
        if (!m_panels.Exists(PanelClass::FmBar)) return;
        m_panels.FmButtonsUp();
        g_nPanelButtonState = PANEL_BUTTON_ACTED;
        m_panels.FmAutoScan();
        return;
    }
    if (m_host.IsAutoScanRunning())
        m_host.StopAutoScan();
    else
        m_host.AutoScanChannels();
}

void ViewMessageHandler::Snapshot()
{
    // No snapshot over the CD panel or while a recording panel is up.
    if (m_host.WindowExists(kCdPanelTitle)) return;
    for (PanelOrNone panel :
         {PanelClass::VcrTvBar, PanelClass::NoFmVcrTvBar, PanelClass::VcrSeBar, PanelClass::NoFmVcrSeBar})
        if (m_panels.Exists(panel)) return;
    if (m_host.IsPaused())
        m_host.ShowPausedWarning();
    else
        m_host.TakeSnapshot();
}

void ViewMessageHandler::CdMode()
{
    // Every panel goes, the video-input panels too; the mode is kept for
    // the way back.
    m_selection.HideAll();
    m_host.LaunchCdPanel();
}

void ViewMessageHandler::TvFmKey()
{
    const int style = m_host.TunerStyle();
    if (!m_selection.PanelUp() && g_nPanelKind != PANEL_FM) {
        // No panel up: the key brings the window's panel, as its button does.
        m_host.RedrawFrameStrip();
        m_host.TogglePanel();
        g_nPanelButtonState = PANEL_BUTTON_ACTED;
    } else if (style != 0) {
        if (g_bTvMode) {
            // The FM switch of the panel that shows (live or recording, any
            // input), which hides it with the window.
            const int kind = g_nPanelKind == PANEL_VCR ? PANEL_VCR : PANEL_TV;
            const PanelOrNone panel = ChoosePanel(kind, m_host.VideoSource(), style);
            if (!m_panels.Exists(panel) && panel) m_selection.Switch(*panel);
            if (m_panels.Exists(panel)) m_panels.SwitchToFm(panel);
        } else if (m_panels.Exists(PanelClass::FmBar)) {
            m_panels.FmSwitchToTvMode();
        }
    } else if (g_bTvMode) {
        m_host.ShowMainWindow();
        ShowLivePanel(true);
    }
    if (m_host.WindowExists(kCdPanelTitle)) m_host.CloseWindow(kCdPanelTitle, true);
}

void ViewMessageHandler::ShowLivePanel(bool retune)
{
    const int input = m_host.VideoSource();
    const PanelOrNone live = LivePanel(input, m_host.TunerStyle());
    if (!live) return;
    const bool existed = m_panels.Exists(live);
    m_selection.Switch(*live);
    if (!existed) return;
    m_host.LeaveCaptureLayout();
    if (retune && input == kViewerSourceTuner) m_host.RetuneCurrentChannel();
}

// ---- mode switch and graph ---------------------------------------------------------

LRESULT ViewMessageHandler::OnModeSwitch(WPARAM code, LPARAM)
{
    const auto mode = DecodeModeSwitch(code);
    if (!mode) return 1;
    const int style = m_host.ReadTunerStyle();
    const int input = m_host.VideoSource();
    switch (*mode) {
    case MS_TV_PANEL: {
        m_host.ShowMainWindow();
        const PanelOrNone live = LivePanel(input, style);
        if (!live) break;
        const bool existed = m_panels.Exists(live);
        m_selection.Switch(*live);
        if (!existed) break;
        m_host.LeaveCaptureLayout();
        if (input == kViewerSourceTuner) m_host.RetuneCurrentChannel();
        break;
    }
    case MS_VCR_PANEL: {
        m_host.ShowMainWindow();
        const PanelOrNone recording = RecordingPanel(input, style);
        if (!recording) break;
        // A recording panel made now takes the recording layout as it starts.
        const bool existed = m_panels.Exists(recording);
        m_selection.Switch(*recording);
        if (existed) {
            m_host.EnterCaptureLayout(true, false);
            if (input == kViewerSourceTuner) m_host.RetuneCurrentChannel();
        }
        m_host.PositionVideo();
        break;
    }
    case MS_FM_PANEL:
        if (style == 0) break;  // the family without FM has no FM panel
        // The FM layout wherever the switch came from (the CD mode hid the
        // window already).
        m_host.HideMainWindow();
        m_selection.Switch(PanelClass::FmBar);
        m_host.TuneFm();
        break;
    }
    return 1;
}

LRESULT ViewMessageHandler::OnGraphNotify()
{
    m_host.HandleGraphEvents();
    return 1;
}
