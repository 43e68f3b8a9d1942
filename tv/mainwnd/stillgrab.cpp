// The capture graph's still grab: the next frame of the preview copied out
// of the frame-grab filter's tap.
#include "tv/mainwnd/stillgrab.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/capturegraph_parts.h"
#include "grabfilter/quilbase_client.h"

#include <gst/video/video.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

// Set to 1 when a frame has been copied and cleared before each grab. The flag, mutex and signal
// are shared by the whole program because the callback is static and carries no object, so one
// grab must end before another starts.
std::atomic<int> g_bGrabDone{0};

namespace {

std::mutex g_grabMutex;
std::condition_variable g_grabSignal;

// A frame normally arrives within one frame time; a stalled stream gives up.
constexpr auto kGrabWait = std::chrono::milliseconds(1000);

// Bytes per pixel and the offset of each colour within it: in BGRx, blue is byte 0, green 1 and
// red 2 of 4.
struct PixelLayout {
    const char* format;
    int bytes;
    int red, green, blue;
};
constexpr PixelLayout kPixelLayouts[] = {
    {"RGB", 3, 0, 1, 2},  {"BGR", 3, 2, 1, 0},  {"RGBx", 4, 0, 1, 2}, {"BGRx", 4, 2, 1, 0},
    {"xRGB", 4, 1, 2, 3}, {"xBGR", 4, 3, 2, 1}, {"RGBA", 4, 0, 1, 2}, {"BGRA", 4, 2, 1, 0},
};

// Returns an entry of the static table, which stays valid after info is gone, or null for a format
// the table does not list.
const PixelLayout* LayoutOf(const GstVideoInfo& info)
{
    const char* name = gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info));
    for (const PixelLayout& layout : kPixelLayouts)
        if (name && std::strcmp(layout.format, name) == 0) return &layout;
    return nullptr;
}

}  // namespace

// Tries an existing pad first and requests one only if there is none. Which way it came is
// remembered, because only a requested pad has to be handed back to the element. Either way a
// reference is held until ReleaseInput.
bool CaptureStillGrab::TakeInput()
{
    m_input = gst_element_get_static_pad(m_filter, "CaptureIn");
    if (!m_input) {
        m_input = gst_element_request_pad_simple(m_filter, "CaptureIn");
        m_inputRequested = m_input != nullptr;
    }
    return m_input != nullptr;
}

void CaptureStillGrab::ReleaseInput()
{
    if (m_input) {
        // Handed back before our reference is dropped, while the pointer is still good. Clearing
        // the fields afterwards makes a second call harmless.
        if (m_inputRequested) gst_element_release_request_pad(m_filter, m_input);
        gst_object_unref(m_input);
        m_input = nullptr;
        m_inputRequested = false;
    }
}

void CaptureStillGrab::OnGrabDone()
{
    // Setting the flag under the mutex keeps the signal from falling between the waiter's check of
    // the flag and its going to sleep.
    std::lock_guard lock(g_grabMutex);
    g_bGrabDone = 1;
    g_grabSignal.notify_all();
}

bool CaptureStillGrab::GetStillSize(int* width, int* height) const
{
    if (!m_input) return false;
    // Null until a format has been negotiated on the pad. On every false return the outputs are
    // left untouched.
    GstCaps* caps = gst_pad_get_current_caps(m_input);
    if (!caps) return false;
    GstVideoInfo info;
    bool ok = gst_video_info_from_caps(&info, caps) && LayoutOf(info);
    gst_caps_unref(caps);
    if (!ok) return false;
    *width = GST_VIDEO_INFO_WIDTH(&info);
    *height = GST_VIDEO_INFO_HEIGHT(&info);
    return true;
}

// Points the filter at a local frame, turns its grab on, waits for the callback, turns it off and
// converts the copy into buffer, which must hold width * height * 3 bytes. The size has to match
// the negotiated one, as GetStillSize reports it.
BOOL CaptureStillGrab::GrabStill(BYTE* buffer, int width, int height)
{
    if (!buffer || !m_filter || !m_input) return FALSE;
    GstCaps* caps = gst_pad_get_current_caps(m_input);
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
        const WantFrames& want;
        explicit StillWanted(const WantFrames& w) : want(w)
        {
            if (want) want(true);
        }
        // Running in a destructor, this withdraws the request on every return below, failed ones
        // included.
        ~StillWanted()
        {
            if (want) want(false);
        }
    } wanted(m_wantFrames);
    if (QuilBaseCommand(m_filter, IID_CaptureInBuffer, frame.data(), frame.size()) != S_OK) return FALSE;
    if (QuilBaseCommand(m_filter, IID_CaptureInCallback, &CaptureStillGrab::OnGrabDone) != S_OK) return FALSE;
    // Cleared before the grab is turned on; clearing it later could wipe out a completion that had
    // already come.
    g_bGrabDone = 0;
    if (QuilBaseCommand(m_filter, IID_CaptureInGrabOn, nullptr) != S_OK) return FALSE;
    {
        std::unique_lock lock(g_grabMutex);
        // The condition returns at once if the frame came before the wait began, and ignores
        // spurious wake-ups. A timeout is not handled here, so the grab is still turned off below.
        g_grabSignal.wait_for(lock, kGrabWait, [] { return g_bGrabDone.load() == 1; });
    }
    // Off waits for a copy in progress: nothing writes into the frame after.
    HRESULT off = QuilBaseCommand(m_filter, IID_CaptureInGrabOff, nullptr);
    // The flag is read again after the switch-off, so a copy that finished just after the timeout
    // still counts.
    if (off != S_OK || g_bGrabDone.load() != 1) return FALSE;

    // Bottom-up rows of blue, green, red, as a 24-bit picture file keeps them.
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        // The source advances by its stride, since GStreamer may pad rows: RGB at width 322 has
        // 966 bytes of pixels in a 968-byte row. The target is packed and filled from the end, so
        // at height 480 source row 0 lands in row 479.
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

void CCaptureGraph::OnGrabDone() { CaptureStillGrab::OnGrabDone(); }

bool CCaptureGraph::GetStillSize(int* width, int* height) const
{
    if (m_state != GRAPH_PREVIEW) return false;
    return m_stillGrab.GetStillSize(width, height);
}

BOOL CCaptureGraph::GrabStill(BYTE* buffer, int width, int height)
{
    if (m_state != GRAPH_PREVIEW) return FALSE;
    return m_stillGrab.GrabStill(buffer, width, height);
}

void CCaptureGraph::WantStillFrames(bool wanted)
{
    // Counted rather than flagged, so each true needs its matching false. Delivery is updated
    // after the count changes, even when there is no gate.
    if (m_frameGate) {
        if (wanted)
            ++m_frameGate->stillsWanted;
        else
            --m_frameGate->stillsWanted;
    }
    UpdateFrameDelivery();
}
