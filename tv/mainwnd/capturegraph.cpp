#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/capturegraph_parts.h"
#include "tv/mainwnd/gstreamer_setup.h"

#include "common/capture_filter_key.h"
#include "common/propsets.h"
#include "grabfilter/quilbase_client.h"
#include "platform/com.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "tv/mainwnd/capturesettings.h"
#include "tv/mainwnd/logging.h"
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

using namespace capturegraph_detail;

namespace {

// How long a build waits for the new preview to run.
constexpr GstClockTime kRunWait = 5 * GST_SECOND;

bool IsRecordingElement(GstObject* source)
{
    if (!source) return false;
    gchar* name = gst_object_get_name(source);
    bool recording = name && g_str_has_prefix(name, kRecordingPrefix);
    g_free(name);
    return recording;
}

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

// Whether a new preview's stream runs: its first frame, or the error that
// kept it from starting (a box busy in another format, no box).
struct StreamStart {
    std::mutex mutex;
    std::condition_variable changed;
    bool flowing = false;
    std::string failure;
};

namespace {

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

// A sync handler that drops a message releases it: the bus does not, and a
// message kept alive keeps its element, so every rebuilt layout and every
// recording would stay in memory until the program ends.
GstBusSyncReply DropMessage(GstMessage* message)
{
    gst_message_unref(message);
    return GST_BUS_DROP;
}

}  // namespace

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
    if (!InitGStreamer()) return FALSE;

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
        ShowGraphMessage(kNoCaptureDevice);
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
        {&m_stillGrab.Filter(), "quilbase", "Can not get QuilBase Filter."},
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
            self->m_recording.NotifyAbort();
            return DropMessage(message);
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

    default: return DropMessage(message);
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
    return DropMessage(message);
}

std::vector<std::string> CCaptureGraph::TakeEvents()
{
    std::lock_guard lock(m_events->mutex);
    return std::exchange(m_events->pending, {});
}

BOOL CCaptureGraph::FailBuild(int line)
{
    qCInfo(lcViewer) << "graph: the live picture is not built, step at line" << line;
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
    gst_bin_add_many(GST_BIN(m_graph), m_captureFilter, m_sourceCaps, m_decompressor, m_renderer, m_stillGrab.Filter(),
                     m_tee, nullptr);
    if (!direct) gst_bin_add(GST_BIN(m_graph), m_converter);

    if (!m_stillGrab.TakeInput()) return FailBuild();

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
    linked = m_teeOutput1 && gst_pad_link(m_teeOutput1, m_stillGrab.Input()) == GST_PAD_LINK_OK;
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
        qCInfo(lcViewer).noquote() << "graph: the live picture's stream did not start:"
                                   << QString::fromStdString(failure);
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
    if (m_recording.IsFileCapturing()) m_recording.RemoveBranch();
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
    m_stillGrab.ReleaseInput();
    for (GstElement* element : {m_captureFilter, m_sourceCaps, m_decompressor, m_converter, m_renderer,
                                m_stillGrab.Filter(), m_tee, m_videoQueue, m_mux, m_writer}) {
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
                              &m_mux, &m_writer, &m_stillGrab.Filter()})
        Release(*slot);
    m_deliveryStopped = false;
    if (m_graph) {
        GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m_graph));
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        Release(m_graph);
    }
    m_recording.ClearPaused();
}

// ---- capture layout ---------------------------------------------------------------

bool CCaptureGraph::RecordsFields() const { return m_nColorFormat == 0 && m_nVideoSize == 2; }

BOOL CCaptureGraph::FailCaptureBuild(int line)
{
    qCInfo(lcViewer) << "graph: the recording layout is not built, step at line" << line;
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
    // As in the live layout, the picture is made in memory the X server
    // reads it from, which scales it there: nothing is copied here.
    m_videoWindow->OfferFrameMemory(compressed ? m_decompressor : m_converter);
    // The recording needs every frame, whether the picture is seen or not.
    UpdateFrameDelivery();

    if (gst_element_set_state(m_graph, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return FailCaptureBuild();
    gst_element_get_state(m_graph, nullptr, nullptr, kRunWait);
    m_recording.ClearPaused();
    m_state = GRAPH_CAPTURE;
    return TRUE;
}

namespace {

int g_quietGraphMessages = 0;

}  // namespace

QuietGraphMessages::QuietGraphMessages() { ++g_quietGraphMessages; }
QuietGraphMessages::~QuietGraphMessages() { --g_quietGraphMessages; }

namespace capturegraph_detail {

void ShowGraphMessage(const char* text)
{
    if (g_quietGraphMessages > 0) {
        qCInfo(lcViewer) << "graph: not shown during the recovery:" << text;
        return;
    }
    MessageBox(nullptr, text, "MORVIX View 2K", MB_OK);
}

}  // namespace capturegraph_detail
