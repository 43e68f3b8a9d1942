// Property reads and writes of the page, made through the host's
// device-control callback.
#pragma once

#include "proppage/vfwext.h"

#include <array>
#include <chrono>
#include <optional>

namespace quil::proppage {

// What the page needs of the device; a fake stands in for it in tests.
class KsPropertyAccess {
public:
    virtual ~KsPropertyAccess() = default;
    // The three words after the header (the first is the value), or nothing
    // when the request failed.
    virtual std::optional<std::array<std::uint32_t, 3>> GetKsProperty(const GUID& set, DWORD id) = 0;
    virtual bool SetKsProperty(const GUID& set, DWORD id, std::uint32_t value) = 0;
    virtual bool QueryDeviceChanged() = 0;
};

class ExtDeviceIo : public KsPropertyAccess {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{2000};

    ExtDeviceIo(DeviceIoControlCallback callback, PageParam param, std::chrono::milliseconds timeout = kDefaultTimeout);

    // One property request; the answer is written back into `request`.
    bool ExtDeviceIoControl(DWORD flags, KsPropertyRequest& request);

    std::optional<std::array<std::uint32_t, 3>> GetKsProperty(const GUID& set, DWORD id) override;
    bool SetKsProperty(const GUID& set, DWORD id, std::uint32_t value) override;
    bool QueryDeviceChanged() override;

private:
    DeviceIoControlCallback m_callback;
    PageParam m_param;
    std::chrono::milliseconds m_timeout;
};

}  // namespace quil::proppage
