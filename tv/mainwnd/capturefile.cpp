// The capture graph's recording: the branch from the tee to the file, with
// sound, its pause, its end and the failures that end it early.
#include "tv/mainwnd/capturefile.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/capturegraph_parts.h"

#include "tv/mainwnd/capturesettings.h"
#include "tv/mainwnd/logging.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace capturegraph_detail;

namespace {

// How long the end of a recording may take to reach the file; a branch
// that is stuck (its writer failed) is taken down after it.
constexpr auto kStopWait = std::chrono::seconds(5);
// A stalled source sends no frame that could carry the end downstream.
constexpr auto kEndOfStreamHandOver = std::chrono::milliseconds(300);
// How long a paused graph may take to run again before the stop goes on.
constexpr GstClockTime kResumeWait = 5 * GST_SECOND;
// Index entry and chunk header of one AVI chunk, rounded up.
constexpr long long kBytesPerChunkOverhead = 32;

}  // namespace

// What the recording's streaming threads share with the user-interface thread.
struct RecordState {
    std::atomic<bool> failed{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> videoEnded{false};
    std::atomic<bool> audioEnded{false};
    std::atomic<long> frames{0};
    std::atomic<long long> chunks{0};
    std::mutex mutex;
    std::condition_variable writerDone;
    bool writerGotEnd = false;

    std::string path;
    unsigned long long fileSizeLimit = RLIM_INFINITY;
    // Bytes the file takes for each byte of picture entering the branch:
    // a field is written twice.
    long long videoCopies = 1;
    GstElement* videoQueue = nullptr;  // references held while the state lives
    GstElement* audioQueue = nullptr;
    GstPad* videoEntry = nullptr;
    GstPad* audioEntry = nullptr;
    std::function<void()> abort;

    ~RecordState()
    {
        for (GstPad* pad : {videoEntry, audioEntry})
            if (pad) gst_object_unref(pad);
        for (GstElement* element : {videoQueue, audioQueue})
            if (element) gst_object_unref(element);
    }

    // Ends one input of the mux exactly once, whichever thread gets here first.
    void EndInput(std::atomic<bool>& ended, GstPad* entry)
    {
        if (entry && !ended.exchange(true)) gst_pad_send_event(entry, gst_event_new_eos());
    }

    static long long QueuedBytes(GstElement* queue)
    {
        if (!queue) return 0;
        guint bytes = 0;
        g_object_get(queue, "current-level-bytes", &bytes, nullptr);
        return bytes;
    }

    // Room for this buffer. The file, the disk and the limit are looked at
    // again once half the reserve has gone in since the last look, or half a
    // second after it: three system calls for every frame cost the streaming
    // thread more than the rest of the branch, and what goes in between two
    // looks stays well inside the reserve kept for the index. Called from
    // the thread that feeds the branch only.
    bool HasRoomFor(gsize bytes)
    {
        const long long cost = videoCopies * static_cast<long long>(bytes) + kBytesPerChunkOverhead;
        const auto now = std::chrono::steady_clock::now();
        if (cost <= unlookedBytes && now - lookedAt < kLookEvery) {
            unlookedBytes -= cost;
            return true;
        }
        const long long slack = Slack(bytes);
        if (slack < 0) return false;
        lookedAt = now;
        unlookedBytes = std::min(slack, CCaptureGraph::kRecordingReserveBytes / 2);
        return true;
    }

private:
    static constexpr auto kLookEvery = std::chrono::milliseconds(500);
    long long unlookedBytes = 0;
    std::chrono::steady_clock::time_point lookedAt{};

    // What is left once this buffer, what waits in the branch, the index
    // that the end of the recording still has to write and the reserve are
    // taken from the room: the disk's free space and the process's file size
    // limit both count.
    long long Slack(gsize bytes)
    {
        struct stat file {};
        long long size = ::stat(path.c_str(), &file) == 0 ? static_cast<long long>(file.st_size) : 0;
        // The limit can be lowered while the recording runs (prlimit): a
        // write past it would fail (EFBIG) and leave the file without index.
        struct rlimit now {};
        if (::getrlimit(RLIMIT_FSIZE, &now) == 0) fileSizeLimit = now.rlim_cur;
        long long limit = fileSizeLimit == RLIM_INFINITY ? LLONG_MAX : static_cast<long long>(fileSizeLimit);
        struct statvfs disk {};
        if (::statvfs(path.c_str(), &disk) == 0) {
            long long free = static_cast<long long>(disk.f_bavail) * static_cast<long long>(disk.f_frsize);
            limit = std::min(limit, size + free);
        }
        long long pending =
            videoCopies * (QueuedBytes(videoQueue) + 2 * static_cast<long long>(bytes)) + QueuedBytes(audioQueue);
        long long index = (chunks.load() + 64) * kBytesPerChunkOverhead;
        // LLONG_MAX less what is used cannot overflow; the sum is far from it.
        return limit - (size + pending + index + CCaptureGraph::kRecordingReserveBytes);
    }
};

namespace {

using StatePtr = std::shared_ptr<RecordState>;

void DeleteStatePtr(gpointer data) { delete static_cast<StatePtr*>(data); }

gpointer NewStatePtr(const StatePtr& state) { return new StatePtr(state); }

GstPadProbeReturn OnVideoBuffer(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    RecordState& state = **static_cast<StatePtr*>(data);
    if (!state.stopping && !state.failed) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (state.HasRoomFor(buffer ? gst_buffer_get_size(buffer) : 0)) {
            ++state.chunks;
            return GST_PAD_PROBE_OK;
        }
        // Ending now, while there is room, keeps the file whole.
        state.failed = true;
        if (state.abort) state.abort();
    }
    // From the thread that feeds the branch, so no frame follows the end.
    state.EndInput(state.videoEnded, state.videoEntry);
    return GST_PAD_PROBE_DROP;
}

// Frames are counted as the writer's multiplexer takes them: a frame that
// passed the branch's entry can still meet the end there (a stop from the
// window's thread), and the count shown must never name a frame the file
// does not hold.
GstPadProbeReturn OnMuxedFrame(GstPad*, GstPadProbeInfo*, gpointer data)
{
    ++(**static_cast<StatePtr*>(data)).frames;
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnAudioBuffer(GstPad*, GstPadProbeInfo*, gpointer data)
{
    RecordState& state = **static_cast<StatePtr*>(data);
    if (!state.stopping && !state.failed) {
        ++state.chunks;
        return GST_PAD_PROBE_OK;
    }
    state.EndInput(state.audioEnded, state.audioEntry);
    return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn OnWriterEvent(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    RecordState& state = **static_cast<StatePtr*>(data);
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS) {
        std::lock_guard lock(state.mutex);
        state.writerGotEnd = true;
        state.writerDone.notify_all();
    }
    return GST_PAD_PROBE_OK;
}

GstCaps* PcmCaps(const PcmFormat& pcm)
{
    return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, pcm.bitsPerSample == 16 ? "S16LE" : "U8", "rate",
                               G_TYPE_INT, pcm.samplesPerSecond, "channels", G_TYPE_INT, pcm.channels, "layout",
                               G_TYPE_STRING, "interleaved", nullptr);
}

std::string FolderOf(const std::string& fileName)
{
    std::string folder = fileName.substr(0, fileName.find_last_of('/') + 1);
    return folder.empty() ? "." : folder;
}

bool FolderExists(const std::string& fileName)
{
    struct stat info {};
    return ::stat(FolderOf(fileName).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A file the recording opened but never put a frame in (the stream failed or
// stalled as it began, a stop came first) is no recording: players refuse
// it, and a scheduled job that records on leaves its frames in the next
// file. Only an ordinary file goes; a device or a link named as the file
// stays.
void RemoveFileWithoutFrames(const RecordState& state)
{
    struct stat info {};
    if (state.frames.load() == 0 && ::lstat(state.path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        ::unlink(state.path.c_str());
}

}  // namespace

struct CaptureRecording::Recording {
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

CaptureRecording::CaptureRecording(CaptureRecordingContext context) : m_context(std::move(context)) {}

CaptureRecording::~CaptureRecording() = default;

void CaptureRecording::NotifyAbort()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_aborts;
        // Before the failed branch can hand its error back up the stream,
        // which would stop the picture too.
        if (m_state) m_state->failed = true;
    }
    m_context.postGraphEvent();
}

void CCaptureGraph::PostGraphEvent()
{
    Events* events = m_events;
    std::weak_ptr<bool> alive = events->alive;
    QMetaObject::invokeMethod(
        &events->context,
        [this, alive] {
            if (alive.expired() || !*alive.lock()) return;
            OnGraphEvent();
        },
        Qt::QueuedConnection);
}

BOOL CaptureRecording::Fail(const char* message, int line)
{
    qCInfo(lcViewer) << "graph: the recording does not start, step at line" << line;
    Stop();
    ShowGraphMessage(message);
    return FALSE;
}

BOOL CCaptureGraph::StartFileCapture(const std::string& fileName, int audioFormat, const void* owner)
{
    if (m_state != GRAPH_CAPTURE) {
        qCInfo(lcViewer) << "graph: the recording does not start outside the recording layout";
        return FALSE;
    }
    return m_recording.Start(fileName, audioFormat, owner);
}

BOOL CaptureRecording::Start(const std::string& fileName, int audioFormat, const void* owner)
{
    if (!m_context.pipeline) {
        qCInfo(lcViewer) << "graph: the recording does not start: no recording layout";
        return FALSE;
    }
    if (m_recording) {
        qCInfo(lcViewer) << "graph: the recording does not start: one runs already";
        // A panel the person switched away from records on; a silent
        // refusal here would leave this panel's buttons dead.
        ShowGraphMessage(kRecordingElsewhere);
        return FALSE;
    }
    if (fileName.empty() || fileName.size() > 255) {
        qCInfo(lcViewer) << "graph: the recording does not start: no usable file name";
        ShowGraphMessage("Can not set file to capture mode.");
        return FALSE;
    }
    if (!FolderExists(fileName)) {
        // The same refusal as any other would not tell the user what to fix.
        const std::string text =
            "Can not set file to capture mode.\nThe folder " + FolderOf(fileName) + " does not exist.";
        qCInfo(lcViewer) << "graph: the recording does not start: its folder is missing";
        ShowGraphMessage(text.c_str());
        return FALSE;
    }

    auto state = std::make_shared<RecordState>();
    state->path = fileName;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) state->fileSizeLimit = limit.rlim_cur;
    state->abort = [this] { NotifyAbort(); };
    {
        std::lock_guard lock(m_mutex);
        m_aborts = 0;
        m_state = state;
    }
    m_recording = std::make_unique<Recording>();
    m_recording->state = state;
    m_recordingOwner = owner;
    Recording& rec = *m_recording;

    std::optional<PcmFormat> pcm;
    if (audioFormat != 0) {
        pcm = PcmFormatOf(audioFormat);
        // No sound input, or a quality outside the table: no undefined format.
        if (!pcm || !m_context.audioSource) return Fail("Can not set file to capture mode.");
    }

    auto make = [&](const char* factory, const char* name) {
        GstElement* element = m_context.elements->Make(factory);
        if (element) {
            gst_object_set_name(GST_OBJECT(element), (std::string(kRecordingPrefix) + name).c_str());
            rec.elements.push_back(element);
            gst_bin_add(GST_BIN(m_context.pipeline), element);
        }
        return element;
    };
    GstElement* queue = make("queue", "queue");
    if (!queue) return Fail("Can not set file to capture mode.");
    // Room for a slow disk without holding up the picture.
    g_object_set(queue, "max-size-buffers", 0, "max-size-bytes", 0, "max-size-time", 3 * GST_SECOND, nullptr);
    state->videoQueue = GST_ELEMENT(gst_object_ref(queue));
    state->videoEntry = gst_element_get_static_pad(queue, "sink");

    GstElement* last = queue;
    // The 640x480 compressed stream is a 640x240 field; written alone,
    // players take it for half of an interlaced frame and show half the
    // frames, combed. Written twice in each chunk it is a whole interlaced
    // frame whose two fields are the same, which players weave into the
    // line-doubled picture: every frame at its full size, with no decode or
    // new compression on the way.
    if (m_context.recordsFields()) {
        GstElement* pair = make("hjpgfieldpair", "fieldpair");
        if (!pair || !gst_element_link(queue, pair)) return Fail("Can not set file to capture mode.");
        last = pair;
        state->videoCopies = 2;
    }

    rec.mux = make("avimux", "mux");
    rec.writer = make("filesink", "writer");
    if (!rec.mux || !rec.writer) return Fail("Can not set file to capture mode.");
    // A sink joining a running pipeline must not send it back to preroll.
    g_object_set(rec.writer, "location", fileName.c_str(), "async", FALSE, nullptr);
    rec.muxVideo = gst_element_request_pad_simple(rec.mux, "video_%u");
    GstPad* lastOut = gst_element_get_static_pad(last, "src");
    bool linked =
        rec.muxVideo && gst_pad_link(lastOut, rec.muxVideo) == GST_PAD_LINK_OK && gst_element_link(rec.mux, rec.writer);
    gst_object_unref(lastOut);
    if (!linked) return Fail("Can not set file to capture mode.");
    rec.muxProbe =
        gst_pad_add_probe(rec.muxVideo, GST_PAD_PROBE_TYPE_BUFFER, OnMuxedFrame, NewStatePtr(state), DeleteStatePtr);

    if (pcm) {
        GstElement* convert = make("audioconvert", "convert");
        GstElement* resample = make("audioresample", "resample");
        GstElement* audioCaps = make("capsfilter", "audiocaps");
        GstElement* audioQueue = make("queue", "audioqueue");
        if (!convert || !resample || !audioCaps || !audioQueue) return Fail("Can not set file to capture mode.");
        GstCaps* caps = PcmCaps(*pcm);
        g_object_set(audioCaps, "caps", caps, nullptr);
        gst_caps_unref(caps);
        g_object_set(audioQueue, "max-size-buffers", 0, "max-size-bytes", 0, "max-size-time", 3 * GST_SECOND, nullptr);
        gst_bin_add(GST_BIN(m_context.pipeline), m_context.audioSource);
        rec.audioAdded = true;
        state->audioQueue = GST_ELEMENT(gst_object_ref(audioQueue));
        state->audioEntry = gst_element_get_static_pad(convert, "sink");
        rec.muxAudio = gst_element_request_pad_simple(rec.mux, "audio_%u");
        GstPad* audioLast = gst_element_get_static_pad(audioQueue, "src");
        linked = rec.muxAudio &&
                 gst_element_link_many(m_context.audioSource, convert, resample, audioCaps, audioQueue, nullptr) &&
                 gst_pad_link(audioLast, rec.muxAudio) == GST_PAD_LINK_OK;
        gst_object_unref(audioLast);
        if (!linked) return Fail("Can not set file to capture mode.");
        rec.audioOut = gst_element_get_static_pad(m_context.audioSource, "src");
        if (rec.audioOut)
            rec.audioProbe = gst_pad_add_probe(rec.audioOut, GST_PAD_PROBE_TYPE_BUFFER, OnAudioBuffer,
                                               NewStatePtr(state), DeleteStatePtr);
    }

    GstPad* writerIn = gst_element_get_static_pad(rec.writer, "sink");
    rec.writerProbe = gst_pad_add_probe(writerIn, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnWriterEvent,
                                        NewStatePtr(state), DeleteStatePtr);
    gst_object_unref(writerIn);

    // Downstream first: the writer opens the file before anything arrives.
    for (auto it = rec.elements.rbegin(); it != rec.elements.rend(); ++it) {
        if (!gst_element_sync_state_with_parent(*it)) return Fail("Can not set file to capture mode.");
    }
    if (rec.audioAdded && !gst_element_sync_state_with_parent(m_context.audioSource))
        return Fail("Can not set file to capture mode.");

    rec.teePad = gst_element_request_pad_simple(m_context.tee, "src_%u");
    if (!rec.teePad) return Fail("Can not set file to capture mode.");
    rec.teeProbe =
        gst_pad_add_probe(rec.teePad, GST_PAD_PROBE_TYPE_BUFFER, OnVideoBuffer, NewStatePtr(state), DeleteStatePtr);
    if (gst_pad_link(rec.teePad, state->videoEntry) != GST_PAD_LINK_OK)
        return Fail("Can not set file to capture mode.");
    // A paused picture stays paused; the branch runs when it runs again.
    return TRUE;
}

void CCaptureGraph::StopFileCapture() { m_recording.Stop(); }

void CaptureRecording::Stop()
{
    if (!m_recording) return;
    std::shared_ptr<RecordState> state = m_recording->state;
    state->stopping = true;
    // A paused graph would hold the file's end back and leave the picture
    // frozen: the recording ends with the graph running again, as it ends
    // with the picture running in every other case.
    if (m_bPaused && m_context.pipeline) {
        // The branch first, and at once: its writer takes the file's end
        // only while it plays.
        for (GstElement* element : m_recording->elements) gst_element_set_state(element, GST_STATE_PLAYING);
        gst_element_set_state(m_context.pipeline, GST_STATE_PLAYING);
        gst_element_get_state(m_context.pipeline, nullptr, nullptr, kResumeWait);
        m_bPaused = 0;
    }
    const bool linked = m_recording->teePad && gst_pad_is_linked(m_recording->teePad);
    if (linked) {
        std::unique_lock lock(state->mutex);
        // The streaming threads hand the end over with their next buffer;
        // a stalled source sends none, so it goes down from here.
        state->writerDone.wait_for(lock, kEndOfStreamHandOver, [&] { return state->writerGotEnd; });
        lock.unlock();
        state->EndInput(state->videoEnded, state->videoEntry);
        state->EndInput(state->audioEnded, state->audioEntry);
        lock.lock();
        state->writerDone.wait_for(lock, kStopWait, [&] { return state->writerGotEnd; });
    }
    RemoveBranch();
}

void CaptureRecording::RemoveBranch()
{
    if (!m_recording) return;
    Recording& rec = *m_recording;
    if (rec.teePad) {
        if (rec.teeProbe) gst_pad_remove_probe(rec.teePad, rec.teeProbe);
        gst_element_release_request_pad(m_context.tee, rec.teePad);
        gst_object_unref(rec.teePad);
    }
    if (rec.audioOut) {
        if (rec.audioProbe) gst_pad_remove_probe(rec.audioOut, rec.audioProbe);
        gst_object_unref(rec.audioOut);
    }
    if (rec.writerProbe) {
        GstPad* writerIn = gst_element_get_static_pad(rec.writer, "sink");
        gst_pad_remove_probe(writerIn, rec.writerProbe);
        gst_object_unref(writerIn);
    }
    // Stopping the writer closes the file once it has taken the end.
    // Writer first: a thread blocked on it lets go before its feeders stop.
    std::vector<GstElement*> branch{rec.writer, rec.mux};
    for (GstElement* element : rec.elements)
        if (element != rec.writer && element != rec.mux) branch.push_back(element);
    if (rec.audioAdded) branch.push_back(m_context.audioSource);
    std::erase(branch, nullptr);
    // The writer opens (and empties) its file as it gets ready: a start
    // refused before that leaves a file of that name as it was.
    const bool fileOpened = rec.writer && GST_STATE(rec.writer) >= GST_STATE_READY;
    for (GstElement* element : branch) gst_element_set_state(element, GST_STATE_NULL);
    if (fileOpened) RemoveFileWithoutFrames(*rec.state);
    if (rec.muxVideo && rec.muxProbe) gst_pad_remove_probe(rec.muxVideo, rec.muxProbe);
    for (GstPad* pad : {rec.muxVideo, rec.muxAudio}) {
        if (!pad) continue;
        gst_element_release_request_pad(rec.mux, pad);
        gst_object_unref(pad);
    }
    for (GstElement* element : branch)
        if (GST_OBJECT_PARENT(element) == GST_OBJECT(m_context.pipeline))
            gst_bin_remove(GST_BIN(m_context.pipeline), element);
    {
        std::lock_guard lock(m_mutex);
        m_state.reset();
    }
    m_endedOwner = m_recordingOwner;
    m_endedFrames = rec.state->frames.load();
    m_recording.reset();
    m_recordingOwner = nullptr;
}

long CaptureRecording::GetCapturedFrames() const { return m_recording ? m_recording->state->frames.load() : 0; }

long CCaptureGraph::GetCapturedFrames() const { return m_recording.GetCapturedFrames(); }

long CaptureRecording::FramesRecordedBy(const void* owner) const
{
    if (IsRecordingBy(owner)) return GetCapturedFrames();
    return owner && owner == m_endedOwner ? m_endedFrames : -1;
}

void CCaptureGraph::PauseCapture(BOOL pause)
{
    if (!m_graph || m_state == GRAPH_NONE) return;
    m_recording.Pause(pause);
}

void CaptureRecording::Pause(BOOL pause)
{
    gst_element_set_state(m_context.pipeline, pause ? GST_STATE_PAUSED : GST_STATE_PLAYING);
    // The stop finds a paused graph by this flag and runs it again.
    m_bPaused = pause ? 1 : 0;
}

void CCaptureGraph::TogglePause()
{
    if (!m_graph || m_state == GRAPH_NONE) return;
    m_recording.TogglePause();
}

void CaptureRecording::TogglePause()
{
    GstState current = GST_STATE_NULL;
    gst_element_get_state(m_context.pipeline, &current, nullptr, 100 * GST_MSECOND);
    if (current == GST_STATE_PLAYING) {
        gst_element_set_state(m_context.pipeline, GST_STATE_PAUSED);
        m_bPaused = 1;
    } else {
        gst_element_set_state(m_context.pipeline, GST_STATE_PLAYING);
        m_bPaused = 0;
    }
}

void CCaptureGraph::OnGraphEvent() { m_recording.OnGraphEvent(m_state == GRAPH_CAPTURE); }

void CaptureRecording::OnGraphEvent(bool inCaptureLayout)
{
    int aborts = 0;
    {
        std::lock_guard lock(m_mutex);
        aborts = std::exchange(m_aborts, 0);
    }
    if (aborts == 0 || !inCaptureLayout || !m_recording) return;
    // The first abort ends the drain; the panel stops the recording it runs.
    if (m_abortHandler) m_abortHandler();
    if (m_recording) Stop();
    ShowGraphMessage("Disk Space is Full !");
}
