// The trobel program: it keeps running without a box or a notification
// area, starts the device service where none runs and leaves it running
// when it ends, and a second copy ends at once.
#include "common/inifiles.h"
#include "common/schedule_entry.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "testing/viewer_service_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

TEST(TrobelProgram, SecondCopyEndsAtOnceWhileTheFirstRuns)
{
    static int argc = 1;
    static char name[] = "trobel_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

    quil::viewer_test::TempFolders folders;
    WritePrivateProfileString(ini::app::kSection, ini::app::kPathName, folders.Data().c_str(), ini::kSettingsFile);
    const auto bytes = StoreScheduleTable(ScheduleTable{});
    std::ofstream(folders.Data() / kScheduleFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const char* binDir = std::getenv("QUIL_BIN_DIR");
    ASSERT_NE(binDir, nullptr);
    const QString program = QString(binDir) + "/trobel";

    QProcess first;
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The first copy is up once it holds its lock.
    const auto lockFile = quil::RuntimeDirectory() / "trobel.lock";
    for (int i = 0; i < 3000 && !std::filesystem::exists(lockFile); ++i) first.waitForFinished(10);
    ASSERT_TRUE(std::filesystem::exists(lockFile));
    // Still running after the second copy has come and gone.
    QProcess second;
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first copy found no service and started one, on the emulated box.
    EXPECT_TRUE(quil::test::WaitUntil(
        [] {
            auto client = quil::svc::ServiceClient::Connect();
            const auto devices = client ? client->ListDevices() : std::nullopt;
            return devices && devices->size() == 1;
        },
        std::chrono::seconds(20), "a device service serves the box"));
    const pid_t service = quil::viewer_test::ServiceProcessOnSocket();
    EXPECT_GT(service, 0) << "no device service answers";

    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished(10000);
    }
    // No program stops the service when it ends: it serves the login.
    EXPECT_EQ(quil::viewer_test::ServiceProcessOnSocket(), service);
    EXPECT_TRUE(quil::viewer_test::EndServiceProcess(service, std::chrono::seconds(10)));
}

}  // namespace
