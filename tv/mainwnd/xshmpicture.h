// The picture put straight into its own X window from the thread that
// decoded the frame: no trip through the user-interface thread, the
// window's backing store or its flush. A frame the decoder wrote into memory
// shared with the X server (FrameMemory) is scaled by the server, which
// reads it where it lies; any other frame is scaled here into a shared
// image the server then reads.
#pragma once

#include "tv/mainwnd/picturescale.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct xcb_connection_t;

class XShmPicture {
public:
    // nullptr where there is no X display, the server cannot share memory
    // with this process, or the screen's pixels are not 32-bit xRGB.
    // display: as $DISPLAY says, when nullptr.
    static std::unique_ptr<XShmPicture> Open(const char* display = nullptr);
    ~XShmPicture();
    XShmPicture(const XShmPicture&) = delete;
    XShmPicture& operator=(const XShmPicture&) = delete;

    // Whether the window exists and takes the screen's pixels (its depth).
    bool TakesWindow(std::uint32_t window);
    // Where the picture goes and its size in pixels; window 0 while there
    // is none.
    void SetWindow(std::uint32_t window, int width, int height);
    // Scales the frame into the window (any thread). False, having shown
    // nothing, without a window or when the server refused (the window has
    // gone, the display was lost).
    bool Show(const QImage& frame);
    // Fills the window black (before the first frame).
    void Clear();

    // Whether the server scales frames in FrameMemory itself.
    bool ScalesFrameMemory() const { return m_pictureFormat != 0; }
    // Memory of `bytes` the server reads frames from without a copy;
    // nullptr when it cannot be had. Give it back with ReleaseFrameMemory.
    std::uint8_t* FrameMemory(std::size_t bytes);
    void ReleaseFrameMemory(std::uint8_t* pixels);
    // Frames shown so far that the server scaled from FrameMemory.
    unsigned long long FramesScaledByServer();

private:
    // A piece of FrameMemory and, once a frame was shown from it, the
    // server's pixmap over it with the scaling last set.
    struct SharedFrame {
        std::uint32_t segment = 0;
        std::uint8_t* pixels = nullptr;
        std::size_t bytes = 0;
        std::uint32_t pixmap = 0;
        std::uint32_t picture = 0;
        int width = 0;
        int height = 0;
        int scaledWidth = 0;
        int scaledHeight = 0;
    };

    XShmPicture(xcb_connection_t* connection, std::uint8_t depth, std::uint32_t pictureFormat);
    bool MakeImage(int width, int height);
    void ReleaseImage();
    bool ShowShared(SharedFrame& shared, int width, int height);
    void ForgetPixmap(SharedFrame& shared);
    void DropEvents();

    std::mutex m_mutex;
    xcb_connection_t* m_connection;
    std::uint8_t m_depth;
    // The server's picture format for the screen's pixels; 0 where it
    // cannot scale (no picture extension, or no pixmaps over shared memory).
    std::uint32_t m_pictureFormat;
    std::uint32_t m_window = 0;
    std::uint32_t m_windowPicture = 0;
    std::uint32_t m_gc = 0;
    std::vector<SharedFrame> m_sharedFrames;
    unsigned long long m_scaledByServer = 0;
    int m_width = 0;
    int m_height = 0;
    // The shared image, sized as the window was when it was made.
    std::uint32_t m_segment = 0;
    std::uint8_t* m_pixels = nullptr;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    PictureScaler m_scaler;
};
