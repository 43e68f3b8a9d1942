#include "tv/panels/recordingcontrol.h"

#include "common/inifiles.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tv/panels/panelglobals.h"
#include "tv/panels/panelstrings.h"
#include "tv/panels/textchange.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace {

IRecordingHost* s_recordingHost = nullptr;

// A scheduled job that lost its recording looks this often for the picture
// to come back.
constexpr UINT kResumePollMs = 250;

std::string Format(const char* format, const char* word, int seconds, int tenths)
{
    char text[128];
    std::snprintf(text, sizeof text, format, word, seconds, tenths);
    return text;
}

void ShowMessage(int stringId, UINT icon = 0)
{
    MessageBox(nullptr, PanelString(stringId), PanelString(panelstr::Warning), MB_OK | icon);
}

bool Exists(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace

void SetRecordingHost(IRecordingHost* host) { s_recordingHost = host; }
IRecordingHost* RecordingHost() { return s_recordingHost; }

RecordingClassValues RecordingValuesOf(PanelClass panelClass)
{
    static const char* const kSeUnknown = "Unknown color format detected ! ";
    switch (panelClass) {
    case PanelClass::VcrTvBar: return {"%s %i.%i sec.   ", PanelString(panelstr::UnknownColorFormat), true};
    case PanelClass::NoFmVcrTvBar: return {"%s, %i.%i sec.   ", PanelString(panelstr::UnknownColorFormat), false};
    default: return {"%s %i.%i sec.   ", kSeUnknown, false};
    }
}

std::string FormatFramesLine(long frames, int seconds, int tenths)
{
    char text[128];
    std::snprintf(text, sizeof text, "%li frames, %i.%i sec.   ", frames, seconds, tenths);
    return text;
}

std::string RecordingTimeName(const std::tm& local)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

RecordingControl::RecordingControl(PanelClass panelClass, IPanelHost& host, IRecordingHost& recorder,
                                   IPanelWindow& window, DocumentOpener open)
    : m_values(RecordingValuesOf(panelClass)), m_host(host), m_recorder(recorder), m_window(window),
      m_open(open ? std::move(open) : DocumentOpener([](const std::filesystem::path& file, quil::OpenDone done) {
          quil::ShellExecuteOpen(file, std::move(done));
      })),
      m_strStatus(PanelString(panelstr::CaptureMessages))
{
}

std::string ReplaceRecordingQuestion(const std::string& file)
{
    return file + "\nThis recording already exists. Do you want to replace it?";
}

namespace {

// `file` itself when free, else the first of name_2, name_3, ... beside it.
std::filesystem::path FreeNameBeside(const std::filesystem::path& file)
{
    std::filesystem::path free = file;
    for (int n = 2; Exists(free); ++n)
        free = file.parent_path() / (file.stem().string() + "_" + std::to_string(n) + file.extension().string());
    return free;
}

}  // namespace

// A recording already in the fixed file is a recording of the user's: it is
// replaced only when the user says so. A scheduled job has nobody to ask, so
// it records beside it instead. A file that cannot be written stops the
// start; one that cannot be removed is left to the graph.
std::optional<std::string> RecordingControl::CheckFixedFile(const std::string& file, RecordingStart how)
{
    if (!Exists(file)) return file;
    int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        ShowMessage(panelstr::FileInUse);
        return std::nullopt;
    }
    ::close(fd);
    if (how == RecordingStart::Scheduled) return FreeNameBeside(file).string();
    if (MessageBox(nullptr, ReplaceRecordingQuestion(file).c_str(), PanelString(panelstr::Warning),
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::remove(file, ec)) ShowMessage(panelstr::DeleteFail);
    return file;
}

// Two recordings started within one second get their own files rather than
// one replacing the other.
std::string RecordingControl::FreeTimeFile(const std::string& timeName) const
{
    return FreeNameBeside(quil::VideosDirectory() / (timeName + ".AVI")).string();
}

void RecordingControl::StartRecording(RecordingStart how)
{
    if (m_bRecording) return;
    // A panel switched away from records on; its file is not this one's to
    // replace.
    if (m_recorder.RefusesStartBy(this)) return;
    const RecordingSettings settings = m_recorder.LoadCaptureSettings();
    // The user's videos folder is made when the first recording needs it.
    quil::MakeFolder(quil::VideosDirectory());
    m_bTimeLimit = settings.EnableTime;
    m_nTimeLimit = settings.nTimeLimit;
    m_bAutoFileName = settings.bFileCheck;
    m_szFileName.clear();
    m_szTimeName.clear();

    std::string file;
    if (m_bAutoFileName != 1) {
        const std::optional<std::string> fixed = CheckFixedFile(settings.FileName, how);
        if (!fixed) return;
        file = *fixed;
    } else {
        m_szTimeName = RecordingTimeName(quil::CurrentClock().LocalNow());
        m_szFileName = FreeTimeFile(m_szTimeName);
        file = m_szFileName;
    }

    m_nFramesAtStart = m_recorder.GetCapturedFrames();
    // A refused file leaves the panel idle: a status line counting a
    // recording that is not being written would mislead.
    if (!m_recorder.StartFileCapture(file, settings.AudioFormat, this)) return;
    // Play finds the last recording, also after a restart; a refused start
    // leaves it pointing at the one before.
    if (m_bAutoFileName == 1)
        WritePrivateProfileString(ini::capture::kSection, ini::capture::kTimeFileName, m_szFileName.c_str(),
                                  ini::kSettingsFile);

    m_strFile = file;
    m_nLastFrames = 0;
    m_dwRecordStart = timeGetTime();
    m_dwLastTick = m_dwRecordStart;
    m_nPausedMs = 0;
    m_bRecording = 1;
    ArmStatusTimer();
    m_bResumeJob = how == RecordingStart::Scheduled;
    m_host.SetVideoStandard();
}

std::string RecordingControl::FramesLine(DWORD now)
{
    const DWORD elapsed = now - m_dwRecordStart;
    m_nLastFrames = m_recorder.GetCapturedFrames() - m_nFramesAtStart;
    m_dwLastTick = now;
    return FormatFramesLine(m_nLastFrames, static_cast<int>(elapsed / 1000), static_cast<int>((elapsed % 1000) / 100));
}

// Only a changed text is redrawn.
void RecordingControl::ShowStatus(std::string text)
{
    if (text == m_strStatus) return;
    m_strStatus = std::move(text);
    m_window.Invalidate(kRecordingStatusRect);
}

// The status line changes with the tenth of a second it shows: the timer is
// set for that moment rather than polling the frame counter.
void RecordingControl::ArmStatusTimer()
{
    m_window.SetTimer(kStatusTimer, MsToNextChange(timeGetTime() - m_dwRecordStart, kStatusStepMs));
}

void RecordingControl::OnStatusTick()
{
    if (!m_bRecording) {
        if (m_bResumeJob) ResumeJob();
        return;
    }
    if (!m_recorder.IsRecordingBy(this)) {
        LeaveEndedRecording();
        return;
    }
    UpdateStatus(timeGetTime());
    if (m_bRecording) ArmStatusTimer();
}

void RecordingControl::UpdateStatus(DWORD now)
{
    const DWORD elapsed = now - m_dwRecordStart;
    const int seconds = static_cast<int>(elapsed / 1000);
    if (m_bPaused)
        ShowStatus(Format(m_values.pauseFormat, PanelString(panelstr::PauseWord), m_nPausedMs / 1000,
                          (m_nPausedMs % 1000) / 100));
    else
        ShowStatus(FramesLine(now));

    if (m_bPaused) {
        m_nPausedMs = static_cast<int>(now - m_dwPauseStart);
    } else if (m_bTimeLimit == 1) {
        m_nTimeLimit += m_nPausedMs / 1000;
        m_nPausedMs = 0;
    }

    // The stop shows the count the file ends with.
    if (m_bTimeLimit == 1 && seconds >= m_nTimeLimit) StopRecording();
}

void RecordingControl::PauseRecording()
{
    if (!m_bRecording) return;
    if (m_bPaused) {
        m_bPaused = 0;
        // The limit grows by the whole pause as it ends, not by the part the
        // last paused tick saw, and not lost when the next pause begins
        // before a tick.
        if (m_bTimeLimit == 1) m_nTimeLimit += static_cast<int>(timeGetTime() - m_dwPauseStart) / 1000;
        m_nPausedMs = 0;
        m_recorder.PauseCapture(this, false);
        ShowStatus(FramesLine(timeGetTime()));
    } else {
        m_bPaused = 1;
        m_recorder.PauseCapture(this, true);
        m_dwPauseStart = timeGetTime();
        // The pause shows at once, not at the next tenth.
        ShowStatus(Format(m_values.pauseFormat, PanelString(panelstr::PauseWord), 0, 0));
    }
}

void RecordingControl::StopRecording()
{
    if (m_bResumeJob && !m_bRecording) m_window.KillTimer(kStatusTimer);
    m_bResumeJob = false;
    if (!m_bRecording) return;
    const DWORD now = timeGetTime();
    m_recorder.StopFileCapture(this);
    m_bRecording = 0;
    m_bPaused = 0;
    m_window.KillTimer(kStatusTimer);
    ShowFinalStatus(now);
}

// The last text of a recording is the count its file ends with, not the
// count of the last tenth of a second.
void RecordingControl::ShowFinalStatus(DWORD end)
{
    const long frames = m_recorder.FramesRecordedBy(this);
    if (frames >= 0) m_nLastFrames = frames - m_nFramesAtStart;
    const DWORD elapsed = end - m_dwRecordStart;
    ShowStatus(
        FormatFramesLine(m_nLastFrames, static_cast<int>(elapsed / 1000), static_cast<int>((elapsed % 1000) / 100)));
}

// The graph ended this panel's recording without it: a full disk, a lost
// stream, a graph rebuilt by another panel. The panel leaves recording with
// the frames it last counted, and its time limit can no longer end a
// recording that another panel started.
void RecordingControl::LeaveEndedRecording()
{
    ShowFinalStatus(m_dwLastTick);
    m_bRecording = 0;
    m_bPaused = 0;
    // A scheduled job's time is not over: the timer stays to record again.
    if (m_bResumeJob)
        m_window.SetTimer(kStatusTimer, kResumePollMs);
    else
        m_window.KillTimer(kStatusTimer);
}

// A scheduled job lost its recording to an outage (a stopped or restarted
// service): once the stream is back it records on into a new file, until
// the job's stop. Back in the live layout (the viewer rebuilds the picture
// it lost), the recording layout comes first.
void RecordingControl::ResumeJob()
{
    if (g_nPanelKind != PANEL_VCR) return;
    switch (m_recorder.Layout()) {
    case GraphLayout::None: return;
    case GraphLayout::Live: m_host.EnterCaptureLayout(true, true); return;
    case GraphLayout::Recording: break;
    }
    StartRecording(RecordingStart::Scheduled);
    if (m_bRecording) return;
    // Refused: the refusal was shown once; no retry repeats it.
    m_bResumeJob = false;
    m_window.KillTimer(kStatusTimer);
}

void RecordingControl::PlayRecording()
{
    const RecordingSettings settings = m_recorder.LoadCaptureSettings();
    m_bAutoFileName = settings.bFileCheck;
    const std::string& file = m_bAutoFileName == 1 ? settings.FileCheck : settings.FileName;
    if (file.empty() || !Exists(file)) {
        ShowMessage(panelstr::CannotOpenFile, MB_ICONEXCLAMATION);
        return;
    }
    // The file is there: when nothing can open it, that is what is said.
    m_open(file, ShowOpenFailure);
}

void RecordingControl::CycleCaptureSize()
{
    if (m_values.sizeMovesWindowOnly) {
        CycleWindowOnly();
        return;
    }
    const RecordingSettings settings = m_recorder.LoadCaptureSettings();
    int size = settings.VideoSize;
    if (settings.ColorFormat == 0) {
        size = size == 1 ? 2 : 1;
    } else if (settings.ColorFormat == 1) {
        size = size == 0 ? 1 : size == 1 ? 2 : 0;
    } else {
        MessageBox(nullptr, m_values.unknownFormatText, PanelString(panelstr::Warning), MB_OK);
    }
    m_recorder.SaveCaptureSize(size);
    m_host.EnterCaptureLayout(true, false);
}

// The tuner panel's cycle runs the other way and only sizes the main window;
// the graph takes the size the next time the recording layout is built.
void RecordingControl::CycleWindowOnly()
{
    namespace key = ini::capture;
    const int color = static_cast<int>(GetPrivateProfileInt(key::kSection, key::kColorFormat, 1, ini::kSettingsFile));
    const int size = static_cast<int>(
        GetPrivateProfileInt(key::kSection, key::kVideoSize, key::kVideoSizeDefault, ini::kSettingsFile));
    int next = -1;
    if (color == 0) {
        if (size == 1)
            next = 2;
        else if (size == 2)
            next = 1;
    } else if (color == 1) {
        if (size == 0)
            next = 2;
        else if (size == 1)
            next = 0;
        else if (size == 2)
            next = 1;
    }
    if (next < 0) return;
    static constexpr SIZE kSizes[] = {{176, 144}, {320, 240}, {640, 480}};
    const RECT frame = m_host.GetFrameRect();
    const int extra = 3 * (kRecordingFrameBorder - 1);
    const RECT moved{frame.left, frame.top, frame.left + kSizes[next].cx + extra, frame.top + kSizes[next].cy + extra};
    // Stored first: the main window sizes its recording layout from the
    // stored size as it is moved.
    WritePrivateProfileString(key::kSection, key::kVideoSize, std::to_string(next).c_str(), ini::kSettingsFile);
    m_host.MoveFrame(moved);
}

// The video-input panels answer this button while recording; a new size or
// format rebuilds the graph, so the recording is stopped first rather than
// left counting a file that is no longer written.
void RecordingControl::OpenCaptureDialog()
{
    m_recorder.RunCaptureDialog([this] { StopRecording(); });
}

void RecordingControl::ApplyCaptureSize() { m_host.EnterCaptureLayout(true, false); }
