/*
 * Drives the emulated box through its control requests, key, button and plug calls, and checks
 * what a driver would read back. Each test builds its own Box, so no state passes between them.
 * Read and Write wrap the register requests, and their results depend on the order of the calls
 * before them, since keys, faults and the capture bit change as requests arrive.
 */
#include "emulator/box.h"

#include <gtest/gtest.h>

namespace quil::emu {
namespace {

// The value arrives low byte first. A failed request is reported here and the zeroed buffer then
// reads as 0.
std::uint16_t Read(Box& box, int reg)
{
    std::uint8_t data[2] = {};
    EXPECT_EQ(box.ControlIn(Box::kReadRegister, 0, static_cast<std::uint16_t>(reg), data, 2), 2);
    return static_cast<std::uint16_t>(data[0] | (data[1] << 8));
}

// The value and the register number travel in the request itself, so there is no data stage.
// Returns 0 or the failure code for the caller to check.
int Write(Box& box, int reg, std::uint16_t value)
{
    return box.ControlOut(Box::kWriteRegister, value, static_cast<std::uint16_t>(reg), nullptr, 0);
}

TEST(Box, RegistersKeepWhatIsWritten)
{
    Box box;
    for (int reg : {0, 3, 48, 49, 57, 60, 64, 100, 127}) {
        ASSERT_EQ(Write(box, reg, static_cast<std::uint16_t>(0x1000 + reg)), 0);
        EXPECT_EQ(Read(box, reg), 0x1000 + reg) << reg;
    }
    std::uint8_t data[2];
    // Register 127 is the last one. An unknown request stalls as well, and so does a write to
    // register 6 with two data bytes.
    EXPECT_EQ(box.ControlIn(Box::kReadRegister, 0, 128, data, 2), kRequestStalled);
    EXPECT_EQ(Write(box, 128, 1), kRequestStalled);
    EXPECT_EQ(box.ControlIn(7, 0, 1, data, 2), kRequestStalled);
    EXPECT_EQ(box.ControlOut(Box::kWriteRegister, 0, 6, data, 2), kRequestStalled);
}

TEST(Box, RemoteKeyReadsBackWhileHeld)
{
    Box box;
    ASSERT_EQ(Write(box, 2, 0x101), 0);
    EXPECT_EQ(Read(box, 2), 0x101);  // no key: indicator only
    // The key code sits in bits 1 to 7 above the indicator in bit 0, so 99 reads as 0xC7 in the
    // low byte. Three reads use the hold up, and the fourth finds no key.
    box.HoldKey(99, 3);
    for (int i = 0; i < 3; ++i) {
        std::uint16_t v = Read(box, 2);
        EXPECT_EQ((v & 0xFF) >> 1, 99);
        EXPECT_EQ(v & 1, 1);
    }
    EXPECT_EQ((Read(box, 2) & 0xFF) >> 1, 0);
    ASSERT_EQ(Write(box, 2, 0x100), 0);
    box.HoldKey(42, 100);
    EXPECT_EQ(Read(box, 2), 0x100 | (42 << 1));
    // Ends the hold long before its 100 reads are spent.
    box.ReleaseKey();
    EXPECT_EQ(Read(box, 2), 0x100);
}

TEST(Box, ScriptedKeysFollowOneAnotherReadByRead)
{
    Box box;
    box.QueueKey(99, 2);
    box.QueueKey(0, 1);
    box.QueueKey(6, 1);
    std::vector<int> codes;
    for (int i = 0; i < 5; ++i) codes.push_back((Read(box, 2) & 0xFF) >> 1);
    // Code 0 makes a one-read pause between two keys; the last 0 is the read after the script has
    // run out.
    EXPECT_EQ(codes, (std::vector<int>{99, 99, 0, 6, 0}));
}

TEST(Box, PacketsFlowOnlyWhileTheChipTransfers)
{
    Box box;
    std::uint8_t buffer[1023];
    box.SetPacketSource([](std::uint8_t* b, std::uint32_t max) {
        b[0] = 0xFF;
        return max;
    });
    std::uint32_t size = 0;
    ASSERT_TRUE(box.SelectAlternateSetting(3, &size));
    EXPECT_EQ(box.NextIsoPacket(buffer, sizeof buffer), 0u);
    // Bit 15 of register 60 is the only difference between this value and the one that stops the
    // flow. While it is set, the source is offered the 768 bytes of setting 3.
    ASSERT_EQ(Write(box, 60, 0x8A05), 0);
    EXPECT_EQ(box.NextIsoPacket(buffer, sizeof buffer), 768u);
    ASSERT_EQ(Write(box, 60, 0x0A05), 0);
    EXPECT_EQ(box.NextIsoPacket(buffer, sizeof buffer), 0u);
}

TEST(Box, SnapshotButtonClearsCaptureBitUntilRearmed)
{
    Box box;
    EXPECT_EQ(Read(box, 22) & 0x8000, 0);  // no capture yet
    ASSERT_EQ(Write(box, 22, 0xB0AB), 0);
    EXPECT_TRUE(box.CaptureRunning());
    EXPECT_EQ(Read(box, 22), 0xB0AB);
    // The press clears 0x8000 in what is read, 0xB0AB to 0x30AB, and it stays clear until a write
    // sets the bit again.
    box.PressSnapshotButton();
    EXPECT_EQ(Read(box, 22), 0x30AB);
    EXPECT_EQ(Read(box, 22), 0x30AB);  // latched
    ASSERT_EQ(Write(box, 22, 0x30AB | 0x8000), 0);
    EXPECT_EQ(Read(box, 22), 0xB0AB);
    // Here the driver clears the bit itself, which ends the capture.
    ASSERT_EQ(Write(box, 22, 0x30AB), 0);
    EXPECT_FALSE(box.CaptureRunning());
    EXPECT_EQ(Read(box, 22), 0x30AB);
}

TEST(Box, PinRegisterDrivesTheBusWhenTheEngineIsOff)
{
    Box box;
    EXPECT_EQ(Read(box, 1), 0x0023 | 0x0008);
    // Bit 0 is SCL and bit 1 is SDA, so the order of the writes makes the bus conditions: SDA has
    // to change while SCL stays high for a start or a stop.
    ASSERT_EQ(Write(box, 1, 0x0003), 0);  // pins to the register
    ASSERT_EQ(Write(box, 1, 0x0001), 0);  // SDA low with SCL high: start
    ASSERT_EQ(Write(box, 1, 0x0000), 0);
    EXPECT_EQ(Read(box, 1) & 0x0008, 0);
    ASSERT_EQ(Write(box, 1, 0x0001), 0);
    ASSERT_EQ(Write(box, 1, 0x0003), 0);  // stop
    auto log = box.BusLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].stopped);
    // A burst while the engine is off does not reach the pins.
    const std::uint8_t rest[6] = {0x87, 0x20, 0x1D, 0x82, 0x20, 0x1D};
    // The request is accepted with all six bytes, yet the log keeps its single entry.
    ASSERT_EQ(box.ControlOut(Box::kWriteRegister, 0x482F, 6, rest, 6), 6);
    EXPECT_EQ(box.BusLog().size(), 1u);
}

TEST(Box, AlternateSettingsWithinTheAvailableBandwidth)
{
    Box box;
    std::uint32_t size = 0;
    EXPECT_TRUE(box.SelectAlternateSetting(1, &size));
    EXPECT_EQ(size, 1023u);
    // Setting 1 needs 1023 bytes and no longer fits into 600, while setting 5 with 512 does.
    box.SetAvailableBandwidth(600);
    EXPECT_FALSE(box.SelectAlternateSetting(1, &size));
    EXPECT_TRUE(box.SelectAlternateSetting(5, &size));
    EXPECT_EQ(size, 512u);
    EXPECT_EQ(box.AlternateSetting(), 5);
    EXPECT_FALSE(box.SelectAlternateSetting(9, &size));
}

TEST(Box, FaultsFailRequestsAndUnplugTheBox)
{
    Box box;
    // One request passes, the next two stall, then service resumes, so the values 2 and 3 are
    // never stored.
    box.FailRequests(2, 1);
    EXPECT_EQ(Write(box, 10, 1), 0);
    EXPECT_EQ(Write(box, 10, 2), kRequestStalled);
    EXPECT_EQ(Write(box, 10, 3), kRequestStalled);
    EXPECT_EQ(Write(box, 10, 4), 0);
    EXPECT_EQ(Read(box, 10), 4);

    std::vector<bool> changes;
    box.OnPlugChange([&](bool present) { changes.push_back(present); });
    // The write of 5 is the one request still served. The write of 6 finds no device, so 5 is read
    // after plugging in again: registers outlast the unplugging.
    box.UnplugAfterRequests(1);
    EXPECT_EQ(Write(box, 10, 5), 0);
    EXPECT_EQ(Write(box, 10, 6), kNoDevice);
    EXPECT_FALSE(box.Present());
    std::uint32_t size = 0;
    EXPECT_FALSE(box.SelectAlternateSetting(1, &size));
    box.Plug();
    EXPECT_EQ(Read(box, 10), 5);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST(Box, DefaultEepromHoldsTheUsbIdentifiersAndBoardBytes)
{
    Box box;
    const auto& e = box.EepromChip().Bytes();
    EXPECT_EQ(e[0x00], 0x00);
    EXPECT_EQ(e[0x01], 0x04);
    // The identifiers are stored high byte first, unlike register values.
    EXPECT_EQ((e[0x02] << 8) | e[0x03], 0x6B2D);
    EXPECT_EQ((e[0x04] << 8) | e[0x05], 0x3310);
    EXPECT_EQ(e[0x41], 0x20);
}

}  // namespace
}  // namespace quil::emu
