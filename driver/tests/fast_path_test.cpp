#include "driver/i2c.h"

#include <gtest/gtest.h>

namespace {

std::array<BYTE, 8> Bytes(std::initializer_list<int> v)
{
    std::array<BYTE, 8> a{};
    std::size_t i = 0;
    for (int b : v) a[i++] = static_cast<BYTE>(b);
    return a;
}

TEST(FastPathEncoder, LiteralPatterns)
{
    EXPECT_EQ(HV3310CAM_EncodeFastByte(0xA5, FastByteKind::Plain), Bytes({0x1D, 0xD2, 0x21, 0x48, 0x87, 0x74, 0x1D, 0x00}));
    EXPECT_EQ(HV3310CAM_EncodeFastByte(0xA5, FastByteKind::Stop), Bytes({0x1D, 0xD2, 0x21, 0x48, 0x87, 0x74, 0x1D, 0xFE}));
    EXPECT_EQ(HV3310CAM_EncodeFastByte(0x48, FastByteKind::Start), Bytes({0x2F, 0x48, 0x87, 0x20, 0x1D, 0x82, 0x20, 0x1D}));
    EXPECT_EQ(HV3310CAM_EncodeFastByte(0x00, FastByteKind::Plain), Bytes({0x08, 0x82, 0x20, 0x08, 0x82, 0x20, 0x1D, 0x00}));
}

} // namespace
