#include "tv/mainwnd/capturegraph.h"

#include "common/capture_filter_key.h"
#include "common/propsets.h"
#include "grabfilter/quilbase_client.h"
#include "platform/com.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tv/mainwnd/capturesettings.h"
#include "tv/mainwnd/videowidget.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// How long a build waits for the new preview to run.
constexpr GstClockTime kRunWait = 5 * GST_SECOND;

// Elements of the recording branch carry names with this start.
constexpr char kRecordingPrefix[] = "quil-rec-";
constexpr char kRecordingAudioName[] = "quil-rec-audio";

bool IsRecordingElement(GstObject* source)
{
    if (!source) return false;
    gchar* name = gst_object_get_name(source);
    bool recording = name && g_str_has_prefix(name, kRecordingPrefix);
    g_free(name);
    return recording;
}

const char* const kProgramTitle = "MORVIX View 2K";

void ShowGraphMessage(const char* text) { MessageBox(nullptr, text, kProgramTitle, MB_OK); }

// Holds our own reference, so adding to and removing from the pipeline never
// destroys what the graph keeps.
GstElement* Keep(GstElement* element)
{
    if (element) gst_object_ref_sink(element);
    return element;
}

void Release(GstElement*& element)
{
    if (element) gst_object_unref(element);
    element = nullptr;
}

template <typename Gate>
GstPadProbeReturn DropUnseenFrames(GstPad*, GstPadProbeInfo*, gpointer data)
{
    const Gate& gate = **static_cast<std::shared_ptr<Gate>*>(data);
    return (gate.seen && gate.seen->load()) || gate.stillsWanted.load() > 0 ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

template <typename Gate>
void ForgetGate(gpointer data)
{
    delete static_cast<std::shared_ptr<Gate>*>(data);
}

}  // namespace

namespace {

// Whether a new preview's stream runs: its first frame, or the error that
// kept it from starting (a box busy in another format, no box).
struct StreamStart {
    std::mutex mutex;
    std::condition_variable changed;
    bool flowing = false;
    std::string failure;
};

GstPadProbeReturn OnFirstFrame(GstPad*, GstPadProbeInfo*, gpointer data)
{
    StreamStart& start = **static_cast<std::shared_ptr<StreamStart>*>(data);
    {
        std::lock_guard lock(start.mutex);
        start.flowing = true;
    }
    start.changed.notify_all();
    return GST_PAD_PROBE_REMOVE;
}

void ForgetStart(gpointer data) { delete static_cast<std::shared_ptr<StreamStart>*>(data); }

}  // namespace

struct CCaptureGraph::Events {
    std::mutex mutex;
    // The preview being built, until its stream runs or fails.
    std::shared_ptr<StreamStart> start;
    std::vector<std::string> pending;
    // Failures of the recording branch (a full disk) wait for OnGraphEvent.
    int recordingAborts = 0;
    // The running recording, so a failure stops feeding it at once.
    std::shared_ptr<struct RecordState> recording;
    // Lives as long as the graph; queued notifications check it first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    QObject context;  // notifications run on the thread that made the graph
};

IBaseFilter* ICaptureElements::CaptureFilterOf(GstElement* source)
{
    // A source of another kind carries no filter.
    if (!source || !g_object_class_find_property(G_OBJECT_GET_CLASS(source), kCaptureFilterProperty)) return nullptr;
    gpointer filter = nullptr;
    g_object_get(source, kCaptureFilterProperty, &filter, nullptr);
    return static_cast<IBaseFilter*>(filter);
}

GstElement* StandardCaptureElements::Make(const char* factory) { return gst_element_factory_make(factory, nullptr); }

bool StandardCaptureElements::ListDevices(const char* deviceClass, std::vector<GstDevice*>* devices)
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    if (!monitor) return false;
    gst_device_monitor_add_filter(monitor, deviceClass, nullptr);
    GList* list = gst_device_monitor_get_devices(monitor);
    for (GList* item = list; item; item = item->next) devices->push_back(GST_DEVICE(item->data));
    g_list_free(list);  // the references move to the caller
    gst_object_unref(monitor);
    return true;
}

GstCaps* StandardCaptureElements::SourceCaps(int width, int height)
{
    GstCaps* caps =
        gst_caps_new_simple(kHjpgMediaType, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
    // The box sends its 480-line picture as one field per frame, and its
    // source says so; the decoder line-doubles it.
    GstCaps* field = gst_caps_new_simple(kHjpgMediaType, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                         "interlace-mode", G_TYPE_STRING, "alternate", nullptr);
    gst_caps_set_features(field, 0, gst_caps_features_new(GST_CAPS_FEATURE_FORMAT_INTERLACED, nullptr));
    gst_caps_append(caps, field);
    return caps;
}

GstCaps* ICaptureElements::CaptureCaps(int width, int height, int colorFormat)
{
    if (colorFormat == 0) return SourceCaps(width, height);
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT, width, "height",
                               G_TYPE_INT, height, nullptr);
}

CCaptureGraph::CCaptureGraph(ICaptureElements* elements)
    : m_elements(elements ? elements : &m_standardElements), m_events(new Events)
{
}

CCaptureGraph::~CCaptureGraph()
{
    Teardown();
    *m_events->alive = false;
    delete m_events;
}

BOOL CCaptureGraph::FindCaptureDevice()
{
    if (m_captureFilter || m_graph) return FALSE;
    if (!gst_init_check(nullptr, nullptr, nullptr)) return FALSE;

    std::vector<GstDevice*> videoDevices;
    if (!m_elements->ListDevices("Video/Source", &videoDevices)) return FALSE;
    for (GstDevice* device : videoDevices) {
        if (!m_captureFilter) {
            gchar* name = gst_device_get_display_name(device);
            // The whole name, exactly: a longer name or another letter case is another device.
            if (name && std::string(name) == kCaptureDeviceName)
                m_captureFilter = Keep(gst_device_create_element(device, nullptr));
            g_free(name);
        }
        gst_object_unref(device);
    }

    std::vector<GstDevice*> audioDevices;
    m_elements->ListDevices("Audio/Source", &audioDevices);
    for (GstDevice* device : audioDevices) {
        if (!m_audioFilter) m_audioFilter = Keep(gst_device_create_element(device, kRecordingAudioName));
        gst_object_unref(device);
    }

    if (!CreateFilters()) return FALSE;
    if (!m_captureFilter) {
        Teardown();
        ShowGraphMessage("Can not get USB Capture device.");
        return FALSE;
    }
    return TRUE;
}

bool CCaptureGraph::CreateFilters()
{
    struct Step {
        GstElement** slot;
        const char* factory;
        const char* message;
    };
    const Step steps[] = {
        {&m_grabFilter, "quilbase", "Can not get QuilBase Filter."},
        {&m_renderer, "appsink", "Can not get Video Renderer filter."},
        {&m_converter, "videoconvert", "Can not get Color Space Converter filter."},
        {&m_tee, "tee", "Can not get Infinite Pin Tee filter."},
        {&m_decompressor, "hjpgdec", "Can not get AVI Decompressor filter."},
        {&m_mux, "avimux", "Can not get AVI Mux filter."},
        {&m_writer, "filesink", "Can not get File Writer filter."},
    };
    for (const Step& step : steps) {
        *step.slot = Keep(m_elements->Make(step.factory));
        if (!*step.slot) {
            Teardown();
            ShowGraphMessage(step.message);
            return false;
        }
    }

    m_graph = Keep(gst_pipeline_new("preview"));
    if (!m_graph) {
        Teardown();
        ShowGraphMessage("Can not create Graph Builder.");
        return false;
    }
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_graph));
    gst_bus_set_sync_handler(bus, &CCaptureGraph::OnBusMessage, this, nullptr);
    gst_object_unref(bus);
    return true;
}

GstBusSyncReply CCaptureGraph::OnBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* self = static_cast<CCaptureGraph*>(data);
    std::string text;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        if (IsRecordingElement(GST_MESSAGE_SRC(message))) {
            // A full disk or a refused write ends the recording only; the
            // picture keeps running.
            self->NotifyRecordingAbort();
            return GST_BUS_DROP;
        }
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const std::string cause = error ? error->message : "unknown";
        if (error) g_error_free(error);
        text = "error: " + cause;
        std::shared_ptr<StreamStart> start;
        {
            std::lock_guard lock(self->m_events->mutex);
            start = self->m_events->start;
        }
        if (start) {
            {
                // The first error names the cause; what follows only echoes it.
                std::lock_guard lock(start->mutex);
                if (start->failure.empty()) start->failure = cause;
            }
            start->changed.notify_all();
        }
        break;
    }
    case GST_MESSAGE_EOS: text = "end of stream"; break;

    default: return GST_BUS_DROP;
    }
    Events* events = self->m_events;
    {
        std::lock_guard lock(events->mutex);
        events->pending.push_back(text);
    }
    std::weak_ptr<bool> alive = events->alive;
    QMetaObject::invokeMethod(
        &events->context,
        [self, alive] {
            if (alive.expired() || !*alive.lock()) return;
            if (self->m_notify) self->m_notify();
        },
        Qt::QueuedConnection);
    return GST_BUS_DROP;
}

std::vector<std::string> CCaptureGraph::TakeEvents()
{
    std::lock_guard lock(m_events->mutex);
    return std::exchange(m_events->pending, {});
}

BOOL CCaptureGraph::FailBuild()
{
    DismantlePreviewGraph();
    Teardown();
    ShowGraphMessage("Can not create Graph Builder.");
    return FALSE;
}

BOOL CCaptureGraph::BuildPreviewGraph(int width, int height)
{
    if (m_state == GRAPH_PREVIEW)
        DismantlePreviewGraph();
    else if (m_state == GRAPH_CAPTURE)
        DismantleCaptureGraph();
    m_state = GRAPH_NONE;
    m_streamFailure.clear();
    // After a teardown nothing is left to build with.
    if (!m_graph || !m_captureFilter || width <= 0 || height <= 0) return FailBuild();

    m_sourceCaps = m_elements->Make("capsfilter");
    if (!m_sourceCaps) return FailBuild();
    GstCaps* caps = m_elements->SourceCaps(width, height);
    g_object_set(m_sourceCaps, "caps", caps, nullptr);
    gst_caps_unref(caps);

    bool direct = IsTroubleCheckOn() && IsDisplay32Bit();
    gst_bin_add_many(GST_BIN(m_graph), m_captureFilter, m_sourceCaps, m_decompressor, m_renderer, m_grabFilter, m_tee,
                     nullptr);
    if (!direct) gst_bin_add(GST_BIN(m_graph), m_converter);

    m_grabInput = gst_element_get_static_pad(m_grabFilter, "CaptureIn");
    if (!m_grabInput) {
        m_grabInput = gst_element_request_pad_simple(m_grabFilter, "CaptureIn");
        m_grabInputRequested = m_grabInput != nullptr;
    }
    if (!m_grabInput) return FailBuild();

    // The decoder writes the 32-bit layout the picture paints (its first
    // choice), so the converter behind it has nothing to do.
    GstCaps* decoded = gst_caps_from_string("video/x-raw,format={BGRx,RGB}");
    gst_caps_set_simple(decoded, "width", G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr);
    bool linked = gst_element_link_many(m_captureFilter, m_sourceCaps, m_decompressor, nullptr) &&
                  gst_element_link_filtered(m_decompressor, m_tee, decoded);
    gst_caps_unref(decoded);
    if (!linked) return FailBuild();

    // The grab filter takes the frames on the decoder's thread: it only
    // copies one while a still is wanted and never waits, so a queue in
    // front of it would only wake another thread for every frame.
    m_teeOutput1 = gst_element_request_pad_simple(m_tee, "src_%u");
    linked = m_teeOutput1 && gst_pad_link(m_teeOutput1, m_grabInput) == GST_PAD_LINK_OK;
    if (!linked) return FailBuild();

    // The picture takes packed 32-bit pixels through the converter, or the
    // decoder's RGB straight when the converter is left out. Its sink keeps
    // only the newest frame and never blocks, so it takes the frames on the
    // decoder's thread: a queue in front of it would only add a hand-over
    // between threads to every frame.
    GstCaps* sinkCaps = gst_caps_from_string(direct ? "video/x-raw,format={RGB,BGRx}" : "video/x-raw,format=BGRx");
    g_object_set(m_renderer, "caps", sinkCaps, "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
    gst_caps_unref(sinkCaps);
    GstElement* pictureIn = direct ? m_renderer : m_converter;
    m_teeOutput2 = gst_element_request_pad_simple(m_tee, "src_%u");
    GstPad* pictureInPad = gst_element_get_static_pad(pictureIn, "sink");
    linked = m_teeOutput2 && pictureInPad && gst_pad_link(m_teeOutput2, pictureInPad) == GST_PAD_LINK_OK;
    if (pictureInPad) gst_object_unref(pictureInPad);
    if (!linked) return FailBuild();
    if (!direct && !gst_element_link(m_converter, m_renderer)) return FailBuild();

    MakeVideoWindow();
    m_videoWindow->OfferFrameMemory(m_decompressor);
    // A picture nobody sees costs nothing: its frames go before the decoder.
    GstPad* compressed = gst_element_get_static_pad(m_sourceCaps, "src");
    m_frameGate = std::make_shared<FrameGate>();
    m_frameGate->seen = m_videoWindow->Seen();
    gst_pad_add_probe(compressed, GST_PAD_PROBE_TYPE_BUFFER, DropUnseenFrames<FrameGate>,
                      new std::shared_ptr<FrameGate>(m_frameGate), ForgetGate<FrameGate>);
    gst_object_unref(compressed);
    m_videoWindow->onSeenChanged = [this] { UpdateFrameDelivery(); };
    // A source told to stop by the last preview would start this one dark.
    UpdateFrameDelivery();

    auto start = std::make_shared<StreamStart>();
    {
        std::lock_guard lock(m_events->mutex);
        m_events->start = start;
    }
    GstPad* sourceOut = gst_element_get_static_pad(m_captureFilter, "src");
    if (sourceOut) {
        gst_pad_add_probe(sourceOut, GST_PAD_PROBE_TYPE_BUFFER, OnFirstFrame, new std::shared_ptr<StreamStart>(start),
                          ForgetStart);
        gst_object_unref(sourceOut);
    }
    auto startDone = [this] {
        std::lock_guard lock(m_events->mutex);
        m_events->start.reset();
    };

    if (gst_element_set_state(m_graph, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        startDone();
        return FailBuild();
    }
    // The box's source opens its stream once the formats are agreed, on the
    // streaming thread, and opening the stream puts the box's last tuning and
    // sound set-up back. Waiting until the picture runs keeps that from
    // overwriting what the owner sets on the hardware right after the build,
    // and tells a stream the box refuses (busy in another format) from one
    // that runs. A stream silent for longer still reaches the owner as a
    // pipeline message.
    gst_element_get_state(m_graph, nullptr, nullptr, kRunWait);
    std::string failure;
    if (sourceOut) {
        std::unique_lock lock(start->mutex);
        start->changed.wait_for(lock, std::chrono::nanoseconds(kRunWait),
                                [&] { return start->flowing || !start->failure.empty(); });
        if (!start->flowing) failure = start->failure;
    }
    startDone();
    if (!failure.empty()) {
        // The owner names the cause; the pipeline's own reports of it are spent.
        Teardown();
        TakeEvents();
        m_streamFailure = failure;
        return FALSE;
    }
    m_state = GRAPH_PREVIEW;
    UpdateFrameDelivery();
    return TRUE;
}

void CCaptureGraph::MakeVideoWindow()
{
    m_videoWindow = new CVideoWidget(m_ownerWindow);
    m_videoWindow->onMousePress = m_videoMouseHandler;
    m_videoWindow->resize(0, 0);
    if (m_ownerWindow) m_videoWindow->show();
    if (GST_IS_APP_SINK(m_renderer)) m_videoWindow->AttachSink(GST_APP_SINK(m_renderer));
}

void CCaptureGraph::SetVideoMouseHandler(std::function<void(QMouseEvent*)> handler)
{
    m_videoMouseHandler = std::move(handler);
    if (m_videoWindow) m_videoWindow->onMousePress = m_videoMouseHandler;
}

QWidget* CCaptureGraph::SetOwnerWindow(QWidget* owner)
{
    m_ownerWindow = owner;
    if (m_videoWindow) {
        m_videoWindow->setParent(owner);
        if (owner) m_videoWindow->show();
    }
    return m_videoWindow;
}

void CCaptureGraph::SetWindowPosition(int left, int top, int width, int height)
{
    if (m_videoWindow) m_videoWindow->setGeometry(left, top, width, height);
}

void CCaptureGraph::ShowVideo(BOOL show)
{
    if (m_videoWindow) m_videoWindow->setVisible(show != 0);
}

BOOL CCaptureGraph::IsTroubleCheckOn() const
{
    return GetPrivateProfileInt("VGA", "TROUBLE CHECK", 0, "MORVIX2K.ini") == 1;
}

BOOL CCaptureGraph::IsDisplay32Bit() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // An X server stores 24 colour bits in 32-bit pixels and reports depth
    // 24; only an alpha visual reports 32.
    return screen && (screen->depth() == 24 || screen->depth() == 32);
}

void CCaptureGraph::UpdateFrameDelivery()
{
    if (!m_captureFilter) return;
    const bool wanted = m_state != GRAPH_PREVIEW || !m_frameGate || (m_frameGate->seen && m_frameGate->seen->load()) ||
                        m_frameGate->stillsWanted.load() > 0;
    if (wanted != m_deliveryStopped) return;
    // Another source (the tests' stand-ins) has no such switch: its frames
    // still stop at the decoder.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(m_captureFilter), "deliver-frames")) return;
    g_object_set(m_captureFilter, "deliver-frames", wanted ? TRUE : FALSE, nullptr);
    m_deliveryStopped = !wanted;
}

void CCaptureGraph::DetachVideoWindow()
{
    if (!m_videoWindow) return;
    m_videoWindow->onSeenChanged = nullptr;
    m_videoWindow->DetachSink();
    m_videoWindow->hide();
    delete m_videoWindow.data();
    m_videoWindow = nullptr;
}

void CCaptureGraph::RemoveFromGraph()
{
    if (!m_graph) return;
    if (m_recording) RemoveRecordingBranch();
    // Stopping joins the streaming threads: nothing reaches the picture after.
    gst_element_set_state(m_graph, GST_STATE_NULL);
    DetachVideoWindow();
    if (m_teeOutput1) {
        gst_element_release_request_pad(m_tee, m_teeOutput1);
        gst_object_unref(m_teeOutput1);
        m_teeOutput1 = nullptr;
    }
    if (m_teeOutput2) {
        gst_element_release_request_pad(m_tee, m_teeOutput2);
        gst_object_unref(m_teeOutput2);
        m_teeOutput2 = nullptr;
    }
    if (m_grabInput) {
        if (m_grabInputRequested) gst_element_release_request_pad(m_grabFilter, m_grabInput);
        gst_object_unref(m_grabInput);
        m_grabInput = nullptr;
        m_grabInputRequested = false;
    }
    for (GstElement* element : {m_captureFilter, m_sourceCaps, m_decompressor, m_converter, m_renderer, m_grabFilter,
                                m_tee, m_videoQueue, m_mux, m_writer}) {
        if (element && GST_OBJECT_PARENT(element) == GST_OBJECT(m_graph)) gst_bin_remove(GST_BIN(m_graph), element);
    }
    // The per-build pieces belonged to the pipeline and are gone with it.
    m_sourceCaps = m_videoQueue = nullptr;
}

void CCaptureGraph::DismantlePreviewGraph() { RemoveFromGraph(); }

void CCaptureGraph::DismantleCaptureGraph()
{
    StopFileCapture();
    RemoveFromGraph();
}

void CCaptureGraph::Teardown()
{
    if (m_state == GRAPH_PREVIEW)
        DismantlePreviewGraph();
    else if (m_state == GRAPH_CAPTURE)
        DismantleCaptureGraph();
    else
        RemoveFromGraph();
    m_state = GRAPH_NONE;
    DetachVideoWindow();
    for (GstElement** slot : {&m_captureFilter, &m_decompressor, &m_renderer, &m_converter, &m_audioFilter, &m_tee,
                              &m_mux, &m_writer, &m_grabFilter})
        Release(*slot);
    m_deliveryStopped = false;
    if (m_graph) {
        GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_graph));
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        Release(m_graph);
    }
    m_bPaused = 0;
}

// ---- capture layout ---------------------------------------------------------------

bool CCaptureGraph::RecordsFields() const { return m_nColorFormat == 0 && m_nVideoSize == 2; }

BOOL CCaptureGraph::FailCaptureBuild()
{
    DismantleCaptureGraph();
    Teardown();
    ShowGraphMessage("Can not create Graph Builder.");
    return FALSE;
}

BOOL CCaptureGraph::BuildCaptureGraph(int videoSize, int colorFormat)
{
    if (m_state == GRAPH_PREVIEW)
        DismantlePreviewGraph();
    else if (m_state == GRAPH_CAPTURE)
        DismantleCaptureGraph();
    m_state = GRAPH_NONE;
    m_nVideoSize = videoSize;
    m_nColorFormat = colorFormat;
    // A hand-edited size or format has no format to ask for.
    std::optional<CaptureSize> size = CaptureSizeOf(videoSize);
    if (!m_graph || !m_captureFilter || !size || (colorFormat != 0 && colorFormat != 1)) return FailCaptureBuild();
    const bool compressed = colorFormat == 0;

    m_sourceCaps = m_elements->Make("capsfilter");
    m_videoQueue = m_elements->Make("queue");
    if (!m_sourceCaps || !m_videoQueue) {
        for (GstElement* e : {m_sourceCaps, m_videoQueue})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        m_sourceCaps = m_videoQueue = nullptr;
        return FailCaptureBuild();
    }
    GstCaps* caps = m_elements->CaptureCaps(size->width, size->height, colorFormat);
    g_object_set(m_sourceCaps, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_object_set(m_videoQueue, "max-size-buffers", 2, "leaky", 2, nullptr);

    gst_bin_add_many(GST_BIN(m_graph), m_captureFilter, m_sourceCaps, m_tee, m_videoQueue, m_converter, m_renderer,
                     nullptr);
    if (compressed) gst_bin_add(GST_BIN(m_graph), m_decompressor);
    // The file takes the box's own frames: only the picture is decoded.
    if (!gst_element_link_many(m_captureFilter, m_sourceCaps, m_tee, nullptr)) return FailCaptureBuild();

    m_teeOutput1 = gst_element_request_pad_simple(m_tee, "src_%u");
    GstPad* queueIn = gst_element_get_static_pad(m_videoQueue, "sink");
    bool linked = m_teeOutput1 && gst_pad_link(m_teeOutput1, queueIn) == GST_PAD_LINK_OK;
    gst_object_unref(queueIn);
    if (!linked) return FailCaptureBuild();

    GstCaps* sinkCaps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(m_renderer, "caps", sinkCaps, "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
    gst_caps_unref(sinkCaps);
    linked = compressed ? gst_element_link_many(m_videoQueue, m_decompressor, m_converter, m_renderer, nullptr)
                        : gst_element_link_many(m_videoQueue, m_converter, m_renderer, nullptr);
    if (!linked) return FailCaptureBuild();

    MakeVideoWindow();
    // The recording needs every frame, whether the picture is seen or not.
    UpdateFrameDelivery();

    if (gst_element_set_state(m_graph, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return FailCaptureBuild();
    gst_element_get_state(m_graph, nullptr, nullptr, kRunWait);
    m_bPaused = 0;
    m_state = GRAPH_CAPTURE;
    return TRUE;
}

// ---- recording ----------------------------------------------------------------------

namespace {

// How long the end of a recording may take to reach the file; a branch
// that is stuck (its writer failed) is taken down after it.
constexpr auto kStopWait = std::chrono::seconds(5);
// A paused picture sends no frame that could carry the end downstream.
constexpr auto kEndOfStreamHandOver = std::chrono::milliseconds(300);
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

    // Room for this buffer, what waits in the branch and the index that the
    // end of the recording still has to write. The disk's free space and
    // the process's file size limit both count.
    bool HasRoomFor(gsize bytes)
    {
        struct stat file {};
        long long size = ::stat(path.c_str(), &file) == 0 ? static_cast<long long>(file.st_size) : 0;
        long long limit = fileSizeLimit == RLIM_INFINITY ? LLONG_MAX : static_cast<long long>(fileSizeLimit);
        struct statvfs disk {};
        if (::statvfs(path.c_str(), &disk) == 0) {
            long long free = static_cast<long long>(disk.f_bavail) * static_cast<long long>(disk.f_frsize);
            limit = std::min(limit, size + free);
        }
        long long pending =
            videoCopies * (QueuedBytes(videoQueue) + 2 * static_cast<long long>(bytes)) + QueuedBytes(audioQueue);
        long long index = (chunks.load() + 64) * kBytesPerChunkOverhead;
        return size + pending + index + CCaptureGraph::kRecordingReserveBytes <= limit;
    }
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
    gulong audioProbe = 0;
    gulong writerProbe = 0;
    bool audioAdded = false;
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
            ++state.frames;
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

bool FolderExists(const std::string& fileName)
{
    std::string folder = fileName.substr(0, fileName.find_last_of('/') + 1);
    if (folder.empty()) folder = ".";
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void CCaptureGraph::NotifyRecordingAbort()
{
    Events* events = m_events;
    {
        std::lock_guard lock(events->mutex);
        ++events->recordingAborts;
        // Before the failed branch can hand its error back up the stream,
        // which would stop the picture too.
        if (events->recording) events->recording->failed = true;
    }
    std::weak_ptr<bool> alive = events->alive;
    QMetaObject::invokeMethod(
        &events->context,
        [this, alive] {
            if (alive.expired() || !*alive.lock()) return;
            OnGraphEvent();
        },
        Qt::QueuedConnection);
}

BOOL CCaptureGraph::FailRecording(const char* message)
{
    StopFileCapture();
    ShowGraphMessage(message);
    return FALSE;
}

BOOL CCaptureGraph::StartFileCapture(const std::string& fileName, int audioFormat)
{
    if (m_state != GRAPH_CAPTURE || !m_graph || m_recording) return FALSE;
    if (fileName.empty() || fileName.size() > 255 || !FolderExists(fileName)) {
        ShowGraphMessage("Can not set file to capture mode.");
        return FALSE;
    }
    m_nAudioFormat = audioFormat;

    auto state = std::make_shared<RecordState>();
    state->path = fileName;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0) state->fileSizeLimit = limit.rlim_cur;
    state->abort = [this] { NotifyRecordingAbort(); };
    {
        std::lock_guard lock(m_events->mutex);
        m_events->recordingAborts = 0;
        m_events->recording = state;
    }
    m_recording = std::make_unique<Recording>();
    m_recording->state = state;
    m_bFileCapture = 1;
    Recording& rec = *m_recording;

    std::optional<PcmFormat> pcm;
    if (audioFormat != 0) {
        pcm = PcmFormatOf(audioFormat);
        // No sound input, or a quality outside the table: no undefined format.
        if (!pcm || !m_audioFilter) return FailRecording("Can not set file to capture mode.");
    }

    auto make = [&](const char* factory, const char* name) {
        GstElement* element = m_elements->Make(factory);
        if (element) {
            gst_object_set_name(GST_OBJECT(element), (std::string(kRecordingPrefix) + name).c_str());
            rec.elements.push_back(element);
            gst_bin_add(GST_BIN(m_graph), element);
        }
        return element;
    };
    GstElement* queue = make("queue", "queue");
    if (!queue) return FailRecording("Can not set file to capture mode.");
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
    if (RecordsFields()) {
        GstElement* pair = make("hjpgfieldpair", "fieldpair");
        if (!pair || !gst_element_link(queue, pair)) return FailRecording("Can not set file to capture mode.");
        last = pair;
        state->videoCopies = 2;
    }

    rec.mux = make("avimux", "mux");
    rec.writer = make("filesink", "writer");
    if (!rec.mux || !rec.writer) return FailRecording("Can not set file to capture mode.");
    // A sink joining a running pipeline must not send it back to preroll.
    g_object_set(rec.writer, "location", fileName.c_str(), "async", FALSE, nullptr);
    rec.muxVideo = gst_element_request_pad_simple(rec.mux, "video_%u");
    GstPad* lastOut = gst_element_get_static_pad(last, "src");
    bool linked =
        rec.muxVideo && gst_pad_link(lastOut, rec.muxVideo) == GST_PAD_LINK_OK && gst_element_link(rec.mux, rec.writer);
    gst_object_unref(lastOut);
    if (!linked) return FailRecording("Can not set file to capture mode.");

    if (pcm) {
        GstElement* convert = make("audioconvert", "convert");
        GstElement* resample = make("audioresample", "resample");
        GstElement* audioCaps = make("capsfilter", "audiocaps");
        GstElement* audioQueue = make("queue", "audioqueue");
        if (!convert || !resample || !audioCaps || !audioQueue)
            return FailRecording("Can not set file to capture mode.");
        GstCaps* caps = PcmCaps(*pcm);
        g_object_set(audioCaps, "caps", caps, nullptr);
        gst_caps_unref(caps);
        g_object_set(audioQueue, "max-size-buffers", 0, "max-size-bytes", 0, "max-size-time", 3 * GST_SECOND, nullptr);
        gst_bin_add(GST_BIN(m_graph), m_audioFilter);
        rec.audioAdded = true;
        state->audioQueue = GST_ELEMENT(gst_object_ref(audioQueue));
        state->audioEntry = gst_element_get_static_pad(convert, "sink");
        rec.muxAudio = gst_element_request_pad_simple(rec.mux, "audio_%u");
        GstPad* audioLast = gst_element_get_static_pad(audioQueue, "src");
        linked = rec.muxAudio &&
                 gst_element_link_many(m_audioFilter, convert, resample, audioCaps, audioQueue, nullptr) &&
                 gst_pad_link(audioLast, rec.muxAudio) == GST_PAD_LINK_OK;
        gst_object_unref(audioLast);
        if (!linked) return FailRecording("Can not set file to capture mode.");
        rec.audioOut = gst_element_get_static_pad(m_audioFilter, "src");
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
        if (!gst_element_sync_state_with_parent(*it)) return FailRecording("Can not set file to capture mode.");
    }
    if (rec.audioAdded && !gst_element_sync_state_with_parent(m_audioFilter))
        return FailRecording("Can not set file to capture mode.");

    rec.teePad = gst_element_request_pad_simple(m_tee, "src_%u");
    m_teeOutput2 = rec.teePad ? GST_PAD(gst_object_ref(rec.teePad)) : nullptr;
    if (!rec.teePad) return FailRecording("Can not set file to capture mode.");
    rec.teeProbe =
        gst_pad_add_probe(rec.teePad, GST_PAD_PROBE_TYPE_BUFFER, OnVideoBuffer, NewStatePtr(state), DeleteStatePtr);
    if (gst_pad_link(rec.teePad, state->videoEntry) != GST_PAD_LINK_OK)
        return FailRecording("Can not set file to capture mode.");
    // A paused picture stays paused; the branch runs when it runs again.
    return TRUE;
}

void CCaptureGraph::StopFileCapture()
{
    if (!m_recording) {
        m_bFileCapture = 0;
        return;
    }
    std::shared_ptr<RecordState> state = m_recording->state;
    state->stopping = true;
    const bool linked = m_recording->teePad && gst_pad_is_linked(m_recording->teePad);
    if (linked) {
        // A paused writer would hold the file's end back until the picture
        // runs again: the branch finishes on its own.
        if (m_bPaused)
            for (GstElement* element : m_recording->elements) gst_element_set_state(element, GST_STATE_PLAYING);
        std::unique_lock lock(state->mutex);
        // The streaming threads hand the end over with their next buffer;
        // a paused picture sends none, so it goes down from here.
        state->writerDone.wait_for(lock, kEndOfStreamHandOver, [&] { return state->writerGotEnd; });
        lock.unlock();
        state->EndInput(state->videoEnded, state->videoEntry);
        state->EndInput(state->audioEnded, state->audioEntry);
        lock.lock();
        state->writerDone.wait_for(lock, kStopWait, [&] { return state->writerGotEnd; });
    }
    RemoveRecordingBranch();
}

void CCaptureGraph::RemoveRecordingBranch()
{
    if (!m_recording) return;
    Recording& rec = *m_recording;
    if (rec.teePad) {
        if (rec.teeProbe) gst_pad_remove_probe(rec.teePad, rec.teeProbe);
        gst_element_release_request_pad(m_tee, rec.teePad);
        gst_object_unref(rec.teePad);
    }
    if (m_teeOutput2) {
        gst_object_unref(m_teeOutput2);
        m_teeOutput2 = nullptr;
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
    if (rec.audioAdded) branch.push_back(m_audioFilter);
    std::erase(branch, nullptr);
    for (GstElement* element : branch) gst_element_set_state(element, GST_STATE_NULL);
    for (GstPad* pad : {rec.muxVideo, rec.muxAudio}) {
        if (!pad) continue;
        gst_element_release_request_pad(rec.mux, pad);
        gst_object_unref(pad);
    }
    for (GstElement* element : branch)
        if (GST_OBJECT_PARENT(element) == GST_OBJECT(m_graph)) gst_bin_remove(GST_BIN(m_graph), element);
    {
        std::lock_guard lock(m_events->mutex);
        m_events->recording.reset();
    }
    m_recording.reset();
    m_bFileCapture = 0;
    m_nAudioFormat = 0;
}

long CCaptureGraph::GetCapturedFrames() const { return m_recording ? m_recording->state->frames.load() : 0; }

void CCaptureGraph::PauseCapture(BOOL pause)
{
    if (!m_graph || m_state == GRAPH_NONE) return;
    gst_element_set_state(m_graph, pause ? GST_STATE_PAUSED : GST_STATE_PLAYING);
}

void CCaptureGraph::TogglePause()
{
    if (!m_graph || m_state == GRAPH_NONE) return;
    GstState current = GST_STATE_NULL;
    gst_element_get_state(m_graph, &current, nullptr, 100 * GST_MSECOND);
    if (current == GST_STATE_PLAYING) {
        gst_element_set_state(m_graph, GST_STATE_PAUSED);
        m_bPaused = 1;
    } else {
        gst_element_set_state(m_graph, GST_STATE_PLAYING);
        m_bPaused = 0;
    }
}

void CCaptureGraph::OnGraphEvent()
{
    int aborts = 0;
    {
        std::lock_guard lock(m_events->mutex);
        aborts = std::exchange(m_events->recordingAborts, 0);
    }
    if (aborts == 0 || m_state != GRAPH_CAPTURE || !m_recording) return;
    // The first abort ends the drain; the panel stops the recording it runs.
    if (m_abortHandler) m_abortHandler();
    if (m_recording) StopFileCapture();
    ShowGraphMessage("Disk Space is Full !");
}

// ---- still grab ---------------------------------------------------------------------------

std::atomic<int> g_bGrabDone{0};

namespace {

std::mutex g_grabMutex;
std::condition_variable g_grabSignal;

// A frame normally arrives within one frame time; a stalled stream gives up.
constexpr auto kGrabWait = std::chrono::milliseconds(1000);

struct PixelLayout {
    const char* format;
    int bytes;
    int red, green, blue;
};
constexpr PixelLayout kPixelLayouts[] = {
    {"RGB", 3, 0, 1, 2},  {"BGR", 3, 2, 1, 0},  {"RGBx", 4, 0, 1, 2}, {"BGRx", 4, 2, 1, 0},
    {"xRGB", 4, 1, 2, 3}, {"xBGR", 4, 3, 2, 1}, {"RGBA", 4, 0, 1, 2}, {"BGRA", 4, 2, 1, 0},
};

const PixelLayout* LayoutOf(const GstVideoInfo& info)
{
    const char* name = gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info));
    for (const PixelLayout& layout : kPixelLayouts)
        if (name && std::strcmp(layout.format, name) == 0) return &layout;
    return nullptr;
}

}  // namespace

void CCaptureGraph::OnGrabDone()
{
    std::lock_guard lock(g_grabMutex);
    g_bGrabDone = 1;
    g_grabSignal.notify_all();
}

bool CCaptureGraph::GetStillSize(int* width, int* height) const
{
    if (m_state != GRAPH_PREVIEW || !m_grabInput) return false;
    GstCaps* caps = gst_pad_get_current_caps(m_grabInput);
    if (!caps) return false;
    GstVideoInfo info;
    bool ok = gst_video_info_from_caps(&info, caps) && LayoutOf(info);
    gst_caps_unref(caps);
    if (!ok) return false;
    *width = GST_VIDEO_INFO_WIDTH(&info);
    *height = GST_VIDEO_INFO_HEIGHT(&info);
    return true;
}

BOOL CCaptureGraph::GrabStill(BYTE* buffer, int width, int height)
{
    if (!buffer || m_state != GRAPH_PREVIEW || !m_grabFilter || !m_grabInput) return FALSE;
    GstCaps* caps = gst_pad_get_current_caps(m_grabInput);
    if (!caps) return FALSE;
    GstVideoInfo info;
    bool known = gst_video_info_from_caps(&info, caps);
    gst_caps_unref(caps);
    const PixelLayout* layout = known ? LayoutOf(info) : nullptr;
    // Only the frame really flowing is grabbed: another size fills nothing.
    if (!layout || GST_VIDEO_INFO_WIDTH(&info) != width || GST_VIDEO_INFO_HEIGHT(&info) != height) return FALSE;

    std::vector<BYTE> frame(GST_VIDEO_INFO_SIZE(&info));
    // A hidden picture lets frames through for as long as the still is
    // wanted, the source's delivery turned on first and off again after.
    struct StillWanted {
        CCaptureGraph& graph;
        std::shared_ptr<FrameGate> gate;
        StillWanted(CCaptureGraph& owner, std::shared_ptr<FrameGate> g) : graph(owner), gate(std::move(g))
        {
            if (gate) ++gate->stillsWanted;
            graph.UpdateFrameDelivery();
        }
        ~StillWanted()
        {
            if (gate) --gate->stillsWanted;
            graph.UpdateFrameDelivery();
        }
    } wanted(*this, m_frameGate);
    if (QuilBaseCommand(m_grabFilter, IID_CaptureInBuffer, frame.data(), frame.size()) != S_OK) return FALSE;
    if (QuilBaseCommand(m_grabFilter, IID_CaptureInCallback, &CCaptureGraph::OnGrabDone) != S_OK) return FALSE;
    g_bGrabDone = 0;
    if (QuilBaseCommand(m_grabFilter, IID_CaptureInGrabOn, nullptr) != S_OK) return FALSE;
    {
        std::unique_lock lock(g_grabMutex);
        g_grabSignal.wait_for(lock, kGrabWait, [] { return g_bGrabDone.load() == 1; });
    }
    // Off waits for a copy in progress: nothing writes into the frame after.
    HRESULT off = QuilBaseCommand(m_grabFilter, IID_CaptureInGrabOff, nullptr);
    if (off != S_OK || g_bGrabDone.load() != 1) return FALSE;

    // Bottom-up rows of blue, green, red, as a 24-bit picture file keeps them.
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const BYTE* source = frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        BYTE* target = buffer + static_cast<std::size_t>(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x, source += layout->bytes, target += 3) {
            target[0] = source[layout->blue];
            target[1] = source[layout->green];
            target[2] = source[layout->red];
        }
    }
    return TRUE;
}

// ---- video standard and picture controls ------------------------------------------------

IKsPropertySet* CCaptureGraph::PropertySet() const
{
    if (!m_captureFilter) return nullptr;
    IBaseFilter* filter = m_elements->CaptureFilterOf(m_captureFilter);
    void* properties = nullptr;
    if (!filter || FAILED(filter->QueryInterface(IID_IKsPropertySet, &properties))) return nullptr;
    return static_cast<IKsPropertySet*>(properties);
}

BOOL CCaptureGraph::SetVideoStandard(int index)
{
    if (index < 1 || index > kGraphStandardCount) return FALSE;
    IKsPropertySet* properties = PropertySet();
    if (!properties) return FALSE;
    KSPROPERTY_VIDEODECODER_S record;
    record.Property.Set = PROPSETID_VIDCAP_VIDEODECODER;
    record.Property.Id = KSPROPERTY_VIDEODECODER_STANDARD;
    record.Property.Flags = KSPROPERTY_TYPE_SET;
    record.Value = kVideoStandardValues[index - 1];
    HRESULT hr = properties->Set(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, &record,
                                 sizeof record, &record, sizeof record);
    properties->Release();
    return SUCCEEDED(hr) ? TRUE : FALSE;
}

int CCaptureGraph::GetVideoStandard()
{
    IKsPropertySet* properties = PropertySet();
    if (!properties) return 0;
    KSPROPERTY_VIDEODECODER_S record;
    record.Property.Set = PROPSETID_VIDCAP_VIDEODECODER;
    record.Property.Id = KSPROPERTY_VIDEODECODER_STANDARD;
    record.Property.Flags = KSPROPERTY_TYPE_GET;
    DWORD returned = 0;
    HRESULT hr = properties->Get(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, &record,
                                 sizeof record, &record, sizeof record, &returned);
    properties->Release();
    if (FAILED(hr)) return 0;
    for (int i = 0; i < kGraphStandardCount; ++i)
        if (kVideoStandardValues[i] == record.Value) return i + 1;
    return 0;
}

namespace {

constexpr char kNoColorControl[] = "Can not create color control interface.";

HRESULT SetProcAmp(IKsPropertySet* properties, DWORD id, long value)
{
    KSPROPERTY_VIDEOPROCAMP_S record;
    record.Property.Set = PROPSETID_VIDCAP_VIDEOPROCAMP;
    record.Property.Id = id;
    record.Property.Flags = KSPROPERTY_TYPE_SET;
    record.Value = static_cast<std::int32_t>(value);
    record.Flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
    return properties->Set(PROPSETID_VIDCAP_VIDEOPROCAMP, id, &record, sizeof record, &record, sizeof record);
}

}  // namespace

BOOL CCaptureGraph::SetColorControl(int index, long value)
{
    if (index < kColorBrightness || index > kColorDefaults) return FALSE;
    IKsPropertySet* properties = PropertySet();
    if (!properties) {
        ShowGraphMessage(kNoColorControl);
        return FALSE;
    }
    // A value the device refuses is not reported, as the dialog expects.
    if (index == kColorDefaults) {
        SetProcAmp(properties, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 128);
        SetProcAmp(properties, KSPROPERTY_VIDEOPROCAMP_CONTRAST, 8);
        SetProcAmp(properties, KSPROPERTY_VIDEOPROCAMP_SATURATION, 8);
        SetProcAmp(properties, KSPROPERTY_VIDEOPROCAMP_HUE, 128);
    } else {
        SetProcAmp(properties, static_cast<DWORD>(index), value);
    }
    properties->Release();
    return TRUE;
}

long CCaptureGraph::GetColorControl(int index)
{
    if (index < kColorBrightness || index > kColorSaturation) return -1;
    IKsPropertySet* properties = PropertySet();
    HRESULT hr = E_NOINTERFACE;
    KSPROPERTY_VIDEOPROCAMP_S record;
    if (properties) {
        record.Property.Set = PROPSETID_VIDCAP_VIDEOPROCAMP;
        record.Property.Id = static_cast<DWORD>(index);
        record.Property.Flags = KSPROPERTY_TYPE_GET;
        DWORD returned = 0;
        hr = properties->Get(PROPSETID_VIDCAP_VIDEOPROCAMP, static_cast<DWORD>(index), &record, sizeof record, &record,
                             sizeof record, &returned);
        properties->Release();
    }
    if (FAILED(hr)) {
        ShowGraphMessage(kNoColorControl);
        return -1;
    }
    return record.Value;
}
