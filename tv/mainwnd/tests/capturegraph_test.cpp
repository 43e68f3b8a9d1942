/*
 * Drives a capture graph over test devices and elements, then checks the routine that paints a
 * scaled frame into an image. The graph tests follow the order the graph needs: the devices are
 * listed, FindCaptureDevice picks the source, BuildPreviewGraph makes a layout around it, and an
 * owner window with a position gives the picture a place. Frames then flow from the source to the
 * video widget while the test serves the event loop. Failures are read from the inherited message
 * list, compared whole, so an extra or a repeated message fails a test too. The painting tests
 * need no pipeline: they number the pixels of a frame and look up where each painted one came
 * from.
 */
#include "tv/mainwnd/capturegraph.h"

#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/qt_app.h"
#include "testing/wait.h"
#include "tv/mainwnd/tests/testdevices.h"
#include "tv/mainwnd/videowidget.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bounds a hang only: a loaded machine or the sanitizer build may take many
// times longer than an idle one.
constexpr auto kHangLimit = std::chrono::seconds(30);

// Discovery goes by this exact name, so the near misses in the discovery test are variations of
// it.
const TestDeviceSpec kBox{"QuilTV USB Capture", "Video/Source"};
const TestDeviceSpec kMicrophone{"Test microphone", "Audio/Source"};

// A graph made in a test body is destroyed before the fixture's members, so the element supplier
// it points to outlives it.
class CaptureGraphTest : public quil::test::WindowTest {
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the one of the base class, which therefore has to be called
        // by name.
        WindowTest::SetUpTestSuite();
        RegisterTestDeviceProvider();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // TearDown unsets the variable while the folder still exists; the folder goes with the
        // fixture just after, so the variable never names a deleted one.
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        SetTestDevices({kBox, kMicrophone});
    }
    void TearDown() override { unsetenv("MORVIX_WINDIR"); }

    // Serves the event loop until the picture shows a frame. The limit
    // bounds a hang only: a loaded machine may take many times longer.
    static bool WaitForFrames(CVideoWidget* video, unsigned long long count)
    {
        // A missing widget gives false at once instead of waiting out the limit. The count is a
        // total, not a number of new frames: a caller that wants one more frame passes the total
        // it has read plus one.
        return video && quil::test::WaitUntil([&] { return video->FramesShown() >= count; }, kHangLimit,
                                              "the picture shows the frames");
    }

    static bool InPipeline(CCaptureGraph& graph, GstElement* element)
    {
        return element && GST_OBJECT_PARENT(element) == GST_OBJECT(graph.Pipeline());
    }

    QTemporaryDir dir;
    TestCaptureElements elements;
};

TEST_F(CaptureGraphTest, DiscoveryTakesOnlyTheExactNameAndTheFirstMatch)
{
    // Three near misses come first: another case, a longer name and a shorter one. The exact name
    // then stands at positions 3 and 4 counted from zero, so "device-3" below proves both the
    // exact match and the choice of the first.
    SetTestDevices({{"quiltv usb capture", "Video/Source"},
                    {"QuilTV USB Capture 2", "Video/Source"},
                    {"QuilTV USB Captur", "Video/Source"},
                    kBox,
                    kBox,
                    kMicrophone});
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    EXPECT_TRUE(messages.empty());
    ASSERT_NE(graph.GetCaptureFilter(), nullptr);
    // The name is returned as a copy that the caller has to free.
    gchar* name = gst_object_get_name(GST_OBJECT(graph.GetCaptureFilter()));
    EXPECT_STREQ(name, "device-3");
    g_free(name);
    EXPECT_TRUE(graph.HasAudioDevice());
    EXPECT_EQ(graph.GetState(), GRAPH_NONE);

    // A second discovery is refused and changes nothing.
    GstElement* before = graph.GetCaptureFilter();
    EXPECT_FALSE(graph.FindCaptureDevice());
    EXPECT_EQ(graph.GetCaptureFilter(), before);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CaptureGraphTest, NoAudioDeviceIsFine)
{
    SetTestDevices({kBox});
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    EXPECT_FALSE(graph.HasAudioDevice());
}

TEST_F(CaptureGraphTest, NoDeviceShowsItsMessageAndKeepsNothing)
{
    // The microphone is there on purpose: without the box, discovery must not keep the sound
    // device it could have found.
    SetTestDevices({{"Some webcam", "Video/Source"}, kMicrophone});
    CCaptureGraph graph(&elements);
    EXPECT_FALSE(graph.FindCaptureDevice());
    EXPECT_EQ(messages, std::vector<std::string>{"Can not get USB Capture device."});
    EXPECT_EQ(graph.GetCaptureFilter(), nullptr);
    EXPECT_FALSE(graph.HasAudioDevice());
    EXPECT_EQ(graph.Pipeline(), nullptr);
}

TEST_F(CaptureGraphTest, MissingElementsShowTheirMessage)
{
    // Each pair holds the one factory that is withheld and the only message expected for it. The
    // file elements are in the list as well, so discovery fails without them even though no
    // recording is asked for.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"quilbase", "Can not get QuilBase Filter."},
        {"appsink", "Can not get Video Renderer filter."},
        {"videoconvert", "Can not get Color Space Converter filter."},
        {"tee", "Can not get Infinite Pin Tee filter."},
        {"hjpgdec", "Can not get AVI Decompressor filter."},
        {"avimux", "Can not get AVI Mux filter."},
        {"filesink", "Can not get File Writer filter."},
    };
    for (const auto& [factory, text] : cases) {
        // Without this, the texts of earlier rounds would still be in the list and the comparison
        // with a single message would fail from the second round on.
        messages.clear();
        TestCaptureElements broken;
        broken.missing = {factory};
        CCaptureGraph graph(&broken);
        EXPECT_FALSE(graph.FindCaptureDevice()) << factory;
        EXPECT_EQ(messages, std::vector<std::string>{text});
        EXPECT_EQ(graph.GetCaptureFilter(), nullptr);
        EXPECT_EQ(graph.Pipeline(), nullptr);
    }
}

TEST_F(CaptureGraphTest, PreviewShowsFramesOnceTheOwnerPlacesThePicture)
{
    // Declared before the graph and so destroyed after it: the picture is a child of this window,
    // and a parent deletes its children.
    QWidget owner;
    owner.resize(640, 480);
    owner.show();
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
    EXPECT_EQ(graph.GetState(), GRAPH_PREVIEW);
    QWidget* video = graph.SetOwnerWindow(&owner);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->parentWidget(), &owner);
    EXPECT_EQ(video->size(), QSize(0, 0));  // no size until placed
    graph.SetWindowPosition(22, 31, 596, 417);
    EXPECT_EQ(video->geometry(), QRect(22, 31, 596, 417));
    ASSERT_TRUE(WaitForFrames(graph.VideoWidget(), 2));
    EXPECT_EQ(graph.VideoWidget()->CurrentFrame().size(), QSize(320, 240));
    graph.ShowVideo(FALSE);
    EXPECT_FALSE(video->isVisible());
    graph.ShowVideo(TRUE);
    EXPECT_TRUE(video->isVisible());
    int presses = 0;
    graph.SetVideoMouseHandler([&presses](QMouseEvent*) { ++presses; });
    ASSERT_TRUE(graph.VideoWidget()->onMousePress);
    // The handler does not look at its event, so a null one is enough to count a press.
    graph.VideoWidget()->onMousePress(nullptr);

    // A rebuild at another size replaces the preview; the new picture
    // answers presses as the old one did.
    ASSERT_TRUE(graph.BuildPreviewGraph(640, 480));
    EXPECT_EQ(graph.GetState(), GRAPH_PREVIEW);
    ASSERT_TRUE(graph.VideoWidget()->onMousePress);
    graph.VideoWidget()->onMousePress(nullptr);
    // One press on each picture: the handler was set only once, before the rebuild, so the second
    // press counts only if it was carried over.
    EXPECT_EQ(presses, 2);
    graph.SetWindowPosition(0, 0, 640, 480);
    ASSERT_TRUE(WaitForFrames(graph.VideoWidget(), 1));
    EXPECT_EQ(graph.VideoWidget()->CurrentFrame().size(), QSize(640, 480));
    EXPECT_TRUE(messages.empty());
}

// Counts the buffers that cross a pad.
struct PadCounter {
    // Takes over the caller's reference to the pad, as gst_element_get_static_pad returns it. The
    // probe is given the address of this object, which must therefore stay where it is while the
    // probe is installed.
    explicit PadCounter(GstPad* pad) : m_pad(pad)
    {
        m_probe = gst_pad_add_probe(m_pad, GST_PAD_PROBE_TYPE_BUFFER, Count, this, nullptr);
    }
    ~PadCounter()
    {
        // The probe is removed while the reference still keeps the pad alive; the other way round,
        // the pad could already be gone.
        gst_pad_remove_probe(m_pad, m_probe);
        gst_object_unref(m_pad);
    }
    static GstPadProbeReturn Count(GstPad*, GstPadProbeInfo*, gpointer self)
    {
        ++static_cast<PadCounter*>(self)->buffers;
        // Lets the buffer go on, so that counting does not change the flow being measured.
        return GST_PAD_PROBE_OK;
    }
    GstPad* m_pad;
    gulong m_probe;
    // Atomic because the probe runs on the thread that pushes the buffers while the test reads the
    // count on its own. It is zero before the constructor's body installs the probe.
    std::atomic<int> buffers{0};
};

// Finds a direct child of the pipeline by the factory that made it: null if there is none, the
// last one met if there are several. The result carries no reference of its own and is good only
// as long as the pipeline keeps the element.
GstElement* ElementOfFactory(GstElement* pipeline, const char* factoryName)
{
    GstElement* found = nullptr;
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        // An element that was not made by a factory has none to compare, hence the test for null.
        if (factory && std::string(GST_OBJECT_NAME(factory)) == factoryName) found = element;
        // Drops the reference the iterator put in the value and readies the value for the next
        // element.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

TEST_F(CaptureGraphTest, HiddenPictureDecodesNothingAndShowingItAgainResumes)
{
    QWidget owner;
    owner.resize(320, 240);
    owner.show();
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
    graph.SetOwnerWindow(&owner);
    graph.SetWindowPosition(0, 0, 320, 240);
    ASSERT_TRUE(WaitForFrames(graph.VideoWidget(), 1));

    // Hidden before the counters are attached, so the frames decoded while the picture was visible
    // are not counted.
    graph.ShowVideo(FALSE);
    // The stand-in decoder is an identity element.
    PadCounter decoded(gst_element_get_static_pad(ElementOfFactory(graph.Pipeline(), "identity"), "sink"));
    PadCounter captured(gst_element_get_static_pad(graph.GetCaptureFilter(), "src"));
    // Gives the decoder's count its meaning: a low count proves the gate only if frames kept
    // arriving, here ten captured against one decoded at most.
    EXPECT_TRUE(quil::test::WaitUntil([&] { return captured.buffers >= 10; }, kHangLimit, "ten frames are captured"));
    ASSERT_GE(captured.buffers, 10) << "the source stopped while the picture was hidden";
    EXPECT_LE(decoded.buffers, 1);  // at most the one already past the gate

    // The total goes on from before the picture was hidden, so only a frame beyond it shows that
    // the picture has resumed. With 7 shown, the wait is for 8.
    const unsigned long long shown = graph.VideoWidget()->FramesShown();
    graph.ShowVideo(TRUE);
    EXPECT_TRUE(WaitForFrames(graph.VideoWidget(), shown + 1));
}

TEST_F(CaptureGraphTest, ConverterIsLeftOutOnlyWithTroubleCheckOnA32BitDisplay)
{
    // The value "2" is there to show that only an exact "1" turns the check on, not just anything
    // other than zero.
    for (const char* value : {"0", "1", "2"}) {
        // Written before the graph is made, so the graph finds the value at whatever step it reads
        // the setting.
        WritePrivateProfileString("VGA", "TROUBLE CHECK", value, "MORVIX2K.ini");
        CCaptureGraph graph(&elements);
        ASSERT_TRUE(graph.FindCaptureDevice());
        ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
        GstElement* converter = nullptr;
        GstIterator* it = gst_bin_iterate_elements(GST_BIN(graph.Pipeline()));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* element = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* factory = gst_element_get_factory(element);
            if (factory && std::string(GST_OBJECT_NAME(factory)) == "videoconvert") converter = element;
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        // The expectation follows the display the test runs on: where it is not a 32-bit one, the
        // converter must be present for "1" too.
        bool direct = std::string(value) == "1" && graph.IsDisplay32Bit();
        EXPECT_EQ(converter == nullptr, direct) << value;
        EXPECT_EQ(graph.IsTroubleCheckOn(), std::string(value) == "1");
    }
}

TEST_F(CaptureGraphTest, FailedBuildReleasesEverythingAndLaterCallsDoNothing)
{
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    // A width of zero makes the build fail after a successful discovery, so there is a device to
    // be given up.
    EXPECT_FALSE(graph.BuildPreviewGraph(0, 240));
    EXPECT_EQ(messages, std::vector<std::string>{"Can not create Graph Builder."});
    EXPECT_EQ(graph.GetState(), GRAPH_NONE);
    EXPECT_EQ(graph.GetCaptureFilter(), nullptr);
    EXPECT_EQ(graph.Pipeline(), nullptr);

    QWidget owner;
    EXPECT_EQ(graph.SetOwnerWindow(&owner), nullptr);
    graph.SetWindowPosition(0, 0, 10, 10);
    graph.ShowVideo(TRUE);
    // The size is valid this time; the build still fails because the failed one gave up the source
    // as well, and no new discovery has been made.
    EXPECT_FALSE(graph.BuildPreviewGraph(320, 240));
    EXPECT_EQ(graph.GetState(), GRAPH_NONE);
    // Tearing down a graph that holds nothing must do no harm.
    graph.Teardown();
}

TEST_F(CaptureGraphTest, PipelineTroubleReachesTheOwnerOnItsOwnThread)
{
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
    int notified = 0;
    // Called while the test waits below. The thread check is inside the callback because only
    // there can it be seen which thread makes the call.
    graph.SetNotify([&] {
        EXPECT_EQ(QThread::currentThread(), QApplication::instance()->thread());
        ++notified;
    });
    // A source that fails, as an unplugged box would, posts from its own thread.
    std::thread streaming([&] {
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "device gone");
        // Posting takes over the message, and the message has its own copy of the error, so only
        // the error is left to free here.
        gst_element_post_message(graph.GetCaptureFilter(),
                                 gst_message_new_error(GST_OBJECT(graph.GetCaptureFilter()), error, nullptr));
        g_error_free(error);
    });
    streaming.join();
    // At least one call, not exactly one: the running pipeline may have more to tell than this
    // error.
    EXPECT_TRUE(quil::test::WaitUntil([&] { return notified >= 1; }, kHangLimit, "the graph tells of the error"));
    std::vector<std::string> events = graph.TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "error: device gone");
    // Taking the events empties the list, so each is handed out once.
    EXPECT_TRUE(graph.TakeEvents().empty());
}

// What the pipeline says on its bus is released once handled: a message
// kept alive keeps its element, so each rebuilt layout (and each recording)
// stayed in memory until the program ended.
TEST_F(CaptureGraphTest, HandledMessagesAndRebuiltLayoutsAreReleased)
{
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
    // The functions capture nothing, so they fit a plain function pointer. Each returns a new
    // message whose only reference belongs to the caller.
    struct Case {
        const char* name;
        GstMessage* (*make)(GstObject* source);
    };
    const Case cases[] = {
        {"element message",
         [](GstObject* source) { return gst_message_new_element(source, gst_structure_new_empty("probe")); }},
        {"state change",
         [](GstObject* source) {
             return gst_message_new_state_changed(source, GST_STATE_READY, GST_STATE_PAUSED, GST_STATE_VOID_PENDING);
         }},
        {"error", [](GstObject* source) {
             GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "probe");
             GstMessage* message = gst_message_new_error(source, error, nullptr);
             g_error_free(error);
             return message;
         }}};
    for (const Case& c : cases) {
        bool released = false;
        GstMessage* message = c.make(GST_OBJECT(graph.GetCaptureFilter()));
        // Sets the flag at the moment the message is freed, without keeping it alive as a real
        // reference would.
        gst_mini_object_weak_ref(
            GST_MINI_OBJECT(message), [](gpointer flag, GstMiniObject*) { *static_cast<bool*>(flag) = true; },
            &released);
        gst_element_post_message(graph.GetCaptureFilter(), message);
        // Checked straight after posting, with no event loop served in between: the message has to
        // be handled and released within the call that posts it. One put aside for later would
        // still be alive here.
        EXPECT_TRUE(released) << c.name;
    }
    // Clears what the messages above left behind.
    graph.TakeEvents();

    // The pieces of a layout that was rebuilt are gone, not kept by the
    // messages their state changes posted.
    // The element behind the source: made anew for every layout.
    GstPad* sourceOut = gst_element_get_static_pad(graph.GetCaptureFilter(), "src");
    ASSERT_NE(sourceOut, nullptr);
    GstPad* next = gst_pad_get_peer(sourceOut);
    gst_object_unref(sourceOut);
    ASSERT_NE(next, nullptr);
    // Reached through the pads, from the source's output to the input linked to it and on to the
    // element that owns that input. Each step returns a reference that is dropped again, or the
    // test itself would keep the element alive.
    GstElement* sourceCaps = gst_pad_get_parent_element(next);
    gst_object_unref(next);
    ASSERT_NE(sourceCaps, nullptr);
    gst_object_unref(sourceCaps);  // the pipeline holds it
    bool finalized = false;
    g_object_weak_ref(
        G_OBJECT(sourceCaps), [](gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }, &finalized);
    // The same size as before, so this also shows that a rebuild makes new pieces even when
    // nothing about the layout changes.
    ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
    EXPECT_TRUE(finalized);
}

TEST_F(CaptureGraphTest, TeardownStopsThePictureAndReleasesTheDevice)
{
    QWidget owner;
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
    graph.SetOwnerWindow(&owner);
    // Turns null when the widget is deleted, which a plain pointer could not show.
    QPointer<QWidget> video = graph.VideoWidget();
    graph.Teardown();
    EXPECT_TRUE(video.isNull());
    EXPECT_EQ(graph.GetState(), GRAPH_NONE);
    EXPECT_EQ(graph.GetCaptureFilter(), nullptr);
    // Queued frames of the stopped pipeline reach nothing.
    QApplication::processEvents();
    EXPECT_TRUE(owner.findChildren<CVideoWidget*>().isEmpty());
}

// A frame whose every pixel tells where it came from (column in the low
// bits, row above), so a painted pixel shows which source pixel it took.
QImage NumberedFrame(int width, int height)
{
    // The column takes the low 12 bits and the row the 12 above, under an opaque alpha. Column 5
    // of row 3 gives 0xff003005. The values are unique while both sides stay within 4096 pixels.
    QImage frame(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame.setPixel(x, y, 0xff000000u | (static_cast<unsigned>(y) << 12) | x);
    return frame;
}

TEST(VideoPicture, ScaledPaintTakesTheCentreSourcePixelOnlyInsideTheClip)
{
    // Cannot be mistaken for a painted pixel: read as a numbered one it would be row 291, column
    // 1110, far outside the frames used here.
    constexpr QRgb kUntouched = 0xff123456u;
    struct Case {
        const char* name;
        QSize frame;
        QRect target;
        QRegion clip;
    };
    // The last target reaches to column 94 and row 68 of an 80 by 60 image, so the painting has to
    // stop at the image's edge while the scale still follows the whole target.
    const Case cases[] = {
        {"same size", {64, 48}, {0, 0, 64, 48}, QRegion(0, 0, 80, 60)},
        {"smaller, offset as inside the window's frame", {64, 48}, {5, 7, 59, 41}, QRegion(0, 0, 80, 60)},
        {"larger", {32, 24}, {3, 2, 70, 50}, QRegion(0, 0, 80, 60)},
        {"clip of two pieces", {64, 48}, {5, 7, 59, 41}, QRegion(0, 0, 20, 20) + QRegion(40, 30, 40, 30)},
        {"target beyond the image", {64, 48}, {30, 20, 64, 48}, QRegion(0, 0, 80, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage frame = NumberedFrame(c.frame.width(), c.frame.height());
        QImage store(80, 60, QImage::Format_RGB32);
        store.fill(kUntouched);
        ASSERT_TRUE(PaintFrameScaled(frame, store, c.target, c.clip));
        for (int y = 0; y < store.height(); ++y) {
            for (int x = 0; x < store.width(); ++x) {
                if (!c.target.contains(x, y) || !c.clip.contains(QPoint(x, y))) {
                    ASSERT_EQ(store.pixel(x, y), kUntouched) << x << "," << y;
                    continue;
                }
                // Maps the centre of the target pixel, half a pixel in, and rounds down; doubling
                // both sides keeps it in whole numbers. In the "larger" case, 32 columns spread
                // over 70, offset 2 gives 5 * 32 / 140 = 1, where the pixel's left edge would give
                // 2 * 32 / 70 = 0. The last offset, 69, gives 139 * 32 / 140 = 31, still inside
                // the frame.
                const int sourceX = (2 * (x - c.target.left()) + 1) * frame.width() / (2 * c.target.width());
                const int sourceY = (2 * (y - c.target.top()) + 1) * frame.height() / (2 * c.target.height());
                ASSERT_EQ(store.pixel(x, y), frame.pixel(sourceX, sourceY)) << x << "," << y;
            }
        }
    }
}

TEST(VideoPicture, LayoutsItDoesNotTakeAreLeftToThePainter)
{
    const QImage rgb32 = NumberedFrame(16, 12);
    QImage store(20, 20, QImage::Format_RGB32);
    QImage packed(20, 20, QImage::Format_RGB888);
    // The target has the frame's own size and lies inside the image, so nothing but the pixel
    // layout can be the reason for refusing: first that of the frame, then that of the image, and
    // last a frame that is empty.
    EXPECT_FALSE(PaintFrameScaled(rgb32.convertToFormat(QImage::Format_RGB888), store, {0, 0, 16, 12}, store.rect()));
    EXPECT_FALSE(PaintFrameScaled(rgb32, packed, {0, 0, 16, 12}, packed.rect()));
    EXPECT_FALSE(PaintFrameScaled(QImage(), store, {0, 0, 16, 12}, store.rect()));
}

}  // namespace
