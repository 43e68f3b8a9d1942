// A device service on an emulated box, in this process, with its own
// runtime and data folders, so tests never meet a real installation.
#pragma once

#include "service/box_source.h"
#include "service/client.h"
#include "service/server.h"
#include "service/socket_util.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace quil::svc::test {

// The service's runtime and data folders, private to the test.
class TempFolders {
public:
    TempFolders()
    {
        std::filesystem::create_directories(Root() / "run");
        std::filesystem::create_directories(Root() / "data");
        ::setenv("XDG_RUNTIME_DIR", (Root() / "run").c_str(), 1);
        ::setenv("MORVIX_WINDIR", (Root() / "data").c_str(), 1);
    }
    const std::filesystem::path& Root() const { return m_root.Path(); }

private:
    quil::test::TempDir m_root;
};

// Polls until the condition holds; false after the limit. The service's
// tests read the answer as a plain bool.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return static_cast<bool>(quil::test::WaitUntil(pred, limit, "the service's condition holds"));
}

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        socketPath = DefaultSocketPath();
        source = std::make_unique<EmulatedBoxSource>();
        server = std::make_unique<Server>(socketPath);
        ASSERT_TRUE(server->Start(*source));
        ASSERT_TRUE(quil::test::WaitUntil([&] { return server->Devices().size() == 1; }, std::chrono::seconds(10),
                                          "the service finds the emulated box"));
    }
    void TearDown() override
    {
        server->Stop();
        server.reset();
        source.reset();
    }

    std::shared_ptr<ServiceClient> Connect()
    {
        auto c = ServiceClient::Connect(socketPath);
        EXPECT_TRUE(c);
        return c;
    }
    std::uint32_t FirstDevice() { return server->Devices().at(0).id; }

    TempFolders folders;
    std::filesystem::path socketPath;
    std::unique_ptr<EmulatedBoxSource> source;
    std::unique_ptr<Server> server;
};

}  // namespace quil::svc::test
