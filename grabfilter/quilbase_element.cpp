// The project's types come before GLib's, which defines TRUE and FALSE as
// macros only where they are not yet defined.
#include "common/grabfilter_ids.h"
#include "grabfilter/grab_channel.h"
#include "grabfilter/grab_request.h"
#include "grabfilter/quilbase_element.h"

#include <array>
#include <mutex>

GST_DEBUG_CATEGORY_STATIC(quil_base_debug);
#define GST_CAT_DEFAULT quil_base_debug

namespace {

struct QuilBaseStream {
    GstPad* input = nullptr;
    GstPad* output = nullptr;
    GrabTap* tap = nullptr;
};

// C++ state of one element, owned through a pointer because the GObject
// instance itself is plain C memory.
struct QuilBaseState {
    GrabChannel channel;
    std::array<QuilBaseStream, kGrabStreamCount> streams;
    std::mutex ending;  // state changes in quick succession queue overlapping ends
};

}  // namespace

struct QuilBase {
    GstElement parent;
    QuilBaseState* state;
};

struct QuilBaseClass {
    GstElementClass parent_class;
};

G_DEFINE_TYPE(QuilBase, quil_base, GST_TYPE_ELEMENT)

namespace {

QuilBaseStream* StreamOf(GstPad* pad) { return static_cast<QuilBaseStream*>(gst_pad_get_element_private(pad)); }

GstStaticPadTemplate MakeTemplate(const char* name, GstPadDirection direction)
{
    return GstStaticPadTemplate{name, direction, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY};
}

std::array<GstStaticPadTemplate, kGrabStreamCount> g_inputTemplates{
    MakeTemplate("PreviewIn", GST_PAD_SINK), MakeTemplate("CaptureIn", GST_PAD_SINK),
    MakeTemplate("StillImageIn", GST_PAD_SINK), MakeTemplate("VBIIn", GST_PAD_SINK)};
std::array<GstStaticPadTemplate, kGrabStreamCount> g_outputTemplates{
    MakeTemplate("PreviewOut", GST_PAD_SRC), MakeTemplate("CaptureOut", GST_PAD_SRC),
    MakeTemplate("StillImageOut", GST_PAD_SRC), MakeTemplate("VBIOut", GST_PAD_SRC)};

}  // namespace

static GstFlowReturn quil_base_chain(GstPad* pad, GstObject*, GstBuffer* buffer)
{
    QuilBaseStream* stream = StreamOf(pad);
    if (stream->tap->IsOn()) {
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            stream->tap->Offer(map.data, map.size);
            gst_buffer_unmap(buffer, &map);
        }
    }
    // The same buffer travels on; nothing is copied for the downstream path.
    GstFlowReturn result = gst_pad_push(stream->output, buffer);
    // An output nobody listens to (the capture output in the preview, for
    // one) must not stop the stream feeding the tap.
    return result == GST_FLOW_NOT_LINKED ? GST_FLOW_OK : result;
}

// Caps, allocation and events travel between the two pads of one stream.
static GstIterator* quil_base_iterate_internal_links(GstPad* pad, GstObject*)
{
    QuilBaseStream* stream = StreamOf(pad);
    GstPad* partner = pad == stream->input ? stream->output : stream->input;
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GST_TYPE_PAD);
    g_value_set_object(&value, partner);
    GstIterator* it = gst_iterator_new_single(GST_TYPE_PAD, &value);
    g_value_unset(&value);
    return it;
}

namespace {

GstPad* MakePad(GstStaticPadTemplate& templ, QuilBaseStream* stream)
{
    GstPadTemplate* padTemplate = gst_static_pad_template_get(&templ);
    GstPad* pad = gst_pad_new_from_template(padTemplate, templ.name_template);
    gst_object_unref(padTemplate);
    gst_pad_set_element_private(pad, stream);
    gst_pad_set_iterate_internal_links_function(pad, GST_DEBUG_FUNCPTR(quil_base_iterate_internal_links));
    GST_PAD_SET_PROXY_CAPS(pad);
    GST_PAD_SET_PROXY_ALLOCATION(pad);
    GST_PAD_SET_PROXY_SCHEDULING(pad);
    return pad;
}

// An input nobody feeds would keep a linked output's consumer waiting for
// data forever (a sink would never preroll); ending that stream lets the
// pipeline pause and run.
}  // namespace

static void quil_base_end_unfed_streams(GstElement* element, gpointer)
{
    QuilBaseState* state = reinterpret_cast<QuilBase*>(element)->state;
    std::lock_guard lock(state->ending);
    for (QuilBaseStream& stream : state->streams) {
        if (gst_pad_is_linked(stream.input) || !gst_pad_is_linked(stream.output)) continue;
        if (GST_PAD_IS_EOS(stream.output)) continue;
        if (GstEvent* started = gst_pad_get_sticky_event(stream.output, GST_EVENT_STREAM_START, 0)) {
            gst_event_unref(started);
        } else {
            gchar* id =
                g_strdup_printf("%s/%s/%08x", GST_ELEMENT_NAME(element), GST_PAD_NAME(stream.output), g_random_int());
            GstEvent* start = gst_event_new_stream_start(id);
            gst_event_set_group_id(start, gst_util_group_id_next());
            g_free(id);
            gst_pad_push_event(stream.output, start);
        }
        if (GstEvent* segment = gst_pad_get_sticky_event(stream.output, GST_EVENT_SEGMENT, 0)) {
            gst_event_unref(segment);
        } else {
            GstSegment time;
            gst_segment_init(&time, GST_FORMAT_TIME);
            gst_pad_push_event(stream.output, gst_event_new_segment(&time));
        }
        GST_DEBUG_OBJECT(element, "%s is fed by nothing: end of stream on %s", GST_PAD_NAME(stream.input),
                         GST_PAD_NAME(stream.output));
        gst_pad_push_event(stream.output, gst_event_new_eos());
    }
}

static GstStateChangeReturn quil_base_change_state(GstElement* element, GstStateChange transition)
{
    GstStateChangeReturn result = GST_ELEMENT_CLASS(quil_base_parent_class)->change_state(element, transition);
    if (result == GST_STATE_CHANGE_FAILURE) return result;
    GST_DEBUG_OBJECT(element, "%s", gst_state_change_get_name(transition));
    switch (transition) {
    case GST_STATE_CHANGE_READY_TO_PAUSED:
    case GST_STATE_CHANGE_PLAYING_TO_PAUSED:
    case GST_STATE_CHANGE_PAUSED_TO_PLAYING:
        // Not on this thread: a prerolling sink holds the end-of-stream
        // until the pipeline plays, which this very state change precedes.
        gst_element_call_async(element, quil_base_end_unfed_streams, nullptr, nullptr);
        break;
    default: break;
    }
    return result;
}

static gint quil_base_grab_command(GstElement* element, gpointer request)
{
    QuilBaseState* state = reinterpret_cast<QuilBase*>(element)->state;
    const gint result = state->channel.Execute(*static_cast<const GrabRequest*>(request));
    GST_LOG_OBJECT(element, "grab command answered %d", result);
    return result;
}

static void quil_base_finalize(GObject* object)
{
    delete reinterpret_cast<QuilBase*>(object)->state;
    G_OBJECT_CLASS(quil_base_parent_class)->finalize(object);
}

static void quil_base_class_init(QuilBaseClass* klass)
{
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    objectClass->finalize = quil_base_finalize;
    elementClass->change_state = GST_DEBUG_FUNCPTR(quil_base_change_state);

    for (GstStaticPadTemplate& templ : g_inputTemplates)
        gst_element_class_add_static_pad_template(elementClass, &templ);
    for (GstStaticPadTemplate& templ : g_outputTemplates)
        gst_element_class_add_static_pad_template(elementClass, &templ);

    gst_element_class_set_static_metadata(
        elementClass, kQuilBaseFriendlyName, "Filter/Video",
        "Passes preview, capture, still-image and VBI streams through unchanged and copies "
        "samples of each input into a client buffer on request",
        "QuilTV USB developers");

    g_signal_new_class_handler(
        kGrabCommandSignal, G_TYPE_FROM_CLASS(klass), static_cast<GSignalFlags>(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
        G_CALLBACK(quil_base_grab_command), nullptr, nullptr, nullptr, G_TYPE_INT, 1, G_TYPE_POINTER);

    GST_DEBUG_CATEGORY_INIT(quil_base_debug, "quilbase", 0, "QuilTV USB frame-grab filter");
}

static void quil_base_init(QuilBase* self)
{
    self->state = new QuilBaseState;
    for (std::size_t i = 0; i < kGrabStreamCount; ++i) {
        QuilBaseStream& stream = self->state->streams[i];
        stream.tap = &self->state->channel.Tap(static_cast<GrabStream>(i));
        stream.input = MakePad(g_inputTemplates[i], &stream);
        gst_pad_set_chain_function(stream.input, GST_DEBUG_FUNCPTR(quil_base_chain));
        stream.output = MakePad(g_outputTemplates[i], &stream);
    }
    // Element pads in pin order: the four inputs, then the four outputs.
    for (QuilBaseStream& stream : self->state->streams) gst_element_add_pad(GST_ELEMENT(self), stream.input);
    for (QuilBaseStream& stream : self->state->streams) gst_element_add_pad(GST_ELEMENT(self), stream.output);
}

gboolean RegisterQuilBase(GstPlugin* plugin)
{
    return gst_element_register(plugin, "quilbase", GST_RANK_NONE, quil_base_get_type());
}
