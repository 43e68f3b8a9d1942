// Property requests and raw vendor requests of any shape against an
// emulated box: every one answers a status, none crashes or reads outside
// its record.
#include "common/propsets.h"
#include "driver/hv3310cam.h"
#include "emulator/box.h"
#include "emulator/emulator_transport.h"
#include "platform/clock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
struct Device {
    // The driver's pauses (settings replays, stream start waits) go through
    // the clock seam: a fake clock lets them pass at once, so the fuzzer's
    // time goes into requests rather than into waits. The requests and
    // every check on their answers are the same.
    quil::FakeClock clock;
    quil::ScopedClock scopedClock{clock};
    quil::emu::Box box;
    quil::usb::EmulatorTransport transport{box};
    HV3310_DEVICE_CONTEXT ctx;
    Device() { ctx.transport = &transport; }
};

const GUID kSets[] = {PROPSETID_VIDCAP_VIDEOCOMPRESSION,
                      PROPSETID_VIDCAP_VIDEOPROCAMP,
                      PROPSETID_VIDCAP_VIDEODECODER,
                      PROPSETID_HV3310_CUSTOM_PROP,
                      PROPSETID_I2C_CUSTOM_PROP,
                      PROPSETID_HV3310REG_CUSTOM_PROP,
                      GUID_NULL};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Device device;
    if (size < 5) return 0;
    const std::uint8_t kind = data[0];
    if (kind & 0x80) {
        // Raw vendor request straight to the box.
        std::uint8_t buffer[64] = {};
        std::uint16_t value = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
        std::uint16_t index = data[3];
        std::uint16_t length = static_cast<std::uint16_t>(std::min<std::size_t>(size - 5, sizeof buffer));
        std::memcpy(buffer, data + 5, length);
        if (data[4] & 1)
            device.box.ControlIn(data[4] >> 1, value, index, buffer, length);
        else
            device.box.ControlOut(data[4] >> 1, value, index, buffer, length);
        return 0;
    }
    const GUID& set = kSets[kind % (sizeof kSets / sizeof kSets[0])];
    const DWORD id = data[1] % 10;
    const bool isSet = (data[2] & 1) != 0;
    // The record: exactly the bytes given, in a buffer of exactly that size.
    std::vector<std::uint8_t> record(data + 5, data + size);
    DWORD returned = 0;
    HV3310CAM_PropertyRequest(device.ctx, isSet, set, id, record.empty() ? nullptr : record.data(),
                              static_cast<DWORD>(record.size()), &returned);
    if (returned > record.size()) __builtin_trap();
    // Emptied after every request rather than read back: a copy of a long log
    // per request, and the allocations it leaves across requests (each one
    // sends libFuzzer into a leak scan), were most of the fuzzer's time.
    device.box.ClearBusLog();
    return 0;
}
