/*
 * Tests the desktop side of the tray program against real window bus traffic, with windows
 * registered in this same process. The handler of each opened window appends what it gets to
 * m_received, which the tests compare as a whole. Posted messages need the Qt event loop, so Drain
 * must run before the comparison; sent ones are there when the call returns. Settings go through
 * the profile functions into the fixture's own folder, and the register test puts a fake property
 * set beneath the hardware object.
 */
#include "tray/trayhost.h"

#include "common/inifiles.h"
#include "common/messages.h"
#include "common/window_titles.h"
#include "hwlib/morvixdll.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "platform/winmsg.h"
#include "testing/board_ini_folder.h"
#include "testing/fake_property_set.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

namespace quil::tray {
namespace {

// One message together with the title its window was opened under. The defaulted comparison lets
// whole sequences be checked, including which window got what.
struct Received {
    std::string window;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    friend bool operator==(const Received&, const Received&) = default;
};

// Windows of this test program standing in for the viewer and the CD panel,
// with a private settings folder.
class TrayHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does; hence the statics. Only one instance may exist in a process, so one already there
        // is used.
        static int argc = 1;
        static char name[] = "trayhost_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    // The handler captures this and writes to m_received. Tests keep the returned handle in a
    // local variable, so it is gone before the fixture and its vector are.
    std::unique_ptr<RegisteredWindow> Open(const std::string& title)
    {
        return RegisterWindow(title, [this, title](UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            m_received.push_back({title, msg, wParam, lParam});
            return 0;
        });
    }

    // Posted messages arrive through the event loop.
    void Drain(std::size_t expected)
    {
        // A timeout is recorded as a failure but does not end the test, so the comparison that
        // follows still shows what did arrive.
        EXPECT_TRUE(quil::test::WaitUntil([&] { return m_received.size() >= expected; }, std::chrono::seconds(5),
                                          "the posted messages arrive"));
        // Anything posted beyond them arrives too, so a stray message shows.
        QCoreApplication::processEvents();
    }

    static void WriteSetting(const char* section, const char* key, const char* value)
    {
        WritePrivateProfileString(section, key, value, ini::kSettingsFile);
    }
    static std::string ReadSetting(const char* section, const char* key)
    {
        return GetProfileStringValue(section, key, "<none>", ini::kSettingsFile);
    }

    hwtest::BoardIniFolder m_folder;
    std::vector<Received> m_received;
};

TEST_F(TrayHostTest, RemoteActionsReachViewerAndCdPanelWindows)
{
    // Windows of this program are found before any of the session's.
    DesktopRemoteActions actions(kTvViewerTitle);
    // Opened under the created title but looked up through kTvViewerTitle, so this also checks
    // that the lookup matches a viewer under its created title.
    auto viewer = Open(kTvViewerCreatedTitle);
    auto panel = Open(kCdPanelTitle);
    EXPECT_TRUE(actions.ViewerRunning());
    EXPECT_TRUE(actions.CdPanelRunning());
    actions.PostViewerCommand(RC_DIGIT, 7);
    actions.PostCdVolume(1);
    actions.CloseCdPanel();
    Drain(3);
    const std::vector<Received> expected{
        {kTvViewerCreatedTitle, WM_REMOTE_COMMAND, RC_DIGIT, 7},
        {kCdPanelTitle, WM_CD_REMOTE_COMMAND, CD_REMOTE_VOLUME, 1},
        {kCdPanelTitle, WM_CLOSE, 0, 0},
    };
    EXPECT_EQ(m_received, expected);
}

TEST_F(TrayHostTest, ViewerCommandsGoToTheWindowTheSettingsName)
{
    WriteSetting(ini::app::kSection, ini::app::kWindowName, "Other Viewer");
    // The name is copied into the object, so the setting has to be written before this line. With
    // both windows open, only the one named in the settings may get the command.
    DesktopRemoteActions actions(ViewerWindowName());
    auto fixedTitle = Open(kTvViewerTitle);
    auto named = Open("Other Viewer");
    actions.PostViewerCommand(RC_SCAN, 0);
    Drain(1);
    const std::vector<Received> expected{{"Other Viewer", WM_REMOTE_COMMAND, RC_SCAN, 0}};
    EXPECT_EQ(m_received, expected);
}

TEST_F(TrayHostTest, HardwareSettingsAreReadAtEachCall)
{
    DesktopRemoteActions actions(kTvViewerTitle);
    EXPECT_EQ(actions.SoundType(), 0);
    EXPECT_EQ(actions.TunerSystem(), 0);
    WriteSetting(ini::hardware::kSection, ini::hardware::kSoundType, "2");
    WriteSetting(ini::hardware::kSection, ini::hardware::kTunerSystem, "1");
    // The same object returns the new values, so nothing may be cached between calls.
    EXPECT_EQ(actions.SoundType(), 2);
    EXPECT_EQ(actions.TunerSystem(), 1);
}

TEST_F(TrayHostTest, ScheduleMessagesAreSentToTheNamedViewer)
{
    // A title no other program of the session has: the viewer is absent.
    const std::string absent = "Absent Viewer " + std::to_string(::getpid());
    // Sending without a viewer must return quietly, neither failing nor waiting for an answer.
    DesktopScheduleHost nowhere(absent);
    nowhere.SendScheduleStart(0, 200);
    nowhere.SendScheduleStop();

    DesktopScheduleHost host(kTvViewerTitle);
    auto viewer = Open(kTvViewerCreatedTitle);
    EXPECT_TRUE(host.ViewerWindowExists());
    // The two parameters must arrive unchanged: (30 << 16) | 1 is 1966081, which needs more than
    // 16 bits.
    host.SendScheduleStart((30 << 16) | 1, 300);
    host.SendScheduleStop();
    // Sent, not posted: handled before the call returns.
    const std::vector<Received> expected{
        {kTvViewerCreatedTitle, WM_SCHEDULE_START, (30 << 16) | 1, 300},
        {kTvViewerCreatedTitle, WM_SCHEDULE_STOP, 0, 0},
    };
    EXPECT_EQ(m_received, expected);
}

TEST_F(TrayHostTest, RecordFileNameSettings)
{
    DesktopScheduleHost host(kTvViewerTitle);
    host.WriteRecordFileName(false, "D:\\Rec\\news.avi");
    EXPECT_EQ(ReadSetting(ini::capture::kSection, ini::capture::kNameByTime), "0");
    EXPECT_EQ(ReadSetting(ini::capture::kSection, ini::capture::kFileName), "D:\\Rec\\news.avi");
    // With naming by time the text passed in is ignored. Only the flag changes, and the file name
    // key keeps the path from the call above.
    host.WriteRecordFileName(true, "File name by time.");
    EXPECT_EQ(ReadSetting(ini::capture::kSection, ini::capture::kNameByTime), "1");
    EXPECT_EQ(ReadSetting(ini::capture::kSection, ini::capture::kFileName), "D:\\Rec\\news.avi");
}

// The jobs' names were for the jobs: after the stop the person's own come
// back, as they were before the first of the jobs.
TEST_F(TrayHostTest, ThePersonsFileNameComesBackAfterTheJobs)
{
    WriteSetting(ini::capture::kSection, ini::capture::kNameByTime, "1");
    WriteSetting(ini::capture::kSection, ini::capture::kFileName, "/home/p/Videos/mine.avi");
    DesktopScheduleHost host(kTvViewerTitle);
    host.WriteRecordFileName(false, "/home/p/Videos/rec5.avi");
    // A second job before the restore. If the kept values were taken again here, the restore would
    // bring back rec5.avi instead of mine.avi.
    host.WriteRecordFileName(false, "/home/p/Videos/rec6.avi");
    host.RestoreRecordFileName();
    EXPECT_EQ(ReadSetting(ini::capture::kSection, ini::capture::kNameByTime), "1");
    EXPECT_EQ(ReadSetting(ini::capture::kSection, ini::capture::kFileName), "/home/p/Videos/mine.avi");
    // Nothing kept any more: a stop without a recording job changes nothing.
    WriteSetting(ini::capture::kSection, ini::capture::kFileName, "/home/p/Videos/later.avi");
    host.RestoreRecordFileName();
    EXPECT_EQ(ReadSetting(ini::capture::kSection, ini::capture::kFileName), "/home/p/Videos/later.avi");
}

TEST_F(TrayHostTest, ViewerReadyFlagAndReports)
{
    DesktopScheduleHost host(kTvViewerTitle);
    // With no flag in the settings the viewer counts as not ready.
    EXPECT_EQ(host.ReadViewerReady(), 0);
    WriteSetting(ini::app::kSection, ini::app::kEnable, "1");
    EXPECT_EQ(host.ReadViewerReady(), 1);

    // Collects the message boxes, so the two reports can be checked by text and caption without
    // anyone closing them.
    MessageBoxRecorder boxes;
    host.ReportViewerNotReady();
    host.ReportScheduleFileMissing("/data/quil/schdata.dat");
    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "Can't Create MORVIX Application");
    EXPECT_EQ(calls[0].caption, "ERROR");
    EXPECT_EQ(calls[1].text, "/data/quil/schdata.dat");
    EXPECT_EQ(calls[1].caption, "ERROR");
}

// The poller through the hardware object: register 2 written with the
// indicator, then read; a failed request reads as no key.
TEST_F(TrayHostTest, RemoteRegisterGoesThroughTheHardwareObject)
{
    hwtest::FakePropertySet properties;
    hwtest::FakeFilter filter(&properties);
    MessageBoxRecorder boxes;
    CMorvixdll hardware(&filter);
    // Drops any transfers made while the hardware object was constructed, so that index 0 is the
    // write and index 1 the read.
    properties.transfers.clear();

    MorvixRemoteRegister reg(hardware);
    properties.respond = [](const hwtest::Transfer&) {
        hwtest::Answer answer;
        // The same answer serves both requests; the write uses only its success, the read also the
        // value.
        answer.regValue = 0x1234;
        return answer;
    };
    EXPECT_TRUE(reg.Write(0x101));
    EXPECT_EQ(reg.Read(), std::optional<WORD>(0x1234));
    ASSERT_EQ(properties.transfers.size(), 2u);
    EXPECT_TRUE(properties.transfers[0].IsRegister());
    EXPECT_EQ(properties.transfers[0].id, static_cast<DWORD>(HV3310_REG_WRITE));
    EXPECT_EQ(properties.transfers[0].reg, 2);
    EXPECT_EQ(properties.transfers[0].value, 0x101);
    EXPECT_EQ(properties.transfers[1].id, static_cast<DWORD>(HV3310_REG_READ));
    EXPECT_EQ(properties.transfers[1].reg, 2);

    properties.respond = [](const hwtest::Transfer&) { return hwtest::Answer{E_FAIL, {}, 0}; };
    EXPECT_FALSE(reg.Write(0x100));
    // A failed read must give no value rather than 0, which the register could really hold.
    EXPECT_EQ(reg.Read(), std::nullopt);
}

}  // namespace
}  // namespace quil::tray
