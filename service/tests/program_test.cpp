// The program usbhv3310 as an installation starts it: its own process, a
// fresh runtime folder, the emulated box.
#include "service/tests/service_fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace quil::svc::test {
namespace {

// Starts the program; its standard error goes to `errorFile` when given.
pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& errorFile = {})
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty())
        ::posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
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

TEST(ServiceProgram, RuntimeFolderNotOursIsRefusedByName)
{
    TempFolders folders;
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    const auto folder = folders.Root() / "run" / "quiltv";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const auto errors = folders.Root() / "stderr.txt";
    EXPECT_EQ(WaitExit(Spawn({std::string(bin) + "/usbhv3310", "--emulator"}, errors)), 1);
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find(folder.string()), std::string::npos) << said;
    // Nothing was served anywhere else either.
    EXPECT_EQ(DefaultSocketPath(), std::filesystem::path());
}

TEST(ServiceProgram, UnknownArgumentIsAUsageError)
{
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    EXPECT_EQ(WaitExit(Spawn({std::string(bin) + "/usbhv3310", "--bogus"})), 2);
}

} // namespace
} // namespace quil::svc::test
