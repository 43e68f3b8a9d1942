// The picture put straight into an X window, on a private Xvfb: what lands
// in the window is read back from the server and held against the
// scaling's own result.
#include "tv/mainwnd/xshmbufferpool.h"
#include "tv/mainwnd/xshmpicture.h"

#include "testing/wait.h"
#include "testing/xvfb_display.h"
#include "testing/x_readback.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Red follows the column and green the row, so a pixel taken from the
// wrong place shows by how far it is off.
QImage Gradient(int width, int height, std::uint8_t* memory = nullptr)
{
    // Given memory, the image only wraps it: rows lie width * 4 bytes apart without padding, so
    // the caller supplies width * height * 4 bytes and keeps them alive as long as the image is
    // used. Without it, QImage allocates and owns its pixels.
    QImage image = memory ? QImage(memory, width, height, width * 4, QImage::Format_RGB32)
                          : QImage(width, height, QImage::Format_RGB32);
    // At 640 columns, column 320 gets red 320 * 255 / 639 = 127 and the last one 255. The max with
    // 1 keeps a side of one pixel from dividing by zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 0x5a));
    return image;
}

// The test is one X client and the picture another, each on its own connection. The server keeps
// order only within a connection, so a step one side relies on needs a round trip, or a wait, on
// the other.
class XShmPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_display.Name().empty()) << m_display.Error();
        m_connection = xcb_connect(m_display.Name().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_connection));
        // The screen record belongs to the connection: it is not freed here and is valid until the
        // disconnect.
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_picture = XShmPicture::Open(m_display.Name().c_str());
        ASSERT_TRUE(m_picture) << "Xvfb offers shared memory and 32-bit pixels";
    }
    void TearDown() override
    {
        // The picture goes while its server still runs, since m_display is destroyed only after
        // TearDown. TearDown also runs when SetUp gave up early, so the connection may still be
        // null.
        m_picture.reset();
        if (m_connection) xcb_disconnect(m_connection);
    }

    std::uint32_t MakeWindow(int width, int height)
    {
        const std::uint32_t window = xcb_generate_id(m_connection);
        // The value mask of 0 sets no background, so the server fills in nothing that could pass
        // for a picture.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, 0, 0,
                          static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, window);
        // A round trip: the window is there before another client uses it.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return window;
    }

    QImage ReadBack(std::uint32_t window, int width, int height)
    {
        return ReadBackWindow(m_connection, window, width, height);
    }

    quil::test::XvfbDisplay m_display;
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    std::unique_ptr<XShmPicture> m_picture;
};

// Largest difference of one colour channel between two same-sized images.
int LargestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Each channel is compared by itself, so red 10 off and green 3 off count as 10, not
            // 13. Alpha is left out.
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

struct ScaleCase {
    const char* name;
    int frameWidth, frameHeight, windowWidth, windowHeight;
};

// The cases cover shrinking by a different factor each way, a plain copy, enlarging 3.2 times, and
// shrinking across (101 to 37) while enlarging down (57 to 91).
constexpr ScaleCase kScaleCases[] = {
    {"window frame inside", 640, 480, 596, 417},
    {"same size", 320, 240, 320, 240},
    {"full screen", 320, 240, 1024, 768},
    {"odd sizes", 101, 57, 37, 91},
};

TEST_F(XShmPictureTest, FramesScaledHereMatchTheScalingExactly)
{
    for (const ScaleCase& c : kScaleCases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t window = MakeWindow(c.windowWidth, c.windowHeight);
        m_picture->SetWindow(window, c.windowWidth, c.windowHeight);
        // This frame lies in QImage's own memory, not in a block from FrameMemory, which is what
        // keeps the server's scaling out of this test.
        const QImage frame = Gradient(c.frameWidth, c.frameHeight);
        ASSERT_TRUE(m_picture->Show(frame));
        QImage expected(c.windowWidth, c.windowHeight, QImage::Format_RGB32);
        ASSERT_TRUE(PaintFrameScaled(frame, expected, expected.rect(), expected.rect()));
        // A refused read gives a null image, which equals no painted one, so a missing window
        // fails here too.
        EXPECT_EQ(ReadBack(window, c.windowWidth, c.windowHeight), expected);
        xcb_destroy_window(m_connection, window);
    }
    // Checked once after the loop: one frame scaled by the server in any of the cases would show
    // in the count.
    EXPECT_EQ(m_picture->FramesScaledByServer(), 0u);
}

TEST_F(XShmPictureTest, FramesInSharedMemoryAreScaledByTheServer)
{
    ASSERT_TRUE(m_picture->ScalesFrameMemory()) << "Xvfb has the picture extension and pixmaps over shared memory";
    unsigned long long shown = 0;
    for (const ScaleCase& c : kScaleCases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t window = MakeWindow(c.windowWidth, c.windowHeight);
        m_picture->SetWindow(window, c.windowWidth, c.windowHeight);
        // Four bytes a pixel, so 640 x 480 asks for 1,228,800 bytes. The gradient is then drawn
        // right into this block; a frame copied elsewhere would no longer lie in shared memory.
        std::uint8_t* memory = m_picture->FrameMemory(static_cast<std::size_t>(c.frameWidth) * c.frameHeight * 4);
        ASSERT_NE(memory, nullptr);
        const QImage frame = Gradient(c.frameWidth, c.frameHeight, memory);
        ASSERT_TRUE(m_picture->Show(frame));
        // The count runs on across the windows. Each case shows its frame twice, once here and
        // once after the size change, so this line expects 1, 3, 5 and 7 in turn.
        EXPECT_EQ(m_picture->FramesScaledByServer(), ++shown);
        // The server's fixed-point steps may take the neighbouring pixel at
        // a boundary: one column or row off, never more.
        QImage expected(c.windowWidth, c.windowHeight, QImage::Format_RGB32);
        ASSERT_TRUE(PaintFrameScaled(frame, expected, expected.rect(), expected.rect()));
        // The smaller side has the steepest gradient. For 101 x 57 a row differs from the next by
        // 255 / 56, which is 4 in whole numbers, and the 1 added covers the steps of 5; for 640 x
        // 480 the limit is 1.
        const int oneStep = 255 / std::min(c.frameWidth - 1, c.frameHeight - 1) + 1;
        EXPECT_LE(LargestDifference(ReadBack(window, c.windowWidth, c.windowHeight), expected), oneStep);
        // The window's size changes: the same memory is scaled anew.
        m_picture->SetWindow(window, c.windowWidth / 2 + 1, c.windowHeight / 2 + 1);
        ASSERT_TRUE(m_picture->Show(frame));
        // The X window itself keeps its size; only the picture is told a smaller one, 299 x 209
        // for the first case. It must land in the top-left corner, the part that is read back.
        QImage half(c.windowWidth / 2 + 1, c.windowHeight / 2 + 1, QImage::Format_RGB32);
        ASSERT_TRUE(PaintFrameScaled(frame, half, half.rect(), half.rect()));
        EXPECT_LE(LargestDifference(ReadBack(window, half.width(), half.height()), half), oneStep);
        ++shown;
        // Given back only after the last Show and comparison, as frame still points into this
        // block and must not be read from here on.
        m_picture->ReleaseFrameMemory(memory);
        xcb_destroy_window(m_connection, window);
    }
}

TEST_F(XShmPictureTest, NoWindowOrAGoneOneShowsNothingAndANewOneWorks)
{
    const QImage frame = Gradient(64, 48);
    EXPECT_FALSE(m_picture->Show(frame)) << "no window yet";
    const std::uint32_t gone = MakeWindow(64, 48);
    m_picture->SetWindow(gone, 64, 48);
    xcb_destroy_window(m_connection, gone);
    // Waits until the server has carried out the destroy; otherwise Show, on the other connection,
    // could still find the window there.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    EXPECT_FALSE(m_picture->Show(frame)) << "the window was destroyed";
    EXPECT_FALSE(m_picture->TakesWindow(gone));

    const std::uint32_t window = MakeWindow(64, 48);
    EXPECT_TRUE(m_picture->TakesWindow(window));
    m_picture->SetWindow(window, 64, 48);
    EXPECT_TRUE(m_picture->Show(frame));
    // Frame and window have the same size, so the frame itself is the expected picture.
    EXPECT_EQ(ReadBack(window, 64, 48), frame);
    // The fill is not waited for: the server may take this test's read
    // before the picture's request on its own connection.
    m_picture->Clear();
    QImage black(64, 48, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_TRUE(quil::test::WaitUntil([&] { return ReadBack(window, 64, 48) == black; }, std::chrono::seconds(5),
                                      "the window is black"));
    // Window 0 stands for none and brings back the state before the first SetWindow, in which Show
    // fails.
    m_picture->SetWindow(0, 0, 0);
    EXPECT_FALSE(m_picture->Show(frame));
}

// Needs no Xvfb and so no fixture: a display number without a server must give a null pointer.
TEST(XShmPictureOpen, NoServerThereGivesNone) { EXPECT_FALSE(XShmPicture::Open(":65000")); }

// A source asking for buffers gets the pool offered on its output; every
// frame then lies in memory the server shares, shown with no copy here.
TEST_F(XShmPictureTest, OfferedPoolPutsDecodedFramesInSharedMemory)
{
    gst_init(nullptr, nullptr);
    // The pool's offer takes a shared picture, so ownership moves out of the fixture, whose
    // TearDown then finds m_picture empty.
    std::shared_ptr<XShmPicture> picture = std::move(m_picture);
    const std::uint32_t window = MakeWindow(160, 120);
    picture->SetWindow(window, 160, 120);
    GstElement* pipeline =
        gst_parse_launch("videotestsrc name=source num-buffers=5 ! video/x-raw,format=BGRx,width=320,height=240 ! "
                         "appsink name=sink sync=false",
                         nullptr);
    ASSERT_TRUE(pipeline);
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    GstPad* output = gst_element_get_static_pad(source, "src");
    // The offer must be in place before the pipeline plays, because the source settles where its
    // buffers come from when it starts.
    OfferXShmBufferPool(output, picture);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    int frames = 0;
    // The pull blocks until a frame arrives and returns null at the end of the stream, which
    // num-buffers=5 brings after the fifth frame.
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink))) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
        // Wraps the mapped bytes without copying, so Show sees the buffer's own address. It has to
        // be shown before the unmap below.
        const QImage frame(map.data, 320, 240, 320 * 4, QImage::Format_RGB32);
        EXPECT_TRUE(picture->Show(frame));
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
        ++frames;
    }
    EXPECT_EQ(frames, 5);
    // Equal to the number of frames pulled: each one lay in the offered memory, and none took the
    // other path.
    EXPECT_EQ(picture->FramesScaledByServer(), 5u);
    // The pipeline must be stopped before its last reference goes. The pad and both elements were
    // fetched with references of their own, released one by one.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(output);
    gst_object_unref(source);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
}

}  // namespace
