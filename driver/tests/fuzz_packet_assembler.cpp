// Packet sequences into the frame path: packets of any length and status,
// start-of-image markers anywhere, frames of any size, through assembly,
// the decoder and the converters (I420), or the table insertion (HJPG).
#include "driver/camframe.h"
#include "driver/hv3310dev.h"
#include "driver/hv3310fmt.h"
#include "emulator/box.h"
#include "emulator/emulator_transport.h"
#include "platform/clock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct Rig {
    quil::FakeClock clock;
    quil::emu::Box box;
    quil::usb::EmulatorTransport transport{box};
    std::unique_ptr<quil::CamFrame> cams[2];

    Rig()
    {
        quil::SetClock(&clock);
        const int formats[2] = {0, 4};  // HJPG 320x240, I420 320x240
        for (int i = 0; i < 2; ++i) {
            cams[i] = std::make_unique<quil::CamFrame>(transport, HV3310CAM_DeviceData);
            cams[i]->InitializeDevice();
            const auto& range = HV3310CAM_StreamFormats()[static_cast<std::size_t>(formats[i])];
            KS_DATAFORMAT_VIDEOINFOHEADER f{};
            f.DataFormat = range.DataRange;
            f.VideoInfoHeader = range.VideoInfoHeader;
            cams[i]->OpenStream(f);
            cams[i]->Start(
                [](const quil::CapturedFrame& frame) {
                    volatile std::uint8_t sink = frame.size ? frame.data[frame.size - 1] : 0;
                    (void)sink;
                },
                quil::PacketFeed::Caller);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Rig rig;
    if (size < 1) return 0;
    quil::CamFrame& cam = *rig.cams[data[0] & 1];
    std::size_t pos = 1;
    // Each packet: a status byte, a 16-bit length, then the bytes.
    while (pos + 3 <= size) {
        const std::uint8_t flags = data[pos];
        std::size_t length = static_cast<std::size_t>(data[pos + 1]) | (static_cast<std::size_t>(data[pos + 2]) << 8);
        pos += 3;
        length = std::min(length, size - pos);
        quil::usb::IsoPacket p;
        p.status = (flags & 0x80) ? STATUS_DEVICE_DATA_ERROR : STATUS_SUCCESS;
        p.data = data + pos;
        p.length = static_cast<std::uint32_t>(length);
        // Repeats let a short input make a frame larger than the buffers.
        const int repeats = (flags & 0x40) ? 1 + (flags & 0x3F) * 8 : 1;
        for (int i = 0; i < repeats; ++i) cam.OnPacket(p);
        pos += length;
    }
    static const std::uint8_t soi[2] = {0xFF, 0xD8};
    quil::usb::IsoPacket close;
    close.data = soi;
    close.length = 2;
    cam.OnPacket(close);
    return 0;
}
