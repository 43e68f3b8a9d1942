// The program usbhv3310 as an installation starts it: its own process, a
// fresh runtime folder, the emulated box.
#include "testing/service_fixture.h"

#include "common/propsets.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

void SetReceiveTimeoutForTest(int fd, int milliseconds)
{
    timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// A new program's connection says hello; `answer` is what the service
// sends first (its reply, or the reason it refuses the program). A refused
// connection may be closed before the hello goes out; its answer is waiting
// all the same.
void ConnectAndHello(int index, std::vector<int>& fds, Message& answer)
{
    int fd = ConnectUnix(DefaultSocketPath());
    ASSERT_GE(fd, 0) << index;
    fds.push_back(fd);
    SendAll(fd, Encode({1, HelloMsg{}}));
    MessageReader reader(kMaxServiceBody);
    std::uint8_t buffer[512];
    SetReceiveTimeoutForTest(fd, 10000);
    while (reader.Next(answer) != MessageReader::Status::Ready) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << "connection " << index << " got no answer";
        reader.Feed({buffer, static_cast<std::size_t>(n)});
    }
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

HRESULT ReadRegister(ServiceClient& client, std::uint32_t device, unsigned short reg)
{
    HV3310_REG_REQUEST request;
    request.reg = reg;
    return client.Property(device, PropertyOp::Set, PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ, &request,
                           sizeof request, nullptr, nullptr);
}

// A stopped service (kill -STOP) holds a caller for one timeout at most:
// after that request, and after a stream found it silent, requests fail at
// once, however long the timeout; once the service goes on, it answers again
// by itself.
TEST(ServiceProgram, StoppedServiceFailsRequestsAtOnceAndIsServedAgainWhenContinued)
{
    TempFolders folders;
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    pid_t pid = Spawn({std::string(bin) + "/usbhv3310", "--emulator"});
    ASSERT_GT(pid, 0);
    std::shared_ptr<ServiceClient> client;
    ASSERT_TRUE(WaitFor([&] {
        client = ServiceClient::Connect(DefaultSocketPath());
        return client && client->ListDevices() && client->ListDevices()->size() == 1;
    }));
    const std::uint32_t device = client->ListDevices()->at(0).id;
    ASSERT_EQ(ReadRegister(*client, device, 22), S_OK);

    for (bool timedOut : {true, false}) {
        ::kill(pid, SIGSTOP);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        if (timedOut) {
            // The first request waits out its timeout and finds the silence.
            client->SetTimeout(std::chrono::milliseconds(300));
            EXPECT_TRUE(FAILED(ReadRegister(*client, device, 22)));
        } else {
            client->MarkSilent();  // as the stream's source does
        }
        EXPECT_TRUE(client->Silent());
        // Now no request waits: with a minute's timeout a waiting one would
        // outlast the bound below by far.
        client->SetTimeout(std::chrono::minutes(1));
        const auto before = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(FAILED(ReadRegister(*client, device, 22)));
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20)) << "a request waited";
        EXPECT_TRUE(client->Connected());

        ::kill(pid, SIGCONT);
        EXPECT_TRUE(WaitFor([&] { return ReadRegister(*client, device, 22) == S_OK; }))
            << "served again after the service went on";
        EXPECT_FALSE(client->Silent());
    }

    client.reset();
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid), 0);
}

// Starts the program with a descriptor limit of its own (soft and hard).
pid_t SpawnWithDescriptorLimit(const std::string& program, rlim_t descriptors)
{
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    rlimit limit{descriptors, descriptors};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    const char* argv[] = {program.c_str(), "--emulator", nullptr};
    ::execv(argv[0], const_cast<char**>(argv));
    ::_exit(127);
}

TEST(ServiceProgram, ConnectionsBeyondTheDescriptorLimitAreRefusedWithAReason)
{
    TempFolders folders;
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    pid_t pid = SpawnWithDescriptorLimit(std::string(bin) + "/usbhv3310", 100);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return ServiceClient::Connect(DefaultSocketPath()) != nullptr; }));

    // More connections than the service has descriptors for; each asks hello.
    std::vector<int> fds;
    int served = 0, refused = 0;
    for (int i = 0; i < 120; ++i) {
        Message m;
        ASSERT_NO_FATAL_FAILURE(ConnectAndHello(i, fds, m));
        if (std::holds_alternative<HelloReplyMsg>(m.body)) {
            ++served;
        } else {
            ASSERT_TRUE(std::holds_alternative<ErrorMsg>(m.body)) << i;
            EXPECT_NE(std::get<ErrorMsg>(m.body).text.find("programs already"), std::string::npos)
                << std::get<ErrorMsg>(m.body).text;
            ++refused;
        }
    }
    EXPECT_GT(served, 10);
    EXPECT_GT(refused, 0);
    for (int fd : fds) ::close(fd);
    // Their places come free again.
    EXPECT_TRUE(WaitFor([&] { return ServiceClient::Connect(DefaultSocketPath()) != nullptr; }));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitExit(pid), 0);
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

// Starts the program with a descriptor limit of its own and its standard
// error in a file.
pid_t SpawnLogging(const std::string& program, rlim_t descriptors, const std::filesystem::path& errorFile)
{
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    rlimit limit{descriptors, descriptors};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
    const char* argv[] = {program.c_str(), "--emulator", nullptr};
    ::execv(argv[0], const_cast<char**>(argv));
    ::_exit(127);
}

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::size_t Count(const std::string& text, const std::string& words)
{
    std::size_t n = 0;
    for (auto at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++n;
    return n;
}

// Sends the bytes on a connection of its own and waits for the service's
// answer; the log line precedes it.
void SendAndReadAnswer(const std::vector<std::uint8_t>& bytes)
{
    int fd = ConnectUnix(DefaultSocketPath());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, bytes));
    SetReceiveTimeoutForTest(fd, 10000);
    std::uint8_t answer[256];
    EXPECT_GT(::recv(fd, answer, sizeof answer, 0), 0) << "no answer";
    ::close(fd);
}

// With its log on, the service says once, with the cause, why it refused a
// program or a message (one line each, naming the sender's process); with
// it off, it says nothing beyond its start.
TEST(ServiceProgram, RefusedProgramsAndMessagesAreLoggedOnceWithTheirCauseWhenSwitchedOn)
{
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    const std::string me = "process " + std::to_string(::getpid());
    // 71 bytes no client sends: a header of another protocol and noise.
    std::vector<std::uint8_t> garbage(71);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 151 + 17);
    // A stream request whose body is two bytes, too short for it.
    auto malformed = Encode({9, StreamOpenMsg{1, 2}});
    malformed.resize(kHeaderSize + 2);
    malformed[0] = 2;

    for (bool on : {true, false}) {
        TempFolders folders;
        if (on)
            ::setenv("G_MESSAGES_DEBUG", "quil-service", 1);
        else
            ::unsetenv("G_MESSAGES_DEBUG");
        const auto errors = folders.Root() / "stderr.txt";
        pid_t pid = SpawnLogging(std::string(bin) + "/usbhv3310", 100, errors);
        ::unsetenv("G_MESSAGES_DEBUG");
        ASSERT_GT(pid, 0);
        // Stopped however the case ends.
        struct Stop {
            pid_t& pid;
            ~Stop()
            {
                if (pid <= 0) return;
                ::kill(pid, SIGKILL);
                WaitExit(pid);
            }
        } stop{pid};
        ASSERT_TRUE(WaitFor([&] { return ServiceClient::Connect(DefaultSocketPath()) != nullptr; }));

        SendAndReadAnswer(garbage);
        SendAndReadAnswer(malformed);
        // Programs beyond what the descriptors allow, until one is refused.
        std::vector<int> fds;
        int refused = 0;
        for (int i = 0; i < 120 && refused == 0; ++i) {
            Message m;
            ASSERT_NO_FATAL_FAILURE(ConnectAndHello(i, fds, m));
            refused += std::holds_alternative<ErrorMsg>(m.body);
        }
        ASSERT_EQ(refused, 1);
        for (int fd : fds) ::close(fd);
        ::kill(pid, SIGTERM);
        EXPECT_EQ(WaitExit(std::exchange(pid, 0)), 0);

        const std::string log = ReadAll(errors);
        if (!on) {
            EXPECT_EQ(Count(log, "\n"), 1u) << log;
            EXPECT_NE(log.find("usbhv3310: serving"), std::string::npos) << log;
            continue;
        }
        struct Line {
            const char* what;
            std::string words;
        };
        const Line lines[] = {
            {"the garbage", me + " sent no message of this protocol"},
            {"the malformed message", me + " sent a malformed message (request 9)"},
            {"the refused program", "refused the program of " + me + ": "},
        };
        for (const auto& line : lines) EXPECT_EQ(Count(log, line.words), 1u) << line.what << "\n" << log;
        EXPECT_NE(log.find("programs are served already"), std::string::npos) << log;
        EXPECT_NE(log.find("quil-service"), std::string::npos) << log;
    }
}

TEST(ServiceProgram, UnknownArgumentIsAUsageError)
{
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    EXPECT_EQ(WaitExit(Spawn({std::string(bin) + "/usbhv3310", "--bogus"})), 2);
}

}  // namespace
}  // namespace quil::svc::test
