// Recordings on the roads a user takes besides record-then-stop: pause then
// stop, a second visit to recording mode, switches during a recording, a
// scheduled start or an outage during a scheduled job, a full disk, a
// missing videos folder. Each road runs on the viewer program's window over
// the device service on the emulated box, driven by the panels' own buttons
// or the window messages the other programs send. Afterwards every file is
// read as a player reads it (whole, its index agreeing with its frames),
// no panel still counts a recording, and the picture moves.
#include "tv/mainwnd/tests/recording_viewer.h"

#include "common/inifiles.h"
#include "common/messages.h"
#include "common/window_titles.h"
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "testing/media_probe.h"
#include "testing/qt_app.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/videowidget.h"
#include "tv/panels/fmbar.h"
#include "tv/panels/panelglobals.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/recordingcontrol.h"
#include "tv/res/frame_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using quil::viewer_test::Click;
using quil::viewer_test::ClickPanelButton;

namespace fs = std::filesystem;

using recording_test::kWaitMs;
using recording_test::ParseFramesLine;
using recording_test::ServeUntil;

class RecordingRoads;

struct Road {
    const char* name;
    std::function<void(RecordingRoads&)> run;
    // A road that still loses a file now and then: skipped with the fault
    // named, so that it is seen in every run and not taken for a pass.
    const char* openFault = nullptr;
};

void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }

class RecordingRoads : public recording_test::RecordingViewerTest, public ::testing::WithParamInterface<Road> {
public:
    void SetUp() override
    {
        // Each recording named by its start time, so every recording of a
        // road has its own file; no limit.
        ASSERT_NO_FATAL_FAILURE(SetUpViewer(Videos(), true));
        // The user has the viewer open: a job's stop leaves it open.
        WritePrivateProfileString(ini::app::kSection, ini::app::kScheduleInit, "0", ini::kSettingsFile);
    }

    fs::path Videos() const { return folders.Data() / "videos"; }

    std::vector<fs::path> Recordings() const
    {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(Videos(), ec))
            if (entry.path().extension() == ".AVI") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // Waits for the layout's picture to run with frames after now.
    ::testing::AssertionResult PictureMoves(int layout)
    {
        return ServeUntil(
            [&] {
                CCaptureGraph* graph = Graph();
                CVideoWidget* video = Frame() ? Frame()->VideoWindow() : nullptr;
                if (!graph || graph->GetState() != layout || !video) return false;
                if (shownBefore == 0 || video != lastVideo) {
                    lastVideo = video;
                    shownBefore = video->FramesShown() + 1;
                    return false;
                }
                return video->FramesShown() > shownBefore + 2;
            },
            layout == GRAPH_CAPTURE ? "the recording layout's picture moves" : "the live picture moves");
    }

    void EnterRecordingPanel()
    {
        ClickPanelButton(*g_pTVBAR, PanelSymbol::ModeVcr);
        ASSERT_NE(g_pVCRTVBAR, nullptr);
        ASSERT_TRUE(PictureMoves(GRAPH_CAPTURE)) << (messages.empty() ? "" : messages.front());
    }

    static RecordingControl& Recorder(CPanelWnd* panel) { return *panel->Logic().Recording(); }

    // Records on the panel until its status line counts `frames`.
    void Record(CPanelWnd* panel, long frames = 30)
    {
        RecordingControl& recording = Recorder(panel);
        ClickPanelButton(*panel, PanelSymbol::Record);
        ASSERT_TRUE(recording.IsRecording()) << (messages.empty() ? "" : messages.front());
        long counted = 0;
        int tenths = 0;
        // The graph's count first: until its first tick the status line
        // still shows the panel's previous recording.
        ASSERT_TRUE(ServeUntil(
            [&] {
                return Graph()->GetCapturedFrames() >= frames && ParseFramesLine(recording.Status(), counted, tenths) &&
                       counted >= frames;
            },
            "the status line counts frames"));
    }

    LRESULT SendToViewer(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        return quil::SendMessage(quil::FindWindow(kTvViewerTitle), msg, wParam, lParam).value_or(-99);
    }

    // What every road leaves: whole files that decode to their end, no
    // recording running or counted, the picture moving.
    void CheckAfterRoad(size_t filesAtLeast)
    {
        const std::vector<fs::path> files = Recordings();
        EXPECT_GE(files.size(), filesAtLeast);
        for (const fs::path& file : files) {
            const auto video = quil::test::ProbeStream(file.string());
            const int decoded = video.count("nb_read_frames") ? std::atoi(video.at("nb_read_frames").c_str()) : 0;
            const int indexed = video.count("nb_frames") ? std::atoi(video.at("nb_frames").c_str()) : -1;
            EXPECT_EQ(video.count("format_name") ? video.at("format_name") : "", "avi") << file;
            EXPECT_GT(decoded, 0) << file;
            // The header's count and the frames that decode agree: the
            // file has its index and nothing after it was lost.
            EXPECT_EQ(indexed, decoded) << file;
        }
        CCaptureGraph* graph = Graph();
        ASSERT_NE(graph, nullptr);
        EXPECT_FALSE(graph->IsFileCapturing());
        EXPECT_FALSE(graph->IsPaused());
        for (CPanelWnd* panel : std::vector<CPanelWnd*>{g_pVCRTVBAR, g_pVCRSEBAR}) {
            if (!panel) continue;
            EXPECT_FALSE(Recorder(panel).IsRecording()) << Recorder(panel).Status();
        }
        EXPECT_TRUE(PictureMoves(graph->GetState()));
    }

    CVideoWidget* lastVideo = nullptr;
    unsigned long long shownBefore = 0;
    size_t expectedFiles = 1;
    using quil::test::WindowTest::messages;
};

// The frames the status line last showed are all in the file.
void ExpectStatusInFile(RecordingControl& recording)
{
    long frames = 0;
    int tenths = 0;
    ASSERT_TRUE(ParseFramesLine(recording.Status(), frames, tenths)) << recording.Status();
    EXPECT_GT(frames, 0);
    const auto video = quil::test::ProbeStream(recording.FileName());
    const int decoded = video.count("nb_read_frames") ? std::atoi(video.at("nb_read_frames").c_str()) : 0;
    EXPECT_GE(decoded, frames - 1) << recording.FileName() << ": " << recording.Status();
}

const Road kRoads[] = {
    {"StopWhilePaused",
     [](RecordingRoads& t) {
         ASSERT_NO_FATAL_FAILURE(t.EnterRecordingPanel());
         ASSERT_NO_FATAL_FAILURE(t.Record(g_pVCRTVBAR));
         ClickPanelButton(*g_pVCRTVBAR, PanelSymbol::RecordPause);
         ASSERT_TRUE(t.Graph()->IsPaused());
         ClickPanelButton(*g_pVCRTVBAR, PanelSymbol::Stop);
         ExpectStatusInFile(RecordingRoads::Recorder(g_pVCRTVBAR));
         // The next recording is written too.
         ASSERT_NO_FATAL_FAILURE(t.Record(g_pVCRTVBAR));
         ClickPanelButton(*g_pVCRTVBAR, PanelSymbol::Stop);
         ExpectStatusInFile(RecordingRoads::Recorder(g_pVCRTVBAR));
         t.expectedFiles = 2;
     }},
    {"SecondVisitToRecordingMode",
     [](RecordingRoads& t) {
         ASSERT_NO_FATAL_FAILURE(t.EnterRecordingPanel());
         const int recordingWidth = t.Frame()->geometry().width();
         ClickPanelButton(*g_pVCRTVBAR, PanelSymbol::ModeTv);
         ASSERT_TRUE(t.PictureMoves(GRAPH_PREVIEW));
         ClickPanelButton(*g_pTVBAR, PanelSymbol::ModeVcr);
         ASSERT_TRUE(t.PictureMoves(GRAPH_CAPTURE));
         // The window has the recording layout's size again.
         EXPECT_EQ(t.Frame()->geometry().width(), recordingWidth);
         ASSERT_NO_FATAL_FAILURE(t.Record(g_pVCRTVBAR));
         ClickPanelButton(*g_pVCRTVBAR, PanelSymbol::Stop);
         ExpectStatusInFile(RecordingRoads::Recorder(g_pVCRTVBAR));
         EXPECT_TRUE(t.messages.empty()) << t.messages.front();
     }},
    {"FmThenTvLeavesTheRecordingLayout",
     [](RecordingRoads& t) {
         ASSERT_NO_FATAL_FAILURE(t.EnterRecordingPanel());
         const int recordingWidth = t.Frame()->geometry().width();
         ASSERT_NO_FATAL_FAILURE(t.Record(g_pVCRTVBAR, 15));
         ClickPanelButton(*g_pVCRTVBAR, PanelSymbol::Stop);
         ClickPanelButton(*g_pVCRTVBAR, PanelSymbol::ModeFm);
         ASSERT_NE(g_pFmBar, nullptr);
         ClickPanelButton(*g_pFmBar, PanelSymbol::ModeTv);
         ASSERT_TRUE(t.PictureMoves(GRAPH_PREVIEW));
         EXPECT_NE(t.Frame()->geometry().width(), recordingWidth) << "the live window takes its own size";
         EXPECT_TRUE(t.messages.empty()) << t.messages.front();
     }},
    {"AHiddenPanelsRecordingAndLimitEndWithTheRebuild",
     [](RecordingRoads& t) {
         RecordingRoads::WriteCapture(ini::capture::kEnableTime, "1");
         RecordingRoads::WriteCapture(ini::capture::kTimeLimit, "3");
         ClickPanelButton(*g_pTVBAR, PanelSymbol::ExternalSource);
         ASSERT_NE(g_pTVSEBAR, nullptr);
         ClickPanelButton(*g_pTVSEBAR, PanelSymbol::ModeVcr);
         ASSERT_NE(g_pVCRSEBAR, nullptr);
         ASSERT_TRUE(t.PictureMoves(GRAPH_CAPTURE));
         ASSERT_NO_FATAL_FAILURE(t.Record(g_pVCRSEBAR, 15));
         // The tuner recording panel is made and the graph rebuilt: the
         // hidden panel's recording ends first.
         ClickPanelButton(*g_pVCRSEBAR, PanelSymbol::TvSource);
         ASSERT_NE(g_pVCRTVBAR, nullptr);
         EXPECT_FALSE(RecordingRoads::Recorder(g_pVCRSEBAR).IsRecording());
         ASSERT_TRUE(t.PictureMoves(GRAPH_CAPTURE));
         RecordingControl& tuner = RecordingRoads::Recorder(g_pVCRTVBAR);
         ClickPanelButton(*g_pVCRTVBAR, PanelSymbol::Record);
         ASSERT_TRUE(tuner.IsRecording());
         // Its own limit ends it, not the hidden panel's, which would have
         // fired earlier.
         ASSERT_TRUE(ServeUntil([&] { return !tuner.IsRecording(); }, "the time limit ends the recording"));
         long frames = 0;
         int tenths = 0;
         ASSERT_TRUE(ParseFramesLine(tuner.Status(), frames, tenths)) << tuner.Status();
         EXPECT_GE(tenths, 30) << tuner.Status();
         ExpectStatusInFile(tuner);
         t.expectedFiles = 2;
     }},
    {"ScheduledStartDuringARecordingStopsIt",
     [](RecordingRoads& t) {
         ASSERT_NO_FATAL_FAILURE(t.EnterRecordingPanel());
         ASSERT_NO_FATAL_FAILURE(t.Record(g_pVCRTVBAR, 15));
         const std::string file = RecordingRoads::Recorder(g_pVCRTVBAR).FileName();
         EXPECT_EQ(t.SendToViewer(WM_SCHEDULE_START, 0, 13), 1);
         EXPECT_FALSE(t.Graph()->IsFileCapturing());
         EXPECT_FALSE(RecordingRoads::Recorder(g_pVCRTVBAR).IsRecording());
         // The file no longer grows.
         const auto size = fs::file_size(file);
         ASSERT_TRUE(t.PictureMoves(t.Graph()->GetState()));
         EXPECT_EQ(fs::file_size(file), size);
     }},
    {"AFullDiskStopsThePanel",
     [](RecordingRoads& t) {
         ASSERT_NO_FATAL_FAILURE(t.EnterRecordingPanel());
         // A file size limit stands in for a small disk.
         struct rlimit saved {};
         ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
         auto previous = std::signal(SIGXFSZ, SIG_IGN);
         struct rlimit small = saved;
         small.rlim_cur = 2 * 1024 * 1024;
         ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
         RecordingControl& recording = RecordingRoads::Recorder(g_pVCRTVBAR);
         ClickPanelButton(*g_pVCRTVBAR, PanelSymbol::Record);
         const bool started = recording.IsRecording();
         const bool ended = started && ServeUntil([&] { return !recording.IsRecording(); }, "the full disk ends it");
         setrlimit(RLIMIT_FSIZE, &saved);
         std::signal(SIGXFSZ, previous);
         ASSERT_TRUE(started);
         ASSERT_TRUE(ended);
         EXPECT_EQ(t.messages, std::vector<std::string>{"Disk Space is Full !"});
         ExpectStatusInFile(recording);
         // The status line keeps the count; it no longer runs on.
         const std::string status = recording.Status();
         ASSERT_TRUE(t.PictureMoves(GRAPH_CAPTURE));
         EXPECT_EQ(recording.Status(), status);
     }},
    {"AServiceOutageDuringAScheduledJobRecordsOnIntoANewFile",
     [](RecordingRoads& t) {
         // A five-minute record job on channel 2.
         EXPECT_EQ(t.SendToViewer(WM_SCHEDULE_START, (5 << 16) | 1, 2), 1);
         ASSERT_NE(g_pVCRTVBAR, nullptr);
         RecordingControl& recording = RecordingRoads::Recorder(g_pVCRTVBAR);
         ASSERT_TRUE(recording.IsRecording()) << (t.messages.empty() ? "" : t.messages.front());
         long frames = 0;
         int tenths = 0;
         ASSERT_TRUE(ServeUntil([&] { return ParseFramesLine(recording.Status(), frames, tenths) && frames >= 15; },
                                "the job records"));
         const std::string first = recording.FileName();
         t.service.Stop(SIGKILL);
         ASSERT_TRUE(ServeUntil([&] { return !recording.IsRecording(); }, "the panel leaves recording"));
         ASSERT_TRUE(ParseFramesLine(recording.Status(), frames, tenths)) << recording.Status();
         ASSERT_TRUE(t.service.Start(t.binDir, std::chrono::milliseconds(kWaitMs)));
         // The new file's frames by the graph: the status line shows the
         // lost file's count until the new recording's first tick.
         ASSERT_TRUE(ServeUntil(
             [&] {
                 return recording.IsRecording() && recording.FileName() != first &&
                        t.Graph()->GetCapturedFrames() >= 15 && ParseFramesLine(recording.Status(), frames, tenths) &&
                        frames >= 15;
             },
             "the job records again into a new file"));
         t.messages.clear();  // the lost stream was told
         EXPECT_EQ(t.SendToViewer(WM_SCHEDULE_STOP, 0, 0), 1);
         t.expectedFiles = 2;
     }},
    {"NoVideosFolderYet",
     [](RecordingRoads& t) {
         const fs::path fresh = t.Videos() / "fresh";
         ::setenv("MORVIX_VIDEOS_DIR", fresh.c_str(), 1);
         ASSERT_NO_FATAL_FAILURE(t.EnterRecordingPanel());
         ASSERT_NO_FATAL_FAILURE(t.Record(g_pVCRTVBAR, 15));
         ClickPanelButton(*g_pVCRTVBAR, PanelSymbol::Stop);
         EXPECT_TRUE(fs::is_directory(fresh));
         ExpectStatusInFile(RecordingRoads::Recorder(g_pVCRTVBAR));
         EXPECT_TRUE(t.messages.empty()) << t.messages.front();
         ::setenv("MORVIX_VIDEOS_DIR", t.Videos().c_str(), 1);
         t.expectedFiles = 0;
     }},
};

TEST_P(RecordingRoads, LeavesWholeFilesNoRecordingAndAMovingPicture)
{
    if (GetParam().openFault) GTEST_SKIP() << "open fault: " << GetParam().openFault;
    ASSERT_NO_FATAL_FAILURE(StartViewer());
    ASSERT_NO_FATAL_FAILURE(GetParam().run(*this));
    CheckAfterRoad(expectedFiles);
}

INSTANTIATE_TEST_SUITE_P(Roads, RecordingRoads, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

}  // namespace
