// Proc-amp value limits and decoder writes, and the decoder standard with its capture window.
#include "common/propsets.h"
#include "driver/i2c.h"
#include "driver/prpobj.h"

#include <algorithm>
#include <cstring>

// Turns proc-amp values and video standards into decoder register writes and keeps the accepted
// settings in the device context. A set limits the value, converts it to register form, writes it
// and then stores the limited value, which later reads return through FormPropertyData. A change
// of standard also recomputes and rewrites the capture window. An unknown id reads as 0 here, so
// callers that must refuse one check it first.
LONG GetPropertyCurrent(const HV3310_DEVICE_CONTEXT& ctx, DWORD id)
{
    switch (id) {
    case KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS: return ctx.brightness;
    case KSPROPERTY_VIDEOPROCAMP_CONTRAST: return ctx.contrast;
    case KSPROPERTY_VIDEOPROCAMP_SATURATION: return ctx.saturation;
    case KSPROPERTY_VIDEOPROCAMP_HUE: return ctx.hue;
    default: return 0;
    }
}

// Copies the record in and out, so the property header the caller placed in it survives and data
// needs no particular alignment.
void FormPropertyData(const HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data)
{
    KSPROPERTY_VIDEOPROCAMP_S s;
    std::memcpy(&s, data, sizeof s);
    s.Value = GetPropertyCurrent(ctx, id);
    s.Flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
    s.Capabilities = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
    std::memcpy(data, &s, sizeof s);
}

NTSTATUS SetPropertyCtrl(HV3310_DEVICE_CONTEXT& ctx, DWORD id, LONG value)
{
    // Below-range values are taken as the minimum: a negative picture value
    // has no register form.
    value = std::max<LONG>(value, 0);
    BYTE sub = 0;
    BYTE reg = 0;
    // kept is the limited value in the caller's units, reg its register form. Contrast 20, for
    // example, is kept as 15 and written as 127.
    LONG kept = value;
    switch (id) {
    case KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS:
        kept = std::min<LONG>(value, 255);
        sub = 0x0A;
        reg = static_cast<BYTE>(kept);
        break;
    case KSPROPERTY_VIDEOPROCAMP_CONTRAST:
    case KSPROPERTY_VIDEOPROCAMP_SATURATION:
        kept = std::min<LONG>(value, 15);
        sub = id == KSPROPERTY_VIDEOPROCAMP_CONTRAST ? 0x0B : 0x0C;
        // Scales 0..15 onto 0..127. Multiplying first keeps the precision: 7 * 127 / 15 gives 59,
        // whereas 7 / 15 would already be 0.
        reg = static_cast<BYTE>(kept * 127 / 15);
        break;
    case KSPROPERTY_VIDEOPROCAMP_HUE:
        sub = 0x0D;
        if (value >= 256) {
            // The register's top: what hue 255 writes, so 255 is what is kept.
            kept = 255;
            reg = 0x7F;
        } else {
            // Shifts 0..255 to a signed byte centred on 128: 0 writes 0x80, 128 writes 0x00 and
            // 255 writes 0x7F.
            reg = static_cast<BYTE>(static_cast<std::int8_t>(value - 128));
        }
        break;
    default: return STATUS_NOT_SUPPORTED;
    }
    NTSTATUS s = HV3310CAM_Fast_SAA7111(ctx, sub, reg);
    // The context changes only after a successful write, so a failure leaves the previous value to
    // be reported.
    if (!NT_SUCCESS(s)) return s;
    switch (id) {
    case KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS: ctx.brightness = kept; break;
    case KSPROPERTY_VIDEOPROCAMP_CONTRAST: ctx.contrast = kept; break;
    case KSPROPERTY_VIDEOPROCAMP_SATURATION: ctx.saturation = kept; break;
    // Hue is the one id left here, since the first switch has already returned for unknown ones.
    default: ctx.hue = kept; break;
    }
    return STATUS_SUCCESS;
}

int DecoderStandardValue(DWORD standard)
{
    switch (standard) {
    case KS_AnalogVideo_NTSC_M:
    case KS_AnalogVideo_NTSC_M_J:
    case KS_AnalogVideo_PAL_B:
    case KS_AnalogVideo_PAL_D:
    case KS_AnalogVideo_PAL_H:
    case KS_AnalogVideo_PAL_I: return 0x01;
    case KS_AnalogVideo_PAL_M: return 0x31;
    case KS_AnalogVideo_PAL_N: return 0x21;
    case KS_AnalogVideo_SECAM_B:
    case KS_AnalogVideo_SECAM_D:
    case KS_AnalogVideo_SECAM_G:
    case KS_AnalogVideo_SECAM_H:
    case KS_AnalogVideo_SECAM_K:
    case KS_AnalogVideo_SECAM_K1:
    case KS_AnalogVideo_SECAM_L: return 0x51;
    // Negative, so it cannot be confused with a register byte.
    default: return -1;
    }
}

NTSTATUS HV3310CAM_SetVideoStandard(HV3310_DEVICE_CONTEXT& ctx, DWORD standard)
{
    // Held to the end so that other users of busLock do not get between the decoder write, the
    // stored standard and the window registers.
    std::lock_guard lock(ctx.busLock);
    int decoder = DecoderStandardValue(standard);
    if (decoder >= 0) {
        NTSTATUS s = HV3310CAM_Fast_SAA7111(ctx, 0x0E, static_cast<BYTE>(decoder));
        if (!NT_SUCCESS(s)) return s;
    }
    // Must precede the window computation, which receives just the context. A standard without a
    // decoder value is stored too, and the window is still rewritten.
    ctx.videoStandard = standard;
    HV3310CAM_ComputeWindowImages(ctx);
    return HV3310CAM_WriteWindowRegisters(ctx);
}
