// What the capture graph's files share: the names that mark the recording
// branch's elements, the graph's messages, and the events the pipeline's
// threads hand to the user-interface thread.
#pragma once

#include "tv/mainwnd/capturegraph.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct StreamStart;
struct RecordState;

namespace capturegraph_detail {

// Elements of the recording branch carry names with this start.
inline constexpr char kRecordingPrefix[] = "quil-rec-";
inline constexpr char kRecordingAudioName[] = "quil-rec-audio";

void ShowGraphMessage(const char* text);

}  // namespace capturegraph_detail

struct CCaptureGraph::Events {
    std::mutex mutex;
    // The preview being built, until its stream runs or fails.
    std::shared_ptr<StreamStart> start;
    std::vector<std::string> pending;
    // Failures of the recording branch (a full disk) wait for OnGraphEvent.
    int recordingAborts = 0;
    // The running recording, so a failure stops feeding it at once.
    std::shared_ptr<RecordState> recording;
    // Lives as long as the graph; queued notifications check it first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    QObject context;  // notifications run on the thread that made the graph
};

struct CCaptureGraph::Recording {
    std::shared_ptr<RecordState> state;
    std::vector<GstElement*> elements;  // per recording, owned by the pipeline while added
    // A mux takes one video stream in its life: each recording has its own.
    GstElement* mux = nullptr;
    GstElement* writer = nullptr;
    GstPad* teePad = nullptr;
    GstPad* muxVideo = nullptr;
    GstPad* muxAudio = nullptr;
    GstPad* audioOut = nullptr;
    gulong teeProbe = 0;
    gulong muxProbe = 0;
    gulong audioProbe = 0;
    gulong writerProbe = 0;
    bool audioAdded = false;
};
