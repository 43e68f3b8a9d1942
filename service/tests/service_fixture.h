// A device service on an emulated box, in this process, with its own
// runtime and data folders, so tests never meet a real installation.
#pragma once

#include "service/box_source.h"
#include "service/client.h"
#include "service/server.h"
#include "service/socket_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace quil::svc::test {

// Sets up a private runtime and data folder through environment variables, then starts a server on
// an emulated source and hands out clients connected to its socket. The folders member comes first
// in ServiceTest, so the variables are set before SetUp asks for the socket path, and the folders
// are deleted only after server and source are gone. WaitFor covers what happens asynchronously,
// such as the device list filling.
class TempFolders {
public:
    TempFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quil-svc-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(m_root / "run");
        std::filesystem::create_directories(m_root / "data");
        ::setenv("XDG_RUNTIME_DIR", (m_root / "run").c_str(), 1);
        ::setenv("MORVIX_WINDIR", (m_root / "data").c_str(), 1);
    }
    ~TempFolders() { std::filesystem::remove_all(m_root); }
    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

// Polls until the condition holds; false after the limit.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    // A steady clock, so a change of the wall time neither shortens nor stretches the limit.
    auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the clock, so even a zero limit gets one try.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        socketPath = DefaultSocketPath();
        source = std::make_unique<EmulatedBoxSource>();
        server = std::make_unique<Server>(socketPath);
        ASSERT_TRUE(server->Start(*source));
        ASSERT_TRUE(WaitFor([&] { return server->Devices().size() == 1; }));
    }
    void TearDown() override
    {
        // The server goes before the source, which Start received by reference. GoogleTest also
        // runs TearDown after a failed ASSERT in SetUp; the server exists by then.
        server->Stop();
        server.reset();
        source.reset();
    }

    std::shared_ptr<ServiceClient> Connect()
    {
        auto c = ServiceClient::Connect(socketPath);
        // EXPECT, because ASSERT cannot be used in a function returning a value; after a failure
        // the test receives the null pointer.
        EXPECT_TRUE(c);
        return c;
    }
    std::uint32_t FirstDevice() { return server->Devices().at(0).id; }


    TempFolders folders;
    std::filesystem::path socketPath;
    std::unique_ptr<EmulatedBoxSource> source;
    std::unique_ptr<Server> server;
};

} // namespace quil::svc::test
