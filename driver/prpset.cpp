// Set handlers of the proc-amp, compression, decoder and board-settings property sets.
#include "common/propsets.h"
#include "driver/ccdreg.h"
#include "driver/jpeg/qtables.h"
#include "driver/prpobj.h"
#include "driver/quili2c.h"

#include <cstring>

// Applies property writes: each handler copies the caller's record and turns its value into a
// device context change, a decoder or sensor update, or an I2C message. As with the get handlers,
// the length is ignored, so the buffer must already hold the full record. Proc-amp values go to
// SetPropertyCtrl, which limits them and refuses unknown ids.
NTSTATUS HV3310CAM_SetVideoProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD, DWORD*)
{
    KSPROPERTY_VIDEOPROCAMP_S s;
    std::memcpy(&s, data, sizeof s);
    return SetPropertyCtrl(ctx, id, s.Value);
}

NTSTATUS HV3310CAM_SetVideoCompressionProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD, DWORD*)
{
    if (id != KSPROPERTY_VIDEOCOMPRESSION_QUALITY) return STATUS_NOT_SUPPORTED;
    KSPROPERTY_VIDEOCOMPRESSION_S q;
    std::memcpy(&q, data, sizeof q);
    // A quality no quantisation table pair serves would load tables the
    // caller did not ask for.
    if (q.Value < 0 || q.Value > quil::kHighestQuality) return STATUS_INVALID_PARAMETER;
    // Before the first stream set-up there is nothing to apply it to.
    if (ctx.reg57Image & HV3310_COMPRESSION_JPEG_ON) ctx.quality = q.Value;
    return STATUS_SUCCESS;
}

NTSTATUS AdapterSetAnalogVideoDecoderProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD, DWORD*)
{
    // Accepted and ignored; the record is not even read.
    if (id == KSPROPERTY_VIDEODECODER_STATUS) return STATUS_SUCCESS;
    if (id != KSPROPERTY_VIDEODECODER_STANDARD) return STATUS_NOT_SUPPORTED;
    KSPROPERTY_VIDEODECODER_S s;
    std::memcpy(&s, data, sizeof s);
    return HV3310CAM_SetVideoStandard(ctx, s.Value);
}

NTSTATUS HV3310CAM_SetCustomProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD, DWORD*)
{
    HV3310_CUSTOM_PROPERTY p;
    std::memcpy(&p, data, sizeof p);
    switch (id) {
    // Any nonzero value selects SetPALCCD and 0 selects SetNTSC_CCD. The flag is stored as given,
    // which is what a later get returns.
    case VIDEO_CONTROL_SECAM: ctx.secamFlag = p.Value; return p.Value ? SetPALCCD(ctx) : SetNTSC_CCD(ctx);
    case VIDEO_CONTROL_INPUT: {
        // Values other than 0xC2 and 0xC5 fall back to this pair. A value of 0xC5 sends {0x02,
        // 0xC5} and then {0x09, 0x81}.
        BYTE mode = 0xC0;
        BYTE luma = 0x01;
        if (p.Value == 0xC2)
            mode = 0xC2;
        else if (p.Value == 0xC5)
            mode = 0xC5, luma = 0x81;
        ctx.inputFlag = p.Value;
        // Keeps the two writes together on the bus. HV3310CAM_I2C_WRITE takes busLock again on the
        // same thread, so the lock has to be re-entrant.
        std::lock_guard lock(ctx.busLock);
        const BYTE input[2] = {0x02, mode};
        const BYTE lumaControl[2] = {0x09, luma};
        NTSTATUS s = HV3310CAM_I2C_WRITE(ctx, 0x48, input, 2);
        if (!NT_SUCCESS(s)) return s;
        return HV3310CAM_I2C_WRITE(ctx, 0x48, lumaControl, 2);
    }
    case VIDEO_CONTROL_AUDIO: {
        // Only the low byte of the value is sent: 0x1FF goes out as 0xFF.
        const BYTE block[8] = {0x08, 0xDF, 0xFF, 0x82, 0xA2, static_cast<BYTE>(p.Value & 0xFF), 0x64, 0x74};
        return HV3310CAM_I2C_FAST_WRITE(ctx, 0x88, block, 8);
    }
    default: return STATUS_NOT_SUPPORTED;
    }
}
