// What the camera-class frame asks of a chip: the device-data record of
// callbacks a chip hands to the frame, and the records those callbacks pass.
// A chip driver includes this and nothing of the frame's workings; the frame
// knows a chip only through its record.
#pragma once

#include "driver/ksvideo.h"
#include "driver/transport/usb_transport.h"
#include "platform/guid.h"
#include "platform/keystore.h"
#include "platform/types.h"

#include <memory>
#include <span>
#include <string>

namespace quil {

// A chip's per-device state. The chip's own context derives from it; the
// frame only holds it and hands it back to each callback.
struct CamDevice {
    virtual ~CamDevice() = default;
};

struct CamFrameOptions {
    // Where the picture settings and the tuner selections persist; none:
    // nothing persists and the defaults apply.
    std::shared_ptr<KeyStore> keyStore;
    // The device's identity (bus position or serial), naming its own key.
    std::string deviceId = "0000";
};

// What a packet is to the frame being assembled.
enum class PacketKind {
    First,    // opens a new frame; the frame being assembled is closed first
    Inter,    // continues the frame being assembled
    Last,     // ends the frame being assembled, which is closed with it
    Discard,  // spoils the frame being assembled: it is dropped when it closes
};

// The part of one packet that belongs to a frame, as the chip classified it.
struct CamPacketPart {
    PacketKind kind = PacketKind::Discard;
    const BYTE* data = nullptr;
    DWORD length = 0;
};

// An assembled frame handed back to the chip for output: every byte the
// frame's packets carried, never more than the raw buffer the chip asked for.
struct CamRawFrame {
    const BYTE* data = nullptr;
    DWORD length = 0;
    DWORD packets = 0;
};

// A plug-and-play query-interface request that reached the device as an
// unknown command: the chip fills the caller's interface (`target`, of
// `size` bytes) when it serves `interfaceType`, and reports in packetStatus.
struct CamInterfaceQuery {
    const GUID* interfaceType = nullptr;
    WORD size = 0;
    WORD version = 0;
    void* target = nullptr;
    void* interfaceSpecificData = nullptr;
    NTSTATUS packetStatus = STATUS_NOT_SUPPORTED;
};

// A chip's device-data record. Callbacks marked optional may be null: the
// frame then answers as a device without that ability would.
struct CamDeviceData {
    const char* name = nullptr;

    // Device start, in this order, and removal.
    std::unique_ptr<CamDevice> (*createDevice)(usb::UsbTransport& transport, const CamFrameOptions& options) = nullptr;
    NTSTATUS (*initialize)(CamDevice& device) = nullptr;    // optional
    NTSTATUS (*configure)(CamDevice& device) = nullptr;     // optional
    NTSTATUS (*unInitialize)(CamDevice& device) = nullptr;  // optional

    // Each run of the stream, in this order. *rawFrameLength is the largest
    // frame the chip sends for the format; a longer one overruns.
    NTSTATUS(*allocateBandwidth)
    (CamDevice& device, DWORD* rawFrameLength, const KS_DATAFORMAT_VIDEOINFOHEADER& format) = nullptr;
    NTSTATUS (*startCapture)(CamDevice& device) = nullptr;
    CamPacketPart (*processPacket)(CamDevice& device, const usb::IsoPacket& packet) = nullptr;
    // Output of one assembled frame; *bytesReturned 0 drops it.
    NTSTATUS(*processRawFrame)
    (CamDevice& device, const CamRawFrame& raw, BYTE* frameBuffer, DWORD frameBufferLength,
     DWORD* bytesReturned) = nullptr;
    NTSTATUS (*stopCapture)(CamDevice& device) = nullptr;
    NTSTATUS (*freeBandwidth)(CamDevice& device) = nullptr;

    // Power transitions (optional).
    NTSTATUS (*saveState)(CamDevice& device) = nullptr;
    NTSTATUS (*restoreState)(CamDevice& device, DWORD waitMs) = nullptr;

    // The capture pin's formats in table order; an open request's check
    // (optional: any format of the table is accepted) and format matching
    // (optional: nothing matches).
    std::span<const KS_DATARANGE_VIDEO> (*formats)() = nullptr;
    NTSTATUS (*checkOpenFormat)(const void* format, DWORD formatLength) = nullptr;
    NTSTATUS(*dataIntersection)
    (const void* range, DWORD rangeLength, void* buffer, DWORD bufferLength, DWORD* returned) = nullptr;

    // Property requests and what is declared (optional: no properties).
    NTSTATUS(*property)
    (CamDevice& device, bool isSet, const GUID& set, DWORD id, void* data, DWORD length, DWORD* returned) = nullptr;
    DWORD (*propertySupport)(const GUID& set, DWORD id) = nullptr;
    bool (*isPropertySetDeclared)(const GUID& set) = nullptr;

    // An unknown device command carrying an interface query (optional).
    NTSTATUS (*queryInterface)(CamDevice& device, CamInterfaceQuery& query) = nullptr;
};

}  // namespace quil
