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

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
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

// A client of the service at the default socket once the service lists the
// one emulated box; null when it does not within WaitFor's bound.
std::shared_ptr<ServiceClient> ConnectOnceTheBoxIsListed()
{
    std::shared_ptr<ServiceClient> client;
    if (!WaitFor([&] {
            client = ServiceClient::Connect(DefaultSocketPath());
            return client && client->ListDevices() && client->ListDevices()->size() == 1;
        }))
        return nullptr;
    return client;
}

TEST(ServiceProgram, ServesTheEmulatedBoxAndEndsCleanlyOnTerm)
{
    TempFolders folders;
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    const std::string program = std::string(bin) + "/usbhv3310";
    pid_t pid = Spawn({program, "--emulator"});
    ASSERT_GT(pid, 0);
    std::shared_ptr<ServiceClient> client = ConnectOnceTheBoxIsListed();
    ASSERT_TRUE(client);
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
    std::shared_ptr<ServiceClient> client = ConnectOnceTheBoxIsListed();
    ASSERT_TRUE(client);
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
pid_t SpawnLogging(const std::string& program, rlim_t descriptors, const std::filesystem::path& errorFile,
                   rlim_t threadStack = 0)
{
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    rlimit limit{descriptors, descriptors};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (threadStack) {
        // The size every new thread's stack takes (glibc's default).
        rlimit stack{threadStack, threadStack};
        ::setrlimit(RLIMIT_STACK, &stack);
    }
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

// The stack of each thread the service makes.
constexpr rlim_t kThreadStack = 8 * 1024 * 1024;

// The service started with its log on, in a file, stopped however the test
// ends.
struct LoggingService {
    explicit LoggingService(const std::filesystem::path& errors) : log(errors)
    {
        const char* bin = std::getenv("QUIL_BIN_DIR");
        ::setenv("G_MESSAGES_DEBUG", "quil-service", 1);
        if (bin) pid = SpawnLogging(std::string(bin) + "/usbhv3310", 4096, errors, kThreadStack);
        ::unsetenv("G_MESSAGES_DEBUG");
    }
    ~LoggingService()
    {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        WaitExit(pid);
    }
    // Ends it as its unit does; its exit status.
    int Terminate()
    {
        ::kill(pid, SIGTERM);
        return WaitExit(std::exchange(pid, 0));
    }
    std::filesystem::path log;
    pid_t pid = 0;
};

// The address space the process has mapped now, in bytes.
rlim_t MappedBytes(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

// Caps the address space of a running process at what it has mapped and
// somewhat less than a thread's stack more: no new thread fits in it, the
// allocations of a small stream do.
bool LeaveNoRoomForAThread(pid_t pid)
{
    const rlim_t mapped = MappedBytes(pid);
    rlimit limit{mapped + kThreadStack * 3 / 4, RLIM_INFINITY};
    return mapped > 0 && ::prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0;
}

bool GiveRoomAgain(pid_t pid)
{
    rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
    return ::prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0;
}

// A stream client and the frames it got.
struct Viewer {
    std::shared_ptr<ServiceClient> client = ServiceClient::Connect(DefaultSocketPath());
    std::shared_ptr<std::atomic<int>> frames = std::make_shared<std::atomic<int>>(0);
    NTSTATUS Open(std::uint32_t device, std::uint32_t format)
    {
        if (!client) return STATUS_UNSUCCESSFUL;
        return client->OpenStream(device, format, {[f = frames](FrameMsg&) { ++*f; }, [](std::int32_t) {}});
    }
};

// A program with two connections to the service, as the viewer has after a
// rebuilt pipeline: its hardware object asks on the first pipeline's, the
// new stream runs on its own. When the stream finds the stopped service
// silent, the request already waiting on the other connection ends at once
// and its next ones fail at once, however long their timeout; both are
// served again when the service goes on. Outage after outage.
TEST(ServiceProgram, SilenceFoundOnOneConnectionFailsEveryConnectionToThatService)
{
    TempFolders folders;
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    const pid_t pid = Spawn({std::string(bin) + "/usbhv3310", "--emulator"});
    ASSERT_GT(pid, 0);
    // However the test ends, the service goes on and ends.
    struct Ender {
        pid_t pid;
        ~Ender()
        {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGTERM);
            WaitExit(pid);
        }
    } ender{pid};
    std::shared_ptr<ServiceClient> hardware;
    ASSERT_TRUE(quil::test::WaitUntil(
        [&] {
            hardware = ServiceClient::Connect(DefaultSocketPath());
            return hardware && hardware->ListDevices() && hardware->ListDevices()->size() == 1;
        },
        std::chrono::seconds(20), "the service lists the box"));
    const std::uint32_t device = hardware->ListDevices()->at(0).id;
    // A waiting request would outlast every bound below by far.
    hardware->SetTimeout(std::chrono::minutes(1));

    for (int outage = 1; outage <= 2; ++outage) {
        SCOPED_TRACE("outage " + std::to_string(outage));
        // Each outage's picture is a new pipeline with a connection of its own.
        Viewer stream;
        ASSERT_EQ(stream.Open(device, 19), STATUS_SUCCESS);
        ASSERT_TRUE(quil::test::WaitUntil([&] { return *stream.frames >= 2; }, std::chrono::seconds(20),
                                          "the stream delivers"));
        ASSERT_EQ(ReadRegister(*hardware, device, 22), S_OK);

        ::kill(pid, SIGSTOP);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        std::atomic<bool> ended{false};
        HRESULT waited = S_OK;
        std::thread asking([&] {
            waited = ReadRegister(*hardware, device, 22);
            ended = true;
        });
        stream.client->MarkSilent();  // as the stream's source does
        const bool endedAtOnce = quil::test::WaitUntil([&] { return ended.load(); }, std::chrono::seconds(20),
                                                       "the waiting request ends with the silence");
        if (!endedAtOnce) ::kill(pid, SIGCONT);
        asking.join();
        ASSERT_TRUE(endedAtOnce) << "the hardware's request waited on the silent service";
        EXPECT_TRUE(FAILED(waited));
        EXPECT_TRUE(hardware->Silent());
        const auto before = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(FAILED(ReadRegister(*hardware, device, 22)));
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20)) << "a request waited";

        ::kill(pid, SIGCONT);
        EXPECT_TRUE(quil::test::WaitUntil([&] { return ReadRegister(*hardware, device, 22) == S_OK; },
                                          std::chrono::seconds(20), "the hardware's connection is served again"));
        EXPECT_FALSE(hardware->Silent());
        stream.client->CloseStream();
    }
}

// The system refusing the service threads (an address-space or task limit)
// costs the request that needed one, never the service: a stream the box
// must start is refused with a reason, programs joining a running stream
// and every other request are served, and with room again all is as before.
TEST(ServiceProgram, AThreadTheSystemRefusesCostsOnlyTheRequestThatNeededIt)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator maps its memory apart from the program's
    // and fails hard under an address-space cap; the normal build runs this.
    GTEST_SKIP() << "an address-space cap does not suit a sanitized program";
#endif
    TempFolders folders;
    LoggingService service(folders.Root() / "stderr.txt");
    ASSERT_GT(service.pid, 0);
    std::shared_ptr<ServiceClient> tray = ConnectOnceTheBoxIsListed();
    ASSERT_TRUE(tray);
    const std::uint32_t device = tray->ListDevices()->at(0).id;

    // Starting the box's stream needs a thread.
    ASSERT_TRUE(LeaveNoRoomForAThread(service.pid));
    Viewer refused;
    EXPECT_EQ(refused.Open(device, 19), STATUS_INSUFFICIENT_RESOURCES);
    const auto devices = tray->ListDevices();
    ASSERT_TRUE(devices && devices->size() == 1u) << "the service did not go on";

    // With room, the stream starts; without it again, as many more programs
    // as may share it join it while others ask at once, and all are served.
    ASSERT_TRUE(GiveRoomAgain(service.pid));
    Viewer first;
    ASSERT_EQ(first.Open(device, 19), STATUS_SUCCESS);
    ASSERT_TRUE(LeaveNoRoomForAThread(service.pid));
    std::vector<Viewer> joined(15);
    for (auto& v : joined) ASSERT_EQ(v.Open(device, 19), STATUS_SUCCESS);
    std::vector<std::thread> askers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 20; ++i)
        askers.emplace_back([&] {
            auto c = ServiceClient::Connect(DefaultSocketPath());
            for (int k = 0; c && k < 10; ++k) answered += c->ListDevices().has_value();
        });
    for (auto& t : askers) t.join();
    EXPECT_EQ(answered, 200);
    for (auto& v : joined)
        EXPECT_TRUE(WaitFor([&] { return *v.frames >= 2; })) << "a program that joined the stream got no frames";
    EXPECT_TRUE(WaitFor([&] { return *first.frames >= 2; }));

    ASSERT_TRUE(GiveRoomAgain(service.pid));
    for (auto& v : joined) v.client->CloseStream();
    first.client->CloseStream();
    Viewer again;
    ASSERT_EQ(again.Open(device, 14), STATUS_SUCCESS);
    EXPECT_TRUE(WaitFor([&] { return *again.frames >= 2; }));
    again.client->CloseStream();
    EXPECT_EQ(service.Terminate(), 0);
    const std::string log = ReadAll(service.log);
    EXPECT_NE(log.find("cannot start streaming 320x240 RGB24 for process " + std::to_string(::getpid())),
              std::string::npos)
        << log;
}

// A connection of the test's own that reads what it is sent a little at a
// time, as a program does that has stopped taking its answers but not
// quite.
class TricklingReader {
public:
    explicit TricklingReader(int fd) : m_fd(fd), m_thread([this] { Read(); }) {}
    ~TricklingReader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        ::close(m_fd);
    }
    bool Closed() const { return m_closed; }

private:
    void Read()
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
            std::uint8_t buffer[2048];
            if (::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0) m_closed = true;
        }
    }
    int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_closed{false};
    std::thread m_thread;
};

// Programs that ask and then take their answers slowly cost only
// themselves: another program is answered at once, and one that asks on
// without reading at all loses its connection, logged, once what waits for
// it passes the bound.
TEST(ServiceProgram, ClientsSlowToTakeTheirAnswersCostOnlyThemselves)
{
    TempFolders folders;
    LoggingService service(folders.Root() / "stderr.txt");
    ASSERT_GT(service.pid, 0);
    std::shared_ptr<ServiceClient> probe = ConnectOnceTheBoxIsListed();
    ASSERT_TRUE(probe);
    const std::uint32_t device = probe->ListDevices()->at(0).id;
    PropertyMsg property{device, PropertyOp::Get, PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ,
                         std::vector<std::uint8_t>(4096)};
    std::vector<std::uint8_t> sixty;
    for (std::uint32_t i = 0; i < 60; ++i) {
        const auto one = Encode({i + 1, property});
        sixty.insert(sixty.end(), one.begin(), one.end());
    }
    // More than the workers there may be, each with more answers waiting
    // than its socket holds.
    std::vector<std::unique_ptr<TricklingReader>> slow;
    for (int i = 0; i < 20; ++i) {
        int fd = ConnectUnix(DefaultSocketPath());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, sixty));
        slow.push_back(std::make_unique<TricklingReader>(fd));
    }
    // One that asks on and never reads.
    int flood = ConnectUnix(DefaultSocketPath());
    ASSERT_GE(flood, 0);
    SetSendTimeout(flood, 200);
    EXPECT_TRUE(WaitFor([&] { return !SendAll(flood, sixty) && errno != EAGAIN && errno != EWOULDBLOCK; }))
        << "a program asking on without reading is never cut off";

    // A new program's hello and a request of the one already there.
    int fresh = ConnectUnix(DefaultSocketPath());
    ASSERT_GE(fresh, 0);
    ASSERT_TRUE(SendAll(fresh, Encode({1, HelloMsg{}})));
    // Far less than the slow readers take to drain what waits for them.
    SetReceiveTimeoutForTest(fresh, 5000);
    MessageReader reader(kMaxServiceBody);
    Message hello;
    std::uint8_t buffer[512];
    while (reader.Next(hello) != MessageReader::Status::Ready) {
        ssize_t n = ::recv(fresh, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0) << "the new program's hello was not answered while others read slowly";
        reader.Feed({buffer, static_cast<std::size_t>(n)});
    }
    EXPECT_TRUE(std::holds_alternative<HelloReplyMsg>(hello.body));
    ::close(fresh);
    EXPECT_TRUE(probe->ListDevices().has_value());

    // The flood is cut off; the slow ones are not.
    SetReceiveTimeoutForTest(flood, 10000);
    std::uint8_t sink[65536];
    while (::recv(flood, sink, sizeof sink, 0) > 0) {}
    ::close(flood);
    for (const auto& s : slow) EXPECT_FALSE(s->Closed());
    slow.clear();
    EXPECT_EQ(service.Terminate(), 0);
    const std::string log = ReadAll(service.log);
    EXPECT_EQ(Count(log, "bytes of answers unread"), 1u) << log;
}

TEST(ServiceProgram, UnknownArgumentIsAUsageError)
{
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    EXPECT_EQ(WaitExit(Spawn({std::string(bin) + "/usbhv3310", "--bogus"})), 2);
}

}  // namespace
}  // namespace quil::svc::test
