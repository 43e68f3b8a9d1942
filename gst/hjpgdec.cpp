#include "gst/hjpgdec.h"

#include "gst/hjpg_decode.h"

#include <gst/video/gstvideodecoder.h>
#include <gst/video/video.h>

struct HjpgDec {
    GstVideoDecoder parent;
    HjpgDecoder* decoder;
    GstVideoCodecState* input;
};

struct HjpgDecClass {
    GstVideoDecoderClass parent_class;
};

G_DEFINE_TYPE(HjpgDec, hjpg_dec, GST_TYPE_VIDEO_DECODER)

namespace {

GstStaticPadTemplate g_sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("image/jpeg, width=(int)[1,4096], height=(int)[1,4096]"));
GstStaticPadTemplate g_srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format=(string)RGB, width=(int)[1,4096], height=(int)[1,4096]"));

HjpgDec* Self(GstVideoDecoder* d) { return reinterpret_cast<HjpgDec*>(d); }

gboolean SetFormat(GstVideoDecoder* decoder, GstVideoCodecState* state)
{
    HjpgDec* self = Self(decoder);
    if (self->input) gst_video_codec_state_unref(self->input);
    self->input = gst_video_codec_state_ref(state);
    GstVideoCodecState* out = gst_video_decoder_set_output_state(
        decoder, GST_VIDEO_FORMAT_RGB, GST_VIDEO_INFO_WIDTH(&state->info), GST_VIDEO_INFO_HEIGHT(&state->info), state);
    gst_video_codec_state_unref(out);
    return gst_video_decoder_negotiate(decoder);
}

GstFlowReturn HandleFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame)
{
    HjpgDec* self = Self(decoder);
    GstFlowReturn ret = gst_video_decoder_allocate_output_frame(decoder, frame);
    if (ret != GST_FLOW_OK) {
        gst_video_decoder_drop_frame(decoder, frame);
        return ret;
    }
    GstVideoCodecState* out = gst_video_decoder_get_output_state(decoder);
    GstVideoFrame picture;
    GstMapInfo in;
    bool ok = false;
    if (gst_buffer_map(frame->input_buffer, &in, GST_MAP_READ)) {
        if (gst_video_frame_map(&picture, &out->info, frame->output_buffer, GST_MAP_WRITE)) {
            ok = self->decoder->Decode(in.data, in.size, static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&picture, 0)),
                                       GST_VIDEO_FRAME_WIDTH(&picture), GST_VIDEO_FRAME_HEIGHT(&picture),
                                       GST_VIDEO_FRAME_PLANE_STRIDE(&picture, 0));
            gst_video_frame_unmap(&picture);
        }
        gst_buffer_unmap(frame->input_buffer, &in);
    }
    gst_video_codec_state_unref(out);
    if (!ok) {
        // One damaged frame is dropped; the stream goes on with the next.
        GST_VIDEO_DECODER_ERROR(decoder, 1, STREAM, DECODE, ("Cannot decode an HJPG frame."), ("%s",
                                self->decoder->LastError().c_str()), ret);
        gst_video_decoder_drop_frame(decoder, frame);
        return ret;
    }
    return gst_video_decoder_finish_frame(decoder, frame);
}

gboolean Stop(GstVideoDecoder* decoder)
{
    HjpgDec* self = Self(decoder);
    if (self->input) gst_video_codec_state_unref(self->input);
    self->input = nullptr;
    return TRUE;
}

void Finalize(GObject* object)
{
    auto* self = reinterpret_cast<HjpgDec*>(object);
    delete self->decoder;
    G_OBJECT_CLASS(hjpg_dec_parent_class)->finalize(object);
}

} // namespace

static void hjpg_dec_class_init(HjpgDecClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    auto* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(elementClass, &g_sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &g_srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "HJPG decoder", "Codec/Decoder/Video",
                                          "Decodes the QuilTV USB box's HJPG frames to RGB", "QuilTV USB");
    auto* decoderClass = GST_VIDEO_DECODER_CLASS(klass);
    decoderClass->set_format = SetFormat;
    decoderClass->handle_frame = HandleFrame;
    decoderClass->stop = Stop;
}

static void hjpg_dec_init(HjpgDec* self)
{
    self->decoder = new HjpgDecoder;
    self->input = nullptr;
    gst_video_decoder_set_packetized(GST_VIDEO_DECODER(self), TRUE);
}

gboolean RegisterHjpgDec(GstPlugin* plugin)
{
    return gst_element_register(plugin, "hjpgdec", GST_RANK_NONE, hjpg_dec_get_type());
}
