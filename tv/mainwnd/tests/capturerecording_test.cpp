// The capture graph's recording layout, recordings, still grab, standards
// and picture controls, on test devices (a live picture and a live tone) and
// the box's driver in process for the controls. Recordings are read back
// with ffprobe, as a player would read them.
#include "tv/mainwnd/capturegraph.h"

#include "common/propsets.h"
#include "platform/msgbox.h"
#include "testing/media_probe.h"
#include "testing/inprocess_box.h"
#include "testing/qt_app.h"
#include "testing/wait.h"
#include "tv/mainwnd/tests/testdevices.h"
#include "tv/mainwnd/videowidget.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

const TestDeviceSpec kBox{"QuilTV USB Capture", "Video/Source"};
const TestDeviceSpec kMicrophone{"Test microphone", "Audio/Source"};
const char* const kDiskFull = "Disk Space is Full !";
const char* const kCannotCapture = "Can not set file to capture mode.";

// The test elements with the real frame-grab element of the project's plugin.
class GrabbingElements : public TestCaptureElements {
public:
    GstElement* Make(const char* factory) override
    {
        if (std::string(factory) == "quilbase") return gst_element_factory_make("quilbase", nullptr);
        return TestCaptureElements::Make(factory);
    }
};

// Serves the event loop until `done` holds. The limit bounds a hang only: a
// loaded machine or the sanitizer build may take many times longer.
bool ServeUntil(const std::function<bool()>& done)
{
    return static_cast<bool>(quil::test::WaitUntil(done, std::chrono::seconds(30), "the graph gets there"));
}

class CaptureRecordingTest : public quil::test::WindowTest {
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
        owner.resize(640, 480);
    }
    void TearDown() override { unsetenv("MORVIX_WINDIR"); }
    std::string File(const char* name) const { return (dir.path() + "/" + name).toStdString(); }
    std::string File(const std::string& name) const { return File(name.c_str()); }

    // The picture keeps coming: more frames shown than now.
    bool PictureRuns(CCaptureGraph& graph)
    {
        CVideoWidget* video = graph.VideoWidget();
        if (!video) return false;
        unsigned long long before = video->FramesShown();
        return ServeUntil([&] { return video->FramesShown() > before + 2; });
    }
    // The recording layout at the VideoSize code in 24-bit RGB, its picture
    // as large as the frames.
    void EnterRecordingLayout(CCaptureGraph& graph, int videoSize)
    {
        static constexpr int kWidths[] = {176, 320, 640};
        static constexpr int kHeights[] = {144, 240, 480};
        ASSERT_TRUE(graph.FindCaptureDevice());
        graph.SetOwnerWindow(&owner);
        ASSERT_TRUE(graph.BuildCaptureGraph(videoSize, 1));
        graph.SetWindowPosition(0, 0, kWidths[videoSize], kHeights[videoSize]);
    }
    void RecordFrames(CCaptureGraph& graph, long frames)
    {
        ASSERT_TRUE(ServeUntil([&] { return graph.GetCapturedFrames() >= frames; }))
            << "recorded " << graph.GetCapturedFrames();
    }

    QTemporaryDir dir;
    GrabbingElements elements;
    QWidget owner;
};

TEST_F(CaptureRecordingTest, RecordingOnlyInTheRecordingLayoutAndNothingAfterTeardown)
{
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
    EXPECT_FALSE(graph.StartFileCapture(File("a.avi"), 0));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(graph.IsFileCapturing());

    graph.SetOwnerWindow(&owner);
    ASSERT_TRUE(graph.BuildCaptureGraph(2, 1));
    EXPECT_EQ(graph.GetState(), GRAPH_CAPTURE);
    graph.SetWindowPosition(0, 0, 640, 480);
    EXPECT_TRUE(PictureRuns(graph));
    EXPECT_EQ(graph.GetCapturedFrames(), 0);
    // The frame-grab element is not part of the recording layout.
    std::vector<BYTE> picture(640 * 480 * 3);
    EXPECT_FALSE(graph.GrabStill(picture.data(), 640, 480));

    // A file in a folder that does not exist is refused before anything changes.
    EXPECT_FALSE(graph.StartFileCapture(File("missing/a.avi"), 0));
    // The refusal names the folder, so the user knows what to fix.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(kCannotCapture, 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(File("missing/")), std::string::npos) << messages[0];
    EXPECT_FALSE(graph.IsFileCapturing());

    // A hand-edited size builds nothing.
    messages.clear();
    EXPECT_FALSE(graph.BuildCaptureGraph(3, 0));
    EXPECT_EQ(messages, std::vector<std::string>{"Can not create Graph Builder."});
    EXPECT_EQ(graph.GetState(), GRAPH_NONE);
    EXPECT_FALSE(graph.StartFileCapture(File("a.avi"), 0));
    graph.StopFileCapture();
    graph.TogglePause();
    graph.OnGraphEvent();
    EXPECT_EQ(graph.GetCapturedFrames(), 0);
    EXPECT_EQ(graph.GetVideoStandard(), 0);
    EXPECT_FALSE(graph.SetVideoStandard(1));
}

TEST_F(CaptureRecordingTest, RecordsPictureAndSoundWhileThePictureKeepsRunning)
{
    CCaptureGraph graph(&elements);
    ASSERT_NO_FATAL_FAILURE(EnterRecordingLayout(graph, 1));
    const std::string file = File("sound.avi");
    ASSERT_TRUE(graph.StartFileCapture(file, 2));
    EXPECT_TRUE(graph.IsFileCapturing());
    RecordFrames(graph, 45);
    graph.StopFileCapture();
    EXPECT_FALSE(graph.IsFileCapturing());
    EXPECT_EQ(graph.GetCapturedFrames(), 0);
    EXPECT_TRUE(PictureRuns(graph));
    EXPECT_TRUE(messages.empty());

    auto video = quil::test::ProbeStream(file, "v:0");
    EXPECT_EQ(video["codec_name"], "rawvideo");
    EXPECT_EQ(video["width"], "320");
    EXPECT_EQ(video["height"], "240");
    EXPECT_EQ(video["r_frame_rate"], "30/1");
    EXPECT_GE(std::atoi(video["nb_read_frames"].c_str()), 45);
    auto sound = quil::test::ProbeStream(file, "a:0");
    EXPECT_EQ(sound["codec_name"], "pcm_u8");
    EXPECT_EQ(sound["sample_rate"], "22050");
    EXPECT_EQ(sound["channels"], "1");

    // A second recording in the same layout writes its own file.
    const std::string second = File("second.avi");
    ASSERT_TRUE(graph.StartFileCapture(second, 0));
    RecordFrames(graph, 10);
    graph.StopFileCapture();
    EXPECT_GE(std::atoi(quil::test::ProbeStream(second, "v:0")["nb_read_frames"].c_str()), 10);
    EXPECT_TRUE(quil::test::ProbeStream(second, "a:0").empty());
}

// One recording at a time: another panel's start is refused with its
// reason and the first runs on; once it ends, its owner reads the count its
// file holds.
TEST_F(CaptureRecordingTest, ASecondRecordingIsRefusedWithItsReasonAndTheFirstEndsOnItsFilesCount)
{
    CCaptureGraph graph(&elements);
    ASSERT_NO_FATAL_FAILURE(EnterRecordingLayout(graph, 1));
    const int first = 0;
    const int second = 0;
    const std::string file = File("first.avi");
    ASSERT_TRUE(graph.StartFileCapture(file, 0, &first));
    RecordFrames(graph, 20);
    EXPECT_FALSE(graph.StartFileCapture(File("second.avi"), 0, &second));
    EXPECT_EQ(messages, std::vector<std::string>{kRecordingElsewhere});
    EXPECT_TRUE(graph.IsRecordingBy(&first));
    EXPECT_FALSE(std::filesystem::exists(File("second.avi")));
    EXPECT_EQ(graph.FramesRecordedBy(&second), -1);
    RecordFrames(graph, 30);
    graph.StopFileCapture();
    const long counted = graph.FramesRecordedBy(&first);
    EXPECT_GE(counted, 30);
    EXPECT_EQ(std::to_string(counted), quil::test::ProbeStream(file, "v:0")["nb_read_frames"]);
    EXPECT_EQ(graph.FramesRecordedBy(&second), -1);
}

TEST_F(CaptureRecordingTest, SoundThatCannotBeHadRefusesTheRecordingAndThePictureRunsOn)
{
    struct Case {
        bool microphone;
        int audioFormat;
    };
    for (const Case& c : std::vector<Case>{{false, 1}, {true, 4}}) {
        messages.clear();
        SetTestDevices(c.microphone ? std::vector<TestDeviceSpec>{kBox, kMicrophone}
                                    : std::vector<TestDeviceSpec>{kBox});
        CCaptureGraph graph(&elements);
        ASSERT_NO_FATAL_FAILURE(EnterRecordingLayout(graph, 1));
        EXPECT_FALSE(graph.StartFileCapture(File("none.avi"), c.audioFormat));
        EXPECT_EQ(messages, std::vector<std::string>{kCannotCapture});
        EXPECT_FALSE(graph.IsFileCapturing());
        EXPECT_EQ(graph.GetState(), GRAPH_CAPTURE);
        EXPECT_TRUE(PictureRuns(graph));
    }
}

TEST_F(CaptureRecordingTest, PauseFreezesTheWholeGraphAndARecordingEndsWhilePaused)
{
    CCaptureGraph graph(&elements);
    ASSERT_NO_FATAL_FAILURE(EnterRecordingLayout(graph, 0));
    // The main window's freeze and the recording panel's pause both pause
    // the whole graph; the stop runs it again, so the file ends whole and
    // the picture moves, and the next recording is written too.
    const std::vector<std::function<void()>> pauses{[&] { graph.TogglePause(); }, [&] { graph.PauseCapture(TRUE); }};
    int n = 0;
    for (const auto& pause : pauses) {
        const std::string file = File("paused" + std::to_string(n++) + ".avi");
        ASSERT_TRUE(graph.StartFileCapture(file, 0));
        RecordFrames(graph, 5);
        pause();
        EXPECT_TRUE(graph.IsPaused());
        graph.StopFileCapture();
        EXPECT_FALSE(graph.IsPaused());
        EXPECT_FALSE(graph.IsFileCapturing());
        const auto probed = quil::test::ProbeStream(file, "v:0");
        EXPECT_GE(std::atoi(probed.count("nb_read_frames") ? probed.at("nb_read_frames").c_str() : "0"), 5) << file;
        EXPECT_EQ(probed.count("width") ? probed.at("width") : "", "176") << file;
        EXPECT_TRUE(PictureRuns(graph));
    }
}

TEST_F(CaptureRecordingTest, ARecordingThatGetsNoFrameLeavesNoFileAndARefusedStartTouchesNone)
{
    CCaptureGraph graph(&elements);
    ASSERT_NO_FATAL_FAILURE(EnterRecordingLayout(graph, 1));

    // The stream stalls (a service that stopped) as the file begins: the
    // source's next frame is held, and none is on its way behind it, since
    // the source feeds the split on its own thread.
    GstPad* sourceOut = gst_element_get_static_pad(graph.GetCaptureFilter(), "src");
    ASSERT_NE(sourceOut, nullptr);
    std::atomic<bool> held{false};
    const gulong hold = gst_pad_add_probe(
        sourceOut, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER),
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
            static_cast<std::atomic<bool>*>(data)->store(true);
            return GST_PAD_PROBE_OK;
        },
        &held, nullptr);
    ASSERT_TRUE(ServeUntil([&] { return held.load(); }));
    const std::string empty = File("empty.avi");
    ASSERT_TRUE(graph.StartFileCapture(empty, 0));
    ASSERT_TRUE(std::filesystem::exists(empty));
    graph.StopFileCapture();
    EXPECT_FALSE(graph.IsFileCapturing());
    EXPECT_FALSE(std::filesystem::exists(empty));
    gst_pad_remove_probe(sourceOut, hold);
    gst_object_unref(sourceOut);
    EXPECT_TRUE(PictureRuns(graph));

    // A start refused before the file is opened leaves an earlier file of
    // that name as it was.
    const std::string earlier = File("earlier.avi");
    {
        std::ofstream out(earlier, std::ios::binary);
        out << "an earlier recording";
    }
    EXPECT_FALSE(graph.StartFileCapture(earlier, 4));
    EXPECT_EQ(messages, std::vector<std::string>{kCannotCapture});
    std::ifstream in(earlier, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an earlier recording");

    // A recording with frames keeps its file.
    const std::string kept = File("kept.avi");
    ASSERT_TRUE(graph.StartFileCapture(kept, 0));
    RecordFrames(graph, 3);
    graph.StopFileCapture();
    EXPECT_GE(std::atoi(quil::test::ProbeStream(kept, "v:0")["nb_read_frames"].c_str()), 3);
}

TEST_F(CaptureRecordingTest, AFullDiskEndsTheRecordingWithAReadableFileAndItsMessage)
{
    CCaptureGraph graph(&elements);
    ASSERT_NO_FATAL_FAILURE(EnterRecordingLayout(graph, 1));
    int panelStops = 0;
    graph.SetRecordingAbortHandler([&] {
        ++panelStops;
        graph.StopFileCapture();
    });

    // A file size limit stands in for a small disk: the recording must end
    // while there is still room for the file's index.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4 * 1024 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string file = File("full.avi");
    bool started = graph.StartFileCapture(file, 0);
    bool ended = started && ServeUntil([&] { return !graph.IsFileCapturing(); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(started);
    ASSERT_TRUE(ended);
    EXPECT_EQ(messages, std::vector<std::string>{kDiskFull});
    EXPECT_EQ(panelStops, 1);
    auto video = quil::test::ProbeStream(file, "v:0");
    // 230400 bytes a frame: what fits in 4 MB less the room kept for the index.
    EXPECT_GE(std::atoi(video["nb_read_frames"].c_str()), 8);
    EXPECT_EQ(video["width"], "320");
    EXPECT_TRUE(PictureRuns(graph));

    // A write the device refuses outright ends the recording the same way.
    messages.clear();
    graph.SetRecordingAbortHandler({});
    ASSERT_TRUE(graph.StartFileCapture("/dev/full", 0));
    ASSERT_TRUE(ServeUntil([&] { return !graph.IsFileCapturing(); }));
    EXPECT_EQ(messages, std::vector<std::string>{kDiskFull});
    EXPECT_EQ(graph.GetState(), GRAPH_CAPTURE);
    EXPECT_TRUE(PictureRuns(graph));
}

TEST_F(CaptureRecordingTest, StillGrabGivesTheFlowingFrameBottomUpOrNothing)
{
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());
    ASSERT_TRUE(graph.BuildPreviewGraph(320, 240));
    int width = 0, height = 0;
    ASSERT_TRUE(ServeUntil([&] { return graph.GetStillSize(&width, &height); }));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    std::vector<BYTE> picture(320 * 240 * 3, 0x5A);
    ASSERT_TRUE(graph.GrabStill(picture.data(), 320, 240));
    // The test picture's colour bars: white at the top left, dark blue at
    // the bottom left; the grab keeps the bottom row first, blue-green-red.
    const BYTE* bottomLeft = picture.data();
    const BYTE* topLeft = picture.data() + 239 * 320 * 3;
    EXPECT_EQ(std::vector<BYTE>(topLeft, topLeft + 3), (std::vector<BYTE>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(std::vector<BYTE>(bottomLeft, bottomLeft + 3), (std::vector<BYTE>{0x80, 0x00, 0x00}));

    // Another size than the one flowing fills nothing.
    std::vector<BYTE> wrong(640 * 480 * 3, 0x5A);
    EXPECT_FALSE(graph.GrabStill(wrong.data(), 640, 480));
    EXPECT_EQ(wrong, std::vector<BYTE>(640 * 480 * 3, 0x5A));

    // A frozen picture brings no frame: the grab gives up within its bound.
    graph.TogglePause();
    std::vector<BYTE> frozen(320 * 240 * 3, 0x5A);
    EXPECT_FALSE(graph.GrabStill(frozen.data(), 320, 240));
    EXPECT_EQ(frozen, std::vector<BYTE>(320 * 240 * 3, 0x5A));
    EXPECT_TRUE(messages.empty());
}

TEST_F(CaptureRecordingTest, StandardAndPictureControlsReachTheDriver)
{
    quil::InProcessBox box;
    CCaptureGraph graph(&elements);
    ASSERT_TRUE(graph.FindCaptureDevice());

    // Without the box's property interface: the controls say so, the
    // standard fails quietly.
    EXPECT_FALSE(graph.SetVideoStandard(1));
    EXPECT_EQ(graph.GetVideoStandard(), 0);
    EXPECT_FALSE(graph.SetColorControl(kColorBrightness, 10));
    EXPECT_EQ(graph.GetColorControl(kColorHue), -1);
    EXPECT_EQ(messages, std::vector<std::string>(2, "Can not create color control interface."));
    messages.clear();

    elements.lentFilter = box.filter();
    for (int index = 1; index <= kGraphStandardCount; ++index) {
        EXPECT_TRUE(graph.SetVideoStandard(index)) << index;
        EXPECT_EQ(graph.GetVideoStandard(), index);
    }
    EXPECT_FALSE(graph.SetVideoStandard(0));
    EXPECT_FALSE(graph.SetVideoStandard(10));
    EXPECT_EQ(graph.GetVideoStandard(), 9);
    // A standard the table does not hold (PAL G, set by another program).
    void* properties = nullptr;
    ASSERT_EQ(box.filter()->QueryInterface(IID_IKsPropertySet, &properties), S_OK);
    KSPROPERTY_VIDEODECODER_S palG;
    palG.Value = KS_AnalogVideo_PAL_G;
    static_cast<IKsPropertySet*>(properties)
        ->Set(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, &palG, sizeof palG, &palG, sizeof palG);
    static_cast<IKsPropertySet*>(properties)->Release();
    EXPECT_EQ(graph.GetVideoStandard(), 0);

    struct Case {
        int index;
        long value;
        long readBack;
    };
    for (const Case& c : std::vector<Case>{{kColorBrightness, 200, 200},
                                           {kColorContrast, 20, 15},  // the device limits, and says nothing
                                           {kColorHue, 3, 3},
                                           {kColorSaturation, 12, 12}}) {
        EXPECT_TRUE(graph.SetColorControl(c.index, c.value));
        EXPECT_EQ(graph.GetColorControl(c.index), c.readBack) << c.index;
    }
    EXPECT_TRUE(graph.SetColorControl(kColorDefaults, 77));
    EXPECT_EQ(graph.GetColorControl(kColorBrightness), 128);
    EXPECT_EQ(graph.GetColorControl(kColorContrast), 8);
    EXPECT_EQ(graph.GetColorControl(kColorHue), 128);
    EXPECT_EQ(graph.GetColorControl(kColorSaturation), 8);
    EXPECT_EQ(graph.GetColorControl(5), -1);
    EXPECT_FALSE(graph.SetColorControl(5, 1));
    EXPECT_TRUE(messages.empty());
    elements.lentFilter = nullptr;
}

}  // namespace
