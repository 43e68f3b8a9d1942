// The device service program on an emulated box, in private runtime and
// data folders, for the viewer's tests and benchmarks.
#pragma once

#include "common/inifiles.h"
#include "platform/profile.h"
#include "service/client.h"
#include "service/socket_util.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <cerrno>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quil::viewer_test {

// Private runtime and data folders, so neither a running service nor the
// user's settings are ever touched.
class TempFolders {
public:
    TempFolders()
    {
        std::filesystem::create_directories(m_root.Path() / "run");
        std::filesystem::create_directories(m_root.Path() / "data");
        ::setenv("XDG_RUNTIME_DIR", (m_root.Path() / "run").c_str(), 1);
        ::setenv("MORVIX_WINDIR", (m_root.Path() / "data").c_str(), 1);
    }
    std::filesystem::path Data() const { return m_root.Path() / "data"; }

private:
    quil::test::TempDir m_root;
};

// The service program on its emulated box, ended with the fixture.
class ServiceProcess {
public:
    // `binDir` holds the service program; false when it does not come up
    // with the box within the limit.
    bool Start(const std::filesystem::path& binDir, std::chrono::milliseconds limit)
    {
        std::string program = (binDir / "usbhv3310").string();
        char arg0[] = "usbhv3310";
        char arg1[] = "--emulator";
        char* argv[] = {arg0, arg1, nullptr};
        if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            m_pid = -1;
            return false;
        }
        // Up once it answers with the box in its list.
        auto up = quil::test::WaitUntil(
            [] {
                auto client = quil::svc::ServiceClient::Connect();
                if (!client) return false;
                auto devices = client->ListDevices();
                return devices && !devices->empty();
            },
            limit, "the service program answers with the emulated box");
        return static_cast<bool>(up);
    }
    pid_t Pid() const { return m_pid; }
    // Stalls the service as a debugger or an overloaded machine does
    // (SIGSTOP), or lets it go on (SIGCONT).
    void Stall(bool stalled)
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, stalled ? SIGSTOP : SIGCONT);
        // Stopped for sure before anything else happens.
        int status = 0;
        if (stalled) ::waitpid(m_pid, &status, WUNTRACED);
    }
    // Ends the service as a crash would (SIGKILL) or as a stop does
    // (SIGTERM); Start brings it up again.
    void Stop(int signal = SIGTERM)
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, signal);
        // A stopped service takes the signal only once it goes on.
        ::kill(m_pid, SIGCONT);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    ~ServiceProcess() { Stop(); }

private:
    pid_t m_pid = -1;
};

// The process of the device service that answers on this test's socket
// (the peer's credentials), or -1 when none answers: for a service that a
// program started by itself, which the test then ends.
inline pid_t ServiceProcessOnSocket()
{
    const std::filesystem::path socketPath = quil::svc::DefaultSocketPath();
    const int fd = quil::svc::ConnectUnix(socketPath);
    if (fd < 0) return -1;
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
    ::close(fd);
    return known ? peer.pid : -1;
}

// Ends the service `pid` names (not a child of the test) and waits until it
// is gone; false when it did not end within the limit.
inline bool EndServiceProcess(pid_t pid, std::chrono::milliseconds limit)
{
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return false;
    return static_cast<bool>(quil::test::WaitUntil([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; }, limit,
                                                   "the service a program started ends"));
}

// A viewer that was set up before: the channel table of the build in the
// data folder, the first-run scan done, the air band on `airChannel`.
inline bool PrepareSetUpViewer(const std::filesystem::path& binDir, const std::filesystem::path& data, int airChannel)
{
    std::error_code error;
    std::filesystem::copy_file(binDir / ini::kChannelTableFile, data / ini::kChannelTableFile,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return false;
    auto write = [](const char* key, const std::string& value) {
        WritePrivateProfileString(ini::tvinfo::kSection, key, value.c_str(), ini::kSettingsFile);
    };
    write(ini::tvinfo::kFirstTime, "99");
    write(ini::tvinfo::kAutoScan, "0");
    write(ini::tvinfo::kChannelType, ini::tvinfo::kChannelTypeAir);
    write(ini::tvinfo::kChannelAir, std::to_string(airChannel));
    return true;
}

}  // namespace quil::viewer_test
