#include "tv/mainwnd/capturegraph.h"

#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/qt_app.h"
#include "tv/mainwnd/tests/testdevices.h"
#include "tv/mainwnd/videowidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const TestDeviceSpec kBox{"QuilTV USB Capture", "Video/Source"};
const TestDeviceSpec kMicrophone{"Test microphone", "Audio/Source"};

class CaptureGraphTest : public quil::test::WindowTest {
protected:
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        RegisterTestDeviceProvider();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        SetTestDevices({kBox, kMicrophone});
    }
    void TearDown() override { unsetenv("MORVIX_WINDIR"); }

    // Serves the event loop until the picture shows a frame, within a bound.
    static bool WaitForFrames(CVideoWidget* video, unsigned long long count)
    {
        QElapsedTimer timer;
        timer.start();
        while (video && video->FramesShown() < count && timer.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return video && video->FramesShown() >= count;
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

    // A rebuild at another size replaces the preview.
    ASSERT_TRUE(graph.BuildPreviewGraph(640, 480));
    EXPECT_EQ(graph.GetState(), GRAPH_PREVIEW);
    graph.SetWindowPosition(0, 0, 640, 480);
    ASSERT_TRUE(WaitForFrames(graph.VideoWidget(), 1));
    EXPECT_EQ(graph.VideoWidget()->CurrentFrame().size(), QSize(640, 480));
    EXPECT_TRUE(messages.empty());
}

// Counts the buffers that cross a pad.
struct PadCounter {
    explicit PadCounter(GstPad* pad) : m_pad(pad)
    {
        m_probe = gst_pad_add_probe(m_pad, GST_PAD_PROBE_TYPE_BUFFER, Count, this, nullptr);
    }
    ~PadCounter()
    {
        gst_pad_remove_probe(m_pad, m_probe);
        gst_object_unref(m_pad);
    }
    static GstPadProbeReturn Count(GstPad*, GstPadProbeInfo*, gpointer self)
    {
        ++static_cast<PadCounter*>(self)->buffers;
        return GST_PAD_PROBE_OK;
    }
    GstPad* m_pad;
    gulong m_probe;
    std::atomic<int> buffers{0};
};

GstElement* ElementOfFactory(GstElement* pipeline, const char* factoryName)
{
    GstElement* found = nullptr;
    GstIterator* it = gst_bin_iterate_elements(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory && std::string(GST_OBJECT_NAME(factory)) == factoryName) found = element;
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

    graph.ShowVideo(FALSE);
    // The stand-in decoder is an identity element.
    PadCounter decoded(gst_element_get_static_pad(ElementOfFactory(graph.Pipeline(), "identity"), "sink"));
    PadCounter captured(gst_element_get_static_pad(graph.GetCaptureFilter(), "src"));
    QElapsedTimer timer;
    timer.start();
    while (captured.buffers < 10 && timer.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_GE(captured.buffers, 10) << "the source stopped while the picture was hidden";
    EXPECT_LE(decoded.buffers, 1);  // at most the one already past the gate

    const unsigned long long shown = graph.VideoWidget()->FramesShown();
    graph.ShowVideo(TRUE);
    EXPECT_TRUE(WaitForFrames(graph.VideoWidget(), shown + 1));
}

TEST_F(CaptureGraphTest, ConverterIsLeftOutOnlyWithTroubleCheckOnA32BitDisplay)
{
    for (const char* value : {"0", "1", "2"}) {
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
        bool direct = std::string(value) == "1" && graph.IsDisplay32Bit();
        EXPECT_EQ(converter == nullptr, direct) << value;
        EXPECT_EQ(graph.IsTroubleCheckOn(), std::string(value) == "1");
    }
}

TEST_F(CaptureGraphTest, FailedBuildReleasesEverythingAndLaterCallsDoNothing)
{
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    EXPECT_FALSE(graph.BuildPreviewGraph(0, 240));
    EXPECT_EQ(messages, std::vector<std::string>{"Can not create Graph Builder."});
    EXPECT_EQ(graph.GetState(), GRAPH_NONE);
    EXPECT_EQ(graph.GetCaptureFilter(), nullptr);
    EXPECT_EQ(graph.Pipeline(), nullptr);

    QWidget owner;
    EXPECT_EQ(graph.SetOwnerWindow(&owner), nullptr);
    graph.SetWindowPosition(0, 0, 10, 10);
    graph.ShowVideo(TRUE);
    EXPECT_FALSE(graph.BuildPreviewGraph(320, 240));
    EXPECT_EQ(graph.GetState(), GRAPH_NONE);
    graph.Teardown();
}

TEST_F(CaptureGraphTest, PipelineTroubleReachesTheOwnerOnItsOwnThread)
{
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
    int notified = 0;
    graph.SetNotify([&] {
        EXPECT_EQ(QThread::currentThread(), QApplication::instance()->thread());
        ++notified;
    });
    // A source that fails, as an unplugged box would, posts from its own thread.
    std::thread streaming([&] {
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "device gone");
        gst_element_post_message(graph.GetCaptureFilter(),
                                 gst_message_new_error(GST_OBJECT(graph.GetCaptureFilter()), error, nullptr));
        g_error_free(error);
    });
    streaming.join();
    QElapsedTimer timer;
    timer.start();
    while (notified == 0 && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(notified, 1);
    std::vector<std::string> events = graph.TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "error: device gone");
    EXPECT_TRUE(graph.TakeEvents().empty());
}

TEST_F(CaptureGraphTest, TeardownStopsThePictureAndReleasesTheDevice)
{
    QWidget owner;
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
    graph.SetOwnerWindow(&owner);
    QPointer<QWidget> video = graph.VideoWidget();
    graph.Teardown();
    EXPECT_TRUE(video.isNull());
    EXPECT_EQ(graph.GetState(), GRAPH_NONE);
    EXPECT_EQ(graph.GetCaptureFilter(), nullptr);
    // Queued frames of the stopped pipeline reach nothing.
    QApplication::processEvents();
    EXPECT_TRUE(owner.findChildren<CVideoWidget*>().isEmpty());
}

}  // namespace
