// The hidden frame with no service and then over the device service on an
// emulated box: its address, its timers, the reload notice, and the box
// coming and going.
#include "tray/launcherframe.h"

#include "common/inifiles.h"
#include "common/messages.h"
#include "common/window_titles.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "platform/winmsg.h"
#include "service/box_source.h"
#include "service/server.h"
#include "service/socket_util.h"
#include "testing/viewer_service_fixture.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace quil::tray {
namespace {

constexpr UINT kDisplayChange = 0x007E;

class LauncherFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "launcherframe_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void SetUp() override
    {
        WritePrivateProfileString(ini::app::kSection, ini::app::kPathName, m_folders.Data().c_str(),
                                  ini::kSettingsFile);
    }

    void WriteSchedule(int hour)
    {
        ScheduleTable table{};
        table[0].action = 0;
        table[0].channel = 5;
        table[0].day = 1;
        table[0].hour = hour;
        table[0].length = 30;
        table[0].minute = 15;
        table[0].quality = 0;
        table[0].source = 2;
        table[0].repeat = 2;
        table[0].state = 1;
        const auto bytes = StoreScheduleTable(table);
        std::ofstream(m_folders.Data() / kScheduleFileName, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    viewer_test::TempFolders m_folders;
    MessageBoxRecorder m_boxes;
};

TEST_F(LauncherFrameTest, RemoteSettingDecidesTheRemoteTimer)
{
    struct Case {
        const char* remote;
        bool remoteTimer;
    };
    WriteSchedule(10);
    for (const Case& c : {Case{nullptr, true}, Case{"0", true}, Case{"1", true}, Case{"2", false}}) {
        WritePrivateProfileString(ini::hardware::kSection, ini::hardware::kRemote, c.remote, ini::kSettingsFile);
        CLauncherFrame frame(1024, 768);
        ASSERT_TRUE(frame.OnCreate());
        EXPECT_TRUE(frame.ScheduleTimerActive()) << (c.remote ? c.remote : "unset");
        EXPECT_EQ(frame.RemoteTimerActive(), c.remoteTimer) << (c.remote ? c.remote : "unset");
        EXPECT_FALSE(frame.DevicePresentAsHandled());
    }
    // No service, no box: nothing to tell the user.
    EXPECT_TRUE(m_boxes.Calls().empty());
}

// A first start has no schedule file yet: an empty schedule, no box. Only a
// file that is there but unreadable is reported, with its path.
TEST_F(LauncherFrameTest, OnlyAnUnreadableScheduleFileIsReported)
{
    {
        CLauncherFrame frame(1024, 768);
        ASSERT_TRUE(frame.OnCreate());
        EXPECT_TRUE(m_boxes.Calls().empty());
        EXPECT_EQ(CountEntriesForRunning(frame.Trigger().Table()), 0u);
    }
    CLauncherFrame frame(1024, 768);
    std::filesystem::create_directory(frame.ScheduleFile());
    ASSERT_TRUE(frame.OnCreate());
    const auto calls = m_boxes.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, frame.ScheduleFile().string());
    EXPECT_EQ(calls[0].caption, "ERROR");
}

TEST_F(LauncherFrameTest, ReloadNoticeAndDisplayChangeReachTheFrame)
{
    WriteSchedule(10);
    CLauncherFrame frame(1280, 1023);
    ASSERT_TRUE(frame.OnCreate());
    EXPECT_EQ(frame.Trigger().Table()[0].hour, 10);
    EXPECT_EQ(frame.Keys().Step1(), 8);

    WriteSchedule(21);
    const WindowHandle window = FindWindow(kTrayTitle);
    ASSERT_TRUE(window);
    EXPECT_EQ(SendMessage(window, WM_SCHEDULE_RELOAD, 0, 0), std::optional<LRESULT>(0));
    EXPECT_EQ(frame.Trigger().Table()[0].hour, 21);

    EXPECT_EQ(SendMessage(window, kDisplayChange, 32, (768 << 16) | 1024), std::optional<LRESULT>(0));
    EXPECT_EQ(frame.Keys().Step1(), 6);
    EXPECT_EQ(frame.Keys().Step2(), 12);
}

// The box pulled out, as the device service reports it: the program tells
// the user and ends.
TEST_F(LauncherFrameTest, BoxRemovedEndsTheProgramAfterTellingTheUser)
{
    svc::EmulatedBoxSource source;
    svc::Server server(svc::DefaultSocketPath());
    ASSERT_TRUE(server.Start(source));

    CLauncherFrame frame(1024, 768);
    bool ended = false;
    frame.SetEndHandler([&ended] { ended = true; });
    ASSERT_TRUE(frame.OnCreate());
    EXPECT_TRUE(frame.DevicePresentAsHandled());
    // The remote polls the emulated box without a key.
    frame.OnRemoteTimer();
    EXPECT_EQ(frame.Keys().HoldCount(), 0);

    source.Box().Unplug();
    ASSERT_TRUE(quil::test::WaitUntil(
        [&] {
            frame.OnRemoteTimer();
            return !frame.DevicePresentAsHandled();
        },
        std::chrono::seconds(15), "the frame handles the box's removal"));
    ASSERT_TRUE(quil::test::WaitUntil([&] { return ended; }, std::chrono::seconds(15), "the tray ends"));
    const auto texts = m_boxes.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), DeviceWatch::kRemovedText);
    EXPECT_FALSE(frame.RemoteTimerActive());
    server.Stop();
}

// The service ended (killed, or stopped as at a restart) is not the box
// gone: the frame waits for it without a word and, once a service serves
// the box again, works on with it.
TEST_F(LauncherFrameTest, ServiceGoneAndBackIsWaitedOutWithoutAWord)
{
    const char* binDir = std::getenv("QUIL_BIN_DIR");
    ASSERT_NE(binDir, nullptr);
    for (int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "killed" : "stopped");
        viewer_test::ServiceProcess service;
        ASSERT_TRUE(service.Start(binDir, std::chrono::seconds(15)));
        CLauncherFrame frame(1024, 768);
        bool ended = false;
        frame.SetEndHandler([&ended] { ended = true; });
        ASSERT_TRUE(frame.OnCreate());
        ASSERT_TRUE(frame.DevicePresentAsHandled());

        service.Stop(signal);
        ASSERT_TRUE(quil::test::WaitUntil(
            [&] {
                frame.OnRemoteTimer();
                return frame.ServiceAway();
            },
            std::chrono::seconds(15), "the frame sees the service away"));
        for (int tick = 0; tick < 5; ++tick) frame.OnRemoteTimer();
        ASSERT_TRUE(service.Start(binDir, std::chrono::seconds(15)));
        ASSERT_TRUE(quil::test::WaitUntil(
            [&] {
                frame.OnRemoteTimer();
                return !frame.ServiceAway();
            },
            std::chrono::seconds(15), "the frame finds the service back"));
        EXPECT_TRUE(frame.DevicePresentAsHandled());
        EXPECT_TRUE(frame.RemoteTimerActive());
        EXPECT_TRUE(frame.RemoteRegisterAnswers()) << "the remote reaches the box again";
        QCoreApplication::processEvents();
        EXPECT_FALSE(ended);
        EXPECT_TRUE(m_boxes.Calls().empty()) << m_boxes.Texts().front();
    }
}

}  // namespace
}  // namespace quil::tray
