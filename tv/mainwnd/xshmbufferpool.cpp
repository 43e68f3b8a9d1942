#include "tv/mainwnd/xshmbufferpool.h"

#include "tv/mainwnd/xshmpicture.h"

#include <gst/video/video.h>

namespace {

struct XShmBufferPool {
    GstBufferPool parent;
    std::shared_ptr<XShmPicture>* picture;
    guint size;
};

struct XShmBufferPoolClass {
    GstBufferPoolClass parent_class;
};

GType xshm_buffer_pool_get_type();

G_DEFINE_TYPE(XShmBufferPool, xshm_buffer_pool, GST_TYPE_BUFFER_POOL)

// Each piece of shared memory goes back to the picture with its buffer.
struct FrameMemoryLoan {
    std::shared_ptr<XShmPicture> picture;
    std::uint8_t* pixels;
};

void ReturnFrameMemory(gpointer data)
{
    auto* loan = static_cast<FrameMemoryLoan*>(data);
    loan->picture->ReleaseFrameMemory(loan->pixels);
    delete loan;
}

gboolean xshm_buffer_pool_set_config(GstBufferPool* pool, GstStructure* config)
{
    guint size = 0;
    if (!gst_buffer_pool_config_get_params(config, nullptr, &size, nullptr, nullptr) || size == 0) return FALSE;
    reinterpret_cast<XShmBufferPool*>(pool)->size = size;
    return GST_BUFFER_POOL_CLASS(xshm_buffer_pool_parent_class)->set_config(pool, config);
}

GstFlowReturn xshm_buffer_pool_alloc_buffer(GstBufferPool* pool, GstBuffer** buffer, GstBufferPoolAcquireParams*)
{
    auto* self = reinterpret_cast<XShmBufferPool*>(pool);
    std::uint8_t* pixels = (*self->picture)->FrameMemory(self->size);
    if (!pixels) {
        *buffer = gst_buffer_new_allocate(nullptr, self->size, nullptr);
        return *buffer ? GST_FLOW_OK : GST_FLOW_ERROR;
    }
    GstMemory* memory = gst_memory_new_wrapped(static_cast<GstMemoryFlags>(0), pixels, self->size, 0, self->size,
                                               new FrameMemoryLoan{*self->picture, pixels}, ReturnFrameMemory);
    *buffer = gst_buffer_new();
    gst_buffer_append_memory(*buffer, memory);
    return GST_FLOW_OK;
}

void xshm_buffer_pool_finalize(GObject* object)
{
    delete reinterpret_cast<XShmBufferPool*>(object)->picture;
    G_OBJECT_CLASS(xshm_buffer_pool_parent_class)->finalize(object);
}

void xshm_buffer_pool_class_init(XShmBufferPoolClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = xshm_buffer_pool_finalize;
    GST_BUFFER_POOL_CLASS(klass)->set_config = xshm_buffer_pool_set_config;
    GST_BUFFER_POOL_CLASS(klass)->alloc_buffer = xshm_buffer_pool_alloc_buffer;
}

void xshm_buffer_pool_init(XShmBufferPool* self)
{
    self->picture = nullptr;
    self->size = 0;
}

// The decoder's allocation query is answered here with the picture's pool.
// Nothing downstream offers one (the tee in front of the picture and the
// grab branch answers without a pool), and what sits there holds at most a
// few frames, which a pool without an upper bound always has room for.
GstPadProbeReturn OfferPool(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (!query || GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    GstVideoInfo video;
    // The server reads rows packed as its pixmaps' are: 32-bit pixels,
    // nothing between rows.
    if (!caps || !gst_video_info_from_caps(&video, caps) || GST_VIDEO_INFO_FORMAT(&video) != GST_VIDEO_FORMAT_BGRx ||
        GST_VIDEO_INFO_PLANE_STRIDE(&video, 0) != GST_VIDEO_INFO_WIDTH(&video) * 4)
        return GST_PAD_PROBE_OK;
    const auto& picture = *static_cast<std::shared_ptr<XShmPicture>*>(data);
    if (!picture->ScalesFrameMemory()) return GST_PAD_PROBE_OK;
    const auto size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&video));
    GstBufferPool* pool = NewXShmBufferPool(picture);
    GstStructure* config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_set_params(config, caps, size, 0, 0);
    if (!gst_buffer_pool_set_config(pool, config)) {
        gst_object_unref(pool);
        return GST_PAD_PROBE_OK;
    }
    gst_query_add_allocation_pool(query, pool, size, 0, 0);
    gst_object_unref(pool);
    return GST_PAD_PROBE_HANDLED;
}

void ForgetPicture(gpointer data) { delete static_cast<std::shared_ptr<XShmPicture>*>(data); }

}  // namespace

GstBufferPool* NewXShmBufferPool(std::shared_ptr<XShmPicture> picture)
{
    auto* pool = static_cast<XShmBufferPool*>(g_object_new(xshm_buffer_pool_get_type(), nullptr));
    pool->picture = new std::shared_ptr<XShmPicture>(std::move(picture));
    // Owned by whoever takes it, as a pool from gst_buffer_pool_new() is.
    gst_object_ref_sink(pool);
    return GST_BUFFER_POOL(pool);
}

gulong OfferXShmBufferPool(GstPad* decoderOutput, std::shared_ptr<XShmPicture> picture)
{
    return gst_pad_add_probe(
        decoderOutput, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_PUSH),
        OfferPool, new std::shared_ptr<XShmPicture>(std::move(picture)), ForgetPicture);
}
