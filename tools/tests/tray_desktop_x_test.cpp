// The tray companion and the viewer as a desktop user has them, started by
// nobody but each other and a desktop entry: no GST_PLUGIN_PATH anywhere, a
// private X display with a window manager (openbox), a session bus of the
// test's own, the device service on its emulated box. The tray companion
// starts the viewer from its menu and for scheduled watch and record jobs
// while TV is closed; it stays through a restart of the service and runs
// the next job; and the installed form starts the viewer from its desktop
// entry. The companion's wall clock is moved through its offset file, so a
// job's minute comes within seconds.
#include "common/inifiles.h"
#include "common/messages.h"
#include "common/schedule_entry.h"
#include "common/window_titles.h"
#include "platform/launcher.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "platform/winmsg.h"
#include "testing/clock_offset.h"
#include "testing/media_probe.h"
#include "testing/qt_app.h"
#include "testing/schedule_jobs.h"
#include "testing/temp_dir.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"
#include "testing/x_desktop.h"
#include "testing/xvfb_display.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quil::test::WaitUntil;

constexpr auto kLimit = 40s;
// The tray menu's "QuilTV USB" item.
constexpr WPARAM kLaunchTvCommand = 40004;
constexpr int kJobHour = 10;
// The emulated tuner has a station on channel 4.
constexpr int kJobChannel = 4;
constexpr int kRecordSeconds = 4;

const quil::test::XvfbDisplay* g_display = nullptr;

std::string AppInfo(const char* key)
{
    return GetProfileStringValue(ini::app::kSection, key, "<missing>", ini::kSettingsFile);
}

std::string TimeFileName()
{
    return GetProfileStringValue(ini::capture::kSection, ini::capture::kTimeFileName, "", ini::kSettingsFile);
}

class TrayOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(g_display->Name().empty()) << g_display->Error();
        const char* bin = std::getenv("QUIL_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        m_bin = bin;
        for (const char* program : {"trobel", "tavrel", "usbhv3310"})
            ASSERT_TRUE(fs::exists(m_bin / program)) << program << " is not built";
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "no session bus of the test's own";
        ::setenv("MORVIX_VIDEOS_DIR", Videos().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_folders.Data() / "config").c_str(), 1);
        ::setenv("QUIL_CLOCK_OFFSET_FILE", OffsetFile().c_str(), 1);
        fs::create_directories(Videos());
        ASSERT_TRUE(quil::viewer_test::PrepareSetUpViewer(m_bin, m_folders.Data(), 6));
        WritePrivateProfileString(ini::app::kSection, ini::app::kPathName, m_folders.Data().c_str(),
                                  ini::kSettingsFile);
        ASSERT_TRUE(m_service.Start(m_bin, std::chrono::duration_cast<std::chrono::milliseconds>(kLimit)));
    }

    void TearDown() override
    {
        const int viewer = quil::test::WindowProcess(g_display->Name(), kTvViewerCreatedTitle);
        for (QProcess* process : {&m_tray, &m_installedViewer}) {
            if (process->state() != QProcess::Running) continue;
            process->terminate();
            if (!process->waitForFinished(10000)) process->kill();
        }
        if (viewer > 0) {
            ::kill(viewer, SIGTERM);
            EXPECT_TRUE(WaitUntil([&] { return ::kill(viewer, 0) != 0; }, 10s, "the viewer left ends"));
        }
        for (const char* name : {"MORVIX_VIDEOS_DIR", "XDG_CONFIG_HOME", "QUIL_CLOCK_OFFSET_FILE"}) ::unsetenv(name);
    }

    fs::path Videos() const { return m_folders.Data() / "videos"; }
    fs::path OffsetFile() const { return m_folders.Data() / "clock-offset"; }

    // What a program started from the desktop has: a display, and nothing
    // that points GStreamer at the project's elements. A plugin registry of
    // its own, as a new user has, never the one the other tests share.
    QProcessEnvironment DesktopEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("GST_PLUGIN_PATH"));
        environment.insert(QStringLiteral("GST_REGISTRY"),
                           QString::fromStdString((m_folders.Data() / "gst-registry.bin").string()));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(g_display->Name()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    void StartTray()
    {
        m_tray.setProcessEnvironment(DesktopEnvironment());
        m_tray.setProcessChannelMode(QProcess::ForwardedChannels);
        m_tray.start(QString::fromStdString((m_bin / "trobel").string()), {});
        ASSERT_TRUE(m_tray.waitForStarted(10000));
        ASSERT_TRUE(WaitUntil([] { return static_cast<bool>(quil::FindWindow(kTrayTitle)); }, kLimit,
                              "the tray companion is up"));
    }

    // The companion's clock reads hh:mm:ss of today from now on.
    void SetTrayClock(int hour, int minute, int second)
    {
        quil::test::SetClockOffsetToTimeOfDay(OffsetFile(), hour, minute, second);
    }

    // One daily job of one minute per slot, and the companion told.
    void WriteJobs(const std::vector<std::pair<int, std::int32_t>>& minuteAndAction)
    {
        ScheduleTable table{};
        for (std::size_t i = 0; i < minuteAndAction.size(); ++i) {
            ASSERT_TRUE(quil::test::SetDailyTvJob(table[i], minuteAndAction[i].second, kJobChannel, kJobHour,
                                                  minuteAndAction[i].first));
        }
        quil::test::WriteScheduleTable(m_folders.Data(), table);
        if (const quil::WindowHandle tray = quil::FindWindow(kTrayTitle)) {
            ASSERT_TRUE(quil::PostMessage(tray, WM_SCHEDULE_RELOAD, 0, 0));
        }
    }

    bool ViewerShown() const
    {
        const auto titles = quil::test::StackingTitles(g_display->Name());
        return std::find(titles.begin(), titles.end(), kTvViewerCreatedTitle) != titles.end();
    }

    // The viewer's window shows a picture: the middle of its video area is
    // not black (black is what it showed without the project's elements).
    bool ViewerShowsAPicture() const
    {
        const auto pixels = quil::test::WindowPixels(g_display->Name(), kTvViewerCreatedTitle, 200, 150, 240, 180);
        return !pixels.empty() && std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0; });
    }

    void WaitForViewerWithPicture(const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(WaitUntil([] { return AppInfo(ini::app::kEnable) == "1"; }, kLimit, "the viewer is ready"));
        ASSERT_TRUE(WaitUntil([&] { return ViewerShown(); }, kLimit, "the viewer's window shows"));
        EXPECT_TRUE(WaitUntil([&] { return ViewerShowsAPicture(); }, kLimit, "the viewer shows a picture"));
    }

    void WaitForViewerClosed(const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(WaitUntil([&] { return AppInfo(ini::app::kEnable) == "0" && !ViewerShown(); }, kLimit,
                              "the viewer closes"));
    }

    // A watch or record job at kJobHour:minute runs while TV is closed: the
    // companion starts the viewer, which ends with the job.
    void RunJob(int minute, bool record)
    {
        SCOPED_TRACE(record ? "record job" : "watch job");
        ASSERT_FALSE(ViewerShown());
        const std::string before = TimeFileName();
        SetTrayClock(kJobHour, minute - 1, 58);
        ASSERT_NO_FATAL_FAILURE(WaitForViewerWithPicture("the job starts the viewer"));
        EXPECT_EQ(AppInfo(ini::app::kScheduleInit), "1");
        fs::path file;
        if (record) {
            ASSERT_TRUE(WaitUntil(
                [&] {
                    const std::string named = TimeFileName();
                    std::error_code ec;
                    return named != before && !named.empty() && fs::file_size(file = named, ec) > 0 && !ec;
                },
                kLimit, "the viewer records the job"));
        }
        SetTrayClock(kJobHour, minute, 60 - kRecordSeconds);
        ASSERT_NO_FATAL_FAILURE(WaitForViewerClosed("the job's end closes the viewer"));
        if (record) {
            const auto video = quil::test::ProbeStream(file.string());
            EXPECT_EQ(video.count("format_name") ? video.at("format_name") : "", "avi");
            const int frames = video.count("nb_read_frames") ? std::atoi(video.at("nb_read_frames").c_str()) : 0;
            EXPECT_GT(frames, 0);
            EXPECT_EQ(video.count("nb_frames") ? video.at("nb_frames") : "", std::to_string(frames))
                << "the index does not match the frames: the file is not whole";
        }
        EXPECT_EQ(m_tray.state(), QProcess::Running) << "the companion stays for the next job";
    }

    // The tray companion's own message boxes are windows titled "Trobel".
    bool TrayToldSomething() const
    {
        const auto titles = quil::test::StackingTitles(g_display->Name());
        return std::find(titles.begin(), titles.end(), "Trobel") != titles.end();
    }

    quil::viewer_test::TempFolders m_folders;
    fs::path m_bin;
    quil::viewer_test::ServiceProcess m_service;
    QProcess m_tray;
    QProcess m_installedViewer;
};

TEST_F(TrayOnDesktop, TheMenuAndScheduledJobsStartTheViewerAndAServiceRestartIsWaitedOut)
{
    ASSERT_FALSE(DesktopEnvironment().contains(QStringLiteral("GST_PLUGIN_PATH")));
    WriteJobs({{30, kScheduleActive}, {32, kScheduleRecord}, {36, kScheduleRecord}});
    SetTrayClock(kJobHour, 20, 0);
    ASSERT_NO_FATAL_FAILURE(StartTray());

    // The menu's "QuilTV USB": the viewer with a picture.
    const quil::WindowHandle tray = quil::FindWindow(kTrayTitle);
    ASSERT_TRUE(tray);
    ASSERT_TRUE(quil::PostMessage(tray, WM_COMMAND, kLaunchTvCommand, 0));
    ASSERT_NO_FATAL_FAILURE(WaitForViewerWithPicture("the menu starts the viewer"));
    const quil::WindowHandle viewer = quil::FindWindow(kTvViewerTitle);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(quil::PostMessage(viewer, WM_CLOSE, 0, 0));
    ASSERT_NO_FATAL_FAILURE(WaitForViewerClosed("the person closes the viewer"));

    ASSERT_NO_FATAL_FAILURE(RunJob(30, false));
    ASSERT_NO_FATAL_FAILURE(RunJob(32, true));

    // TV closed, the service killed and started again while the companion
    // runs: it stays, tells nothing and runs the next job.
    m_service.Stop(SIGKILL);
    ASSERT_TRUE(m_service.Start(m_bin, std::chrono::duration_cast<std::chrono::milliseconds>(kLimit)));
    SetTrayClock(kJobHour, 34, 0);
    ASSERT_NO_FATAL_FAILURE(RunJob(36, true));
    EXPECT_FALSE(TrayToldSomething());
    EXPECT_EQ(m_tray.state(), QProcess::Running);
}

// `cmake --install` into a fresh prefix; the viewer's desktop entry's
// command line starts the installed viewer, which finds the installed
// elements and shows a picture.
TEST_F(TrayOnDesktop, TheInstalledViewerStartsFromItsDesktopEntry)
{
    quil::test::TempDir prefix;
    QProcess install;
    install.setProcessChannelMode(QProcess::ForwardedChannels);
    install.start(QStringLiteral(QUIL_CMAKE_COMMAND),
                  {"--install", QString::fromStdString(m_bin.parent_path().string()), "--prefix",
                   QString::fromStdString(prefix.Path().string())});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0);

    const fs::path entry = prefix.Path() / "share" / "applications" / "quiltv-tavrel.desktop";
    std::ifstream file(entry);
    ASSERT_TRUE(file) << entry;
    std::string command;
    for (std::string line; std::getline(file, line);)
        if (line.rfind("Exec=", 0) == 0) command = line.substr(5);
    const std::vector<std::string> words = quil::SplitCommandLine(command);
    ASSERT_FALSE(words.empty()) << "no command line in " << entry;
    EXPECT_EQ(fs::path(words[0]).lexically_relative(prefix.Path()).begin()->string(), "lib")
        << words[0] << " is not the installed program";
    EXPECT_TRUE(fs::exists(prefix.Path() / "share" / "applications" / "quiltv-schedule.desktop"));
    EXPECT_TRUE(fs::exists(prefix.Path() / "share" / "applications" / "quiltv-album.desktop"));
    EXPECT_TRUE(fs::exists(prefix.Path() / "etc" / "xdg" / "autostart" / "quiltv-trobel.desktop"));

    QStringList args;
    for (std::size_t i = 1; i < words.size(); ++i) args << QString::fromStdString(words[i]);
    m_installedViewer.setProcessEnvironment(DesktopEnvironment());
    m_installedViewer.setProcessChannelMode(QProcess::ForwardedChannels);
    m_installedViewer.start(QString::fromStdString(words[0]), args);
    ASSERT_TRUE(m_installedViewer.waitForStarted(10000));
    ASSERT_NO_FATAL_FAILURE(WaitForViewerWithPicture("the desktop entry starts the viewer"));
    EXPECT_EQ(quil::test::WindowProcess(g_display->Name(), kTvViewerCreatedTitle),
              static_cast<int>(m_installedViewer.processId()));
}

}  // namespace

int main(int argc, char** argv) { return quil::test::RunProgramTestsOnXDisplay(argc, argv, g_display); }
