// Recording from a recording panel: the file name, the file capture's start,
// pause and stop, the status line with frames and time, the time limit, play
// back and the capture size. One object per recording panel; the panel's
// logic owns it and forwards the buttons and timer 3 to it.
#pragma once

#include "tv/panels/panelhost.h"
#include "tv/panels/panellogic.h"
#include "tv/panels/recordinghost.h"
#include "tv/res/panel_layout.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

inline constexpr UINT kStatusTimer = 3;
inline constexpr RECT kRecordingStatusRect{23, 29, 191, 43};
// The window frame's width the main window is sized with (the border of a
// sizeable frame).
inline constexpr int kRecordingFrameBorder = 4;

// What differs between the recording panel classes.
struct RecordingClassValues {
    const char* pauseFormat;
    const char* unknownFormatText;
    // The tuner panel's size button only moves the main window; the others
    // store the size and rebuild the graph.
    bool sizeMovesWindowOnly;
};
RecordingClassValues RecordingValuesOf(PanelClass panelClass);

// The frames line of the status field.
std::string FormatFramesLine(long frames, int seconds, int tenths);

// The name a recording started at `local` gets when names are by time:
// date and time, so a later day never reuses a name.
std::string RecordingTimeName(const std::tm& local);

// The question before a new recording takes the fixed name of one already
// there.
std::string ReplaceRecordingQuestion(const std::string& file);

// A recording started by the user's button, or by a scheduled job with
// nobody there to answer a question.
enum class RecordingStart { ByUser, Scheduled };

class RecordingControl {
public:
    // Shows a document in the desktop's player and answers later, on the
    // user-interface thread, how that went.
    using DocumentOpener = std::function<void(const std::filesystem::path&, quil::OpenDone)>;

    // `open` is the launcher's unless a test replaces it.
    RecordingControl(PanelClass panelClass, IPanelHost& host, IRecordingHost& recorder, IPanelWindow& window,
                     DocumentOpener open = {});

    void StartRecording(RecordingStart how = RecordingStart::ByUser);
    void StopRecording();
    void PauseRecording();
    void PlayRecording();
    void CycleCaptureSize();
    void OpenCaptureDialog();
    void ApplyCaptureSize();
    // Timer 3, set for the next change of the status line's tenth of a
    // second.
    void OnStatusTick();

    // Asks the graph, which keeps whose recording runs: a recording that
    // ended without this panel is not this panel's any more.
    bool IsRecording() const { return m_bRecording != 0 && m_recorder.IsRecordingBy(this); }
    bool IsPaused() const { return m_bPaused != 0; }
    const std::string& Status() const { return m_strStatus; }
    // The file of the running or last recording.
    const std::string& FileName() const { return m_strFile; }
    int TimeLimit() const { return m_nTimeLimit; }

private:
    // The file a recording to the fixed name writes; nothing when none may
    // start.
    std::optional<std::string> CheckFixedFile(const std::string& file, RecordingStart how);
    std::string FreeTimeFile(const std::string& timeName) const;
    void CycleWindowOnly();
    std::string FramesLine(DWORD now);
    void LeaveEndedRecording();
    void ResumeJob();
    void ShowStatus(std::string text);
    // The status line as it stands now; a stop then shows the frames the
    // file holds.
    void UpdateStatus(DWORD now);
    void ShowFinalStatus(DWORD end);
    void ArmStatusTimer();

    const RecordingClassValues m_values;
    IPanelHost& m_host;
    IRecordingHost& m_recorder;
    IPanelWindow& m_window;
    DocumentOpener m_open;

    DWORD m_dwRecordStart = 0;
    DWORD m_dwPauseStart = 0;
    long m_nFramesAtStart = 0;
    // What the status line last counted, kept for a recording that ends
    // without this panel.
    long m_nLastFrames = 0;
    DWORD m_dwLastTick = 0;
    int m_bRecording = 0;
    // The recording is a scheduled job's, which records again after an
    // outage until the job's stop.
    bool m_bResumeJob = false;
    int m_bPaused = 0;
    int m_bTimeLimit = 0;
    int m_nTimeLimit = 0;
    int m_nPausedMs = 0;
    int m_bAutoFileName = 0;
    std::string m_szFileName;
    std::string m_szTimeName;
    std::string m_strFile;
    std::string m_strStatus;
};
