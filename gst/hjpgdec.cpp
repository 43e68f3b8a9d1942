/*
 * A GStreamer video decoder element that turns JPEG buffers into packed BGRx or RGB pictures.
 * Format negotiation settles the field flag and the pixel layout, and each frame then goes to one
 * of two decoder objects according to them. Both objects live from instance init to finalize, so
 * tables kept by the driver's decoder outlast a stop and restart. A frame that cannot be decoded
 * is reported and dropped, and the flow value returned tells the base class whether to carry on.
 */
#include "gst/hjpgdec.h"

#include "gst/hjpg_field_decoder.h"
#include "gst/turbo_field_decoder.h"

#include <gst/video/gstvideodecoder.h>
#include <gst/video/video.h>

GST_DEBUG_CATEGORY_STATIC(hjpg_dec_debug);
// The GST_DEBUG_OBJECT calls below log to this category, which class_init has to set up before the
// first of them runs.
#define GST_CAT_DEFAULT hjpg_dec_debug

// The parent must stay the first member, since GObject casts between the two types. GObject
// allocates the instance without running C++ constructors, so the decoders are pointers created in
// init.
struct HjpgDec {
    GstVideoDecoder parent;
    // BGRx through the driver's decoder and converter (faster on the box's
    // frames); RGB, which the driver's converters have no top-down form of,
    // through libjpeg-turbo.
    HjpgFieldDecoder* own;
    TurboFieldDecoder* turbo;
    // Agreed in set_format, read by every frame.
    bool field;
    PackedLayout layout;
};

struct HjpgDecClass {
    GstVideoDecoderClass parent_class;
};

// Generates hjpg_dec_get_type and hjpg_dec_parent_class, and expects the class_init and init
// functions below under exactly these names.
G_DEFINE_TYPE(HjpgDec, hjpg_dec, GST_TYPE_VIDEO_DECODER)

static GstStaticPadTemplate hjpg_dec_sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("image/jpeg, width=(int)[1,4096], height=(int)[1,4096]; "
                                            "image/jpeg(" GST_CAPS_FEATURE_FORMAT_INTERLACED "), width=(int)[1,4096], "
                                            "height=(int)[2,4096], interlace-mode=(string)alternate"));
// The first layout is the one taken when downstream leaves the choice open.
static GstStaticPadTemplate hjpg_dec_src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format=(string){BGRx, RGB}, width=(int)[1,4096], height=(int)[1,4096]"));

// The layout downstream prefers among those the decoder writes.
static PackedLayout hjpg_dec_choose_layout(GstVideoDecoder* decoder)
{
    // BGRx stands when the source pad has no peer, which gives null caps, or when nothing is
    // allowed.
    PackedLayout layout = PackedLayout::Bgrx;
    GstCaps* allowed = gst_pad_get_allowed_caps(GST_VIDEO_DECODER_SRC_PAD(decoder));
    if (allowed && !gst_caps_is_empty(allowed)) {
        // Both calls take over the reference passed in and return the caps to use from then on,
        // hence the reassignments. After truncation only the first structure counts.
        allowed = gst_caps_make_writable(allowed);
        allowed = gst_caps_truncate(allowed);
        GstStructure* s = gst_caps_get_structure(allowed, 0);
        // A list of BGRx and RGB becomes BGRx, while a lone RGB stays RGB, so RGB is chosen only
        // if the first structure leaves no BGRx.
        gst_structure_fixate_field_string(s, "format", "BGRx");
        const char* format = gst_structure_get_string(s, "format");
        if (format && g_str_equal(format, "RGB")) layout = PackedLayout::Rgb;
    }
    if (allowed) gst_caps_unref(allowed);
    return layout;
}

static gboolean hjpg_dec_set_format(GstVideoDecoder* decoder, GstVideoCodecState* state)
{
    auto* self = reinterpret_cast<HjpgDec*>(decoder);
    self->field = GST_VIDEO_INFO_INTERLACE_MODE(&state->info) == GST_VIDEO_INTERLACE_MODE_ALTERNATE;
    self->layout = hjpg_dec_choose_layout(decoder);
    const GstVideoFormat format = self->layout == PackedLayout::Bgrx ? GST_VIDEO_FORMAT_BGRx : GST_VIDEO_FORMAT_RGB;
    // The caps state the full picture height even for fields, so a 640x240 field gets a 640x480
    // output. The input state serves as reference for values such as the frame rate.
    GstVideoCodecState* out = gst_video_decoder_set_output_state(decoder, format, GST_VIDEO_INFO_WIDTH(&state->info),
                                                                 GST_VIDEO_INFO_HEIGHT(&state->info), state);
    // The doubled field is a whole frame.
    GST_VIDEO_INFO_INTERLACE_MODE(&out->info) = GST_VIDEO_INTERLACE_MODE_PROGRESSIVE;
    gst_video_codec_state_unref(out);
    GST_DEBUG_OBJECT(decoder, "input %" GST_PTR_FORMAT " decoded to %s%s", state->caps,
                     gst_video_format_to_string(format), self->field ? ", fields line-doubled" : "");
    // Negotiated last, so the caps sent downstream already carry the progressive mode set above.
    return gst_video_decoder_negotiate(decoder);
}

// The frame belongs to this function until it is dropped or finished; each path does exactly one
// of the two.
static GstFlowReturn hjpg_dec_handle_frame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame)
{
    auto* self = reinterpret_cast<HjpgDec*>(decoder);
    GstFlowReturn ret = gst_video_decoder_allocate_output_frame(decoder, frame);
    if (ret != GST_FLOW_OK) {
        GST_DEBUG_OBJECT(decoder, "no output buffer: %s", gst_flow_get_name(ret));
        gst_video_decoder_drop_frame(decoder, frame);
        return ret;
    }
    GstVideoCodecState* out = gst_video_decoder_get_output_state(decoder);
    GstVideoFrame picture;
    GstMapInfo in;
    bool ok = false;
    // The output is mapped only once the input is, and each is unmapped inside its own branch. If
    // either mapping fails, ok stays false and the frame is dropped.
    if (gst_buffer_map(frame->input_buffer, &in, GST_MAP_READ)) {
        if (gst_video_frame_map(&picture, &out->info, frame->output_buffer, GST_MAP_WRITE)) {
            auto* pixels = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, 0));
            const int width = GST_VIDEO_FRAME_WIDTH(&picture), height = GST_VIDEO_FRAME_HEIGHT(&picture);
            // Taken from the mapped buffer and not computed from the width, because the buffer's
            // lines may be padded.
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&picture, 0);
            ok = self->layout == PackedLayout::Bgrx
                     ? self->own->Decode(in.data, in.size, self->field, pixels, width, height, stride)
                     : self->turbo->Decode(in.data, in.size, self->field, self->layout, pixels, width, height, stride);
            gst_video_frame_unmap(&picture);
        }
        gst_buffer_unmap(frame->input_buffer, &in);
    }
    gst_video_codec_state_unref(out);
    // The macro sets ret: GST_FLOW_OK while the base class's error limit is not exceeded, and
    // GST_FLOW_ERROR with an element error message after that.
    if (!ok) {
        // One damaged frame is dropped; the stream goes on with the next.
        GST_VIDEO_DECODER_ERROR(
            decoder, 1, STREAM, DECODE, ("Cannot decode an HJPG frame."),
            ("%s", (self->layout == PackedLayout::Bgrx ? self->own->LastError() : self->turbo->LastError()).c_str()),
            ret);
        gst_video_decoder_drop_frame(decoder, frame);
        return ret;
    }
    return gst_video_decoder_finish_frame(decoder, frame);
}

static gboolean hjpg_dec_start(GstVideoDecoder* decoder)
{
    GST_DEBUG_OBJECT(decoder, "stream starts");
    return TRUE;
}

// Nothing is released here; the decoders stay until finalize.
static gboolean hjpg_dec_stop(GstVideoDecoder* decoder)
{
    GST_DEBUG_OBJECT(decoder, "stream stops");
    return TRUE;
}

// There is nothing to drain at the end, since each input frame is finished or dropped within its
// own handle_frame call.
static GstFlowReturn hjpg_dec_finish(GstVideoDecoder* decoder)
{
    GST_DEBUG_OBJECT(decoder, "end of stream");
    return GST_FLOW_OK;
}

// The parent's finalize comes last, after the members it knows nothing about have been deleted.
static void hjpg_dec_finalize(GObject* object)
{
    auto* self = reinterpret_cast<HjpgDec*>(object);
    delete self->own;
    delete self->turbo;
    G_OBJECT_CLASS(hjpg_dec_parent_class)->finalize(object);
}

static void hjpg_dec_class_init(HjpgDecClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = hjpg_dec_finalize;
    auto* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &hjpg_dec_sink_template);
    gst_element_class_add_static_pad_template(elementClass, &hjpg_dec_src_template);
    gst_element_class_set_static_metadata(elementClass, "HJPG decoder", "Codec/Decoder/Video",
                                          "Decodes the QuilTV USB box's HJPG frames, line-doubling its fields",
                                          "QuilTV USB");
    auto* decoderClass = GST_VIDEO_DECODER_CLASS(klass);
    decoderClass->start = GST_DEBUG_FUNCPTR(hjpg_dec_start);
    decoderClass->stop = GST_DEBUG_FUNCPTR(hjpg_dec_stop);
    decoderClass->set_format = GST_DEBUG_FUNCPTR(hjpg_dec_set_format);
    decoderClass->handle_frame = GST_DEBUG_FUNCPTR(hjpg_dec_handle_frame);
    decoderClass->finish = GST_DEBUG_FUNCPTR(hjpg_dec_finish);
    GST_DEBUG_CATEGORY_INIT(hjpg_dec_debug, "hjpgdec", 0, "QuilTV USB HJPG decoder");
}

static void hjpg_dec_init(HjpgDec* self)
{
    self->own = new HjpgFieldDecoder;
    self->turbo = new TurboFieldDecoder;
    self->field = false;
    self->layout = PackedLayout::Bgrx;
    // Packetized input means each buffer is one whole frame, so the base class needs no parse
    // function to find frame borders.
    gst_video_decoder_set_packetized(GST_VIDEO_DECODER(self), TRUE);
}

gboolean RegisterHjpgDec(GstPlugin* plugin)
{
    // Secondary: below the stock JPEG decoder for whole frames, and the only
    // decoder decodebin finds for the box's fields.
    return gst_element_register(plugin, "hjpgdec", GST_RANK_SECONDARY, hjpg_dec_get_type());
}
