/*
 * A GStreamer transform that turns a buffer with one JPEG field into a buffer holding the same
 * JPEG twice, labelled as an interleaved frame. Caps are translated by swapping the interlace mode
 * and the caps feature, with picture size and rate passed through. The output is built completely
 * in the prepare_output_buffer step, which the base class runs before transform, so transform has
 * nothing left to do. No state is kept between buffers.
 */
#include "gst/hjpgfieldpair.h"

#include <gst/base/gstbasetransform.h>
#include <gst/video/video.h>

GST_DEBUG_CATEGORY_STATIC(hjpg_field_pair_debug);
#define GST_CAT_DEFAULT hjpg_field_pair_debug

// The element adds no data of its own, but the parent must come first for GObject's casts to hold.
struct HjpgFieldPair {
    GstBaseTransform parent;
};

struct HjpgFieldPairClass {
    GstBaseTransformClass parent_class;
};

// Also defines hjpg_field_pair_parent_class, through which sink_event reaches the base class.
G_DEFINE_TYPE(HjpgFieldPair, hjpg_field_pair, GST_TYPE_BASE_TRANSFORM)

static GstStaticPadTemplate hjpg_field_pair_sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("image/jpeg(" GST_CAPS_FEATURE_FORMAT_INTERLACED "), width=(int)[1,4096], "
                                            "height=(int)[2,4096], interlace-mode=(string)alternate"));
static GstStaticPadTemplate hjpg_field_pair_src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("image/jpeg, width=(int)[1,4096], height=(int)[2,4096], interlace-mode=(string)interleaved"));

// The caps on one side as the other side's: the same picture size and rate,
// one field per buffer going in, both fields of a frame coming out.
static GstCaps* hjpg_field_pair_transform_caps(GstBaseTransform* transform, GstPadDirection direction, GstCaps* caps,
                                               GstCaps* filter)
{
    // Caps given for the sink side describe fields, so the answer is for the source side, and the
    // other way round.
    const bool toSource = direction == GST_PAD_SINK;
    GstCaps* other = gst_caps_new_empty();
    // ANY caps hold no structures to translate, so the other pad's template answers for them. The
    // empty caps made above are released first, because the pointer is about to be replaced.
    if (gst_caps_is_any(caps)) {
        gst_caps_unref(other);
        GstPad* pad = toSource ? GST_BASE_TRANSFORM_SRC_PAD(transform) : GST_BASE_TRANSFORM_SINK_PAD(transform);
        other = gst_pad_get_pad_template_caps(pad);
    } else {
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
            GstStructure* s = gst_structure_copy(gst_caps_get_structure(caps, i));
            // Going to the source, image/jpeg(format:Interlaced) 640x480 alternate becomes plain
            // image/jpeg 640x480 interleaved. The height stays 480, since alternate caps already
            // state the whole frame's height.
            gst_structure_set(s, "interlace-mode", G_TYPE_STRING, toSource ? "interleaved" : "alternate", nullptr);
            GstCapsFeatures* features = toSource ? gst_caps_features_new_empty()
                                                 : gst_caps_features_new(GST_CAPS_FEATURE_FORMAT_INTERLACED, nullptr);
            // The caps take over both the structure and the features, so neither is freed here.
            gst_caps_append_structure_full(other, s, features);
        }
    }
    // With the filter as first operand, GST_CAPS_INTERSECT_FIRST keeps its order of preference.
    // The filter stays the caller's and is not released.
    if (filter) {
        GstCaps* both = gst_caps_intersect_full(filter, other, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(other);
        other = both;
    }
    GST_DEBUG_OBJECT(transform, "%s %" GST_PTR_FORMAT " -> %" GST_PTR_FORMAT, toSource ? "fields" : "frames", caps,
                     other);
    return other;
}

static gboolean hjpg_field_pair_set_caps(GstBaseTransform* transform, GstCaps* incaps, GstCaps* outcaps)
{
    GST_DEBUG_OBJECT(transform, "fields %" GST_PTR_FORMAT " stored as frames %" GST_PTR_FORMAT, incaps, outcaps);
    return TRUE;
}

// The output buffer is the field's memory twice over: nothing is copied,
// and the file writer takes both pieces as they are.
static GstFlowReturn hjpg_field_pair_prepare_output_buffer(GstBaseTransform* transform, GstBuffer* input,
                                                           GstBuffer** output)
{
    GstBuffer* frame = gst_buffer_new();
    const auto first = static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_METADATA | GST_BUFFER_COPY_MEMORY);
    // Each call appends the whole input, offset 0 and size -1 meaning everything, so a 30000-byte
    // field gives a 60000-byte buffer. Only the first call copies metadata, so timestamps and
    // flags are taken over once.
    if (!gst_buffer_copy_into(frame, input, first, 0, static_cast<gsize>(-1)) ||
        !gst_buffer_copy_into(frame, input, GST_BUFFER_COPY_MEMORY, 0, static_cast<gsize>(-1))) {
        // On failure the half-built buffer is released here and the output pointer is left unset.
        gst_buffer_unref(frame);
        GST_ELEMENT_ERROR(transform, STREAM, FAILED, ("Cannot pair a field."), ("the field's memory cannot be shared"));
        return GST_FLOW_ERROR;
    }
    // Both fields of the frame are here now.
    GST_BUFFER_FLAG_UNSET(frame, GST_VIDEO_BUFFER_FLAG_ONEFIELD);
    // The flags are changed after the copy because the copy brought the field's own flags along;
    // done earlier, these changes could be overwritten.
    GST_BUFFER_FLAG_UNSET(frame, GST_VIDEO_BUFFER_FLAG_RFF);
    GST_BUFFER_FLAG_SET(frame, GST_VIDEO_BUFFER_FLAG_INTERLACED);
    // In GStreamer a lone bottom field is marked by the absence of this flag, so setting it gives
    // all frames the same field order, whichever field came in.
    GST_BUFFER_FLAG_SET(frame, GST_VIDEO_BUFFER_FLAG_TFF);
    *output = frame;
    return GST_FLOW_OK;
}

// The frame is complete once prepared.
static GstFlowReturn hjpg_field_pair_transform(GstBaseTransform*, GstBuffer*, GstBuffer*) { return GST_FLOW_OK; }

static gboolean hjpg_field_pair_start(GstBaseTransform* transform)
{
    GST_DEBUG_OBJECT(transform, "stream starts");
    return TRUE;
}

static gboolean hjpg_field_pair_stop(GstBaseTransform* transform)
{
    GST_DEBUG_OBJECT(transform, "stream stops");
    return TRUE;
}

// Only logs the end of the stream. The event must still go to the parent class, which takes it
// over and passes it on; without that, caps, segments and EOS would not get downstream.
static gboolean hjpg_field_pair_sink_event(GstBaseTransform* transform, GstEvent* event)
{
    if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) GST_DEBUG_OBJECT(transform, "end of stream");
    return GST_BASE_TRANSFORM_CLASS(hjpg_field_pair_parent_class)->sink_event(transform, event);
}

static void hjpg_field_pair_class_init(HjpgFieldPairClass* klass)
{
    auto* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &hjpg_field_pair_sink_template);
    gst_element_class_add_static_pad_template(elementClass, &hjpg_field_pair_src_template);
    gst_element_class_set_static_metadata(elementClass, "HJPG field pair", "Filter/Video",
                                          "Stores the QuilTV USB box's 640x240 field as a whole interlaced "
                                          "640x480 JPEG frame, the field written twice",
                                          "QuilTV USB");
    auto* transformClass = GST_BASE_TRANSFORM_CLASS(klass);
    transformClass->transform_caps = GST_DEBUG_FUNCPTR(hjpg_field_pair_transform_caps);
    transformClass->set_caps = GST_DEBUG_FUNCPTR(hjpg_field_pair_set_caps);
    // The base class's own version would allocate an output buffer of a computed size; this one
    // supplies a finished buffer, so no size function is set.
    transformClass->prepare_output_buffer = GST_DEBUG_FUNCPTR(hjpg_field_pair_prepare_output_buffer);
    // Must be set although it does nothing: with transform present and no transform_ip, the base
    // class works from input to a separate output and not in place.
    transformClass->transform = GST_DEBUG_FUNCPTR(hjpg_field_pair_transform);
    transformClass->start = GST_DEBUG_FUNCPTR(hjpg_field_pair_start);
    transformClass->stop = GST_DEBUG_FUNCPTR(hjpg_field_pair_stop);
    transformClass->sink_event = GST_DEBUG_FUNCPTR(hjpg_field_pair_sink_event);
    GST_DEBUG_CATEGORY_INIT(hjpg_field_pair_debug, "hjpgfieldpair", 0, "QuilTV USB field pairing for recordings");
}

static void hjpg_field_pair_init(HjpgFieldPair*) {}

gboolean RegisterHjpgFieldPair(GstPlugin* plugin)
{
    // Never picked on its own: only a recording asks for it.
    return gst_element_register(plugin, "hjpgfieldpair", GST_RANK_NONE, hjpg_field_pair_get_type());
}
