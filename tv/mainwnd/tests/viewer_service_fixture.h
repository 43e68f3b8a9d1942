// The device service program on an emulated box, in private runtime and
// data folders, for the viewer's tests and benchmarks.
#pragma once

#include "common/inifiles.h"
#include "platform/profile.h"
#include "service/client.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <spawn.h>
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
        std::string pattern = (std::filesystem::temp_directory_path() / "quil-viewer-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_root = pattern;
        std::filesystem::create_directories(m_root / "run");
        std::filesystem::create_directories(m_root / "data");
        ::setenv("XDG_RUNTIME_DIR", (m_root / "run").c_str(), 1);
        ::setenv("MORVIX_WINDIR", (m_root / "data").c_str(), 1);
    }
    ~TempFolders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    std::filesystem::path Data() const { return m_root / "data"; }

private:
    std::filesystem::path m_root;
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
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (auto client = quil::svc::ServiceClient::Connect()) {
                auto devices = client->ListDevices();
                if (devices && !devices->empty()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    pid_t Pid() const { return m_pid; }
    // Ends the service as a crash would (SIGKILL) or as a stop does
    // (SIGTERM); Start brings it up again.
    void Stop(int signal = SIGTERM)
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, signal);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    ~ServiceProcess() { Stop(); }

private:
    pid_t m_pid = -1;
};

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

} // namespace quil::viewer_test
