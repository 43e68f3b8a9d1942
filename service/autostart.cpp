#include "service/autostart.h"

#include "platform/launcher.h"
#include "service/client.h"
#include "service/socket_util.h"

#include <thread>

namespace quil::svc {

bool EnsureServiceRuns(std::chrono::milliseconds limit, std::string* why)
{
    std::string problem;
    const std::filesystem::path socket = DefaultSocketPath(&problem);
    if (socket.empty()) {
        if (why) *why = problem;
        return false;
    }
    if (ServiceClient::Connect(socket)) return true;
    const std::filesystem::path program = ResolveProgram(kServiceProgram);
    if (program.empty() || !StartBackgroundProgram(program, {})) {
        if (why) *why = std::string("no device service runs and ") + kServiceProgram + " could not be started";
        return false;
    }
    // Two programs starting at once may each start one: the second service
    // finds the socket taken and ends, and both programs meet the first.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ServiceClient::Connect(socket)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (why) *why = "the device service started from " + program.string() + " did not answer";
    return false;
}

}  // namespace quil::svc
