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
    bool StartFileCapture(const std::string& fileName, int audioFormat) override;
    void StopFileCapture() override;
    void PauseCapture(bool pause) override;

private:
    bool HasAudioDevice() const;

    CViewFrame& m_frame;
    CViewServices& m_services;
};
