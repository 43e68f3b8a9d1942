// A scheduled recording with nobody at the machine, as the installed
// programs run it: the device service on its emulated box, the tray
// companion and the TV viewer it starts, all on a session bus of the test's
// own. The tray companion's wall clock is moved through its offset file, so
// the job's minute comes within seconds and its one-minute length is cut to
// a few seconds of recording.
#include "common/inifiles.h"
#include "common/schedule_entry.h"
#include "platform/profile.h"
#include "testing/clock_offset.h"
#include "testing/media_probe.h"
#include "testing/schedule_jobs.h"
#include "testing/session_bus.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include <sys/types.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each wait is bounded on its own; together they stay under a minute even on
// a loaded machine with the sanitizer build.
constexpr auto kStartLimit = 30s;
constexpr auto kStopLimit = 20s;
constexpr int kJobHour = 10;
constexpr int kJobMinute = 30;
// The recording the test lets run, in seconds of the tray companion's clock.
constexpr int kRecordSeconds = 4;
constexpr int kBoxFramesPerSecond = 30;
// The emulated tuner has a station on channel 4 and none on 6, where the
// viewer was left.
constexpr int kJobChannel = 4;
constexpr int kSavedChannel = 6;

// The process `parent` started under the name `name`, or -1.
pid_t ChildNamed(pid_t parent, const std::string& name)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // "pid (comm) state ppid ...": the name may hold blanks, the last
        // parenthesis ends it.
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (ppid == parent && state != 'Z' && text.substr(open + 1, close - open - 1) == name)
            return static_cast<pid_t>(std::stol(pid));
    }
    return -1;
}

bool Running(pid_t pid)
{
    if (pid <= 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

std::string AppInfo(const char* key)
{
    return GetProfileStringValue(ini::app::kSection, key, "<missing>", ini::kSettingsFile);
}

std::string CaptureKey(const char* key)
{
    return GetProfileStringValue(ini::capture::kSection, key, "<missing>", ini::kSettingsFile);
}

class ScheduledRecording : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "scheduled_recording_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void SetUp() override
    {
        const char* bin = std::getenv("QUIL_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        m_bin = bin;
        for (const char* program : {"trobel", "tavrel", "usbhv3310"})
            ASSERT_TRUE(fs::exists(m_bin / program)) << program << " is not built";
        // Everything the programs write stays in the test's folders.
        ::setenv("MORVIX_VIDEOS_DIR", Videos().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_folders.Data() / "config").c_str(), 1);
        ::setenv("QUIL_CLOCK_OFFSET_FILE", OffsetFile().c_str(), 1);
        fs::create_directories(Videos());

        m_bus.emplace();
        ASSERT_FALSE(m_bus->Address().empty()) << m_bus->Error();

        ASSERT_TRUE(quil::viewer_test::PrepareSetUpViewer(m_bin, m_folders.Data(), kSavedChannel));
        WritePrivateProfileString(ini::app::kSection, ini::app::kPathName, m_folders.Data().c_str(),
                                  ini::kSettingsFile);
        ASSERT_TRUE(m_service.Start(m_bin, std::chrono::duration_cast<std::chrono::milliseconds>(kStartLimit)));
    }

    void TearDown() override
    {
        const pid_t viewer = m_tray.state() == QProcess::Running ? ChildNamed(m_tray.processId(), "tavrel") : -1;
        if (m_tray.state() == QProcess::Running) {
            m_tray.terminate();
            if (!m_tray.waitForFinished(10000)) m_tray.kill();
        }
        if (Running(viewer)) {
            ::kill(viewer, SIGTERM);
            EXPECT_TRUE(quil::test::WaitUntil([&] { return !Running(viewer); }, 10s, "the viewer left ends"));
        }
        m_bus.reset();
        for (const char* name : {"MORVIX_VIDEOS_DIR", "XDG_CONFIG_HOME", "QUIL_CLOCK_OFFSET_FILE"}) ::unsetenv(name);
    }

    fs::path Videos() const { return m_folders.Data() / "videos"; }
    fs::path OffsetFile() const { return m_folders.Data() / "clock-offset"; }

    // The tray companion's clock reads hh:mm:ss of today from now on.
    void SetTrayClock(int hour, int minute, int second)
    {
        quil::test::SetClockOffsetToTimeOfDay(OffsetFile(), hour, minute, second);
    }

    void WriteRecordJob()
    {
        ScheduleTable table{};
        ASSERT_TRUE(quil::test::SetDailyTvJob(table[0], kScheduleRecord, kJobChannel, kJobHour, kJobMinute));
        quil::test::WriteScheduleTable(m_folders.Data(), table);
    }

    void StartTray()
    {
        m_tray.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_tray.setProcessChannelMode(QProcess::ForwardedChannels);
        m_tray.start(QString::fromStdString((m_bin / "trobel").string()), {});
        ASSERT_TRUE(m_tray.waitForStarted(10000));
    }

    quil::viewer_test::TempFolders m_folders;
    fs::path m_bin;
    std::optional<quil::test::PrivateSessionBus> m_bus;
    quil::viewer_test::ServiceProcess m_service;
    QProcess m_tray;
};

TEST_F(ScheduledRecording, TheTrayStartsTheViewerWhichRecordsTheJobAndCloses)
{
    WriteRecordJob();
    // The person's own recording settings: a fixed file, uncompressed, ten
    // seconds; the job records compressed to files named by time.
    const std::string ownFile = (Videos() / "mine.avi").string();
    const std::map<const char*, std::string> own{{ini::capture::kNameByTime, "0"},
                                                 {ini::capture::kFileName, ownFile},
                                                 {ini::capture::kColorFormat, "1"},
                                                 {ini::capture::kEnableTime, "1"},
                                                 {ini::capture::kTimeLimit, "10"}};
    for (const auto& [key, value] : own)
        WritePrivateProfileString(ini::capture::kSection, key, value.c_str(), ini::kSettingsFile);
    // Two seconds before the job; the companion's first look at this minute
    // finds nothing due.
    SetTrayClock(kJobHour, kJobMinute - 1, 58);
    StartTray();

    // The companion starts the viewer, which tunes the job's channel and
    // records to a file named by the time.
    fs::path file;
    ASSERT_TRUE(quil::test::WaitUntil(
        [&] {
            const std::string named = CaptureKey(ini::capture::kTimeFileName);
            if (named == "<missing>" || named.empty()) return false;
            file = named;
            std::error_code ec;
            return fs::file_size(file, ec) > 0 && !ec;
        },
        kStartLimit, "the viewer records the job to a file"));
    const auto recordingSeen = Clock::now();
    const pid_t viewer = ChildNamed(m_tray.processId(), "tavrel");
    EXPECT_GT(viewer, 0) << "the companion did not start the viewer itself";
    EXPECT_EQ(AppInfo(ini::app::kEnable), "1");
    EXPECT_EQ(AppInfo(ini::app::kScheduleInit), "1");
    EXPECT_EQ(CaptureKey(ini::capture::kNameByTime), "1");
    EXPECT_EQ(CaptureKey(ini::capture::kColorFormat), "0") << "a compressed job";
    EXPECT_EQ(file.parent_path(), Videos());

    // The job's end comes a few seconds on; the viewer stops and closes,
    // because the companion started it.
    SetTrayClock(kJobHour, kJobMinute, 60 - kRecordSeconds);
    ASSERT_TRUE(quil::test::WaitUntil([&] { return AppInfo(ini::app::kEnable) == "0" && !Running(viewer); }, kStopLimit,
                                      "the viewer stops the recording and closes"));
    const double window = std::chrono::duration<double>(Clock::now() - recordingSeen).count();
    EXPECT_EQ(AppInfo(ini::app::kScheduleInit), "0");
    EXPECT_EQ(GetPrivateProfileInt(ini::tvinfo::kSection, ini::tvinfo::kChannelAir, 0, ini::kSettingsFile),
              static_cast<UINT>(kJobChannel))
        << "the viewer did not tune the job's channel";
    EXPECT_EQ(m_tray.state(), QProcess::Running) << "the companion stays for the next job";
    // The job's settings were the job's: the person's next recording is
    // made with the person's own.
    EXPECT_TRUE(quil::test::WaitUntil(
        [&] {
            for (const auto& [key, value] : own)
                if (CaptureKey(key) != value) return false;
            return true;
        },
        kStopLimit, "the person's capture settings are back"))
        << "name by time " << CaptureKey(ini::capture::kNameByTime) << ", file " << CaptureKey(ini::capture::kFileName)
        << ", format " << CaptureKey(ini::capture::kColorFormat) << ", timed " << CaptureKey(ini::capture::kEnableTime);

    const auto video = quil::test::ProbeStream(file.string());
    EXPECT_EQ(video.count("format_name") ? video.at("format_name") : "", "avi");
    EXPECT_EQ(video.count("codec_tag_string") ? video.at("codec_tag_string") : "", "MJPG");
    EXPECT_EQ(video.count("width") ? video.at("width") : "", "320");
    EXPECT_EQ(video.count("height") ? video.at("height") : "", "240");
    const int frames = video.count("nb_read_frames") ? std::atoi(video.at("nb_read_frames").c_str()) : 0;
    EXPECT_EQ(video.count("nb_frames") ? video.at("nb_frames") : "", std::to_string(frames))
        << "the index does not match the frames";
    // The recording began before the test saw the file and stopped before
    // the viewer closed, so it ran at most the time the test watched plus a
    // second. The box sends at most 30 frames a second; a tenth above that
    // still tells a doubled file from a whole one. A loaded machine records
    // fewer (the box drops what a slow client does not take), which is not
    // a fault: a cut file shows in the index check above, not in a count.
    EXPECT_GT(frames, 0) << "watched " << window << " s";
    EXPECT_LE(frames, (window + 1.0) * kBoxFramesPerSecond * 1.1) << "watched " << window << " s";
}

}  // namespace
