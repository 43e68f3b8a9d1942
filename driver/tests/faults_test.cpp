// Failed requests, NAKs, unplugging mid-transaction and concurrent transfers on the bus.
#include "common/propsets.h"
#include "driver/hv3310cam.h"
#include "driver/quili2c.h"
#include "driver/tests/device_fixture.h"
#include "testing/inprocess_box.h"

#include <gtest/gtest.h>

#include <thread>

namespace quil::test {
namespace {

using Faults = DeviceTest;

// Makes the box fail in a chosen way, sends property requests and checks the status, then shows
// that the bus works again. Most tests use ReadDecoder, which writes a sub-address to the decoder
// and reads one byte back after a restart, a long bit-banged exchange that can be broken partway.
// It copies the byte whatever the status, so callers must look at the status first. The last test
// runs two threads on one device.
NTSTATUS ReadDecoder(HV3310_DEVICE_CONTEXT& ctx, BYTE sub, BYTE* value)
{
    I2C_REQUEST r;
    r.address = 0x48;
    r.writeCount = 1;
    r.writeData[0] = sub;
    r.readCount = 1;
    NTSTATUS s =
        HV3310CAM_PropertyRequest(ctx, true, PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_READ, &r, sizeof r, nullptr);
    *value = r.readData[0];
    return s;
}

TEST_F(Faults, FailedVendorRequestFailsEveryKindOfRequest)
{
    HV3310_REG_REQUEST reg;
    reg.reg = 2;
    box.FailRequests(1);
    EXPECT_EQ(HV3310CAM_PropertyRequest(ctx, true, PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ, &reg, 8, nullptr),
              STATUS_UNSUCCESSFUL);
    // Each call arms one failure, which the request before has used up.
    box.FailRequests(1);
    EXPECT_EQ(HV3310CAM_PropertyRequest(ctx, true, PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_WRITE, &reg, 8, nullptr),
              STATUS_UNSUCCESSFUL);

    I2C_REQUEST w;
    w.address = 0x48;
    w.writeCount = 2;
    w.writeData[0] = 0x0A;
    w.writeData[1] = 0x33;
    // Lets one request through, the address burst, and fails the next.
    box.FailRequests(1, 1);  // the first data byte's burst
    EXPECT_EQ(
        HV3310CAM_PropertyRequest(ctx, true, PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, &w, sizeof w, nullptr),
        STATUS_UNSUCCESSFUL);

    // A read that loses a request in the middle of its address byte.
    BYTE value = 0;
    // An address byte takes about 55 bit-banged requests, so the 31st falls inside it.
    box.FailRequests(1, 30);
    EXPECT_EQ(ReadDecoder(ctx, 0x0A, &value), STATUS_UNSUCCESSFUL);
    // The pins are handed back to the engine and the bus works again.
    EXPECT_EQ(box.Register(1) & 0x0020, 0x0020);
    // The same write as before now goes through, and reading back 0x33 proves that neither broken
    // transfer left the bus stuck.
    ASSERT_EQ(
        HV3310CAM_PropertyRequest(ctx, true, PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, &w, sizeof w, nullptr),
        STATUS_SUCCESS);
    ASSERT_EQ(ReadDecoder(ctx, 0x0A, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 0x33);
}

TEST_F(Faults, NakFailsReadsAndBitBangedWrites)
{
    box.SetNak(0x48, true);
    BYTE value = 0;
    EXPECT_EQ(ReadDecoder(ctx, 0x0A, &value), STATUS_UNSUCCESSFUL);
    HV3310_CUSTOM_PROPERTY input;
    input.Value = 0xC5;
    // Selecting the input must report the missing acknowledge, so it has to use the bit-banged
    // write; a fast write would claim success.
    EXPECT_EQ(HV3310CAM_PropertyRequest(ctx, true, PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT, &input,
                                        sizeof input, nullptr),
              STATUS_UNSUCCESSFUL);
    EXPECT_EQ(HV3310CAM_PropertyRequest(ctx, false, PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT, &input,
                                        sizeof input, nullptr),
              STATUS_UNSUCCESSFUL);
    box.SetNak(0x48, false);
    EXPECT_EQ(ReadDecoder(ctx, 0x0A, &value), STATUS_SUCCESS);
}

TEST_F(Faults, UnplugMidTransactionFailsAndLaterRequestsFailToo)
{
    std::vector<bool> changes;
    box.OnPlugChange([&](bool present) { changes.push_back(present); });
    // Forty requests end inside the first address byte, so the box disappears with a transfer half
    // sent.
    box.UnplugAfterRequests(40);
    BYTE value = 0;
    // An unplugged box has its own status, so callers can tell it from a failed request or a
    // missing acknowledge.
    EXPECT_EQ(ReadDecoder(ctx, 0x0A, &value), STATUS_DEVICE_NOT_CONNECTED);
    HV3310_REG_REQUEST reg;
    reg.reg = 2;
    EXPECT_EQ(HV3310CAM_PropertyRequest(ctx, true, PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ, &reg, 8, nullptr),
              STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_FALSE(transport.IsPresent());
    box.Plug();
    // The box comes back in the middle of the abandoned transfer; the next
    // start condition resets the bus.
    EXPECT_EQ(ReadDecoder(ctx, 0x0A, &value), STATUS_SUCCESS);
    // One notice for each change: the request that failed after the unplug adds none.
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(Faults, EngineWritesCannotHearANak)
{
    // The serial engine plays its pattern without reading the acknowledge:
    // a write to an absent chip still reports success.
    box.SetNak(0xC2, true);
    // Divider 0x0650 and control 0x8EA0, high bytes first.
    const BYTE tuner[4] = {0x06, 0x50, 0x8E, 0xA0};
    EXPECT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0xC2, tuner, 4), STATUS_SUCCESS);
    EXPECT_FALSE(Transfers().back().addressAcked);
    // The divider is still 0, so the chip took nothing from a write that reported success.
    EXPECT_EQ(box.TunerChip().Divider(), 0);
}

// Two threads' transfers never interleave on the wire.
TEST(FaultsConcurrency, TransfersFromTwoThreadsStayWhole)
{
    InProcessBox fixture;
    // Each thread has its own register and value. The other thread may run between this write and
    // read without harm, but if its sub-address slipped into the middle of a read, the wrong value
    // would come back.
    auto worker = [&](BYTE sub, BYTE value) {
        for (int i = 0; i < 20; ++i) {
            I2C_REQUEST w;
            w.address = 0x48;
            w.writeCount = 2;
            w.writeData[0] = sub;
            w.writeData[1] = value;
            EXPECT_EQ(HV3310CAM_PropertyRequest(fixture.device(), true, PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE,
                                                &w, sizeof w, nullptr),
                      STATUS_SUCCESS);
            I2C_REQUEST r;
            r.address = 0x48;
            r.writeCount = 1;
            r.writeData[0] = sub;
            r.readCount = 1;
            EXPECT_EQ(HV3310CAM_PropertyRequest(fixture.device(), true, PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_READ,
                                                &r, sizeof r, nullptr),
                      STATUS_SUCCESS);
            EXPECT_EQ(r.readData[0], value);
        }
    };
    std::thread a(worker, 0x0A, 0x11);
    std::thread b(worker, 0x0B, 0x22);
    // Both threads must be done before the log is read, since they add to it.
    a.join();
    b.join();
    // Mixed-up transfers could also show as bytes that no chip acknowledged, even if the values
    // happened to match.
    for (const emu::I2cTransfer& t : fixture.box().BusLog()) {
        EXPECT_TRUE(t.addressAcked);
        EXPECT_FALSE(t.dataNaked);
    }
}

}  // namespace
}  // namespace quil::test
