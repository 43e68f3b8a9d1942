// The device service program with many idle clients: the share of a core it
// spends on them, and how soon a new client is served meanwhile.
#include "service/protocol.h"
#include "service/socket_util.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quil::svc;
namespace fs = std::filesystem;

// usbhv3310 from this build, on an emulated box, in a runtime folder of its
// own, with `idle` clients that said hello and then nothing more.
class IdleService {
public:
    explicit IdleService(int idle)
    {
        std::string pattern = (fs::temp_directory_path() / "quil-svc-bench-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data());
        ::setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
        ::setenv("MORVIX_WINDIR", m_root.c_str(), 1);
        m_socket = DefaultSocketPath();
        const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "usbhv3310";
        m_pid = ::fork();
        if (m_pid == 0) {
            const char* argv[] = {program.c_str(), "--emulator", nullptr};
            ::execv(argv[0], const_cast<char**>(argv));
            ::_exit(127);
        }
        for (int attempt = 0; attempt < 500 && !Hello(); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int i = 0; i < idle; ++i) {
            int fd = ConnectUnix(m_socket);
            if (fd < 0 || !Exchange(fd)) {
                m_failed = "idle client " + std::to_string(i) + " was not served";
                break;
            }
            m_idle.push_back(fd);
        }
    }
    ~IdleService()
    {
        for (int fd : m_idle) ::close(fd);
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        fs::remove_all(m_root);
    }
    const std::string& Failed() const { return m_failed; }

    // One new client: connect, hello, its answer, gone.
    bool Hello()
    {
        int fd = ConnectUnix(m_socket);
        if (fd < 0) return false;
        bool ok = Exchange(fd);
        ::close(fd);
        return ok;
    }

    // The service's CPU time so far (user and system), in seconds.
    double CpuSeconds() const
    {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        // After the name: state is field 3, utime 14, stime 15.
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15) ticks += std::stod(field);
        return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

private:
    static bool Exchange(int fd)
    {
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (!SendAll(fd, Encode({1, HelloMsg{}}))) return false;
        MessageReader reader(kMaxServiceBody);
        std::uint8_t buffer[256];
        Message m;
        while (reader.Next(m) != MessageReader::Status::Ready) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            reader.Feed({buffer, static_cast<std::size_t>(n)});
        }
        return std::holds_alternative<HelloReplyMsg>(m.body);
    }

    fs::path m_root;
    fs::path m_socket;
    pid_t m_pid = -1;
    std::vector<int> m_idle;
    std::string m_failed;
};

// Share of one core the service uses over five seconds with its idle clients
// (the target: under 1% with 1,000).
void BM_ServiceCpuWithIdleClients(benchmark::State& state)
{
    IdleService service(static_cast<int>(state.range(0)));
    if (!service.Failed().empty()) {
        state.SkipWithError(service.Failed().c_str());
        return;
    }
    double percent = 0;
    for (auto _ : state) {
        const double before = service.CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        percent = (service.CpuSeconds() - before) / 5.0 * 100.0;
    }
    state.counters["service_cpu_percent"] = percent;
}
BENCHMARK(BM_ServiceCpuWithIdleClients)->Arg(0)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A new client's connect and first answer while the idle clients stay
// connected (the target: within 100 ms with 1,000); the slowest is reported
// too.
void BM_NewClientServedBesideIdleClients(benchmark::State& state)
{
    IdleService service(static_cast<int>(state.range(0)));
    if (!service.Failed().empty()) {
        state.SkipWithError(service.Failed().c_str());
        return;
    }
    double slowestMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!service.Hello()) {
            state.SkipWithError("a new client was not served");
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        slowestMs = std::max(slowestMs, ms);
    }
    state.counters["slowest_ms"] = slowestMs;
}
BENCHMARK(BM_NewClientServedBesideIdleClients)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // This process holds both ends' worth of descriptors for the idle clients.
    RaiseDescriptorLimit();
    ::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
