// The picture widget on a real X display (a private Xvfb): frames reach its
// own window from the streaming thread, follow it to a new parent, and come
// back after the window was covered and uncovered.
#include "tv/mainwnd/videowidget.h"

#include "testing/qt_app.h"
#include "testing/wait.h"
#include "testing/xvfb_display.h"
#include "testing/x_readback.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace std::chrono_literals;
using quil::test::WaitUntil;

// Bounds a hang only: a loaded machine, or the sanitizer build, may take
// many times longer than an idle one to get a frame through.
constexpr auto kFrameWait = 30s;

// The suite's display, stopped with the suite so that no server outlives
// the test program. Qt keeps its connection, but no event is read after the
// last case.
std::unique_ptr<quil::test::XvfbDisplay> g_display;

class VideoWidgetOnX : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_display = quil::test::StartQtOnXDisplay(quil::test::XvfbDisplay::WindowManager::None);
        if (g_display->Name().empty()) return;
        gst_init(nullptr, nullptr);
    }

    static void TearDownTestSuite() { g_display.reset(); }

    void SetUp() override
    {
        ASSERT_FALSE(g_display->Name().empty()) << g_display->Error();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_connection = xcb_connect(g_display->Name().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_connection));
    }

    void TearDown() override
    {
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
        }
        if (m_connection) xcb_disconnect(m_connection);
    }

    // A still picture with sharp edges, so a frame scaled wrongly shows.
    void Play(CVideoWidget& video)
    {
        m_pipeline = gst_parse_launch("videotestsrc name=source pattern=smpte is-live=true ! "
                                      "video/x-raw,format=BGRx,width=320,height=240,framerate=30/1 ! "
                                      "appsink name=sink sync=false max-buffers=1 drop=true",
                                      nullptr);
        ASSERT_TRUE(m_pipeline);
        GstElement* source = gst_bin_get_by_name(GST_BIN(m_pipeline), "source");
        GstElement* sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
        video.AttachSink(GST_APP_SINK(sink));
        video.OfferFrameMemory(source);
        gst_object_unref(source);
        gst_object_unref(sink);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }

    QImage ReadBack(const QWidget& widget)
    {
        return ReadBackWindow(m_connection, static_cast<std::uint32_t>(widget.winId()), widget.width(),
                              widget.height());
    }

    // The share of the window's pixels that are the frame's, scaled as the
    // widget scales it (the server may take a neighbouring column at an
    // edge, so not all of them).
    double ShareShown(const CVideoWidget& video)
    {
        const QImage shown = ReadBack(video);
        QImage expected(video.size(), QImage::Format_RGB32);
        if (shown.isNull() || !PaintFrameScaled(video.CurrentFrame(), expected, expected.rect(), expected.rect()))
            return 0;
        long same = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                same += (shown.pixel(x, y) & 0xffffff) == (expected.pixel(x, y) & 0xffffff);
        return static_cast<double>(same) / (static_cast<double>(shown.width()) * shown.height());
    }

    ::testing::AssertionResult WaitForFrames(const CVideoWidget& video, unsigned long long more)
    {
        const unsigned long long target = video.FramesShown() + more;
        return WaitUntil([&] { return video.FramesShown() >= target; }, kFrameWait, "frames reach the window");
    }

    xcb_connection_t* m_connection = nullptr;
    GstElement* m_pipeline = nullptr;
};

TEST_F(VideoWidgetOnX, FramesReachTheWidgetsWindowAndFollowItToANewParent)
{
    QWidget window;
    window.resize(400, 300);
    auto* video = new CVideoWidget(&window);
    video->setGeometry(10, 10, 300, 200);
    window.show();
    ASSERT_TRUE(video->ShowsDirectly());
    Play(*video);
    ASSERT_TRUE(WaitForFrames(*video, 3));
    // Counted frames may have gone to the window before the server mapped
    // and sized it; one of the next fills it.
    EXPECT_TRUE(WaitUntil([&] { return ShareShown(*video) > 0.97; }, kFrameWait, "the frame fills the window"));

    // As the channel preview takes the picture into its grid.
    QWidget grid;
    grid.resize(500, 400);
    grid.show();
    video->setParent(&grid);
    video->setGeometry(20, 20, 450, 340);
    video->show();
    ASSERT_TRUE(WaitForFrames(*video, 3));
    EXPECT_TRUE(WaitUntil([&] { return ShareShown(*video) > 0.97; }, kFrameWait, "the frame fills the new window"));
}

TEST_F(VideoWidgetOnX, UncoveredPictureIsPutBack)
{
    QWidget window;
    window.resize(340, 260);
    auto* video = new CVideoWidget(&window);
    video->setGeometry(0, 0, 320, 240);
    window.show();
    ASSERT_TRUE(video->ShowsDirectly());
    Play(*video);
    ASSERT_TRUE(WaitForFrames(*video, 3));
    // No more frames: only the widget's own repaint can bring it back.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    ASSERT_TRUE(WaitUntil([&] { return ShareShown(*video) > 0.97; }, kFrameWait, "the last frame fills the window"));

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const std::uint32_t cover = xcb_generate_id(m_connection);
    const std::uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, cover, screen->root, 0, 0, 1024, 768, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(m_connection, cover);
    xcb_unmap_window(m_connection, cover);
    xcb_destroy_window(m_connection, cover);
    xcb_flush(m_connection);
    EXPECT_TRUE(
        WaitUntil([&] { return ShareShown(*video) > 0.97; }, kFrameWait, "the picture is back after the cover went"));
}

}  // namespace
