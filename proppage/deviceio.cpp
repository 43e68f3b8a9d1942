/*
 * Turns property reads and writes into calls on the host's device-control callback. Gets and sets
 * each fill in a request header and go through ExtDeviceIoControl, which wraps a copy in a shared
 * operation, waits only when the answer is pending, and copies the result back. Without a
 * callback, requests fail and the device counts as changed.
 */
#include "proppage/deviceio.h"

namespace quil::proppage {

ExtDeviceIo::ExtDeviceIo(DeviceIoControlCallback callback, PageParam param, std::chrono::milliseconds timeout)
    : m_callback(callback), m_param(param), m_timeout(timeout)
{
}

bool ExtDeviceIo::ExtDeviceIoControl(DWORD flags, KsPropertyRequest& request)
{
    if (!m_callback) return false;
    auto operation = std::make_shared<DeviceIoOperation>(request);
    DWORD status = m_callback(m_param, flags, IOCTL_KS_PROPERTY, operation);
    if (status == DEVICE_IO_PENDING) {
        // The operation is shared, so a device finishing after the wait
        // gave up writes into a live record, not into this frame.
        if (!operation->WaitFor(m_timeout)) return false;
    } else if (status != DEVICE_IO_OK) {
        return false;
    }
    // Reached only after an OK answer or a successful wait, so a refused or timed-out request
    // leaves the caller's record as it was.
    request = operation->Request();
    return true;
}

std::optional<std::array<std::uint32_t, 3>> ExtDeviceIo::GetKsProperty(const GUID& set, DWORD id)
{
    KsPropertyRequest request;
    request.Property.Set = set;
    request.Property.Id = id;
    request.Property.Flags = KSPROPERTY_TYPE_GET;
    if (!ExtDeviceIoControl(DEVICE_IO_TO_DEVICE, request)) return std::nullopt;
    return std::array<std::uint32_t, 3>{request.Value, request.Data[0], request.Data[1]};
}

bool ExtDeviceIo::SetKsProperty(const GUID& set, DWORD id, std::uint32_t value)
{
    KsPropertyRequest request;
    request.Property.Set = set;
    request.Property.Id = id;
    request.Property.Flags = KSPROPERTY_TYPE_SET;
    request.Value = value;
    return ExtDeviceIoControl(DEVICE_IO_TO_DEVICE, request);
}

bool ExtDeviceIo::QueryDeviceChanged()
{
    if (!m_callback) return true;
    return m_callback(m_param, DEVICE_IO_QUERY_CHANGED, 0, nullptr) != 0;
}

}  // namespace quil::proppage
