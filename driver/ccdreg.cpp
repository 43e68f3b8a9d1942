// The board set's two SECAM settings: decoder standard and a moved capture window.
#include "driver/ccdreg.h"

#include "driver/i2c.h"

namespace {
// Moves the window's start to (h, v); its length and end move with it.
NTSTATUS MoveWindow(HV3310_DEVICE_CONTEXT& ctx, BYTE decoderStandard, WORD horizontal, WORD vertical)
{
    std::lock_guard lock(ctx.busLock);
    NTSTATUS s = HV3310CAM_Fast_SAA7111(ctx, 0x0E, decoderStandard);
    auto& img = ctx.regImages;
    img[HV3310_REG_WINDOW_H_LENGTH] =
        static_cast<WORD>(img[HV3310_REG_WINDOW_H_LENGTH] + (horizontal - img[HV3310_REG_WINDOW_H_START]));
    img[HV3310_REG_WINDOW_V_END] =
        static_cast<WORD>(img[HV3310_REG_WINDOW_V_END] + (vertical - img[HV3310_REG_WINDOW_V_START]));
    img[HV3310_REG_WINDOW_H_START] = horizontal;
    img[HV3310_REG_WINDOW_V_START] = vertical;
    NTSTATUS w = HV3310CAM_WriteWindowRegisters(ctx);
    return NT_SUCCESS(s) ? w : s;
}
}  // namespace

NTSTATUS SetPALCCD(HV3310_DEVICE_CONTEXT& ctx) { return MoveWindow(ctx, 0x51, 20, 32); }

NTSTATUS SetNTSC_CCD(HV3310_DEVICE_CONTEXT& ctx) { return MoveWindow(ctx, 0x01, 10, 12); }
