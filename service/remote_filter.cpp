/*
 * Property calls on a capture filter become requests to the device service, sent over a DeviceLink
 * that caches one connection and box id under its mutex. Each call resolves that target first and
 * then talks to the client outside the link's lock, so a slow answer does not hold the mutex. Set
 * and Get also pass their result through a check that can clear the cache.
 */
#include "service/remote_filter.h"

namespace quil::svc {

DeviceLink::DeviceLink(std::string serial, std::filesystem::path socketPath)
    : m_serial(std::move(serial)), m_socketPath(std::move(socketPath))
{
}

void DeviceLink::SetSerial(std::string serial)
{
    std::lock_guard lock(m_mutex);
    m_serial = std::move(serial);
    // Resolve() hands back a connected target without comparing serials, so the old box would stay
    // in use if this were kept.
    m_target = {};
}

DeviceLink::Target DeviceLink::Resolve()
{
    // Held through connecting and listing: simultaneous callers wait here, then share the one
    // connection made.
    std::lock_guard lock(m_mutex);
    if (m_target.client && m_target.client->Connected()) return m_target;
    m_target = {};
    auto client = ServiceClient::Connect(m_socketPath, &m_problem);
    if (!client) return {};
    auto devices = client->ListDevices();
    if (!devices) {
        m_problem = "the device service did not answer";
        return {};
    }
    for (const auto& d : *devices) {
        // With boxes A and B listed, an empty serial takes A and serial B skips A; serial C
        // matches neither and leaves the target empty.
        if (m_serial.empty() || d.serial == m_serial) {
            m_target = {client, d.id};
            break;
        }
    }
    if (!m_target.client)
        m_problem =
            m_serial.empty() ? "the device service lists no box" : "the device service lists no box " + m_serial;
    return m_target;
}

void DeviceLink::Forget(const Target& target)
{
    std::lock_guard lock(m_mutex);
    // Two requests may fail on the same old target. If one has already resolved a new target when
    // the other gets here, the comparison keeps the new one.
    if (m_target.client == target.client && m_target.device == target.device) m_target = {};
}

std::string DeviceLink::Problem()
{
    std::lock_guard lock(m_mutex);
    return m_problem;
}

namespace {

HRESULT Unreachable() { return HresultFromNtStatus(STATUS_DEVICE_NOT_CONNECTED); }

class RemotePropertySet : public KsPropertySetBase {
public:
    explicit RemotePropertySet(std::shared_ptr<DeviceLink> link) : m_link(std::move(link)) {}

    HRESULT Set(const GUID& propSet, DWORD id, void*, DWORD, void* propertyData, DWORD dataLength) override
    {
        auto t = m_link->Resolve();
        if (!t.client) return Unreachable();
        return Checked(
            t, t.client->Property(t.device, PropertyOp::Set, propSet, id, propertyData, dataLength, nullptr, nullptr));
    }

    HRESULT Get(const GUID& propSet, DWORD id, void*, DWORD, void* propertyData, DWORD dataLength,
                DWORD* bytesReturned) override
    {
        auto t = m_link->Resolve();
        if (!t.client) return Unreachable();
        DWORD returned = 0;
        HRESULT hr = Checked(t, t.client->Property(t.device, PropertyOp::Get, propSet, id, propertyData, dataLength,
                                                   &returned, nullptr));
        // Written on failure too, as 0 unless the client stored a count.
        if (bytesReturned) *bytesReturned = returned;
        return hr;
    }

    HRESULT QuerySupported(const GUID& propSet, DWORD id, DWORD* typeSupport) override
    {
        auto t = m_link->Resolve();
        if (!t.client) return Unreachable();
        DWORD support = 0;
        HRESULT hr = t.client->Property(t.device, PropertyOp::Support, propSet, id, nullptr, 0, nullptr, &support);
        if (FAILED(hr)) return hr;
        // Tested after the request, so an unsupported property reports its own error even when the
        // pointer is null.
        if (!typeSupport) return E_POINTER;
        *typeSupport = support;
        return S_OK;
    }

private:
    // A box the service no longer knows by that id (replugged, or a service
    // started anew) is looked up again by the next request. Only the
    // service's own answer says so: a silent service is not asked anew on
    // another connection, which would wait on it again.
    HRESULT Checked(const DeviceLink::Target& t, HRESULT hr)
    {
        // A closed connection needs no forgetting, since Resolve() tests Connected() itself.
        if (hr == Unreachable() && t.client->Connected() && !t.client->Silent()) m_link->Forget(t);
        return hr;
    }

    std::shared_ptr<DeviceLink> m_link;
};

using RemoteFilter = PropertySetFilter<RemotePropertySet, std::shared_ptr<DeviceLink>>;

}  // namespace

IBaseFilter* CreateRemoteCaptureFilter(std::shared_ptr<DeviceLink> link) { return new RemoteFilter(std::move(link)); }

}  // namespace quil::svc
