// Recordings of the emulated box through the device service and the
// installed elements, at every size and colour format the recording panels
// offer, read back with ffprobe as a player would read them.
#include "tv/mainwnd/capturegraph.h"

#include "platform/msgbox.h"
#include "testing/media_probe.h"
#include "testing/qt_app.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <algorithm>
#include <vector>

#include <sys/resource.h>

namespace {

// One bound, in milliseconds, for the service's start and for each wait on the viewer: a wait
// fails after 20 seconds instead of hanging the run.
constexpr int kWaitMs = 20000;

::testing::AssertionResult ServeUntil(const std::function<bool()>& done)
{
    return quil::test::WaitUntil(done, std::chrono::milliseconds(kWaitMs), "the viewer's condition holds");
}

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened gives no bytes rather than an error, so callers check for an empty
// result.
Bytes ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The data of the file's first chunk of stream 0 ("00dc" or "00db" in the
// movie list).
Bytes FirstVideoChunk(const Bytes& avi)
{
    static const char kMovie[] = "movi";
    // The range ends at kMovie + 4 to leave out the string's closing zero byte, which does not
    // follow the tag in the file.
    auto movie = std::search(avi.begin(), avi.end(), kMovie, kMovie + 4);
    if (movie == avi.end()) return {};
    // Walks the chunks after the tag. Each has an 8-byte header, a four-letter id and then the
    // size of its data, and the condition keeps that header inside the file.
    for (std::size_t at = static_cast<std::size_t>(movie - avi.begin()) + 4; at + 8 <= avi.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, avi.data() + at + 4, 4);  // little-endian, as the machine
        // A size that runs past the end means a cut file; giving up here keeps the copy below
        // inside the buffer.
        if (at + 8 + size > avi.size()) return {};
        // Three letters are compared so that both "00dc" and "00db" match; chunks of other kinds
        // are stepped over.
        if (std::memcmp(avi.data() + at, "00d", 3) == 0)
            return Bytes(avi.begin() + at + 8, avi.begin() + at + 8 + size);
        // Chunk data is padded to an even length and the size leaves the padding out: a chunk of 5
        // bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

// 8-bit luma of every frame a decoder gives for a file.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<Bytes> frames;
};

// Raw output carries no picture size, so the caller gives the one it expects and the bytes are cut
// up by it. A 640x480 picture read as 640x240 would still divide evenly, into two frames, so
// callers must check the number of frames as well. On failure the result has no frames and a size
// of 0x0.
Decoded DecodeWithFfmpeg(const std::string& file, int width, int height)
{
    Decoded decoded;
    // Gray output is one byte a pixel with no padding, so a 640x480 frame is exactly 307200 bytes.
    std::string command = "ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt gray - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return decoded;
    Bytes all;
    std::uint8_t block[65536];
    for (std::size_t got; (got = fread(block, 1, sizeof block, pipe)) > 0;) all.insert(all.end(), block, block + got);
    pclose(pipe);
    const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (all.size() % frameBytes != 0) return decoded;  // a frame of another size
    decoded.width = width;
    decoded.height = height;
    for (std::size_t at = 0; at < all.size(); at += frameBytes)
        decoded.frames.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                                    all.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
    return decoded;
}

// `source` is a launch line up to the decoded picture.
Decoded DecodeWithGStreamer(const std::string& source)
{
    // With sync=false the sink hands frames over as fast as they are decoded, not at their playing
    // times.
    Decoded decoded;
    std::string line = source + " ! videoconvert ! video/x-raw,format=GRAY8 ! appsink name=out sync=false";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(line.c_str(), &error);
    if (!pipeline) {
        ADD_FAILURE() << line << ": " << (error ? error->message : "no pipeline");
        if (error) g_error_free(error);
        return decoded;
    }
    // The lookup gives a reference of its own, which is released separately from the pipeline's at
    // the end.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Each pull is bounded: a decoder that stalls ends the list.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        GstVideoInfo info;
        GstVideoFrame frame;
        // The size comes from the caps of the sample itself, so a decoder that gives another size
        // than expected is seen by the caller.
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
            gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            decoded.width = GST_VIDEO_FRAME_WIDTH(&frame);
            decoded.height = GST_VIDEO_FRAME_HEIGHT(&frame);
            // A row in memory can be longer than the picture is wide, so rows are copied one by
            // one without their padding. That makes the result comparable byte for byte with
            // ffmpeg's packed layout.
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            const auto* pixels = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            Bytes luma;
            for (int y = 0; y < decoded.height; ++y)
                luma.insert(luma.end(), pixels + y * stride, pixels + y * stride + decoded.width);
            decoded.frames.push_back(std::move(luma));
            gst_video_frame_unmap(&frame);
        }
        gst_sample_unref(sample);
    }
    // A pipeline has to be back in the NULL state before its last reference goes; otherwise its
    // elements would be disposed of while still running.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return decoded;
}

// Writes each row twice in succession: rows A, B become A, A, B, B, so a 640x240 field gives a
// 640x480 frame. An incomplete last row is dropped.
Bytes LineDoubled(const Bytes& field, int width)
{
    Bytes frame;
    for (std::size_t at = 0; at + static_cast<std::size_t>(width) <= field.size();
         at += static_cast<std::size_t>(width))
        for (int copy = 0; copy < 2; ++copy)
            frame.insert(frame.end(), field.begin() + static_cast<std::ptrdiff_t>(at),
                         field.begin() + static_cast<std::ptrdiff_t>(at) + width);
    return frame;
}

// Rows whose even line differs from the odd line below it: a woven frame of
// two different pictures, or one field over garbage.
int CombedRows(const Bytes& frame, int width)
{
    int rows = 0;
    // Rows are compared in pairs, 0 with 1, 2 with 3 and so on, so a 480-line frame gives a count
    // from 0 to 240. A line-doubled frame gives 0.
    for (std::size_t at = 0; at + 2 * static_cast<std::size_t>(width) <= frame.size();
         at += 2 * static_cast<std::size_t>(width))
        rows += std::memcmp(frame.data() + at, frame.data() + at + width, static_cast<std::size_t>(width)) != 0;
    return rows;
}

// Each test gets its own service process and folders. The service is declared after the folders
// and so is destroyed before them.
class RecordingOverService : public quil::test::WindowTest {
protected:
    void SetUp() override
    {
        const char* binDir = std::getenv("QUIL_BIN_DIR");
        // A fatal failure in SetUp keeps the test body from running, so without the variable no
        // test goes on to a service that was never started.
        ASSERT_NE(binDir, nullptr);
        ASSERT_TRUE(service.Start(binDir, std::chrono::milliseconds(kWaitMs)));
    }

    quil::viewer_test::TempFolders folders;
    quil::viewer_test::ServiceProcess service;
};

// One graph serves all the cases, so from the second case on this also covers rebuilding a graph
// that has already recorded in another size or format.
TEST_F(RecordingOverService, EverySizeAndFormatPlaysAtItsSizeWithEveryFrame)
{
    struct Case {
        // Size 0 is 176x144, 1 is 320x240 and 2 is 640x480; format 0 is compressed and 1 is raw.
        // The expected values are text because the probe's answers are compared as text.
        int videoSize, colorFormat;
        const char* codec;
        const char* width;
        const char* height;
    };
    const std::vector<Case> cases{
        {1, 0, "mjpeg", "320", "240"},
        // The box sends 640x480 as a 640x240 field; the file holds whole frames.
        {2, 0, "mjpeg", "640", "480"},
        {0, 1, "rawvideo", "176", "144"},
        {1, 1, "rawvideo", "320", "240"},
        {2, 1, "rawvideo", "640", "480"},
    };
    QWidget owner;
    CCaptureGraph graph;
    ASSERT_TRUE(graph.FindCaptureDevice());
    graph.SetOwnerWindow(&owner);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.width);
        ASSERT_TRUE(graph.BuildCaptureGraph(c.videoSize, c.colorFormat));
        // Both codes go into the name, so no case overwrites another's file: size 2 in format 1 is
        // rec21.avi.
        const std::string file =
            (folders.Data() / ("rec" + std::to_string(c.videoSize) + std::to_string(c.colorFormat) + ".avi")).string();
        ASSERT_TRUE(graph.StartFileCapture(file, 0));
        ASSERT_TRUE(ServeUntil([&] { return graph.GetCapturedFrames() >= 60; }));
        // Read before the stop. More frames may be written between the two calls, so the file is
        // checked for at least this many, not for exactly this many.
        long frames = graph.GetCapturedFrames();
        graph.StopFileCapture();

        auto video = quil::test::ProbeStream(file);
        EXPECT_EQ(video["codec_name"], c.codec);
        EXPECT_EQ(video["width"], c.width);
        EXPECT_EQ(video["height"], c.height);
        EXPECT_EQ(video["r_frame_rate"], "30/1");
        // Raw video has a tag of four zero bytes, which ffprobe prints as bracketed numbers.
        EXPECT_EQ(video["codec_tag_string"], c.colorFormat == 0 ? "MJPG" : "[0][0][0][0]");
        // Every frame written decodes, and the header and index agree with
        // them: the file plays for its frames at 30 a second.
        int decoded = std::atoi(video["nb_read_frames"].c_str());
        EXPECT_GE(decoded, frames);
        EXPECT_EQ(video["nb_frames"], video["nb_read_frames"]);
        // The duration is in seconds: 60 frames last 2.0, and 2.0 * 30 gives 60 again. One frame
        // of slack covers rounding in the printed value.
        EXPECT_NEAR(std::atof(video["duration"].c_str()) * 30.0, decoded, 1.0);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecordingOverService, ARecordingCutByTheLostServiceIsAWholeFile)
{
    QWidget owner;
    CCaptureGraph graph;
    std::vector<std::string> events;
    // Events are moved into the test's own list as they are announced, so the wait below can
    // search all that came since the start.
    graph.SetNotify([&] {
        for (std::string& event : graph.TakeEvents()) events.push_back(std::move(event));
    });
    ASSERT_TRUE(graph.FindCaptureDevice());
    graph.SetOwnerWindow(&owner);
    ASSERT_TRUE(graph.BuildCaptureGraph(1, 0));
    const std::string file = (folders.Data() / "cut.avi").string();
    ASSERT_TRUE(graph.StartFileCapture(file, 0));
    ASSERT_TRUE(ServeUntil([&] { return graph.GetCapturedFrames() >= 30; }));

    // SIGKILL can't be caught, so the service gets no chance to end the stream in order and the
    // viewer has to notice the loss itself.
    service.Stop(SIGKILL);
    ASSERT_TRUE(ServeUntil([&] {
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        return std::any_of(events.begin(), events.end(),
                           [](const std::string& e) { return e.rfind("error: ", 0) == 0; });
    })) << "the lost stream was not reported";
    const long frames = graph.GetCapturedFrames();
    // What the viewer does with a lost stream.
    graph.Teardown();

    auto video = quil::test::ProbeStream(file);
    EXPECT_EQ(video["codec_name"], "mjpeg");
    int decoded = std::atoi(video["nb_read_frames"].c_str());
    EXPECT_GE(decoded, 30);
    // The last frame counted may be missing from the file: with 42 counted, 41 must decode.
    EXPECT_GE(decoded, frames - 1);
    EXPECT_EQ(video["nb_frames"], video["nb_read_frames"]);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecordingOverService, FieldsRecordedAt640x480DecodeToTheLineDoubledFieldInEveryPlayer)
{
    QWidget owner;
    CCaptureGraph graph;
    ASSERT_TRUE(graph.FindCaptureDevice());
    graph.SetOwnerWindow(&owner);
    ASSERT_TRUE(graph.BuildCaptureGraph(2, 0));
    const std::string file = (folders.Data() / "fields.avi").string();
    ASSERT_TRUE(graph.StartFileCapture(file, 0));
    ASSERT_TRUE(ServeUntil([&] { return graph.GetCapturedFrames() >= 20; }));
    graph.StopFileCapture();
    EXPECT_TRUE(messages.empty());
    // The frame count of the file becomes the number of frames each player must give below.
    const int chunks = std::atoi(quil::test::ProbeStream(file)["nb_frames"].c_str());
    ASSERT_GE(chunks, 20);

    // Each chunk holds the box's 640x240 field twice, back to back.
    const Bytes chunk = FirstVideoChunk(ReadBytes(file));
    ASSERT_FALSE(chunk.empty());
    ASSERT_EQ(chunk.size() % 2, 0u);
    const Bytes field(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(chunk.size() / 2));
    // Together with the even size, this shows that the second half is a byte-for-byte copy of the
    // first.
    EXPECT_TRUE(std::equal(field.begin(), field.end(), chunk.begin() + static_cast<std::ptrdiff_t>(field.size())));
    // The next check reads two bytes from each end, so the field needs at least four.
    ASSERT_GE(field.size(), 4u);
    // FF D8 opens a JPEG image and FF D9 closes it, so the half is cut at the picture's real
    // borders.
    EXPECT_EQ((Bytes{field[0], field[1], field[field.size() - 2], field[field.size() - 1]}),
              (Bytes{0xFF, 0xD8, 0xFF, 0xD9}));
    const std::string fieldFile = (folders.Data() / "field.jpg").string();
    {
        // The inner scope closes the stream, which writes out its buffer before a player opens the
        // file.
        std::ofstream out(fieldFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(field.data()), static_cast<std::streamsize>(field.size()));
    }

    // Each player decodes every chunk to a whole 640x480 frame; the first is
    // the field as that player decodes it alone, line-doubled.
    struct Player {
        const char* name;
        std::function<Decoded(const std::string&)> decode;
    };
    // GStreamer must be initialised before the first launch line is parsed; a repeated call does
    // nothing.
    gst_init(nullptr, nullptr);
    // The functions tell the single field from the recording by the .jpg ending: it selects the
    // height of 240 for ffmpeg and leaves out avidemux for jpegdec. decodebin finds the right
    // elements by itself.
    const std::vector<Player> players{
        {"ffmpeg", [](const std::string& f) { return DecodeWithFfmpeg(f, 640, f.ends_with(".jpg") ? 240 : 480); }},
        {"avidemux ! jpegdec",
         [](const std::string& f) {
             return DecodeWithGStreamer("filesrc location=" + f +
                                        (f.ends_with(".jpg") ? " ! jpegdec" : " ! avidemux ! jpegdec"));
         }},
        {"decodebin",
         [](const std::string& f) { return DecodeWithGStreamer("filesrc location=" + f + " ! decodebin"); }},
    };
    for (const Player& player : players) {
        SCOPED_TRACE(player.name);
        // The reference comes from the same player because the comparison below is exact, and two
        // JPEG decoders may round a pixel differently.
        Decoded alone = player.decode(fieldFile);
        ASSERT_EQ(alone.frames.size(), 1u);
        ASSERT_EQ(alone.width, 640);
        ASSERT_EQ(alone.height, 240);
        Decoded recording = player.decode(file);
        EXPECT_EQ(recording.width, 640);
        EXPECT_EQ(recording.height, 480);
        // Must hold before front() is used; chunks is at least 20 here, so there is a first frame.
        ASSERT_EQ(static_cast<int>(recording.frames.size()), chunks);
        EXPECT_TRUE(recording.frames.front() == LineDoubled(alone.frames.front(), 640));
        // Later frames have no reference picture to compare with. That no line differs from its
        // pair still shows that both halves came from one field.
        for (std::size_t i = 0; i < recording.frames.size(); ++i)
            EXPECT_EQ(CombedRows(recording.frames[i], 640), 0) << "frame " << i;
    }
}

TEST_F(RecordingOverService, AFullDiskEndsAFieldRecordingWithAWholeFile)
{
    QWidget owner;
    CCaptureGraph graph;
    ASSERT_TRUE(graph.FindCaptureDevice());
    graph.SetOwnerWindow(&owner);
    ASSERT_TRUE(graph.BuildCaptureGraph(2, 0));

    // A file size limit stands in for a small disk; each field counts twice.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default the signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the recorder can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The limit lies 512 KiB, or 524288 bytes, above the recording reserve. Only the soft limit is
    // lowered, so it can be raised again afterwards.
    small.rlim_cur = CCaptureGraph::kRecordingReserveBytes + 512 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string file = (folders.Data() / "full.avi").string();
    // The results are kept and asserted later: a fatal assertion here would return with the small
    // limit and the ignored signal still in force for the rest of the process.
    bool started = graph.StartFileCapture(file, 0);
    bool ended = started && ServeUntil([&] { return !graph.IsFileCapturing(); });
    // Restored before the probe too, since child processes inherit both settings.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(started);
    ASSERT_TRUE(ended);
    // Exactly one message: the full disk is reported once, and nothing else is.
    EXPECT_EQ(messages, std::vector<std::string>{"Disk Space is Full !"});

    auto video = quil::test::ProbeStream(file);
    EXPECT_EQ(video["width"], "640");
    EXPECT_EQ(video["height"], "480");
    EXPECT_GE(std::atoi(video["nb_read_frames"].c_str()), 10);
    EXPECT_EQ(video["nb_frames"], video["nb_read_frames"]);
}

}  // namespace
