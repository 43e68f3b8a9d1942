// The recording: the branch from the capture layout's tee to the file, with
// sound, its pause, its end and the failures that end it early. It is the
// one record of whether a recording runs, whether the graph is paused and
// whose recording it is; the graph, its panels and the message handler ask
// it through CCaptureGraph.
#pragma once

#include "platform/types.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <gst/gst.h>

class ICaptureElements;
struct RecordState;

// What the recording takes from the graph: the graph's own members, read
// when the recording needs them, and a way back to the user-interface
// thread.
struct CaptureRecordingContext {
    GstElement* const& pipeline;
    GstElement* const& tee;
    // The sound source; null when the machine has none.
    GstElement* const& audioSource;
    ICaptureElements* const& elements;
    // The 640x480 compressed layout records the box's fields in pairs.
    std::function<bool()> recordsFields;
    // Any thread: has the graph's OnGraphEvent run on the user-interface
    // thread.
    std::function<void()> postGraphEvent;
};

class CaptureRecording {
public:
    explicit CaptureRecording(CaptureRecordingContext context);
    ~CaptureRecording();
    CaptureRecording(const CaptureRecording&) = delete;
    CaptureRecording& operator=(const CaptureRecording&) = delete;

    // As CCaptureGraph's, once the graph found its recording layout running.
    BOOL Start(const std::string& fileName, int audioFormat, const void* owner);
    void Stop();
    // Takes the branch out of the pipeline at once, the file as it stands.
    void RemoveBranch();

    BOOL IsFileCapturing() const { return m_recording ? TRUE : FALSE; }
    bool IsRecordingBy(const void* owner) const { return m_recording != nullptr && m_recordingOwner == owner; }
    long GetCapturedFrames() const;
    // The frames of owner's running recording, or of owner's recording that
    // ended last (what its file holds); -1 for neither.
    long FramesRecordedBy(const void* owner) const;

    // Pauses or runs the whole pipeline; the stop finds a paused graph by
    // this flag and runs it again.
    void Pause(BOOL pause);
    void TogglePause();
    BOOL IsPaused() const { return m_bPaused; }
    // A new or torn-down layout is not paused.
    void ClearPaused() { m_bPaused = 0; }

    // The graph's recording events; inCaptureLayout says whether the graph
    // still runs its recording layout.
    void OnGraphEvent(bool inCaptureLayout);
    void SetAbortHandler(std::function<void()> handler) { m_abortHandler = std::move(handler); }
    // Any thread: a recording failed; OnGraphEvent follows on the
    // user-interface thread.
    void NotifyAbort();

private:
    struct Recording;
    // Each refused step names itself in the viewer's log by its place.
    BOOL Fail(const char* message, int line = __builtin_LINE());

    CaptureRecordingContext m_context;
    std::unique_ptr<Recording> m_recording;
    const void* m_recordingOwner = nullptr;
    const void* m_endedOwner = nullptr;
    long m_endedFrames = 0;
    int m_bPaused = 0;
    std::function<void()> m_abortHandler;

    // Shared with the streaming threads.
    std::mutex m_mutex;
    // Failures of the branch (a full disk) wait for OnGraphEvent.
    int m_aborts = 0;
    // The running recording, so a failure stops feeding it at once.
    std::shared_ptr<RecordState> m_state;
};
