// What the driver needs of a USB device: vendor requests on the default
// pipe, alternate-setting selection, an isochronous packet stream, presence
// and hot-plug. A real box (libusb) and the emulated box implement it.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace quil::usb {

inline constexpr std::uint16_t kBoxVendorId = 0x6B2D;
inline constexpr std::uint16_t kBoxProductId = 0x3310;

// One isochronous packet as it arrived: its status and bytes.
struct IsoPacket {
    NTSTATUS status = STATUS_SUCCESS;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
};

class UsbTransport {
public:
    virtual ~UsbTransport() = default;

    // Device-to-host vendor request; *transferred (optional) gets the byte count.
    virtual NTSTATUS VendorIn(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                              std::uint16_t length, std::uint32_t* transferred) = 0;
    // Host-to-device vendor request (length 0: no data stage).
    virtual NTSTATUS VendorOut(std::uint8_t request, std::uint16_t value, std::uint16_t index, const std::uint8_t* data,
                               std::uint16_t length) = 0;
    // Selects an alternate setting of the video interface and answers the
    // maximum packet size of its first pipe.
    virtual NTSTATUS SelectAlternateSetting(std::uint8_t setting, std::uint32_t* maxPacketSize) = 0;

    // Isochronous stream of the video pipe; the handler runs on the
    // transport's own thread, one packet at a time, until StopIsoStream.
    using PacketHandler = std::function<void(const IsoPacket&)>;
    virtual NTSTATUS StartIsoStream(PacketHandler handler) = 0;
    virtual void StopIsoStream() = 0;

    virtual bool IsPresent() const = 0;
};

// Arrival and removal of boxes.
class UsbDeviceWatcher {
public:
    using Listener = std::function<void(bool arrived, std::shared_ptr<UsbTransport> device)>;
    virtual ~UsbDeviceWatcher() = default;
    // The listener hears the boxes present now as arrivals, then every change.
    virtual bool Start(Listener listener) = 0;
    virtual void Stop() = 0;
};

}  // namespace quil::usb
