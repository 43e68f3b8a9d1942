// A driver device on an emulated box, with a log of the vendor requests sent.
#pragma once

#include "driver/hv3310cam.h"
#include "emulator/box.h"
#include "emulator/emulator_transport.h"

#include <gtest/gtest.h>

#include <vector>

namespace quil::test {

// Joins a device context to an emulated box through a transport that notes each vendor request
// before passing it on. Tests can thus check the requests in `sent`, failed ones included, and the
// resulting I2C traffic from Transfers(). The box is built before the transport that refers to it,
// and the context is pointed at the transport last.
struct SentRequest {
    bool in = false;
    BYTE request = 0;
    WORD value = 0;
    WORD index = 0;
    std::vector<BYTE> data;
};

// Passes requests to the box and remembers them.
class RecordingTransport : public usb::EmulatorTransport {
public:
    using EmulatorTransport::EmulatorTransport;
    NTSTATUS VendorIn(BYTE request, WORD value, WORD index, BYTE* data, WORD length, std::uint32_t* got) override
    {
        // The data stays empty for reads: the answer goes to the caller's buffer and is not
        // recorded.
        sent.push_back({true, request, value, index, {}});
        return EmulatorTransport::VendorIn(request, value, index, data, length, got);
    }
    NTSTATUS VendorOut(BYTE request, WORD value, WORD index, const BYTE* data, WORD length) override
    {
        // A request without data may pass a null pointer; the length is then taken as 0 so that no
        // range is built from it.
        sent.push_back({false, request, value, index, std::vector<BYTE>(data, data + (data ? length : 0))});
        return EmulatorTransport::VendorOut(request, value, index, data, length);
    }
    std::vector<SentRequest> sent;
};

class DeviceTest : public ::testing::Test {
protected:
    explicit DeviceTest(emu::BoxConfig config = emu::BoxConfig::Default()) : box(std::move(config)), transport(box)
    {
        ctx.transport = &transport;
    }

    // Returns a copy, so a test's log does not change with later traffic. Call again to see new
    // transfers.
    std::vector<emu::I2cTransfer> Transfers() const { return box.BusLog(); }

    emu::Box box;
    RecordingTransport transport;
    HV3310_DEVICE_CONTEXT ctx;
};

}  // namespace quil::test
