#include "proppage/videosettings/servicedeviceio.h"

namespace quil::proppage {

ServiceDeviceIo::ServiceDeviceIo(std::shared_ptr<svc::DeviceLink> link) : m_link(std::move(link)) {}

DWORD ServiceDeviceIo::Control(DWORD flags, DWORD ioControlCode, DeviceIoOperation* operation)
{
    // With the box or the service gone the page has nothing to talk to.
    if (flags & DEVICE_IO_QUERY_CHANGED) return m_link->Resolve().client ? 0 : 1;
    if (ioControlCode != IOCTL_KS_PROPERTY || !operation) return DEVICE_IO_FAILED;

    auto target = m_link->Resolve();
    if (!target.client) return DEVICE_IO_FAILED;
    KsPropertyRequest& request = operation->Request();
    svc::PropertyOp op;
    if (request.Property.Flags == KSPROPERTY_TYPE_GET) {
        op = svc::PropertyOp::Get;
    } else if (request.Property.Flags == KSPROPERTY_TYPE_SET) {
        op = svc::PropertyOp::Set;
    } else {
        return DEVICE_IO_FAILED;
    }
    // The driver's records start with a copy of the header, so the whole
    // request is the property data.
    DWORD returned = 0;
    HRESULT hr = target.client->Property(target.device, op, request.Property.Set, request.Property.Id, &request,
                                         sizeof request, &returned, nullptr);
    if (FAILED(hr)) return DEVICE_IO_FAILED;
    operation->Complete(true, returned);
    return DEVICE_IO_OK;
}

} // namespace quil::proppage
