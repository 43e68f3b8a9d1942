// A box served by the device service, seen from any process: the link to it
// (connection made on first use and again after the service restarts) and
// the capture filter whose IKsPropertySet sends property requests over that
// link by value, so CMorvixdll works unchanged in any program.
#pragma once

#include "platform/com.h"
#include "service/client.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace quil::svc {

class DeviceLink {
public:
    // `serial` chooses the box; empty: the first box the service lists.
    explicit DeviceLink(std::string serial = {}, std::filesystem::path socketPath = DefaultSocketPath());

    struct Target {
        std::shared_ptr<ServiceClient> client;
        std::uint32_t device = 0;
    };
    // The connection and the box's id now; no client when the service or
    // the box is missing.
    Target Resolve();
    // The box answered no more on `target` (unplugged, served anew with
    // another id): the next Resolve() looks for it again.
    void Forget(const Target& target);
    // Why the last Resolve() found no box.
    std::string Problem();
    const std::string& Serial() const { return m_serial; }
    void SetSerial(std::string serial);

private:
    std::mutex m_mutex;
    std::string m_serial;
    std::filesystem::path m_socketPath;
    Target m_target;
    std::string m_problem;
};

// A new capture filter on the link (one reference, the caller's).
IBaseFilter* CreateRemoteCaptureFilter(std::shared_ptr<DeviceLink> link);

}  // namespace quil::svc
