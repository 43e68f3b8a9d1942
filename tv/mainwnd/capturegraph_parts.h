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
    // Lives as long as the graph; queued notifications check it first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    QObject context;  // notifications run on the thread that made the graph
};
