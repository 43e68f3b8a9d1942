/*
 * Builds an emulated box, a driver device on it and a filter whose property calls end in the
 * driver's dispatcher. Box, transport, device and request lock live in one State, shared by the
 * fixture and the filter, so it lasts until the last holder lets go. Set and Get take the lock,
 * run the request on the device and turn its status into an HRESULT; QuerySupported only asks the
 * driver what it declares and takes no lock.
 */
#include "testing/inprocess_box.h"

#include "emulator/emulator_transport.h"

#include <mutex>

namespace quil {

struct InProcessBox::State {
    // The transport is built on the box and the device points at the transport, so the box comes
    // first and a State must stay where it was made.
    explicit State(emu::BoxConfig config) : box(std::move(config)), transport(box) { device.transport = &transport; }
    emu::Box box;
    usb::EmulatorTransport transport;
    HV3310_DEVICE_CONTEXT device;
    // The driver takes one request of a device at a time, as the service
    // hands them to it; a program may ask from more than one thread.
    std::mutex requests;
};

namespace {

class PropertySet : public KsPropertySetBase {
public:
    explicit PropertySet(std::shared_ptr<InProcessBox::State> state) : m_state(std::move(state)) {}

    HRESULT Set(const GUID& propSet, DWORD id, void*, DWORD, void* propertyData, DWORD dataLength) override
    {
        std::lock_guard lock(m_state->requests);
        return Result(propSet,
                      HV3310CAM_PropertyRequest(m_state->device, true, propSet, id, propertyData, dataLength, nullptr));
    }

    HRESULT Get(const GUID& propSet, DWORD id, void*, DWORD, void* propertyData, DWORD dataLength,
                DWORD* bytesReturned) override
    {
        // Starts at zero, so the caller reads 0 when the dispatcher stores no count, also after a
        // failed request.
        DWORD returned = 0;
        std::lock_guard lock(m_state->requests);
        NTSTATUS s =
            HV3310CAM_PropertyRequest(m_state->device, false, propSet, id, propertyData, dataLength, &returned);
        if (bytesReturned) *bytesReturned = returned;
        return Result(propSet, s);
    }

    HRESULT QuerySupported(const GUID& propSet, DWORD id, DWORD* typeSupport) override
    {
        if (!HV3310CAM_IsPropertySetDeclared(propSet)) return E_PROP_SET_UNSUPPORTED;
        DWORD support = HV3310CAM_PropertySupport(propSet, id);
        if (support == 0) return E_PROP_ID_UNSUPPORTED;
        // Looked at last: a null pointer with an unknown id still answers E_PROP_ID_UNSUPPORTED.
        if (!typeSupport) return E_POINTER;
        *typeSupport = support;
        return S_OK;
    }

private:
    // An undeclared set gives E_PROP_SET_UNSUPPORTED whatever status the dispatcher returned.
    static HRESULT Result(const GUID& propSet, NTSTATUS s)
    {
        if (!HV3310CAM_IsPropertySetDeclared(propSet)) return E_PROP_SET_UNSUPPORTED;
        return HresultFromNtStatus(s);
    }

    std::shared_ptr<InProcessBox::State> m_state;
};

using Filter = PropertySetFilter<PropertySet, std::shared_ptr<InProcessBox::State>>;

}  // namespace

InProcessBox::InProcessBox(emu::BoxConfig config)
    : m_state(std::make_shared<State>(std::move(config))), m_filter(new Filter(m_state))
{
}

InProcessBox::~InProcessBox() { m_filter->Release(); }

emu::Box& InProcessBox::box() { return m_state->box; }

HV3310_DEVICE_CONTEXT& InProcessBox::device() { return m_state->device; }

IBaseFilter* InProcessBox::filter() { return m_filter; }

}  // namespace quil
