// The host's device-control callback: property requests for the page go to
// the box through the device service, by value.
#pragma once

#include "proppage/vfwext.h"
#include "service/remote_filter.h"

#include <memory>

namespace quil::proppage {

class ServiceDeviceIo {
public:
    explicit ServiceDeviceIo(std::shared_ptr<svc::DeviceLink> link);

    // One device-control call of the page (see DeviceIoControlCallback);
    // requests complete before it returns.
    DWORD Control(DWORD flags, DWORD ioControlCode, DeviceIoOperation* operation);

private:
    std::shared_ptr<svc::DeviceLink> m_link;
};

}  // namespace quil::proppage
