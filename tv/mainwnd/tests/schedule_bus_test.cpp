// The scheduled-job handshake between two programs on a private session
// bus: this process runs the viewer on an emulated box, a second program
// sends it the tray companion's messages.
#include "tv/mainwnd/frameservices.h"

#include "common/messages.h"
#include "common/window_titles.h"
#include "hwlib/morvixdll.h"
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/inprocess_box.h"
#include "testing/qt_app.h"
#include "testing/wait.h"
#include "testing/session_bus.h"
#include "tv/mainwnd/tests/testdevices.h"
#include "tv/mainwnd/viewframe.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* kIni = "MORVIX2K.ini";

// The default tells a key that is absent from one that holds "0" or nothing.
std::string Ini(const char* key) { return GetProfileStringValue("APPLICATION_INFO", key, "<missing>", kIni); }

// Stands in for the tuner and just remembers the last channel it was given. It counts each channel
// as a member, so a job's channel isn't turned down for missing from a list.
class ChannelTuner : public IViewTuner {
public:
    void LoadSettings() override {}
    void StartupCheck() override {}
    void SaveSettings() override {}
    void SetChannel(BYTE channel) override { m_channel = channel; }
    void ChannelUp() override {}
    void ChannelDown() override {}
    BYTE GetCurrentChannel() override { return m_channel; }
    void ReloadBandAndTune(BYTE channel) override { m_channel = channel; }
    int CurrentGroup() override { return 0; }
    bool IsMember(BYTE) override { return true; }

private:
    // Differs from the 12 the jobs ask for, so a refused job can be told by the channel still
    // being 3.
    BYTE m_channel = 3;
};

// A session bus of this test's own, so viewers of tests running side by
// side never meet.
quil::test::PrivateSessionBus* g_bus = nullptr;

class ScheduleBusTest : public quil::test::WindowTest {
public:
    // One bus serves the whole suite, and it is set up before the application object. Viewers of
    // successive tests share it, which is why TearDown removes each viewer.
    static void SetUpTestSuite()
    {
        g_bus = new quil::test::PrivateSessionBus;
        ASSERT_FALSE(g_bus->Address().empty()) << g_bus->Error();
        quil::test::EnsureQApplication();
        RegisterTestDeviceProvider();
    }
    static void TearDownTestSuite()
    {
        delete g_bus;
        g_bus = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A new folder for each test means an ini without keys; the refused start relies on this
        // when it expects ColorFormat to be missing.
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        // One capture device is on offer by default. A test that wants the start to fail replaces
        // the list before it calls StartViewer.
        SetTestDevices({{"QuilTV USB Capture", "Video/Source"}});
        deps.captureElements = &elements;
        deps.mixer = &mixer;
        deps.services = &services;
        deps.createHardware = [this](GstElement*) { return std::make_unique<CMorvixdll>(box.filter()); };
        deps.createTuner = [](CViewFrame&, CMorvixdll&) { return std::make_unique<ChannelTuner>(); };
    }

    void TearDown() override
    {
        // QPointer doesn't own the viewer, so it is deleted here, while the box, services and
        // mixer it uses still exist. If the viewer has already closed and gone, the pointer is
        // null and the delete does nothing.
        delete frame.data();
        unsetenv("MORVIX_WINDIR");
    }

    // The viewer as the tray companion starts it: SCHEDULE_INIT written first.
    void StartViewer(const char* scheduleInit)
    {
        // A null argument leaves the key as it is.
        if (scheduleInit) WritePrivateProfileString("APPLICATION_INFO", "SCHEDULE_INIT", scheduleInit, kIni);
        frame = new CViewFrame(deps);
        services.Attach(*frame);
        frame->show();
        // A failed start ends the wait as well, so a test must still check whether the viewer is
        // there.
        ASSERT_TRUE(quil::test::WaitUntil([&] { return !frame || frame->IsStarted() || frame->IsDestroyed(); },
                                          std::chrono::seconds(30), "the hardware start has ended"));
    }

    // Runs the other program with the messages and gives its answers.
    std::vector<std::string> Send(const std::vector<std::vector<long long>>& messages)
    {
        // The title comes first, then the numbers of all messages in one row: two messages of
        // three numbers make seven arguments.
        QStringList args{kTvViewerTitle};
        for (const auto& m : messages)
            for (long long v : m) args << QString::number(v);
        QProcess peer;
        peer.start(QString(std::getenv("QUIL_BIN_DIR")) + "/viewer_bus_peer", args);
        EXPECT_TRUE(peer.waitForStarted(10000));
        // The viewer that has to answer runs in this process. A blocking waitForFinished would
        // keep it from handling the messages the peer waits on.
        EXPECT_TRUE(quil::test::WaitUntil([&] { return peer.state() == QProcess::NotRunning; },
                                          std::chrono::seconds(60), "the sending program has ended"));
        std::vector<std::string> answers;
        // The peer prints one answer a line; the newline at the end leaves an empty last piece,
        // which is skipped.
        for (const QByteArray& line : peer.readAllStandardOutput().split('\n'))
            if (!line.isEmpty()) answers.push_back(line.toStdString());
        return answers;
    }

    QTemporaryDir dir;
    MemoryMixerSystem mixer;
    TestCaptureElements elements;
    CViewServices services;
    quil::InProcessBox box;
    ViewFrameDeps deps;
    QPointer<CViewFrame> frame;
};

// SCHEDULE_INIT of "1" marks a viewer started for a job, so the stop closes it. ENABLE follows the
// viewer's life, "1" while it runs and "0" once it has gone, and SCHEDULE_INIT is set back to "0".
TEST_F(ScheduleBusTest, WatchJobTunesAndItsStopClosesTheViewerItStarted)
{
    StartViewer("1");
    EXPECT_EQ(Ini("ENABLE"), "1");
    EXPECT_EQ(Send({{WM_SCHEDULE_START, 0, 12}}), std::vector<std::string>{"1"});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetCurrentChannel(), 12);

    EXPECT_EQ(Send({{WM_SCHEDULE_STOP, 0, 0}}), std::vector<std::string>{"1"});
    // The stop is answered before the viewer has gone, so the closing needs a wait of its own.
    EXPECT_TRUE(
        quil::test::WaitUntil([&] { return frame.isNull(); }, std::chrono::seconds(30), "the viewer has closed"));
    EXPECT_EQ(Ini("ENABLE"), "0");
    EXPECT_EQ(Ini("SCHEDULE_INIT"), "0");
}

// The stop is answered with "1" in both halves; what differs is whether the viewer stays. With "0"
// it does.
TEST_F(ScheduleBusTest, StopLeavesTheUsersViewerRunningAndAMissingKeyClosesIt)
{
    StartViewer("0");
    EXPECT_EQ(Send({{WM_SCHEDULE_STOP, 0, 0}}), std::vector<std::string>{"1"});
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->IsDestroyed());
    EXPECT_EQ(Ini("ENABLE"), "1");

    // A null value removes the key. The viewer reads it when the stop arrives, so the change
    // counts for one already running, and a missing key acts like "1".
    WritePrivateProfileString("APPLICATION_INFO", "SCHEDULE_INIT", nullptr, kIni);
    EXPECT_EQ(Send({{WM_SCHEDULE_STOP, 0, 0}}), std::vector<std::string>{"1"});
    EXPECT_TRUE(
        quil::test::WaitUntil([&] { return frame.isNull(); }, std::chrono::seconds(30), "the viewer has closed"));
    EXPECT_EQ(Ini("ENABLE"), "0");
}

TEST_F(ScheduleBusTest, StartIsRefusedWhileADialogIsOpen)
{
    StartViewer("1");
    g_bDialogOpen = 1;
    const auto answers = Send(
        {{WM_SCHEDULE_START, static_cast<long long>(EncodeScheduleRecordWParam(30, ScheduleQuality::Compressed)), 12}});
    // Cleared before the checks, as a failed assertion would return and leave the flag set for
    // later tests.
    g_bDialogOpen = 0;
    EXPECT_EQ(answers, std::vector<std::string>{"-1"});
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetCurrentChannel(), 3);
    // A recording job that had been accepted would have chosen a colour format; the missing key
    // shows that the refusal came before any setting was touched.
    EXPECT_EQ(GetProfileStringValue("Capture", "ColorFormat", "<missing>", kIni), "<missing>");
}

TEST_F(ScheduleBusTest, FailedStartLeavesEnableOffAndNoWindowToSendTo)
{
    // Without a device the hardware start fails and the viewer closes by itself, with no stop
    // sent.
    SetTestDevices({});
    StartViewer("1");
    EXPECT_TRUE(quil::test::WaitUntil([&] { return frame.isNull(); }, std::chrono::seconds(30),
                                      "the failed viewer has closed"));
    EXPECT_EQ(Ini("ENABLE"), "0");
    EXPECT_EQ(Ini("SCHEDULE_INIT"), "0");
    // Each message gets its own "none", so the peer goes on to the second after finding no window
    // for the first.
    EXPECT_EQ(Send({{WM_SCHEDULE_START, 0, 12}, {WM_SCHEDULE_STOP, 0, 0}}), (std::vector<std::string>{"none", "none"}));
}

}  // namespace
