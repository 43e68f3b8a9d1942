#include "proppage/videosettings/servicedeviceio.h"

namespace quil::proppage {

namespace {

// The sound processor's status read: volume, bass, treble, two reserved
// bytes, then the source (0 FM, 1 external, 2 TV, 3 mute) in the low bits;
// the board set's sound byte is 0x40 plus that source.
constexpr std::uint8_t kSoundProcessorAddress = 0x88;
constexpr std::uint32_t kSoundStatusBytes = 6;
constexpr std::uint32_t kSoundSourceBase = 0x40;

}  // namespace

ServiceDeviceIo::ServiceDeviceIo(std::shared_ptr<svc::DeviceLink> link) : m_link(std::move(link)) {}

DWORD ServiceDeviceIo::Control(DWORD flags, DWORD ioControlCode, DeviceIoOperation* operation)
{
    // With the box or the service gone the page has nothing to talk to.
    if (flags & DEVICE_IO_QUERY_CHANGED) return m_link->Resolve().client ? 0 : 1;
    if (ioControlCode != IOCTL_KS_PROPERTY || !operation) return DEVICE_IO_FAILED;

    auto target = m_link->Resolve();
    if (!target.client) return DEVICE_IO_FAILED;
    KsPropertyRequest& request = operation->Request();
    if (request.Property.Flags == KSPROPERTY_TYPE_GET && request.Property.Set == PROPSETID_HV3310_CUSTOM_PROP &&
        request.Property.Id == VIDEO_CONTROL_AUDIO) {
        // The board set cannot report its sound byte, while the viewer
        // mutes and unmutes the box behind the page's back: the sound
        // processor itself says which source it plays.
        I2C_REQUEST read;
        read.address = kSoundProcessorAddress;
        read.readCount = kSoundStatusBytes;
        DWORD readReturned = 0;
        if (FAILED(target.client->Property(target.device, svc::PropertyOp::Get, PROPSETID_I2C_CUSTOM_PROP,
                                           I2C_PROPERTY_READ, &read, sizeof read, &readReturned, nullptr)))
            return DEVICE_IO_FAILED;
        request.Value = kSoundSourceBase | (read.readData[kSoundStatusBytes - 1] & 0x3);
        operation->Complete(true, sizeof request);
        return DEVICE_IO_OK;
    }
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

}  // namespace quil::proppage
