// What the service asks of the driver running one box: property requests and
// its one stream. Calls come one at a time (the service serialises requests
// per box); frames arrive on the transport's thread.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"
#include "driver/transport/usb_transport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace quil::svc {

struct StreamFrame {
    std::span<const std::uint8_t> data;  // valid during the callback, or while `owner` is held
    // Keeps `data` as it is for whoever holds it (to send it later without
    // a copy); null when the driver cannot lend its buffer.
    std::shared_ptr<const void> owner;
    std::uint64_t timestampNs = 0;
    std::uint64_t sequence = 0;
    std::uint64_t dropped = 0;
};

struct OpenedFormat {
    std::uint32_t width = 0, height = 0, bitCount = 0, imageSize = 0;
};

class DeviceDriver {
public:
    virtual ~DeviceDriver() = default;
    virtual NTSTATUS Property(bool isSet, const GUID& set, DWORD id, void* data, DWORD length, DWORD* returned) = 0;
    virtual DWORD PropertySupport(const GUID& set, DWORD id) = 0;
    virtual bool IsSetDeclared(const GUID& set) = 0;
    // Opens and starts the stream in one of the 24 formats.
    virtual NTSTATUS StartStream(std::uint32_t formatIndex, OpenedFormat& opened,
                                 std::function<void(const StreamFrame&)> onFrame) = 0;
    virtual void StopStream() = 0;
};

// The driver on a box; `deviceKey` names the box's own persistence key.
std::unique_ptr<DeviceDriver> MakeDeviceDriver(usb::UsbTransport& transport, const std::string& deviceKey);

}  // namespace quil::svc
