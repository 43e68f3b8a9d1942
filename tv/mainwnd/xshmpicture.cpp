#include "tv/mainwnd/xshmpicture.h"

#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr std::uint8_t kDepth = 24;

// The screen's pixels are 32-bit little-endian words 0x00RRGGBB: the layout
// the decoder writes (BGRx bytes) and the picture scales, with no
// conversion on the way.
bool TakesXrgb32(const xcb_setup_t* setup, const xcb_screen_t* screen)
{
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || screen->root_depth != kDepth) return false;
    bool words = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == kDepth) words = it.data->bits_per_pixel == 32;
    if (!words) return false;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem; xcb_depth_next(&depth)) {
        if (depth.data->depth != kDepth) continue;
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual)) {
            const xcb_visualtype_t* v = visual.data;
            if (v->visual_id != screen->root_visual) continue;
            return v->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v->red_mask == 0xff0000 && v->green_mask == 0xff00 &&
                   v->blue_mask == 0xff;
        }
    }
    return false;
}

// The picture format of the screen's pixels, for the server to scale a
// frame lying in shared memory into the window: the picture extension with
// transforms (0.6), and pixmaps over shared memory. 0 where either is
// missing.
std::uint32_t ScreenPictureFormat(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(connection, &xcb_render_id);
    if (!render || !render->present) return 0;
    xcb_shm_query_version_reply_t* shm =
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr);
    const bool sharedPixmaps = shm && shm->shared_pixmaps && shm->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
    std::free(shm);
    xcb_render_query_version_reply_t* version =
        xcb_render_query_version_reply(connection, xcb_render_query_version(connection, 0, 11), nullptr);
    const bool transforms = version && (version->major_version > 0 || version->minor_version >= 6);
    std::free(version);
    if (!sharedPixmaps || !transforms) return 0;
    xcb_render_query_pict_formats_reply_t* formats =
        xcb_render_query_pict_formats_reply(connection, xcb_render_query_pict_formats(connection), nullptr);
    if (!formats) return 0;
    std::uint32_t found = 0;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem && !found;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t* f = it.data;
        const xcb_render_directformat_t& d = f->direct;
        if (f->type == XCB_RENDER_PICT_TYPE_DIRECT && f->depth == kDepth && d.red_shift == 16 && d.red_mask == 0xff &&
            d.green_shift == 8 && d.green_mask == 0xff && d.blue_shift == 0 && d.blue_mask == 0xff && d.alpha_mask == 0)
            found = f->id;
    }
    std::free(formats);
    return found;
}

bool Succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::free(error);
        return false;
    }
    return true;
}

// A segment only this user may attach, marked for removal as soon as the
// server holds it, so nothing outlives the two processes.
struct SharedImage {
    std::uint32_t segment = 0;
    std::uint8_t* pixels = nullptr;
};

// readOnly: the server only reads it (an image put from it); a pixmap over
// it needs it writable.
SharedImage AttachImage(xcb_connection_t* connection, std::size_t bytes, bool readOnly)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return {};
    void* address = shmat(id, nullptr, 0);
    SharedImage image;
    if (address != reinterpret_cast<void*>(-1)) {
        const std::uint32_t segment = xcb_generate_id(connection);
        if (Succeeded(connection,
                      xcb_shm_attach_checked(connection, segment, static_cast<std::uint32_t>(id), readOnly)))
            image = {segment, static_cast<std::uint8_t*>(address)};
        else
            shmdt(address);
    }
    shmctl(id, IPC_RMID, nullptr);
    return image;
}

// The server lets the segment go, then this process: the memory goes with
// the last of the two.
void DetachImage(xcb_connection_t* connection, const SharedImage& image)
{
    xcb_shm_detach(connection, image.segment);
    xcb_flush(connection);
    shmdt(image.pixels);
}

}  // namespace

std::unique_ptr<XShmPicture> XShmPicture::Open(const char* display)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    bool usable = screens.rem && shm && shm->present && TakesXrgb32(setup, screens.data);
    // A server on another machine, or in another IPC namespace, cannot
    // attach this process's memory: try it once with a small segment.
    if (usable) {
        const SharedImage probe = AttachImage(connection, 4096, true);
        usable = probe.pixels != nullptr;
        if (usable) DetachImage(connection, probe);
    }
    if (!usable) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<XShmPicture>(new XShmPicture(connection, kDepth, ScreenPictureFormat(connection)));
}

XShmPicture::XShmPicture(xcb_connection_t* connection, std::uint8_t depth, std::uint32_t pictureFormat)
    : m_connection(connection), m_depth(depth), m_pictureFormat(pictureFormat)
{
}

// A pool gives its memory back before this goes (its buffers hold this
// object); memory a caller never gave back is let go here.
XShmPicture::~XShmPicture()
{
    std::lock_guard lock(m_mutex);
    ReleaseImage();
    for (SharedFrame& shared : m_sharedFrames) {
        ForgetPixmap(shared);
        DetachImage(m_connection, {shared.segment, shared.pixels});
    }
    if (m_gc) xcb_free_gc(m_connection, m_gc);
    if (m_windowPicture) xcb_render_free_picture(m_connection, m_windowPicture);
    xcb_disconnect(m_connection);
}

bool XShmPicture::TakesWindow(std::uint32_t window)
{
    std::lock_guard lock(m_mutex);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
    const bool takes = geometry && geometry->depth == m_depth;
    std::free(geometry);
    return takes;
}

void XShmPicture::SetWindow(std::uint32_t window, int width, int height)
{
    std::lock_guard lock(m_mutex);
    m_width = window ? width : 0;
    m_height = window ? height : 0;
    if (window == m_window) return;
    if (m_gc) xcb_free_gc(m_connection, m_gc);
    if (m_windowPicture) xcb_render_free_picture(m_connection, m_windowPicture);
    m_gc = m_windowPicture = 0;
    m_window = window;
    if (window) {
        m_gc = xcb_generate_id(m_connection);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(m_connection, m_gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        if (m_pictureFormat) {
            m_windowPicture = xcb_generate_id(m_connection);
            xcb_render_create_picture(m_connection, m_windowPicture, window, m_pictureFormat, 0, nullptr);
        }
    }
    xcb_flush(m_connection);
    DropEvents();
}

bool XShmPicture::Show(const QImage& frame)
{
    std::lock_guard lock(m_mutex);
    if (!m_window || m_width <= 0 || m_height <= 0 || xcb_connection_has_error(m_connection)) return false;
    // A frame in shared memory, rows packed as a pixmap's: the server
    // scales it where it lies.
    if (m_windowPicture && frame.format() == QImage::Format_RGB32 && frame.bytesPerLine() == frame.width() * 4) {
        const std::uint8_t* bits = frame.constBits();
        const auto shared = std::find_if(m_sharedFrames.begin(), m_sharedFrames.end(),
                                         [bits](const SharedFrame& s) { return s.pixels == bits; });
        if (shared != m_sharedFrames.end() && static_cast<std::size_t>(frame.sizeInBytes()) <= shared->bytes)
            return ShowShared(*shared, frame.width(), frame.height());
    }
    if (!MakeImage(m_width, m_height)) return false;
    QImage store(m_pixels, m_imageWidth, m_imageHeight, m_imageWidth * 4, QImage::Format_RGB32);
    const QRect whole = store.rect();
    if (!m_scaler.Paint(frame, store, whole, whole) &&
        !m_scaler.Paint(frame.convertToFormat(QImage::Format_RGB32), store, whole, whole))
        return false;
    // The check waits until the server has taken the image, so the next
    // frame may be scaled into the same memory.
    const auto width = static_cast<std::uint16_t>(m_imageWidth);
    const auto height = static_cast<std::uint16_t>(m_imageHeight);
    const bool shown = Succeeded(m_connection, xcb_shm_put_image_checked(m_connection, m_window, m_gc, width, height, 0,
                                                                         0, width, height, 0, 0, m_depth,
                                                                         XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_segment, 0));
    DropEvents();
    return shown;
}

void XShmPicture::Clear()
{
    std::lock_guard lock(m_mutex);
    if (!m_window || !m_gc) return;
    const std::uint32_t black = 0;
    xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &black);
    const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(m_width), static_cast<std::uint16_t>(m_height)};
    xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &all);
    xcb_flush(m_connection);
    DropEvents();
}

bool XShmPicture::ShowShared(SharedFrame& shared, int width, int height)
{
    if (width > 0xffff || height > 0xffff || m_width > 0xffff || m_height > 0xffff) return false;
    if (!shared.pixmap || shared.width != width || shared.height != height) {
        ForgetPixmap(shared);
        shared.pixmap = xcb_generate_id(m_connection);
        xcb_shm_create_pixmap(m_connection, shared.pixmap, m_window, static_cast<std::uint16_t>(width),
                              static_cast<std::uint16_t>(height), m_depth, shared.segment, 0);
        shared.picture = xcb_generate_id(m_connection);
        xcb_render_create_picture(m_connection, shared.picture, shared.pixmap, m_pictureFormat, 0, nullptr);
        shared.width = width;
        shared.height = height;
    }
    if (shared.scaledWidth != m_width || shared.scaledHeight != m_height) {
        // The transform takes a window point to the frame's: each window
        // pixel takes the frame pixel under its centre, as the scaling done
        // here does.
        const auto ratio = [](int from, int to) {
            return static_cast<xcb_render_fixed_t>((static_cast<long long>(from) << 16) / to);
        };
        const xcb_render_transform_t scale{ratio(width, m_width), 0, 0, 0, ratio(height, m_height), 0, 0, 0, 1 << 16};
        xcb_render_set_picture_transform(m_connection, shared.picture, scale);
        shared.scaledWidth = m_width;
        shared.scaledHeight = m_height;
    }
    // The check waits until the server has read the frame, so the decoder
    // may write the memory again once its buffer comes back.
    const bool shown =
        Succeeded(m_connection,
                  xcb_render_composite_checked(m_connection, XCB_RENDER_PICT_OP_SRC, shared.picture, XCB_NONE,
                                               m_windowPicture, 0, 0, 0, 0, 0, 0, static_cast<std::uint16_t>(m_width),
                                               static_cast<std::uint16_t>(m_height)));
    DropEvents();
    if (shown) ++m_scaledByServer;
    return shown;
}

void XShmPicture::ForgetPixmap(SharedFrame& shared)
{
    if (shared.picture) xcb_render_free_picture(m_connection, shared.picture);
    if (shared.pixmap) xcb_free_pixmap(m_connection, shared.pixmap);
    shared.picture = shared.pixmap = 0;
    shared.width = shared.height = shared.scaledWidth = shared.scaledHeight = 0;
}

unsigned long long XShmPicture::FramesScaledByServer()
{
    std::lock_guard lock(m_mutex);
    return m_scaledByServer;
}

std::uint8_t* XShmPicture::FrameMemory(std::size_t bytes)
{
    std::lock_guard lock(m_mutex);
    if (!m_pictureFormat || xcb_connection_has_error(m_connection)) return nullptr;
    const SharedImage image = AttachImage(m_connection, bytes, false);
    if (!image.pixels) return nullptr;
    SharedFrame shared;
    shared.segment = image.segment;
    shared.pixels = image.pixels;
    shared.bytes = bytes;
    m_sharedFrames.push_back(shared);
    return image.pixels;
}

void XShmPicture::ReleaseFrameMemory(std::uint8_t* pixels)
{
    std::lock_guard lock(m_mutex);
    const auto shared = std::find_if(m_sharedFrames.begin(), m_sharedFrames.end(),
                                     [pixels](const SharedFrame& s) { return s.pixels == pixels; });
    if (shared == m_sharedFrames.end()) return;
    ForgetPixmap(*shared);
    DetachImage(m_connection, {shared->segment, shared->pixels});
    m_sharedFrames.erase(shared);
    DropEvents();
}

bool XShmPicture::MakeImage(int width, int height)
{
    if (m_pixels && width == m_imageWidth && height == m_imageHeight) return true;
    ReleaseImage();
    const SharedImage image = AttachImage(m_connection, static_cast<std::size_t>(width) * height * 4, true);
    if (!image.pixels) return false;
    m_segment = image.segment;
    m_pixels = image.pixels;
    m_imageWidth = width;
    m_imageHeight = height;
    return true;
}

void XShmPicture::ReleaseImage()
{
    if (!m_pixels) return;
    DetachImage(m_connection, {m_segment, m_pixels});
    m_pixels = nullptr;
    m_segment = 0;
    m_imageWidth = m_imageHeight = 0;
}

// Errors of requests nobody waits for (a window gone before its context
// was made) arrive as events; nothing here needs them.
void XShmPicture::DropEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) std::free(event);
}
