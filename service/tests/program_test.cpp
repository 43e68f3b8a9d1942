// The program usbhv3310 as an installation starts it: its own process, a
// fresh runtime folder, the emulated box.
#include "service/tests/service_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace quil::svc::test {
namespace {

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ServiceProgram, ServesTheEmulatedBoxAndEndsCleanlyOnTerm)
{
    TempFolders folders;
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    const std::string program = std::string(bin) + "/usbhv3310";
    pid_t pid = Spawn({program, "--emulator"});
    ASSERT_GT(pid, 0);
    std::shared_ptr<ServiceClient> client;
    ASSERT_TRUE(WaitFor([&] {
        client = ServiceClient::Connect(DefaultSocketPath());
        return client && client->ListDevices() && client->ListDevices()->size() == 1;
    }));
    EXPECT_EQ(client->ListDevices()->at(0).name, "QuilTV USB Capture");

    // A second copy finds the socket taken and says so.
    EXPECT_EQ(WaitExit(Spawn({program, "--emulator"})), 1);

    client.reset();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid), 0);
    EXPECT_FALSE(std::filesystem::exists(DefaultSocketPath()));
}

TEST(ServiceProgram, UnknownArgumentIsAUsageError)
{
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    EXPECT_EQ(WaitExit(Spawn({std::string(bin) + "/usbhv3310", "--bogus"})), 2);
}

} // namespace
} // namespace quil::svc::test
