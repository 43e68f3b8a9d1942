// The bit-banged I2C path against the emulated board: writes, reads, missing chips, count limits.
#include "driver/hv3310req.h"
#include "driver/quili2c.h"
#include "driver/tests/device_fixture.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace quil::test {
namespace {

using BitBanged = DeviceTest;

// Sends I2C messages through the fixture's device context and checks both ends: the status and
// bytes the driver returns, and what the emulated box recorded. Plain writes and reads go out on
// the bit-banged path, which takes the pins from the serial engine, so register 1 is checked
// afterwards for the engine bit 0x0020. The tests of count limits and of the EEPROM also use the
// fast write. Each test has its own fixture, so its bus log and chip registers start from the
// box's default state.
TEST_F(BitBanged, WriteReachesTheChipAndLeavesTheEngineOn)
{
    const BYTE data[2] = {0x02, 0xC5};
    ASSERT_EQ(HV3310CAM_I2C_WRITE(ctx, 0x48, data, 2), STATUS_SUCCESS);
    // The first data byte is the decoder's sub-address and the second its value, so 0xC5 must land
    // in register 0x02.
    EXPECT_EQ(box.Decoder().Register(0x02), 0xC5);
    auto log = Transfers();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].written, (std::vector<BYTE>{0x02, 0xC5}));
    EXPECT_TRUE(log[0].stopped);
    EXPECT_EQ(box.Register(1) & 0x0020, 0x0020);
    EXPECT_TRUE(box.Register(1) & 0x0008);  // bus released
}

TEST_F(BitBanged, ReadWithoutWritePartStillAddressesTheChipTwice)
{
    BYTE status[6] = {};
    // A null write part with count 0 is accepted. The driver still sends the write address, then
    // restarts for the read.
    ASSERT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x88, status, 6, nullptr, 0), STATUS_SUCCESS);
    auto log = Transfers();
    // A repeated start opens a new log entry, so this one call leaves two: the address-only part
    // and the read.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].address, 0x88);
    EXPECT_TRUE(log[0].written.empty());
    EXPECT_FALSE(log[0].stopped);  // repeated start
    // 0x89 is 0x88 with bit 0 set, which marks a read on the I2C bus.
    EXPECT_EQ(log[1].address, 0x89);
    EXPECT_EQ(log[1].read.size(), 6u);
    EXPECT_TRUE(log[1].stopped);
    EXPECT_EQ(status[5] & 3, 3);  // the sound processor starts muted
}

TEST_F(BitBanged, ReadAfterSubAddressReturnsTheRegisters)
{
    const BYTE sub = 0x0A;
    // The sub-address moves on by itself after each byte: 0x11 goes to register 0x0A and 0x22 to
    // 0x0B, and the read below walks the same two registers.
    const BYTE values[3] = {0x0A, 0x11, 0x22};
    ASSERT_EQ(HV3310CAM_I2C_WRITE(ctx, 0x48, values, 3), STATUS_SUCCESS);
    BYTE got[2] = {};
    ASSERT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x48, got, 2, &sub, 1), STATUS_SUCCESS);
    EXPECT_EQ(got[0], 0x11);
    EXPECT_EQ(got[1], 0x22);
}

TEST_F(BitBanged, EngineBitStaysAsItWas)
{
    BYTE b = 0;
    const BYTE sub = 0x00;
    // 0x0003 leaves bit 0x0020 clear and 0x0023 sets it. A transfer has to restore the state it
    // found, so simply switching the engine on at the end would fail the first half.
    ASSERT_EQ(HV3310CAM_RegisterWrite(ctx, 1, 0x0003), STATUS_SUCCESS);
    ASSERT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x48, &b, 1, &sub, 1), STATUS_SUCCESS);
    EXPECT_EQ(box.Register(1) & 0x0020, 0);
    ASSERT_EQ(HV3310CAM_RegisterWrite(ctx, 1, 0x0023), STATUS_SUCCESS);
    ASSERT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x48, &b, 1, &sub, 1), STATUS_SUCCESS);
    EXPECT_EQ(box.Register(1) & 0x0020, 0x0020);
}

TEST_F(BitBanged, MissingChipFailsAndFreesTheBus)
{
    BYTE b = 0;
    const BYTE data[1] = {0x00};
    EXPECT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x60, &b, 1, nullptr, 0), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(HV3310CAM_I2C_WRITE(ctx, 0x60, data, 1), STATUS_UNSUCCESSFUL);
    auto log = Transfers();
    // The read gives up when its write address is not acknowledged and never sends the restart, so
    // it leaves one entry, as the write does.
    ASSERT_EQ(log.size(), 2u);
    // A stop must follow even a refused address, or the bus would stay claimed and the last read
    // of this test could not start cleanly.
    EXPECT_TRUE(log[0].stopped);
    EXPECT_FALSE(log[0].addressAcked);
    EXPECT_EQ(box.Register(1) & 0x0020, 0x0020);
    // The bus still works.
    const BYTE sub = 0x0A;
    EXPECT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x48, &b, 1, &sub, 1), STATUS_SUCCESS);
}

TEST_F(BitBanged, CountsOutsideTheRangeAreRefusedBeforeAnyRequest)
{
    // Larger than the largest count tried, so the buffer covers even the refused 257 bytes.
    BYTE buffer[300] = {};
    // Read counts run from 1 to 256. The write part of a read may be 0 but not 257, and a plain or
    // fast write needs at least one byte.
    EXPECT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x48, buffer, 0, nullptr, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x48, buffer, 257, nullptr, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x48, buffer, 1, buffer, 257), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(HV3310CAM_I2C_WRITE(ctx, 0x48, buffer, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0x48, buffer, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0x48, buffer, 257), STATUS_INVALID_PARAMETER);
    // An empty request log shows that the count check comes before the driver touches even
    // register 1.
    EXPECT_TRUE(transport.sent.empty());
}

// A write cycle takes about five requests' time: a second write sent at once
// is not acknowledged and is lost, one sent after the cycle lands.
TEST_F(BitBanged, EepromIgnoresItsAddressDuringTheWriteCycle)
{
    // Offset 0x43 first, then the data: 0x12 goes to 0x43 and 0x34 to 0x44.
    const BYTE first[3] = {0x43, 0x12, 0x34};
    const BYTE second[2] = {0x50, 0x77};
    ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0xA0, first, 3), STATUS_SUCCESS);
    // The engine does not hear the missing acknowledge, so the status is success although the chip
    // ignores the write. Only the bus log and the chip's bytes show the loss.
    ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0xA0, second, 2), STATUS_SUCCESS);
    EXPECT_FALSE(Transfers().back().addressAcked);
    EXPECT_EQ(box.EepromChip().Bytes()[0x50], 0xFF);
    box.AdvanceTime(5);
    ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0xA0, second, 2), STATUS_SUCCESS);
    EXPECT_EQ(box.EepromChip().Bytes()[0x50], 0x77);

    // A fake clock's time counts as well.
    FakeClock clock;
    ScopedClock scoped(clock);
    const BYTE third[2] = {0x51, 0x66};
    ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0xA0, second, 2), STATUS_SUCCESS);
    // No time passes on the fake clock before this write, so the chip is still busy and offset
    // 0x51 keeps its old 0xFF.
    ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0xA0, third, 2), STATUS_SUCCESS);
    EXPECT_EQ(box.EepromChip().Bytes()[0x51], 0xFF);
    // Only the fake clock moves here, not the box's own time, and that alone must end the write
    // cycle.
    clock.Advance(5);
    ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0xA0, third, 2), STATUS_SUCCESS);
    EXPECT_EQ(box.EepromChip().Bytes()[0x51], 0x66);

    BYTE got[2] = {};
    const BYTE offset = 0x43;
    // No wait is needed after the third write: a bit-banged address byte takes about 55 requests,
    // far longer than the cycle of about five.
    ASSERT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0xA0, got, 2, &offset, 1), STATUS_SUCCESS);
    EXPECT_EQ(got[0], 0x12);
    EXPECT_EQ(got[1], 0x34);
}

}  // namespace
}  // namespace quil::test
