// The serial engine's byte encoding and the fast-path write as the emulated chip decodes it.
#include "driver/i2c.h"
#include "driver/quili2c.h"
#include "driver/tests/device_fixture.h"

#include <gtest/gtest.h>

namespace quil::test {
namespace {

// Checks the fast path in layers: the encoder's eight-byte pattern alone, the vendor request that
// carries it, and the message the box decodes from it. The last test sends all 256 values in each
// position and reads them back from the bus log, so it relies on encoder and pin model agreeing.
// Bytes turns up to eight numbers into an array for comparison and leaves unused places at zero.
std::array<BYTE, 8> Bytes(std::initializer_list<int> v)
{
    std::array<BYTE, 8> a{};
    std::size_t i = 0;
    for (int b : v) a[i++] = static_cast<BYTE>(b);
    return a;
}

TEST(FastPathEncoder, LiteralPatterns)
{
    EXPECT_EQ(HV3310CAM_EncodeFastByte(0xA5, FastByteKind::Plain),
              Bytes({0x1D, 0xD2, 0x21, 0x48, 0x87, 0x74, 0x1D, 0x00}));
    // The same byte as plain and as stop gives the same first seven bytes; only the last differs,
    // 0x00 against 0xFE. A start byte has a different pattern from its first byte on.
    EXPECT_EQ(HV3310CAM_EncodeFastByte(0xA5, FastByteKind::Stop),
              Bytes({0x1D, 0xD2, 0x21, 0x48, 0x87, 0x74, 0x1D, 0xFE}));
    EXPECT_EQ(HV3310CAM_EncodeFastByte(0x48, FastByteKind::Start),
              Bytes({0x2F, 0x48, 0x87, 0x20, 0x1D, 0x82, 0x20, 0x1D}));
    EXPECT_EQ(HV3310CAM_EncodeFastByte(0x00, FastByteKind::Plain),
              Bytes({0x08, 0x82, 0x20, 0x08, 0x82, 0x20, 0x1D, 0x00}));
}

using FastPath = DeviceTest;

TEST_F(FastPath, StartByteBurstCarriesTheFirstTwoPatternBytesInItsValue)
{
    ASSERT_EQ(HV3310CAM_I2CFast_RegAndACK(ctx, 0x48, FastByteKind::Start), STATUS_SUCCESS);
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].request, 0);
    // Low byte 0x2F is the first pattern byte and high byte 0x48 the second. That 0x48 equals the
    // address only by chance.
    EXPECT_EQ(transport.sent[0].value, 0x482F);
    EXPECT_EQ(transport.sent[0].index, 6);
    EXPECT_EQ(transport.sent[0].data, (std::vector<BYTE>{0x87, 0x20, 0x1D, 0x82, 0x20, 0x1D}));
}

TEST_F(FastPath, MessageIsOneBurstPerByteEndingInStop)
{
    const BYTE data[2] = {0x0E, 0x01};
    ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0x48, data, 2), STATUS_SUCCESS);
    // One request for the address and one for each of the two data bytes; the start and stop
    // conditions need none of their own.
    ASSERT_EQ(transport.sent.size(), 3u);
    EXPECT_EQ(transport.sent[2].data.back(), 0xFE);
    auto log = Transfers();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].address, 0x48);
    EXPECT_TRUE(log[0].addressAcked);
    EXPECT_EQ(log[0].written, (std::vector<BYTE>{0x0E, 0x01}));
    EXPECT_TRUE(log[0].stopped);
    EXPECT_EQ(box.Decoder().Register(0x0E), 0x01);
}

// Every byte value, as start, plain and stop byte, reaches the pin model intact.
TEST_F(FastPath, EveryByteValueDecodesBackInEveryPosition)
{
    for (int v = 0; v < 256; ++v) {
        const BYTE b = static_cast<BYTE>(v);
        // Without this the log would hold earlier values too, and the checks for exactly one
        // transfer would fail.
        box.ClearBusLog();
        ASSERT_EQ(HV3310CAM_I2CFast_RegAndACK(ctx, b, FastByteKind::Start), STATUS_SUCCESS);
        // The stop byte closes the message, so the next start finds a free bus. Only the address
        // and the stop are checked, because odd values address a read.
        ASSERT_EQ(HV3310CAM_I2CFast_RegAndACK(ctx, 0x00, FastByteKind::Stop), STATUS_SUCCESS);
        auto asStart = Transfers();
        ASSERT_EQ(asStart.size(), 1u) << v;
        EXPECT_EQ(asStart[0].address, b) << v;
        EXPECT_TRUE(asStart[0].stopped) << v;

        box.ClearBusLog();
        ASSERT_EQ(HV3310CAM_I2CFast_RegAndACK(ctx, 0x48, FastByteKind::Start), STATUS_SUCCESS);
        // Takes the place of the decoder's sub-address, so the value under test travels as data
        // both in the middle and at the end.
        ASSERT_EQ(HV3310CAM_I2CFast_RegAndACK(ctx, 0x10, FastByteKind::Plain), STATUS_SUCCESS);
        ASSERT_EQ(HV3310CAM_I2CFast_RegAndACK(ctx, b, FastByteKind::Plain), STATUS_SUCCESS);
        ASSERT_EQ(HV3310CAM_I2CFast_RegAndACK(ctx, b, FastByteKind::Stop), STATUS_SUCCESS);
        auto asData = Transfers();
        ASSERT_EQ(asData.size(), 1u) << v;
        EXPECT_EQ(asData[0].written, (std::vector<BYTE>{0x10, b, b})) << v;
        EXPECT_TRUE(asData[0].stopped) << v;
        EXPECT_FALSE(asData[0].dataNaked) << v;
    }
}

}  // namespace
}  // namespace quil::test
