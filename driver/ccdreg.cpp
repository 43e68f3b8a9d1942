#include "driver/ccdreg.h"

#include "driver/i2c.h"

namespace {
// Moves the window's start to (h, v); its length and end move with it.
NTSTATUS MoveWindow(HV3310_DEVICE_CONTEXT& ctx, BYTE decoderStandard, WORD horizontal, WORD vertical)
{
    std::lock_guard lock(ctx.busLock);
    NTSTATUS s = HV3310CAM_Fast_SAA7111(ctx, 0x0E, decoderStandard);
    auto& img = ctx.regImages;
    img[18] = static_cast<WORD>(img[18] + (horizontal - img[16]));
    img[19] = static_cast<WORD>(img[19] + (vertical - img[17]));
    img[16] = horizontal;
    img[17] = vertical;
    NTSTATUS w = HV3310CAM_WriteWindowRegisters(ctx);
    return NT_SUCCESS(s) ? w : s;
}
} // namespace

NTSTATUS SetPALCCD(HV3310_DEVICE_CONTEXT& ctx) { return MoveWindow(ctx, 0x51, 20, 32); }

NTSTATUS SetNTSC_CCD(HV3310_DEVICE_CONTEXT& ctx) { return MoveWindow(ctx, 0x01, 10, 12); }
