// The HV3310 chip's device-data record, wiring the frame's callbacks to the chip's routines.
#include "driver/hv3310dev.h"

#include "driver/hv3310fmt.h"
#include "driver/hv3310persist.h"
#include "driver/hv3310strm.h"
#include "driver/i2cintf.h"

namespace {

// The device as the frame holds it. At removal the lent I2C interface stops
// reaching it.
struct Hv3310Device final : HV3310_DEVICE_CONTEXT {
    // The frame holds the device through a unique_ptr to CamDevice, so this override runs when it
    // lets go. The context's own members are destroyed afterwards, so the routine still receives a
    // whole context.
    ~Hv3310Device() override { HV3310CAM_ForgetI2cInterfaceDevice(*this); }
};

// The cast is unchecked. It holds because CreateDevice makes an Hv3310Device; a CamDevice of
// another kind would give undefined behaviour.
HV3310_DEVICE_CONTEXT& Ctx(quil::CamDevice& device) { return static_cast<HV3310_DEVICE_CONTEXT&>(device); }

std::unique_ptr<quil::CamDevice> CreateDevice(quil::usb::UsbTransport& transport, const quil::CamFrameOptions& options)
{
    auto device = std::make_unique<Hv3310Device>();
    // Borrowed, not owned: the context keeps a plain pointer, so the transport must outlive the
    // device.
    device->transport = &transport;
    // Without a key store, ctx.registry stays null and tunerWriteRecorder stays empty; the
    // persistence code then works from its fixed defaults and records nothing.
    if (options.keyStore) HV3310CAM_AttachRegistry(*device, options.keyStore, HV3310CAM_DriverKeyFor(options.deviceId));
    return device;
}

NTSTATUS Initialize(quil::CamDevice& d) { return HV3310CAM_Initialize(Ctx(d)); }
NTSTATUS Configure(quil::CamDevice& d) { return HV3310CAM_Configure(Ctx(d)); }
NTSTATUS UnInitialize(quil::CamDevice& d) { return HV3310CAM_UnInitialize(Ctx(d)); }

NTSTATUS AllocateBandwidth(quil::CamDevice& d, DWORD* rawFrameLength, const KS_DATAFORMAT_VIDEOINFOHEADER& format)
{
    return HV3310CAM_AllocateBandwidth(Ctx(d), rawFrameLength, format);
}

NTSTATUS StartCapture(quil::CamDevice& d) { return HV3310CAM_StartVideoCapture(Ctx(d)); }

quil::CamPacketPart ProcessPacket(quil::CamDevice& d, const quil::usb::IsoPacket& packet)
{
    return HV3310CAM_ProcessUSBPacket(Ctx(d), packet);
}

NTSTATUS ProcessRawFrame(quil::CamDevice& d, const quil::CamRawFrame& raw, BYTE* frameBuffer, DWORD frameBufferLength,
                         DWORD* bytesReturned)
{
    return HV3310CAM_ProcessRawVideoFrame(Ctx(d), raw, frameBuffer, frameBufferLength, bytesReturned);
}

// Stop is bound to the AndSave routine, not to the HV3310CAM_StopVideoCapture declared beside the
// start routine.
NTSTATUS StopCapture(quil::CamDevice& d) { return HV3310CAM_StopVideoCaptureAndSave(Ctx(d)); }
NTSTATUS FreeBandwidth(quil::CamDevice& d) { return HV3310CAM_FreeBandwidth(Ctx(d)); }
NTSTATUS SaveState(quil::CamDevice& d) { return HV3310CAM_SaveState(Ctx(d)); }
NTSTATUS RestoreState(quil::CamDevice& d, DWORD waitMs) { return HV3310CAM_RestoreState(Ctx(d), waitMs); }

NTSTATUS Property(quil::CamDevice& d, bool isSet, const GUID& set, DWORD id, void* data, DWORD length, DWORD* returned)
{
    return HV3310CAM_PropertyRequest(Ctx(d), isSet, set, id, data, length, returned);
}

NTSTATUS QueryInterface(quil::CamDevice& d, quil::CamInterfaceQuery& query)
{
    return HV3310CAM_HandleInterfaceQuery(Ctx(d), query);
}

}  // namespace

// Designated initialisers must follow the member order of CamDeviceData, or the record does not
// compile. The format and property-support entries take no device and point straight at the chip's
// functions; the wrappers above turn the frame's CamDevice into the context first. The extern
// declaration in the header gives this const object external linkage.
const quil::CamDeviceData HV3310CAM_DeviceData{
    .name = "HV3310",
    .createDevice = &CreateDevice,
    .initialize = &Initialize,
    .configure = &Configure,
    .unInitialize = &UnInitialize,
    .allocateBandwidth = &AllocateBandwidth,
    .startCapture = &StartCapture,
    .processPacket = &ProcessPacket,
    .processRawFrame = &ProcessRawFrame,
    .stopCapture = &StopCapture,
    .freeBandwidth = &FreeBandwidth,
    .saveState = &SaveState,
    .restoreState = &RestoreState,
    .formats = &HV3310CAM_StreamFormats,
    .checkOpenFormat = &HV3310CAM_CheckOpenFormat,
    .dataIntersection = &HV3310CAM_DataIntersection,
    .property = &Property,
    .propertySupport = &HV3310CAM_PropertySupport,
    .isPropertySetDeclared = &HV3310CAM_IsPropertySetDeclared,
    .queryInterface = &QueryInterface,
};

HV3310_DEVICE_CONTEXT& HV3310CAM_Context(quil::CamDevice& device) { return Ctx(device); }
