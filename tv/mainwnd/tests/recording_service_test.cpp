// Recordings of the emulated box through the device service and the
// installed elements, at every size and colour format the recording panels
// offer, read back with ffprobe as a player would read them.
#include "tv/mainwnd/capturegraph.h"

#include "platform/msgbox.h"
#include "testing/qt_app.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <algorithm>
#include <vector>

namespace {

constexpr int kWaitMs = 20000;

::testing::AssertionResult ServeUntil(const std::function<bool()>& done)
{
    return quil::test::WaitUntil(done, std::chrono::milliseconds(kWaitMs), "the viewer's condition holds");
}

std::map<std::string, std::string> ProbeVideo(const std::string& file)
{
    std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_streams "
                          "-of default=noprint_wrappers=1 '" + file + "' 2>/dev/null";
    std::map<std::string, std::string> values;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return values;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        auto equals = text.find('=');
        if (equals != std::string::npos) values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    pclose(pipe);
    return values;
}

class RecordingOverService : public quil::test::WindowTest {
protected:
    void SetUp() override
    {
        const char* binDir = std::getenv("QUIL_BIN_DIR");
        ASSERT_NE(binDir, nullptr);
        ASSERT_TRUE(service.Start(binDir, std::chrono::milliseconds(kWaitMs)));
    }

    quil::viewer_test::TempFolders folders;
    quil::viewer_test::ServiceProcess service;
};

TEST_F(RecordingOverService, EverySizeAndFormatPlaysAtItsSizeWithEveryFrame)
{
    struct Case {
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
        const std::string file = (folders.Data() / ("rec" + std::to_string(c.videoSize) + std::to_string(c.colorFormat) +
                                                    ".avi")).string();
        ASSERT_TRUE(graph.StartFileCapture(file, 0));
        ASSERT_TRUE(ServeUntil([&] { return graph.GetCapturedFrames() >= 60; }));
        long frames = graph.GetCapturedFrames();
        graph.StopFileCapture();

        auto video = ProbeVideo(file);
        EXPECT_EQ(video["codec_name"], c.codec);
        EXPECT_EQ(video["width"], c.width);
        EXPECT_EQ(video["height"], c.height);
        EXPECT_EQ(video["r_frame_rate"], "30/1");
        EXPECT_EQ(video["codec_tag_string"], c.colorFormat == 0 ? "MJPG" : "[0][0][0][0]");
        // Every frame written decodes, and the header and index agree with
        // them: the file plays for its frames at 30 a second.
        int decoded = std::atoi(video["nb_read_frames"].c_str());
        EXPECT_GE(decoded, frames);
        EXPECT_EQ(video["nb_frames"], video["nb_read_frames"]);
        EXPECT_NEAR(std::atof(video["duration"].c_str()) * 30.0, decoded, 1.0);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(RecordingOverService, ARecordingCutByTheLostServiceIsAWholeFile)
{
    QWidget owner;
    CCaptureGraph graph;
    std::vector<std::string> events;
    graph.SetNotify([&] {
        for (std::string& event : graph.TakeEvents()) events.push_back(std::move(event));
    });
    ASSERT_TRUE(graph.FindCaptureDevice());
    graph.SetOwnerWindow(&owner);
    ASSERT_TRUE(graph.BuildCaptureGraph(1, 0));
    const std::string file = (folders.Data() / "cut.avi").string();
    ASSERT_TRUE(graph.StartFileCapture(file, 0));
    ASSERT_TRUE(ServeUntil([&] { return graph.GetCapturedFrames() >= 30; }));

    service.Stop(SIGKILL);
    ASSERT_TRUE(ServeUntil([&] {
        return std::any_of(events.begin(), events.end(), [](const std::string& e) { return e.rfind("error: ", 0) == 0; });
    })) << "the lost stream was not reported";
    const long frames = graph.GetCapturedFrames();
    // What the viewer does with a lost stream.
    graph.Teardown();

    auto video = ProbeVideo(file);
    EXPECT_EQ(video["codec_name"], "mjpeg");
    int decoded = std::atoi(video["nb_read_frames"].c_str());
    EXPECT_GE(decoded, 30);
    EXPECT_GE(decoded, frames - 1);
    EXPECT_EQ(video["nb_frames"], video["nb_read_frames"]);
    EXPECT_TRUE(messages.empty());
}

} // namespace
