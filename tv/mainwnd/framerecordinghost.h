// The recording panels' view of the viewer: the capture settings of section
// Capture and the capture graph's file capture, reached through the window.
#pragma once

#include "tv/panels/recordinghost.h"

class CViewFrame;
class CViewServices;

class CFrameRecordingHost : public IRecordingHost {
public:
    CFrameRecordingHost(CViewFrame& frame, CViewServices& services) : m_frame(frame), m_services(services) {}

    RecordingSettings LoadCaptureSettings() override;
    void SaveCaptureSize(int videoSize) override;
    void RunCaptureDialog(const std::function<void()>& beforeRebuild) override;
    long GetCapturedFrames() override;
    bool StartFileCapture(const std::string& fileName, int audioFormat, const void* owner) override;
    bool RefusesStartBy(const void* owner) override;
    void StopFileCapture(const void* owner) override;
    void PauseCapture(const void* owner, bool pause) override;
    bool IsRecordingBy(const void* owner) override;
    long FramesRecordedBy(const void* owner) override;
    GraphLayout Layout() override;

    // The graph's abort of a recording (a full disk) stops it through the
    // recording panel in use, chosen by TunerStyle and the video source, so
    // that panel leaves recording too; the graph itself ends what is left.
    void StopActiveRecording();

private:
    bool HasAudioDevice() const;

    CViewFrame& m_frame;
    CViewServices& m_services;
};
