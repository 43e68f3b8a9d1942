// Which panel shows, on every road, on the whole viewer program: its window,
// services and panels over the real device service on an emulated box, on a
// private X display with a window manager. Each row brings the viewer into
// a start state (a live, video, recording or FM panel, no panel, or the
// window minimised and brought back by the desktop) the way a person does,
// takes one road (the remote's keys, the CD panel's mode switches, a
// scheduled job, the panels' own buttons, full screen, the window-size
// button) and then reads the X server's window tree: exactly the expected
// panel is on the screen, the main window is (unless the road leads to the
// FM panel, which hides it), and the panel does its job: a live TV panel
// steps the channel and names it, a recording panel records (a few rows
// read the file as a player does).
#include "tv/mainwnd/tests/recording_viewer.h"

#include "common/inifiles.h"
#include "common/messages.h"
#include "common/window_titles.h"
#include "platform/mixerdevice.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "testing/media_probe.h"
#include "testing/qt_app.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"
#include "testing/x_desktop.h"
#include "testing/xvfb_display.h"
#include "tv/channels/channel_preview.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/tavrelapp.h"
#include "tv/mainwnd/tests/viewer_display.h"
#include "tv/mainwnd/videowidget.h"
#include "tv/mainwnd/viewframe.h"
#include "tv/panels/fmbar.h"
#include "tv/panels/panelglobals.h"
#include "tv/panels/panelselection.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/recordingcontrol.h"
#include "tv/res/frame_geometry.h"

#include <QApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quil::viewer_test::Click;
using quil::viewer_test::ClickPanelButton;
using recording_test::ParseFramesLine;
using recording_test::ServeUntil;

quil::viewer_test::DisplayEnvironment* const g_environment = quil::viewer_test::AddDisplayEnvironment();

enum class Start { LiveTv, Fm, TunerRecording, VideoRecording, LiveVideo, NoPanel, MinimisedRestored };
enum class Road {
    Remote18,
    Remote17AndBack,
    Remote14AndBack,
    Mode1025,
    Mode1026,
    Mode1027,
    RecordJob,
    WatchJob,
    ButtonTv,
    ButtonFm,
    ButtonVcr,
    ButtonAv,
    ButtonSv,
    FullScreenAndBack,
    WindowSize,
};

const char* StartName(Start s)
{
    switch (s) {
    case Start::LiveTv: return "LiveTv";
    case Start::Fm: return "Fm";
    case Start::TunerRecording: return "TunerRecording";
    case Start::VideoRecording: return "VideoRecording";
    case Start::LiveVideo: return "LiveVideo";
    case Start::NoPanel: return "NoPanel";
    case Start::MinimisedRestored: return "MinimisedRestored";
    }
    return "?";
}

const char* RoadName(Road r)
{
    switch (r) {
    case Road::Remote18: return "Remote18";
    case Road::Remote17AndBack: return "Remote17AndBack";
    case Road::Remote14AndBack: return "Remote14AndBack";
    case Road::Mode1025: return "Mode1025";
    case Road::Mode1026: return "Mode1026";
    case Road::Mode1027: return "Mode1027";
    case Road::RecordJob: return "RecordJob";
    case Road::WatchJob: return "WatchJob";
    case Road::ButtonTv: return "ButtonTv";
    case Road::ButtonFm: return "ButtonFm";
    case Road::ButtonVcr: return "ButtonVcr";
    case Road::ButtonAv: return "ButtonAv";
    case Road::ButtonSv: return "ButtonSv";
    case Road::FullScreenAndBack: return "FullScreenAndBack";
    case Road::WindowSize: return "WindowSize";
    }
    return "?";
}

struct Row {
    Start start;
    Road road;
    // The panel class on the screen afterwards; none: no panel.
    std::optional<PanelClass> expected;
    // The recording panel shown records, and the file is read whole.
    bool recordWhole = false;
};

void PrintTo(const Row& row, std::ostream* os) { *os << StartName(row.start) << "_" << RoadName(row.road); }

const char* Title(PanelClass panel) { return PanelLayoutOf(panel).title; }

// What a road leads to from a start. The inputs: the live and recording
// tuner panels and the FM panel run on the tuner, the video panels on
// composite.
std::optional<PanelClass> Expected(Start start, Road road)
{
    const bool video = start == Start::LiveVideo || start == Start::VideoRecording;
    const std::optional<PanelClass> before = [&]() -> std::optional<PanelClass> {
        switch (start) {
        case Start::LiveTv:
        case Start::MinimisedRestored: return PanelClass::TvBar;
        case Start::Fm: return PanelClass::FmBar;
        case Start::TunerRecording: return PanelClass::VcrTvBar;
        case Start::VideoRecording: return PanelClass::VcrSeBar;
        case Start::LiveVideo: return PanelClass::TvSeBar;
        case Start::NoPanel: return std::nullopt;
        }
        return std::nullopt;
    }();
    const PanelClass live = video ? PanelClass::TvSeBar : PanelClass::TvBar;
    const PanelClass recording = video ? PanelClass::VcrSeBar : PanelClass::VcrTvBar;
    switch (road) {
    case Road::Remote18:
        if (start == Start::NoPanel) return PanelClass::TvBar;  // the key brings the panel
        if (start == Start::Fm) return PanelClass::TvBar;
        return PanelClass::FmBar;
    case Road::Remote17AndBack:
    case Road::Mode1025: return live;
    case Road::Remote14AndBack:
    case Road::FullScreenAndBack:
    case Road::WindowSize: return before;
    case Road::Mode1026: return PanelClass::FmBar;
    case Road::Mode1027: return recording;
    case Road::RecordJob: return PanelClass::VcrTvBar;  // the job's tuner channel
    case Road::WatchJob: return PanelClass::TvBar;
    case Road::ButtonTv:
        // The video panel's lit TV button does nothing; the others lead to
        // the live panel of their input.
        return start == Start::LiveVideo ? PanelClass::TvSeBar : live;
    case Road::ButtonFm: return PanelClass::FmBar;
    case Road::ButtonVcr: return recording;
    case Road::ButtonAv:
    case Road::ButtonSv:
        return start == Start::TunerRecording || start == Start::VideoRecording ? PanelClass::VcrSeBar
                                                                                : PanelClass::TvSeBar;
    }
    return std::nullopt;
}

// The panel button a road presses, when it is one.
std::optional<PanelSymbol> RoadButton(Road road)
{
    switch (road) {
    case Road::ButtonTv: return PanelSymbol::ModeTv;
    case Road::ButtonFm: return PanelSymbol::ModeFm;
    case Road::ButtonVcr: return PanelSymbol::ModeVcr;
    case Road::ButtonAv: return PanelSymbol::ExternalSource;
    case Road::ButtonSv: return PanelSymbol::SvideoSource;
    case Road::WindowSize: return PanelSymbol::WindowSize;
    default: return std::nullopt;
    }
}

std::vector<Row> AllRows()
{
    // Rows whose recording is read whole: the composite recording panel
    // left under a job (the stranded panel's road), the recording panel
    // a mode switch brings from the live panel, and one reached back from
    // the FM panel by its own button.
    const std::set<std::pair<Start, Road>> whole{{Start::VideoRecording, Road::RecordJob},
                                                 {Start::LiveTv, Road::Mode1027},
                                                 {Start::Fm, Road::ButtonVcr},
                                                 {Start::VideoRecording, Road::Remote17AndBack}};
    std::vector<Row> rows;
    for (Start start : {Start::LiveTv, Start::Fm, Start::TunerRecording, Start::VideoRecording, Start::LiveVideo,
                        Start::NoPanel, Start::MinimisedRestored}) {
        for (Road road : {Road::Remote18, Road::Remote17AndBack, Road::Remote14AndBack, Road::Mode1025, Road::Mode1026,
                          Road::Mode1027, Road::RecordJob, Road::WatchJob, Road::ButtonTv, Road::ButtonFm,
                          Road::ButtonVcr, Road::ButtonAv, Road::ButtonSv, Road::FullScreenAndBack, Road::WindowSize}) {
            // No panel: no panel button to press. The FM panel has no
            // input buttons and no window-size button.
            if (RoadButton(road) && start == Start::NoPanel) continue;
            if (start == Start::Fm && (road == Road::ButtonAv || road == Road::ButtonSv || road == Road::WindowSize))
                continue;
            rows.push_back({start, road, Expected(start, road), whole.count({start, road}) != 0});
        }
    }
    return rows;
}

class PanelRoads : public quil::test::WindowTest, public ::testing::WithParamInterface<Row> {
public:
    // One viewer for the whole table: every row starts from where a person
    // would, reached by the viewer's own roads.
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        s_viewer = new Viewer;
    }
    static void TearDownTestSuite()
    {
        delete s_viewer;
        s_viewer = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

protected:
    struct Viewer {
        quil::viewer_test::TempFolders folders;
        quil::viewer_test::ServiceProcess service;
        MemoryMixerSystem mixer;
        std::unique_ptr<CTavrelApp> app;
        std::string error;

        Viewer()
        {
            const char* bin = std::getenv("QUIL_BIN_DIR");
            if (!bin) {
                error = "QUIL_BIN_DIR is not set";
                return;
            }
            const fs::path videos = folders.Data() / "videos";
            fs::create_directories(videos);
            ::setenv("MORVIX_VIDEOS_DIR", videos.c_str(), 1);
            if (!quil::viewer_test::PrepareSetUpViewer(bin, folders.Data(), recording_test::kSavedChannel)) {
                error = "no channel table";
                return;
            }
            using namespace ini::capture;
            for (auto [key, value] :
                 {std::pair{kColorFormat, "0"}, std::pair{kVideoSize, "1"}, std::pair{kNameByTime, "1"}})
                WritePrivateProfileString(kSection, key, value, ini::kSettingsFile);
            WritePrivateProfileString("Hardware", "TunerStyle", "1", ini::kSettingsFile);
            // The person had the viewer open: a job's stop leaves it open.
            WritePrivateProfileString(ini::app::kSection, ini::app::kScheduleInit, "0", ini::kSettingsFile);
            if (!service.Start(bin, std::chrono::milliseconds(recording_test::kWaitMs))) {
                error = "the service did not start";
                return;
            }
            app = std::make_unique<CTavrelApp>();
            app->InitApplication();
            ViewFrameDeps deps;
            deps.mixer = &mixer;
            if (!app->InitInstance(deps)) error = "no window";
        }
        ~Viewer()
        {
            app.reset();
            ::unsetenv("MORVIX_VIDEOS_DIR");
        }
    };

    void SetUp() override
    {
        ASSERT_TRUE(g_environment->display && !g_environment->display->Name().empty());
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_NE(s_viewer, nullptr);
        ASSERT_TRUE(s_viewer->error.empty()) << s_viewer->error;
        ASSERT_TRUE(ServeUntil([&] { return Frame() && Frame()->IsStarted(); }, "the viewer has started"))
            << (messages.empty() ? "" : messages.front());
    }

    void TearDown() override
    {
        // No recording or job outlives its row.
        if (s_viewer && s_viewer->app && s_viewer->app->MainWindow()) {
            Send(WM_SCHEDULE_STOP, 0, 0);
            for (CPanelWnd* panel : {static_cast<CPanelWnd*>(g_pVCRTVBAR), static_cast<CPanelWnd*>(g_pVCRSEBAR)})
                if (panel && Recorder(panel).IsRecording()) Recorder(panel).StopRecording();
        }
    }

    static CViewFrame* Frame() { return s_viewer && s_viewer->app ? s_viewer->app->MainWindow() : nullptr; }
    static CCaptureGraph* Graph() { return Frame() ? Frame()->Graph() : nullptr; }
    static const std::string& Display() { return g_environment->display->Name(); }
    static RecordingControl& Recorder(CPanelWnd* panel) { return *panel->Logic().Recording(); }

    static LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        return quil::SendMessage(quil::FindWindow(kTvViewerTitle), msg, wParam, lParam).value_or(-99);
    }
    static void Post(UINT msg, WPARAM wParam, LPARAM lParam)
    {
        quil::PostMessage(quil::FindWindow(kTvViewerTitle), msg, wParam, lParam);
    }

    // The panels the X server shows, by title.
    static std::set<std::string> PanelsOnScreen()
    {
        std::set<std::string> panels;
        for (const std::string& title : quil::test::ViewableTitles(Display()))
            if (title.rfind("USB ", 0) == 0) panels.insert(title);
        return panels;
    }
    static bool MainWindowOnScreen()
    {
        const std::vector<std::string> titles = quil::test::ViewableTitles(Display());
        return std::find(titles.begin(), titles.end(), kTvViewerCreatedTitle) != titles.end();
    }
    static std::string Describe()
    {
        std::string text;
        for (const std::string& title : quil::test::ViewableTitles(Display())) text += "[" + title + "] ";
        return text;
    }

    // Waits until the screen shows exactly this panel (or none) and, unless
    // the FM panel leads, the main window.
    ::testing::AssertionResult ScreenShows(std::optional<PanelClass> panel, const char* what)
    {
        const std::set<std::string> expected = panel ? std::set<std::string>{Title(*panel)} : std::set<std::string>{};
        const bool mainShown = panel != PanelClass::FmBar;
        auto result =
            ServeUntil([&] { return PanelsOnScreen() == expected && MainWindowOnScreen() == mainShown; }, what);
        if (!result) return result << " - on the screen: " << Describe();
        return result;
    }

    // The picture runs in the layout after now.
    ::testing::AssertionResult PictureMoves(int layout)
    {
        CVideoWidget* last = nullptr;
        unsigned long long before = 0;
        return ServeUntil(
            [&] {
                CCaptureGraph* graph = Graph();
                CVideoWidget* video = Frame() ? Frame()->VideoWindow() : nullptr;
                if (!graph || graph->GetState() != layout || !video) return false;
                if (video != last) {
                    last = video;
                    before = video->FramesShown() + 1;
                    return false;
                }
                return video->FramesShown() > before + 2;
            },
            layout == GRAPH_CAPTURE ? "the recording layout's picture moves" : "the live picture moves");
    }

    static bool GridOpen()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<CChPreview*>(widget) && widget->isVisible()) return true;
        return false;
    }

    // The window manager's word on the window's state reaches the viewer as
    // a spontaneous state change; the viewer's own request does not.
    class DesktopStateHeard : public QObject {
    public:
        explicit DesktopStateHeard(QWindow& window) : m_window(window) { m_window.installEventFilter(this); }
        ~DesktopStateHeard() override { m_window.removeEventFilter(this); }
        bool minimised = false;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == &m_window && event->type() == QEvent::WindowStateChange && event->spontaneous() &&
                (m_window.windowStates() & Qt::WindowMinimized))
                minimised = true;
            return false;
        }

    private:
        QWindow& m_window;
    };

    static CPanelWnd* Shown(PanelClass panel)
    {
        CPanelWnd* window = PanelObject(panel);
        return window && window->isVisible() ? window : nullptr;
    }

    // Home: the live TV panel on the tuner, the window normal, nothing else.
    void GoHome()
    {
        if (GridOpen()) Post(WM_REMOTE_COMMAND, RC_PREVIEW16, 0);
        ASSERT_TRUE(ServeUntil([] { return !GridOpen(); }, "the grid closes"));
        if (g_nPanelKind == PANEL_FULLSCREEN) Post(WM_REMOTE_COMMAND, RC_FULL_SCREEN, 0);
        ASSERT_TRUE(ServeUntil([] { return g_nPanelKind != PANEL_FULLSCREEN; }, "full screen ends"));
        CloseCdPanel();
        Send(WM_MODE_SWITCH, MS_TV_PANEL, 0);
        if (Frame()->VideoSource() != kInputTuner) {
            CPanelWnd* video = Shown(PanelClass::TvSeBar);
            ASSERT_NE(video, nullptr) << Describe();
            ClickPanelButton(*video, PanelSymbol::TvSource);
        }
        ASSERT_TRUE(ScreenShows(PanelClass::TvBar, "home: the live TV panel"));
        ASSERT_TRUE(PictureMoves(GRAPH_PREVIEW));
    }

    void CloseCdPanel()
    {
        const int pid = quil::test::WindowProcess(Display(), kCdPanelTitle);
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ASSERT_TRUE(ServeUntil([&] { return quil::test::WindowProcess(Display(), kCdPanelTitle) <= 0; },
                                   "the CD panel ends"));
        }
    }

    void EnterStart(Start start)
    {
        ASSERT_NO_FATAL_FAILURE(GoHome());
        CPanelWnd* tv = g_pTVBAR;
        switch (start) {
        case Start::LiveTv: break;
        case Start::Fm: ClickPanelButton(*tv, PanelSymbol::ModeFm); break;
        case Start::TunerRecording:
            ClickPanelButton(*tv, PanelSymbol::ModeVcr);
            ASSERT_TRUE(PictureMoves(GRAPH_CAPTURE));
            break;
        case Start::VideoRecording:
            ClickPanelButton(*tv, PanelSymbol::ExternalSource);
            ASSERT_NE(Shown(PanelClass::TvSeBar), nullptr);
            ClickPanelButton(*g_pTVSEBAR, PanelSymbol::ModeVcr);
            ASSERT_TRUE(PictureMoves(GRAPH_CAPTURE));
            break;
        case Start::LiveVideo: ClickPanelButton(*tv, PanelSymbol::ExternalSource); break;
        case Start::NoPanel: Click(*Frame(), Frame()->ButtonRect(BTN_PANEL)); break;
        case Start::MinimisedRestored: {
            // The frame's own button, then the desktop brings it back as a
            // task bar does (_NET_ACTIVE_WINDOW). A person does each at a
            // pace the viewer keeps up with: it hears the window manager
            // minimise the window before the restore, and the restore before
            // the road.
            DesktopStateHeard heard(*Frame()->windowHandle());
            Click(*Frame(), Frame()->ButtonRect(BTN_MINIMIZE));
            ASSERT_TRUE(ServeUntil([] { return !MainWindowOnScreen(); }, "the window is minimised"));
            ASSERT_TRUE(ServeUntil([&] { return heard.minimised; }, "the viewer hears the window is minimised"));
            const std::string id = std::to_string(Frame()->windowHandle()->winId());
            ASSERT_TRUE(quil::test::Xdotool(Display(), {"windowactivate", id}));
            ASSERT_TRUE(ServeUntil([] { return MainWindowOnScreen(); }, "the desktop brings the window back"));
            ASSERT_TRUE(ServeUntil([] { return !Frame()->isMinimized(); }, "the viewer hears the window is back"));
            break;
        }
        }
        const std::optional<PanelClass> startPanel = Expected(start, Road::WindowSize);
        ASSERT_TRUE(ScreenShows(startPanel, "the start state"));
    }

    CPanelWnd* ShownPanelWindow()
    {
        for (PanelClass panel : kEveryPanelClass)
            if (CPanelWnd* window = Shown(panel)) return window;
        return nullptr;
    }

    void TakeRoad(const Row& row)
    {
        if (const auto symbol = RoadButton(row.road)) {
            CPanelWnd* panel = ShownPanelWindow();
            ASSERT_NE(panel, nullptr) << Describe();
            ClickPanelButton(*panel, *symbol);
            return;
        }
        switch (row.road) {
        case Road::Remote18: Post(WM_REMOTE_COMMAND, RC_TV_FM_MODE, 0); break;
        case Road::Remote17AndBack: {
            Post(WM_REMOTE_COMMAND, RC_CD_MODE, 0);
            // The CD panel's TV button posts the mode switch once the CD
            // panel runs; the viewer is hidden until then.
            ASSERT_TRUE(ServeUntil([] { return PanelsOnScreen().empty() && !MainWindowOnScreen(); },
                                   "the CD mode hides the viewer"));
            Post(WM_MODE_SWITCH, MS_TV_PANEL, 0);
            break;
        }
        case Road::Remote14AndBack: {
            // The grid needs the tuner's live picture, and does not open over
            // the FM layout.
            const bool opens = Frame()->VideoSource() == kInputTuner && Graph()->GetState() == GRAPH_PREVIEW &&
                               g_nPanelKind != PANEL_FM;
            Post(WM_REMOTE_COMMAND, RC_PREVIEW16, 0);
            if (opens) {
                ASSERT_TRUE(ServeUntil([] { return GridOpen(); }, "the grid opens"));
                Post(WM_REMOTE_COMMAND, RC_PREVIEW16, 0);
                ASSERT_TRUE(ServeUntil([] { return !GridOpen(); }, "the grid closes"));
            }
            break;
        }
        case Road::Mode1025: Post(WM_MODE_SWITCH, MS_TV_PANEL, 0); break;
        case Road::Mode1026: Post(WM_MODE_SWITCH, MS_FM_PANEL, 0); break;
        case Road::Mode1027: Post(WM_MODE_SWITCH, MS_VCR_PANEL, 0); break;
        case Road::RecordJob:
            EXPECT_EQ(Send(WM_SCHEDULE_START, EncodeScheduleRecordWParam(1, ScheduleQuality::Compressed), 4), 1);
            break;
        case Road::WatchJob: EXPECT_EQ(Send(WM_SCHEDULE_START, 0, 4), 1); break;
        case Road::FullScreenAndBack: {
            const bool enters = g_nPanelKind == PANEL_TV && MainWindowOnScreen();
            Post(WM_REMOTE_COMMAND, RC_FULL_SCREEN, 0);
            if (enters) {
                ASSERT_TRUE(ServeUntil([] { return PanelsOnScreen() == std::set<std::string>{"USB FullScreen Panel"}; },
                                       "the strip alone"));
                Post(WM_REMOTE_COMMAND, RC_FULL_SCREEN, 0);
            }
            break;
        }
        default: break;
        }
    }

    // The panel on the screen does what it is for.
    void CheckJob(const Row& row)
    {
        if (!row.expected) return;
        CPanelWnd* panel = PanelObject(*row.expected);
        ASSERT_NE(panel, nullptr);
        switch (*row.expected) {
        case PanelClass::TvBar: {
            // Channel up: the tuner moves and the panel names the channel
            // that plays.
            const BYTE before = Frame()->GetCurrentChannel();
            ClickPanelButton(*panel, PanelSymbol::ChannelUp);
            ASSERT_TRUE(ServeUntil([&] { return Frame()->GetCurrentChannel() != before; }, "the channel steps"));
            const std::vector<PanelLogic::TextField> fields = panel->Logic().TextFields();
            char number[8];
            std::snprintf(number, sizeof number, "%03d", Frame()->GetCurrentChannel());
            EXPECT_NE(fields.front().text.find(number), std::string::npos) << fields.front().text;
            EXPECT_EQ(fields.back().text, Frame()->Tuner()->CurrentChannelName().substr(0, 28));
            break;
        }
        case PanelClass::VcrTvBar:
        case PanelClass::VcrSeBar: {
            ASSERT_TRUE(PictureMoves(GRAPH_CAPTURE));
            if (!row.recordWhole) break;
            RecordingControl& recording = Recorder(panel);
            if (!recording.IsRecording()) ClickPanelButton(*panel, PanelSymbol::Record);
            ASSERT_TRUE(recording.IsRecording()) << (messages.empty() ? "" : messages.front());
            long counted = 0;
            int tenths = 0;
            ASSERT_TRUE(ServeUntil(
                [&] {
                    return Graph()->GetCapturedFrames() >= 20 && ParseFramesLine(recording.Status(), counted, tenths) &&
                           counted >= 20;
                },
                "the status line counts frames"));
            if (row.road == Road::RecordJob)
                Send(WM_SCHEDULE_STOP, 0, 0);
            else
                ClickPanelButton(*panel, PanelSymbol::Stop);
            ASSERT_FALSE(recording.IsRecording());
            const auto video = quil::test::ProbeStream(recording.FileName());
            const int decoded = video.count("nb_read_frames") ? std::atoi(video.at("nb_read_frames").c_str()) : 0;
            const int indexed = video.count("nb_frames") ? std::atoi(video.at("nb_frames").c_str()) : -1;
            EXPECT_EQ(video.count("format_name") ? video.at("format_name") : "", "avi") << recording.FileName();
            EXPECT_GE(decoded, counted - 1) << recording.FileName();
            EXPECT_EQ(indexed, decoded) << recording.FileName();
            break;
        }
        default: break;
        }
    }

    static Viewer* s_viewer;
};

PanelRoads::Viewer* PanelRoads::s_viewer = nullptr;

TEST_P(PanelRoads, ExactlyTheRoadsPanelShowsAndWorks)
{
    const Row& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(EnterStart(row.start));
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(TakeRoad(row));
    ASSERT_TRUE(ScreenShows(row.expected, "the road's panel alone"));
    if (row.road == Road::Remote17AndBack) {
        ASSERT_NO_FATAL_FAILURE(CloseCdPanel());
    }
    // The window's panel button tells the truth about a live or recording
    // panel, whichever road showed it.
    if (row.expected && PanelKindOf(*row.expected) != PANEL_FM) {
        EXPECT_TRUE(PanelHost() && PanelHost()->IsPanelVisible()) << "the panel button is unlit under a shown panel";
    }
    // The panel lies on the screen.
    if (CPanelWnd* panel = ShownPanelWindow()) {
        const QRect screen = panel->screen()->geometry();
        EXPECT_TRUE(screen.contains(panel->geometry())) << "the panel is off the screen";
    }
    ASSERT_NO_FATAL_FAILURE(CheckJob(row));
    // Nothing came up later, nor did the window go.
    EXPECT_TRUE(ScreenShows(row.expected, "still the road's panel alone"));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

INSTANTIATE_TEST_SUITE_P(Table, PanelRoads, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(StartName(info.param.start)) + "_" + RoadName(info.param.road);
                         });

}  // namespace
