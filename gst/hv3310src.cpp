// The project's types come before GLib's, which defines TRUE and FALSE as
// macros only where they are not yet defined.
#include "service/frame_ring.h"
#include "service/remote_filter.h"
#include "service/stream_formats.h"

#include "common/capture_filter_key.h"
#include "gst/hv3310src.h"

#include <gst/base/gstpushsrc.h>
#include <gst/video/video.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

using quil::svc::FormatKind;

GST_DEBUG_CATEGORY_STATIC(hv3310_src_debug);
#define GST_CAT_DEFAULT hv3310_src_debug

namespace {

const char* RawFormatName(FormatKind kind)
{
    switch (kind) {
    case FormatKind::I420: return "I420";
    case FormatKind::Yuy2: return "YUY2";
    case FormatKind::Rgb555: return "RGB15";
    case FormatKind::Rgb24: return "BGR";
    case FormatKind::Hjpg: break;
    }
    return nullptr;
}

// The box compresses its 480-line picture as one 240-line field per frame
// time: the top field, which a decoder line-doubles into the frame.
bool CarriesField(const quil::svc::StreamFormat& f) { return f.kind == FormatKind::Hjpg && f.height == 480; }

GstStructure* StructureOf(const quil::svc::StreamFormat& f)
{
    GstStructure* s = f.kind == FormatKind::Hjpg
                          ? gst_structure_new_empty("image/jpeg")
                          : gst_structure_new("video/x-raw", "format", G_TYPE_STRING, RawFormatName(f.kind), nullptr);
    gst_structure_set(s, "width", G_TYPE_INT, f.width, "height", G_TYPE_INT, f.height, "framerate", GST_TYPE_FRACTION,
                      quil::svc::kFramesPerSecond, 1, nullptr);
    if (CarriesField(f)) gst_structure_set(s, "interlace-mode", G_TYPE_STRING, "alternate", nullptr);
    return s;
}

// One buffer holds one field: the caps feature keeps out every element that
// would take the field for the frame.
GstCapsFeatures* FeaturesOf(const quil::svc::StreamFormat& f)
{
    return CarriesField(f) ? gst_caps_features_new(GST_CAPS_FEATURE_FORMAT_INTERLACED, nullptr) : nullptr;
}

std::optional<int> FormatIndexOf(GstCaps* caps)
{
    if (!caps || gst_caps_get_size(caps) < 1) return std::nullopt;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0;
    if (!gst_structure_get_int(s, "width", &width) || !gst_structure_get_int(s, "height", &height)) return std::nullopt;
    if (gst_structure_has_name(s, "image/jpeg")) return quil::svc::FindStreamFormat(FormatKind::Hjpg, width, height);
    const char* format = gst_structure_get_string(s, "format");
    if (!gst_structure_has_name(s, "video/x-raw") || !format) return std::nullopt;
    for (FormatKind kind : {FormatKind::I420, FormatKind::Yuy2, FormatKind::Rgb555, FormatKind::Rgb24})
        if (std::strcmp(format, RawFormatName(kind)) == 0) return quil::svc::FindStreamFormat(kind, width, height);
    return std::nullopt;
}

// Frames between the connection's reader thread, which receives each
// straight into a buffer of the queue's pool (the frame's one copy on this
// side), and the streaming thread. Shared, so a frame arriving while the
// element goes away lands here harmlessly.
class FrameQueue {
public:
    explicit FrameQueue(const quil::svc::StreamFormat& format) : m_format(format)
    {
        m_places.reserve(static_cast<std::size_t>(format.height));
    }
    ~FrameQueue()
    {
        while (!m_frames.Empty()) gst_buffer_unref(m_frames.Pop().buffer);
        if (m_filling) {
            gst_buffer_unmap(m_filling, &m_map);
            gst_buffer_unref(m_filling);
        }
        if (m_pool) {
            gst_buffer_pool_set_active(m_pool, FALSE);
            gst_object_unref(m_pool);
        }
    }
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    struct Frame {
        GstBuffer* buffer = nullptr;
        std::uint64_t sequence = 0;
    };

    // Reader thread: a buffer for a frame of `size` bytes and where its
    // bytes go. Bitmap rows come bottom-up and GStreamer's raw video is
    // top-down, so each row is received into its turned place.
    quil::svc::ServiceClient::FramePlaces Place(std::size_t size)
    {
        const bool raw = m_format.kind != FormatKind::Hjpg;
        if (raw && !m_pool) {
            // Every raw frame has the format's size: a pool of them, so a
            // steady stream allocates no buffer per frame.
            m_pool = gst_buffer_pool_new();
            GstStructure* config = gst_buffer_pool_get_config(m_pool);
            gst_buffer_pool_config_set_params(config, nullptr, static_cast<guint>(size), 3, 0);
            gst_buffer_pool_set_config(m_pool, config);
            gst_buffer_pool_set_active(m_pool, TRUE);
        }
        m_filling = nullptr;
        if (raw && gst_buffer_pool_acquire_buffer(m_pool, &m_filling, nullptr) != GST_FLOW_OK) m_filling = nullptr;
        if (!m_filling) m_filling = gst_buffer_new_allocate(nullptr, size, nullptr);
        if (!m_filling || gst_buffer_get_size(m_filling) != size || !gst_buffer_map(m_filling, &m_map, GST_MAP_WRITE)) {
            if (m_filling) gst_buffer_unref(m_filling);
            m_filling = nullptr;
            return {};
        }
        m_places.clear();
        if (m_format.kind == FormatKind::Rgb24 || m_format.kind == FormatKind::Rgb555) {
            const std::size_t stride =
                static_cast<std::size_t>(m_format.width) * (m_format.kind == FormatKind::Rgb24 ? 3 : 2);
            const std::size_t rows = size / stride;
            for (std::size_t r = 0; r < rows; ++r) m_places.emplace_back(m_map.data + (rows - 1 - r) * stride, stride);
        } else {
            m_places.emplace_back(m_map.data, size);
        }
        return m_places;
    }
    // Reader thread: the frame Place() gave a buffer for is in, or lost.
    void Placed(const quil::svc::FrameMsg& fields, bool complete)
    {
        if (!m_filling) return;
        gst_buffer_unmap(m_filling, &m_map);
        GstBuffer* buffer = std::exchange(m_filling, nullptr);
        if (!complete) {
            gst_buffer_unref(buffer);
            return;
        }
        std::lock_guard lock(mutex);
        // The pipeline is behind: the oldest frame goes, counted.
        if (m_frames.Full()) {
            gst_buffer_unref(m_frames.Pop().buffer);
            ++droppedHere;
        }
        dropped = fields.dropped + droppedHere;
        m_frames.Push({buffer, fields.sequence});
        ready.notify_one();
    }
    // Streaming thread, holding `mutex`: the oldest frame, its buffer now
    // the caller's.
    Frame Pop() { return m_frames.Pop(); }
    // Streaming thread, holding `mutex`.
    bool Empty() const { return m_frames.Empty(); }
    void End(std::int32_t status)
    {
        std::lock_guard lock(mutex);
        ended = true;
        endStatus = status;
        ready.notify_one();
    }

    // Frames waiting for the streaming thread before the oldest is dropped.
    static constexpr std::size_t kDepth = 2;

    std::mutex mutex;
    std::condition_variable ready;
    bool flushing = false;
    bool ended = false;
    std::int32_t endStatus = 0;
    std::uint64_t dropped = 0;
    std::uint64_t droppedHere = 0;

private:
    const quil::svc::StreamFormat m_format;
    quil::svc::FrameRing<Frame, kDepth> m_frames;  // frames waiting
    // The reader thread's own.
    GstBufferPool* m_pool = nullptr;
    GstBuffer* m_filling = nullptr;
    GstMapInfo m_map{};
    std::vector<std::span<std::uint8_t>> m_places;
};

struct SrcState {
    std::mutex mutex;
    std::shared_ptr<quil::svc::DeviceLink> link = std::make_shared<quil::svc::DeviceLink>();
    IBaseFilter* filter = nullptr;
    std::shared_ptr<FrameQueue> queue;
    std::shared_ptr<quil::svc::ServiceClient> client;  // the one streaming
    int formatIndex = -1;
    // Whether the service sends the open stream's frames here (the
    // deliver-frames property); asked for again on every stream opened.
    // The change itself is a request to the service, made one at a time.
    std::mutex deliveryMutex;
    bool deliver = true;
    std::atomic<std::uint64_t> dropped{0};
    // Whether this negotiation reached the service (streaming thread only).
    bool openAsked = false;
};

enum { PROP_0, PROP_DEVICE, PROP_DROPPED, PROP_FILTER, PROP_DELIVER };

}  // namespace

struct Hv3310Src {
    GstPushSrc parent;
    SrcState* state;
};

struct Hv3310SrcClass {
    GstPushSrcClass parent_class;
};

G_DEFINE_TYPE(Hv3310Src, hv3310_src, GST_TYPE_PUSH_SRC)

GstCaps* Hv3310SrcAllCaps()
{
    GstCaps* caps = gst_caps_new_empty();
    for (const auto& f : quil::svc::kStreamFormats) gst_caps_append_structure_full(caps, StructureOf(f), FeaturesOf(f));
    return caps;
}

GstCaps* Hv3310SrcOfferedCaps(std::optional<std::uint32_t> streamingFormat)
{
    if (!streamingFormat || *streamingFormat >= quil::svc::kStreamFormats.size()) return Hv3310SrcAllCaps();
    const auto& f = quil::svc::kStreamFormats[*streamingFormat];
    GstCaps* caps = gst_caps_new_empty();
    gst_caps_append_structure_full(caps, StructureOf(f), FeaturesOf(f));
    return caps;
}

namespace {

SrcState& StateOf(gpointer self) { return *reinterpret_cast<Hv3310Src*>(self)->state; }

void CloseStream(GstBaseSrc* base, SrcState& st)
{
    std::shared_ptr<quil::svc::ServiceClient> client;
    {
        std::lock_guard lock(st.mutex);
        client = std::move(st.client);
        if (st.queue) st.queue->End(0);
        st.queue.reset();
    }
    if (!client) return;
    client->CloseStream();
    GST_DEBUG_OBJECT(base, "stream closed after %" G_GUINT64_FORMAT " dropped frames", st.dropped.load());
}

// Brings the service in line with the wanted delivery: the stream opened
// delivers, so only a stop needs telling after an open.
void ApplyDelivery(GstBaseSrc* base, SrcState& st, bool justOpened)
{
    std::lock_guard serial(st.deliveryMutex);
    std::shared_ptr<quil::svc::ServiceClient> client;
    bool deliver;
    {
        std::lock_guard lock(st.mutex);
        client = st.client;
        deliver = st.deliver;
    }
    if (!client || (justOpened && deliver)) return;
    NTSTATUS s = client->SetStreamDelivery(deliver);
    // A service that cannot stop delivery keeps sending: the picture costs
    // more, nothing is lost.
    if (!NT_SUCCESS(s))
        GST_WARNING_OBJECT(base, "the service did not %s delivery: 0x%08x", deliver ? "resume" : "stop",
                           static_cast<unsigned>(s));
    else
        GST_DEBUG_OBJECT(base, "frame delivery %s", deliver ? "resumed" : "stopped");
}

// The service's connection and the box now; without them the element
// posts why and has no client.
quil::svc::DeviceLink::Target ResolveBox(GstBaseSrc* base, SrcState& st)
{
    auto target = st.link->Resolve();
    if (!target.client) {
        const std::string& serial = st.link->Serial();
        GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND,
                          ("No QuilTV USB box is available: %s.", st.link->Problem().c_str()),
                          ("no box%s%s", serial.empty() ? "" : " ", serial.c_str()));
    }
    return target;
}

}  // namespace

// Where the box must be found: a pipeline without it fails going to PAUSED.
static gboolean hv3310_src_start(GstBaseSrc* base)
{
    SrcState& st = StateOf(base);
    auto target = ResolveBox(base, st);
    if (!target.client) return FALSE;
    GST_DEBUG_OBJECT(base, "box %u found", static_cast<unsigned>(target.device));
    st.dropped = 0;
    return TRUE;
}

static gboolean hv3310_src_set_caps(GstBaseSrc* base, GstCaps* caps)
{
    SrcState& st = StateOf(base);
    GST_DEBUG_OBJECT(base, "negotiated %" GST_PTR_FORMAT, caps);
    auto index = FormatIndexOf(caps);
    if (!index) {
        GST_WARNING_OBJECT(base, "no stream format of the box matches %" GST_PTR_FORMAT, caps);
        return FALSE;
    }
    CloseStream(base, st);
    st.openAsked = true;
    auto target = ResolveBox(base, st);
    if (!target.client) return FALSE;
    auto queue = std::make_shared<FrameQueue>(quil::svc::kStreamFormats[static_cast<std::size_t>(*index)]);
    quil::svc::ServiceClient::StreamHandlers handlers;
    handlers.place = [queue](const quil::svc::FrameMsg&, std::size_t size) { return queue->Place(size); };
    handlers.placed = [queue](quil::svc::FrameMsg& f, bool complete) { queue->Placed(f, complete); };
    handlers.onEnd = [queue](std::int32_t status) { queue->End(status ? status : STATUS_DEVICE_NOT_CONNECTED); };
    std::string why;
    NTSTATUS s = target.client->OpenStream(target.device, static_cast<std::uint32_t>(*index), handlers, nullptr, &why);
    // Busy with another format, or shared by as many programs as it serves:
    // the service's sentence names the cause as it stands.
    if (s == quil::svc::kStatusBoxBusy || s == STATUS_INSUFFICIENT_RESOURCES) {
        GST_ELEMENT_ERROR(base, RESOURCE, BUSY, ("%s", why.c_str()),
                          ("stream open answered 0x%08x", static_cast<unsigned>(s)));
        return FALSE;
    }
    if (!NT_SUCCESS(s)) {
        const char* stop = !why.empty() && why.back() == '.' ? "" : ".";
        GST_ELEMENT_ERROR(base, RESOURCE, OPEN_READ, ("The box cannot stream in this format: %s%s", why.c_str(), stop),
                          ("stream open answered 0x%08x", static_cast<unsigned>(s)));
        return FALSE;
    }
    GST_DEBUG_OBJECT(base, "stream of format %d open on box %u", *index, static_cast<unsigned>(target.device));
    {
        std::lock_guard lock(st.mutex);
        st.client = target.client;
        st.queue = queue;
        st.formatIndex = *index;
    }
    ApplyDelivery(base, st, true);
    return TRUE;
}

static gboolean hv3310_src_stop(GstBaseSrc* base)
{
    CloseStream(base, StateOf(base));
    return TRUE;
}

static gboolean hv3310_src_unlock(GstBaseSrc* base)
{
    SrcState& st = StateOf(base);
    std::lock_guard lock(st.mutex);
    if (st.queue) {
        std::lock_guard q(st.queue->mutex);
        st.queue->flushing = true;
        st.queue->ready.notify_all();
    }
    return TRUE;
}

static gboolean hv3310_src_unlock_stop(GstBaseSrc* base)
{
    SrcState& st = StateOf(base);
    std::lock_guard lock(st.mutex);
    if (st.queue) {
        std::lock_guard q(st.queue->mutex);
        st.queue->flushing = false;
    }
    return TRUE;
}

namespace {

// How long the stream may stay silent before the service is asked for a
// sign of life, and how long that answer may take before the service counts
// as gone (stopped, hung).
constexpr auto kSilenceBeforeProbe = std::chrono::seconds(2);
constexpr auto kProbeAnswer = std::chrono::seconds(3);

// The stream is over for good: what follows downstream gets its end first
// (so a muxer finishes its file before the application reacts to the error
// and stops the pipeline), then the error names the cause.
GstFlowReturn EndWithError(GstPushSrc* push, const char* cause, std::int32_t status)
{
    GstPad* pad = GST_BASE_SRC_PAD(push);
    // Before the first buffer there is no segment downstream, and nothing to
    // finish.
    GstEvent* segment = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (segment) {
        gst_event_unref(segment);
        gst_pad_push_event(pad, gst_event_new_eos());
    }
    GST_ELEMENT_ERROR(push, RESOURCE, READ, ("%s", cause), ("stream ended with 0x%08x", static_cast<unsigned>(status)));
    return segment ? GST_FLOW_EOS : GST_FLOW_ERROR;
}

}  // namespace

static GstFlowReturn hv3310_src_create(GstPushSrc* push, GstBuffer** out)
{
    SrcState& st = StateOf(push);
    std::shared_ptr<FrameQueue> queue;
    std::shared_ptr<quil::svc::ServiceClient> client;
    int index;
    {
        std::lock_guard lock(st.mutex);
        queue = st.queue;
        client = st.client;
        index = st.formatIndex;
    }
    if (!queue || !client) return GST_FLOW_NOT_NEGOTIATED;
    FrameQueue::Frame frame;
    {
        std::unique_lock lock(queue->mutex);
        auto ready = [&] { return queue->flushing || queue->ended || !queue->Empty(); };
        auto deadline = std::chrono::steady_clock::now() + kSilenceBeforeProbe;
        bool probing = false;
        std::chrono::steady_clock::time_point probedAt{};
        bool silent = false;
        while (!silent && !queue->ready.wait_until(lock, deadline, ready)) {
            const auto now = std::chrono::steady_clock::now();
            if (!probing) {
                lock.unlock();
                client->Probe();
                lock.lock();
                probing = true;
                probedAt = now;
                deadline = now + kProbeAnswer;
            } else if (client->LastHeard() >= probedAt) {
                probing = false;  // alive, only the box is quiet
                deadline = now + kSilenceBeforeProbe;
            } else {
                silent = true;
            }
        }
        if (queue->flushing) return GST_FLOW_FLUSHING;
        if (silent) {
            lock.unlock();
            // Whoever else asks the service through this connection fails at
            // once instead of waiting out the silence.
            client->MarkSilent();
            return EndWithError(push, "The QuilTV USB device service does not answer.", 0);
        }
        if (queue->Empty()) {
            GST_DEBUG_OBJECT(push, "stream ended with 0x%08x", static_cast<unsigned>(queue->endStatus));
            const std::int32_t status = queue->endStatus;
            lock.unlock();
            return EndWithError(push,
                                status == quil::svc::kStatusServiceGone ? "The QuilTV USB device service has stopped."
                                                                        : "The QuilTV USB box was unplugged.",
                                status);
        }
        frame = queue->Pop();
        const std::uint64_t before = st.dropped.exchange(queue->dropped);
        if (queue->dropped > before)
            GST_DEBUG_OBJECT(push,
                             "%" G_GUINT64_FORMAT " frames dropped before frame %" G_GUINT64_FORMAT
                             " (%" G_GUINT64_FORMAT " in all)",
                             queue->dropped - before, frame.sequence, queue->dropped);
    }
    const auto& f = quil::svc::kStreamFormats[static_cast<std::size_t>(index)];
    GstBuffer* buffer = frame.buffer;
    if (CarriesField(f)) GST_BUFFER_FLAG_SET(buffer, GST_VIDEO_BUFFER_FLAG_TOP_FIELD);
    GST_LOG_OBJECT(push, "frame %" G_GUINT64_FORMAT ", %" G_GSIZE_FORMAT " bytes", frame.sequence,
                   gst_buffer_get_size(buffer));
    GST_BUFFER_OFFSET(buffer) = frame.sequence;
    GST_BUFFER_OFFSET_END(buffer) = frame.sequence + 1;
    GST_BUFFER_DURATION(buffer) = GST_SECOND / quil::svc::kFramesPerSecond;
    *out = buffer;
    return GST_FLOW_OK;
}

// While the box streams for another program it can join only that format,
// so a pipeline still choosing is offered that one alone; a pipeline that
// insists on another still hears why not when it opens. Before the start
// (and without a service) every format is offered.
static GstCaps* hv3310_src_get_caps(GstBaseSrc* base, GstCaps* filter)
{
    SrcState& st = StateOf(base);
    std::optional<std::uint32_t> streaming;
    if (GST_OBJECT_FLAG_IS_SET(base, GST_BASE_SRC_FLAG_STARTED)) {
        auto target = st.link->Resolve();
        if (target.client) streaming = target.client->StreamingFormat(target.device);
    }
    GstCaps* caps = Hv3310SrcOfferedCaps(streaming);
    if (streaming) GST_DEBUG_OBJECT(base, "the box streams format %u for another program", *streaming);
    if (filter) {
        GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    return caps;
}

// Downstream wants none of what the box can be joined in: the format it
// wants is asked for all the same, so the pipeline hears the service's
// reason (the box is busy with another format) rather than a bare failure
// to negotiate. Should the box have come free meanwhile, that opens it.
static gboolean hv3310_src_negotiate(GstBaseSrc* base)
{
    SrcState& st = StateOf(base);
    st.openAsked = false;
    if (GST_BASE_SRC_CLASS(hv3310_src_parent_class)->negotiate(base)) return TRUE;
    // Refused by the service: the reason is posted already.
    if (st.openAsked) return FALSE;
    GstCaps* all = Hv3310SrcAllCaps();
    GstCaps* wanted = gst_pad_peer_query_caps(GST_BASE_SRC_PAD(base), all);
    gst_caps_unref(all);
    gboolean opened = FALSE;
    if (wanted && !gst_caps_is_empty(wanted)) {
        wanted = gst_caps_fixate(wanted);
        GST_DEBUG_OBJECT(base, "downstream insists on %" GST_PTR_FORMAT, wanted);
        opened = gst_base_src_set_caps(base, wanted);
    }
    if (wanted) gst_caps_unref(wanted);
    return opened;
}

// A frame is whole only when its last packet is in: one frame time of
// latency. Downstream may then hold the element's frames for as long as
// its queue holds them before the oldest is dropped; a sink's processing
// time fits in that room, so a plain pipeline needs no queue.
static gboolean hv3310_src_query(GstBaseSrc* base, GstQuery* query)
{
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        const GstClockTime frame = GST_SECOND / quil::svc::kFramesPerSecond;
        gst_query_set_latency(query, TRUE, frame, frame * (1 + FrameQueue::kDepth));
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(hv3310_src_parent_class)->query(base, query);
}

static void hv3310_src_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
    SrcState& st = StateOf(object);
    if (id == PROP_DEVICE) {
        const char* serial = g_value_get_string(value);
        st.link->SetSerial(serial ? serial : "");
    } else if (id == PROP_DELIVER) {
        {
            std::lock_guard lock(st.mutex);
            st.deliver = g_value_get_boolean(value);
        }
        ApplyDelivery(GST_BASE_SRC(object), st, false);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

static void hv3310_src_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
    SrcState& st = StateOf(object);
    switch (id) {
    case PROP_DEVICE: g_value_set_string(value, st.link->Serial().c_str()); break;
    case PROP_DROPPED: g_value_set_uint64(value, st.dropped); break;
    case PROP_FILTER: g_value_set_pointer(value, st.filter); break;
    case PROP_DELIVER: {
        std::lock_guard lock(st.mutex);
        g_value_set_boolean(value, st.deliver);
        break;
    }
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
}

static void hv3310_src_finalize(GObject* object)
{
    auto* self = reinterpret_cast<Hv3310Src*>(object);
    CloseStream(GST_BASE_SRC(object), *self->state);
    self->state->filter->Release();
    delete self->state;
    G_OBJECT_CLASS(hv3310_src_parent_class)->finalize(object);
}

static void hv3310_src_class_init(Hv3310SrcClass* klass)
{
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = hv3310_src_set_property;
    objectClass->get_property = hv3310_src_get_property;
    objectClass->finalize = hv3310_src_finalize;
    g_object_class_install_property(
        objectClass, PROP_DEVICE,
        g_param_spec_string("device", "Device", "Serial of the box as the device service lists it (empty: the first)",
                            "", static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(
        objectClass, PROP_DROPPED,
        g_param_spec_uint64("dropped-frames", "Dropped frames", "Frames lost since the stream started", 0, G_MAXUINT64,
                            0, static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(
        objectClass, PROP_DELIVER,
        g_param_spec_boolean("deliver-frames", "Deliver frames",
                             "Whether the service sends the stream's frames to this element; off, the stream stays "
                             "open (and shared) but no buffer is produced until it is on again",
                             TRUE, static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(
        objectClass, PROP_FILTER,
        g_param_spec_pointer(kCaptureFilterProperty, "Capture filter",
                             "IBaseFilter of the box (owned by the element; AddRef to keep it)",
                             static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

    auto* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(elementClass, "QuilTV USB Capture", "Source/Video",
                                          "Live video of a QuilTV USB box through its device service", "QuilTV USB");
    GstCaps* caps = Hv3310SrcAllCaps();
    gst_element_class_add_pad_template(elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);

    auto* baseClass = GST_BASE_SRC_CLASS(klass);
    baseClass->start = GST_DEBUG_FUNCPTR(hv3310_src_start);
    baseClass->set_caps = GST_DEBUG_FUNCPTR(hv3310_src_set_caps);
    baseClass->stop = GST_DEBUG_FUNCPTR(hv3310_src_stop);
    baseClass->unlock = GST_DEBUG_FUNCPTR(hv3310_src_unlock);
    baseClass->unlock_stop = GST_DEBUG_FUNCPTR(hv3310_src_unlock_stop);
    baseClass->query = GST_DEBUG_FUNCPTR(hv3310_src_query);
    baseClass->get_caps = GST_DEBUG_FUNCPTR(hv3310_src_get_caps);
    baseClass->negotiate = GST_DEBUG_FUNCPTR(hv3310_src_negotiate);
    GST_PUSH_SRC_CLASS(klass)->create = GST_DEBUG_FUNCPTR(hv3310_src_create);

    GST_DEBUG_CATEGORY_INIT(hv3310_src_debug, "hv3310src", 0, "QuilTV USB capture source");
}

static void hv3310_src_init(Hv3310Src* self)
{
    self->state = new SrcState;
    self->state->filter = quil::svc::CreateRemoteCaptureFilter(self->state->link);
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
    gst_base_src_set_do_timestamp(GST_BASE_SRC(self), TRUE);
}

gboolean RegisterHv3310Src(GstPlugin* plugin)
{
    return gst_element_register(plugin, "hv3310src", GST_RANK_NONE, hv3310_src_get_type());
}
