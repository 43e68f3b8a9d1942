/*
 * Connects the recording panels to the settings file and to the frame's capture graph. A panel
 * loads its settings, asks RefusesStartBy whether another recording is in the way, and then
 * starts, pauses and stops under its own owner pointer. That pointer is what lets the graph tell
 * one panel's recording from another's. The graph is fetched on each call, since the frame may
 * have none. An abort travels the other way, from the graph back through StopActiveRecording.
 */
#include "tv/mainwnd/framerecordinghost.h"

#include "common/inifiles.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tv/mainwnd/capturedialogs.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/capturegraph_parts.h"
#include "tv/mainwnd/capturesettings.h"
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/viewframe.h"
#include "tv/mainwnd/viewstrings.h"
#include "tv/panels/panelglobals.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/recordingcontrol.h"

bool CFrameRecordingHost::HasAudioDevice() const
{
    const CCaptureGraph* graph = m_frame.Graph();
    return graph && graph->HasAudioDevice();
}

RecordingSettings CFrameRecordingHost::LoadCaptureSettings()
{
    // The leading :: is needed: the member function of the same name hides the free one.
    const CaptureSettings stored = ::LoadCaptureSettings(HasAudioDevice());
    RecordingSettings settings;
    settings.ColorFormat = stored.ColorFormat;
    settings.VideoSize = stored.VideoSize;
    settings.FileName = stored.FileName;
    settings.FileCheck = stored.FileCheck;
    settings.nTimeLimit = stored.nTimeLimit;
    settings.EnableTime = stored.EnableTime;
    settings.bFileCheck = stored.bFileCheck;
    // Without a sound input the Capture Dialog shows sound off and greyed
    // out; asking the graph for sound anyway would refuse every recording.
    settings.AudioFormat = stored.bAudioDevice ? RecordingAudioFormat(stored) : 0;
    return settings;
}

void CFrameRecordingHost::SaveCaptureSize(int videoSize)
{
    // The whole record is read afresh and written back, so the other settings keep what the file
    // holds now and not what a panel loaded earlier.
    CaptureSettings settings = ::LoadCaptureSettings(HasAudioDevice());
    settings.VideoSize = videoSize;
    SaveCaptureSettings(settings);
}

void CFrameRecordingHost::RunCaptureDialog(const std::function<void()>& beforeRebuild)
{
    // The capture layout is rebuilt when the size or colour format changed.
    CCaptureDlg dialog(HasAudioDevice(), [this, &beforeRebuild] {
        // Runs ahead of the rebuild, so the caller can finish with the old layout first. Capturing
        // it by reference works because exec returns before this function does.
        if (beforeRebuild) beforeRebuild();
        m_services.EnterCaptureLayout(true, false);
    });
    dialog.exec();
}

long CFrameRecordingHost::GetCapturedFrames()
{
    CCaptureGraph* graph = m_frame.Graph();
    return graph ? graph->GetCapturedFrames() : 0;
}

bool CFrameRecordingHost::StartFileCapture(const std::string& fileName, int audioFormat, const void* owner)
{
    CCaptureGraph* graph = m_frame.Graph();
    // The graph explains its own refusals; outside the recording layout it
    // refuses silently, so the panel would otherwise say nothing.
    if (!graph || graph->GetState() != GRAPH_CAPTURE) {
        MessageBox(nullptr, "Can not set file to capture mode.", kTavrelTitle, MB_OK);
        return false;
    }
    // Set before the start, so an abort early in the recording already finds its handler. The
    // handler keeps this pointer, so the host must live as long as the graph may call it.
    graph->SetRecordingAbortHandler([this] { StopActiveRecording(); });
    return graph->StartFileCapture(fileName, audioFormat, owner) != FALSE;
}

void CFrameRecordingHost::StopFileCapture(const void* owner)
{
    CCaptureGraph* graph = m_frame.Graph();
    // A panel cannot end a recording it did not start; its request is ignored.
    if (graph && graph->IsRecordingBy(owner)) graph->StopFileCapture();
}

void CFrameRecordingHost::PauseCapture(const void* owner, bool pause)
{
    CCaptureGraph* graph = m_frame.Graph();
    if (graph && graph->IsRecordingBy(owner)) graph->PauseCapture(pause ? TRUE : FALSE);
}

bool CFrameRecordingHost::IsRecordingBy(const void* owner)
{
    const CCaptureGraph* graph = m_frame.Graph();
    return graph && graph->IsRecordingBy(owner);
}

bool CFrameRecordingHost::RefusesStartBy(const void* owner)
{
    const CCaptureGraph* graph = m_frame.Graph();
    // While panel A records, B gets the message and true, but A gets false. Without a graph the
    // answer is also false, and StartFileCapture then gives the message.
    if (!graph || !graph->IsFileCapturing() || graph->IsRecordingBy(owner)) return false;
    capturegraph_detail::ShowGraphMessage(kRecordingElsewhere);
    return true;
}

long CFrameRecordingHost::FramesRecordedBy(const void* owner)
{
    const CCaptureGraph* graph = m_frame.Graph();
    // Here -1 stands for no graph, whereas GetCapturedFrames gives 0.
    return graph ? graph->FramesRecordedBy(owner) : -1;
}

GraphLayout CFrameRecordingHost::Layout()
{
    const CCaptureGraph* graph = m_frame.Graph();
    if (!graph || graph->GetState() == GRAPH_NONE) return GraphLayout::None;
    return graph->GetState() == GRAPH_CAPTURE ? GraphLayout::Recording : GraphLayout::Live;
}

void CFrameRecordingHost::StopActiveRecording()
{
    if (g_nPanelKind == PANEL_VCR) {
        // Read from the file at the moment of the abort, with 0 for a missing key.
        const int style = static_cast<int>(GetPrivateProfileInt("Hardware", "TunerStyle", 0, ini::kSettingsFile));
        if (CPanelWnd* panel = PanelObject(RecordingPanelClass(style, m_frame.VideoSource())))
            if (RecordingControl* recording = panel->Logic().Recording()) recording->StopRecording();
    }
    // Comes after the panel's own stop and asks for no owner, so it also covers a recording that
    // the panel lookup did not reach.
    if (CCaptureGraph* graph = m_frame.Graph()) graph->StopFileCapture();
}
