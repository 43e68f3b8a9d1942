// A recording made the way a user makes it: the viewer program's window on
// the device service's emulated box, its panel opened with the window's
// panel button, the recording panel reached with the mode button, and its
// record and stop buttons pressed. The file is read back with ffprobe as a
// player would read it.
#include "tv/mainwnd/tests/recording_viewer.h"

#include "common/inifiles.h"
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/box_chips.h"
#include "testing/media_probe.h"
#include "testing/qt_app.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/videowidget.h"
#include "tv/panels/panelglobals.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/recordingcontrol.h"
#include "tv/res/frame_geometry.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using quil::viewer_test::Click;
using quil::viewer_test::ClickPanelButton;

namespace fs = std::filesystem;

using recording_test::kWaitMs;
using recording_test::ParseFramesLine;
using recording_test::ServeUntil;

// What the user lets run before pressing stop, by the panel's own clock.
constexpr int kRecordSeconds = 2;
constexpr int kBoxFramesPerSecond = 30;

class RecordingPanelOverService : public recording_test::RecordingViewerTest {
protected:
    void SetUp() override
    {
        // To the fixed file, without a limit.
        ASSERT_NO_FATAL_FAILURE(SetUpViewer(folders.Data(), false));
        WriteCapture(ini::capture::kFileName, FixedFile().string());
    }

    fs::path FixedFile() const { return folders.Data() / "Capture.AVI"; }

    // Then its recording panel through the live panel's mode button.
    void OpenRecordingPanel()
    {
        ASSERT_NO_FATAL_FAILURE(StartViewer());
        CViewFrame* frame = app->MainWindow();
        ClickPanelButton(*g_pTVBAR, PanelSymbol::ModeVcr);
        ASSERT_NE(g_pVCRTVBAR, nullptr);
        CCaptureGraph* graph = frame->Graph();
        ASSERT_NE(graph, nullptr);
        ASSERT_TRUE(ServeUntil(
            [&] {
                return graph->GetState() == GRAPH_CAPTURE && frame->VideoWindow() &&
                       frame->VideoWindow()->FramesShown() > 0;
            },
            "the recording layout shows the picture"))
            << "graph state " << graph->GetState() << (messages.empty() ? "" : ", told: " + messages.front());
        panel = g_pVCRTVBAR;
    }

    CPanelWnd* panel = nullptr;
};

TEST_F(RecordingPanelOverService, RecordAndStopButtonsLeaveAPlayableCompressedFile)
{
    ASSERT_NO_FATAL_FAILURE(OpenRecordingPanel());
    RecordingControl* recording = panel->Logic().Recording();
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(recording->Status(), "Capture Messages");

    const auto pressed = std::chrono::steady_clock::now();
    ClickPanelButton(*panel, PanelSymbol::Record);
    ASSERT_TRUE(recording->IsRecording()) << (messages.empty() ? "" : messages.front());
    long frames = 0;
    int tenths = 0;
    ASSERT_TRUE(ServeUntil(
        [&] { return ParseFramesLine(recording->Status(), frames, tenths) && tenths >= kRecordSeconds * 10; },
        "the status field counts two seconds"));
    ClickPanelButton(*panel, PanelSymbol::Stop);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    EXPECT_FALSE(recording->IsRecording());
    EXPECT_GT(frames, 0) << recording->Status();
    // After the stop the field shows what the file holds, exactly.
    ASSERT_TRUE(ParseFramesLine(recording->Status(), frames, tenths)) << recording->Status();

    const auto video = quil::test::ProbeStream(FixedFile().string());
    EXPECT_EQ(video.count("format_name") ? video.at("format_name") : "", "avi");
    EXPECT_EQ(video.count("codec_tag_string") ? video.at("codec_tag_string") : "", "MJPG");
    EXPECT_EQ(video.count("width") ? video.at("width") : "", "320");
    EXPECT_EQ(video.count("height") ? video.at("height") : "", "240");
    const int decoded = video.count("nb_read_frames") ? std::atoi(video.at("nb_read_frames").c_str()) : 0;
    EXPECT_EQ(decoded, frames) << recording->Status();
    // None doubled: the box sends at most 30 frames a second in real time,
    // whatever the test's own clock saw between the two presses (a tenth and
    // two frames more for the box's own clock). A loaded machine delivers
    // fewer, as the box drops what a slow client does not take, which is
    // not a fault; so how many fewer is not measured.
    EXPECT_LE(decoded, ran * kBoxFramesPerSecond * 1.1 + 2) << "recorded while the test watched " << ran << " s";
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// Opening the box's stream puts its last standard back: every rebuild of
// the recording layout sets the input's stored standard again, whether the
// layout is entered, resized by the panel's size button or switched to the
// other input.
TEST_F(RecordingPanelOverService, EveryRebuildOfTheRecordingLayoutSetsTheStoredStandardAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartViewer());
    ClickPanelButton(*g_pTVBAR, PanelSymbol::ExternalSource);
    ASSERT_NE(g_pTVSEBAR, nullptr);
    struct Case {
        const char* rebuild;
        const char* key;
        const char* standard;
        int decoderValue;  // the decoder's standard register for it
        std::function<void()> press;
    };
    const Case cases[] = {
        {"entering recording mode", ini::tvinfo_upper::kExternSystem, "SECAM", 0x51,
         [] { ClickPanelButton(*g_pTVSEBAR, PanelSymbol::ModeVcr); }},
        {"the size button", ini::tvinfo_upper::kExternSystem, "PALM", 0x31,
         [] { ClickPanelButton(*g_pVCRSEBAR, PanelSymbol::WindowSize); }},
        {"the switch to the tuner", ini::tvinfo_upper::kTvSystem, "PALN", 0x21,
         [] { ClickPanelButton(*g_pVCRSEBAR, PanelSymbol::TvSource); }},
    };
    quil::viewer_test::ChipReader chips;
    CViewFrame* frame = app->MainWindow();
    for (const Case& c : cases) {
        // Stored while the box holds another standard.
        ASSERT_NE(chips.DecoderStandard(), c.decoderValue) << c.rebuild;
        WritePrivateProfileString(ini::tvinfo_upper::kSection, c.key, c.standard, ini::kSettingsFile);
        c.press();
        ASSERT_TRUE(ServeUntil(
            [&] {
                return frame->Graph()->GetState() == GRAPH_CAPTURE && frame->VideoWindow() &&
                       frame->VideoWindow()->FramesShown() > 2;
            },
            "the rebuilt recording layout shows the picture"))
            << c.rebuild;
        EXPECT_EQ(chips.DecoderStandard(), c.decoderValue) << c.rebuild;
        EXPECT_TRUE(messages.empty()) << c.rebuild << ": " << messages.front();
    }
}

TEST_F(RecordingPanelOverService, ASecondRecordingToTheFixedNameKeepsTheFirstUnlessTheUserAgrees)
{
    ASSERT_NO_FATAL_FAILURE(OpenRecordingPanel());
    RecordingControl* recording = panel->Logic().Recording();
    ASSERT_NE(recording, nullptr);

    auto recordSomeFrames = [&] {
        ClickPanelButton(*panel, PanelSymbol::Record);
        if (!recording->IsRecording()) return false;
        long frames = 0;
        int tenths = 0;
        // The graph's count first: until its first tick the status field
        // still shows the first recording's count.
        CCaptureGraph* graph = app->MainWindow()->Graph();
        const bool counted = ServeUntil(
            [&] {
                return graph->GetCapturedFrames() >= 15 && ParseFramesLine(recording->Status(), frames, tenths) &&
                       frames >= 15;
            },
            "the status field counts frames");
        ClickPanelButton(*panel, PanelSymbol::Stop);
        return counted;
    };
    ASSERT_TRUE(recordSomeFrames());
    const auto first = fs::file_size(FixedFile());
    ASSERT_GT(first, 0u);
    ASSERT_TRUE(messages.empty()) << messages.front();

    // The user says no: nothing records and the first file stays whole.
    messageAnswer = IDNO;
    const std::string status = recording->Status();
    ClickPanelButton(*panel, PanelSymbol::Record);
    EXPECT_FALSE(recording->IsRecording());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(FixedFile().string()), std::string::npos) << messages[0];
    EXPECT_EQ(recording->Status(), status);
    EXPECT_EQ(fs::file_size(FixedFile()), first);
    EXPECT_EQ(quil::test::ProbeStream(FixedFile().string()).count("codec_tag_string"), 1u);

    // The user agrees: the new recording replaces it.
    messageAnswer = IDYES;
    messages.clear();
    ASSERT_TRUE(recordSomeFrames());
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(quil::test::ProbeStream(FixedFile().string())["codec_tag_string"], "MJPG");
}

// A panel the user switched away from records on. Record on the panel in
// front then says why it cannot start, and the hidden recording goes on.
TEST_F(RecordingPanelOverService, RecordWhileAHiddenPanelRecordsSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(OpenRecordingPanel());
    CViewFrame* frame = app->MainWindow();
    ClickPanelButton(*panel, PanelSymbol::ExternalSource);
    ASSERT_NE(g_pVCRSEBAR, nullptr);
    ASSERT_TRUE(ServeUntil(
        [&] {
            return frame->Graph()->GetState() == GRAPH_CAPTURE && frame->VideoWindow() &&
                   frame->VideoWindow()->FramesShown() > 0;
        },
        "the composite recording layout shows the picture"));
    RecordingControl* hidden = g_pVCRSEBAR->Logic().Recording();
    ClickPanelButton(*g_pVCRSEBAR, PanelSymbol::Record);
    ASSERT_TRUE(hidden->IsRecording()) << (messages.empty() ? "" : messages.front());
    ASSERT_TRUE(ServeUntil([&] { return frame->Graph()->GetCapturedFrames() >= 5; }, "the recording has frames"));
    // T: back to the tuner's recording panel, which exists; the graph stays.
    ClickPanelButton(*g_pVCRSEBAR, PanelSymbol::TvSource);
    RecordingControl* front = panel->Logic().Recording();
    const std::string status = front->Status();
    ClickPanelButton(*panel, PanelSymbol::Record);
    EXPECT_FALSE(front->IsRecording());
    EXPECT_EQ(front->Status(), status);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), kRecordingElsewhere);
    EXPECT_TRUE(hidden->IsRecording()) << "the refusal ended the other recording";

    // The hidden panel's own stop ends it, with a whole file.
    ClickPanelButton(*panel, PanelSymbol::ExternalSource);
    ClickPanelButton(*g_pVCRSEBAR, PanelSymbol::Stop);
    EXPECT_FALSE(hidden->IsRecording());
    const auto video = quil::test::ProbeStream(FixedFile().string());
    EXPECT_EQ(video.count("format_name") ? video.at("format_name") : "", "avi");
}

// The 16-channel preview builds the picture again at its own size, which
// starts the box's stream anew: the picture settings the person made, the
// top of each range among them, are what the picture has after it.
TEST_F(RecordingPanelOverService, TheChannelGridKeepsThePictureSettings)
{
    ASSERT_NO_FATAL_FAILURE(StartViewer());
    const std::pair<int, long> set[] = {
        {kColorBrightness, 255}, {kColorContrast, 15}, {kColorSaturation, 3}, {kColorHue, 40}};
    for (const auto& [index, value] : set) ASSERT_TRUE(Graph()->SetColorControl(index, value));
    for (int toggle = 0; toggle < 2; ++toggle) {
        app->Services()->ToggleChannelPreview();
        ASSERT_TRUE(
            ServeUntil([&] { return Graph() && Frame()->VideoWindow() && Frame()->VideoWindow()->FramesShown() > 2; },
                       "the picture runs again"))
            << "toggle " << toggle;
    }
    for (const auto& [index, value] : set) EXPECT_EQ(Graph()->GetColorControl(index), value) << "control " << index;
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
