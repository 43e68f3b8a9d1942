// The serial engine's byte encoding and the fast-path decoder register write.
#include "driver/i2c.h"

#include "driver/hv3310req.h"
#include "driver/quili2c.h"

std::array<BYTE, 8> HV3310CAM_EncodeFastByte(BYTE byte, FastByteKind kind)
{
    // Three pairs per bit (SCL low, high, low), most significant bit first;
    // the base holds the clock pulses, a 1 bit raises SDA in its three pairs.
    std::array<BYTE, 8> p{0x08, 0x82, 0x20, 0x08, 0x82, 0x20, 0x1D, 0x00};
    struct Or {
        int index;
        BYTE mask;
    };
    static constexpr Or kBits[8][2] = {
        {{5, 0x54}, {5, 0x00}},  // bit 0
        {{4, 0x50}, {5, 0x01}},  // bit 1
        {{3, 0x40}, {4, 0x05}},  // bit 2
        {{3, 0x15}, {3, 0x00}},  // bit 3
        {{2, 0x54}, {2, 0x00}},  // bit 4
        {{1, 0x50}, {2, 0x01}},  // bit 5
        {{0, 0x40}, {1, 0x05}},  // bit 6
        {{0, 0x15}, {0, 0x00}},  // bit 7
    };
    for (int bit = 0; bit < 8; ++bit) {
        if (!((byte >> bit) & 1)) continue;
        for (const Or& o : kBits[bit]) p[static_cast<std::size_t>(o.index)] |= o.mask;
    }
    if (kind == FastByteKind::Stop) p[7] = 0xFE;
    if (kind == FastByteKind::Start) {
        // Start condition first, the rest one byte later; the idle tail goes.
        std::array<BYTE, 8> s{0x2F, p[0], p[1], p[2], p[3], p[4], p[5], 0x1D};
        return s;
    }
    return p;
}

NTSTATUS HV3310CAM_I2CFast_RegAndACK(HV3310_DEVICE_CONTEXT& ctx, BYTE byte, FastByteKind kind)
{
    std::array<BYTE, 8> pattern = HV3310CAM_EncodeFastByte(byte, kind);
    return HV3310CAM_I2CWrite(ctx, HV3310_BURST_INDEX, pattern.data());
}

NTSTATUS HV3310CAM_Fast_SAA7111(HV3310_DEVICE_CONTEXT& ctx, BYTE subAddress, BYTE value)
{
    const BYTE data[2] = {subAddress, value};
    return HV3310CAM_I2C_FAST_WRITE(ctx, SAA7111_ADDRESS, data, 2);
}
