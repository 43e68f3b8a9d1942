// Get handlers of the proc-amp, compression, decoder and board-settings property sets.
#include "common/propsets.h"
#include "driver/prpobj.h"
#include "driver/quili2c.h"

#include <cstring>

// Answers property reads by copying the caller's record into a local, filling in the result fields
// and copying it back, so fields the handler does not touch return as they came. The length
// argument is ignored in each handler, so the caller must already have checked the buffer against
// the size declared in the property table. Most answers come from the device context; the board's
// input mode is read from the decoder over I2C. An id without a branch gets STATUS_NOT_SUPPORTED,
// and returned may be null.
NTSTATUS HV3310CAM_GetVideoProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD, DWORD* returned)
{
    switch (id) {
    case KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS:
    case KSPROPERTY_VIDEOPROCAMP_CONTRAST:
    case KSPROPERTY_VIDEOPROCAMP_SATURATION:
    case KSPROPERTY_VIDEOPROCAMP_HUE:
        FormPropertyData(ctx, id, data);
        if (returned) *returned = sizeof(KSPROPERTY_VIDEOPROCAMP_S);
        return STATUS_SUCCESS;
    default: return STATUS_NOT_SUPPORTED;
    }
}

NTSTATUS HV3310CAM_GetVideoCompressionProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD, DWORD* returned)
{
    if (id == KSPROPERTY_VIDEOCOMPRESSION_GETINFO) {
        KSPROPERTY_VIDEOCOMPRESSION_GETINFO_S info;
        std::memcpy(&info, data, sizeof info);
        info.DefaultQuality = 10000;
        info.Capabilities = 1;  // quality can be set
        std::memcpy(data, &info, sizeof info);
        if (returned) *returned = sizeof info;
        return STATUS_SUCCESS;
    }
    if (id == KSPROPERTY_VIDEOCOMPRESSION_QUALITY) {
        KSPROPERTY_VIDEOCOMPRESSION_S q;
        std::memcpy(&q, data, sizeof q);
        // The stored quality is reported only while the JPEG bit is set in the register 57 image;
        // otherwise the answer is the same 10000 that GETINFO gives as the default.
        q.Value = (ctx.reg57Image & HV3310_COMPRESSION_JPEG_ON) ? ctx.quality : 10000;
        std::memcpy(data, &q, sizeof q);
        if (returned) *returned = sizeof q;
        return STATUS_SUCCESS;
    }
    return STATUS_NOT_SUPPORTED;
}

NTSTATUS AdapterGetAnalogVideoDecoderProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD, DWORD* returned)
{
    if (id == KSPROPERTY_VIDEODECODER_CAPS) {
        KSPROPERTY_VIDEODECODER_CAPS_S caps;
        std::memcpy(&caps, data, sizeof caps);
        caps.StandardsSupported = 0x7F7B3;
        caps.Capabilities = 7;
        caps.SettlingTime = 10;
        caps.HSyncPerVSync = 6;
        std::memcpy(data, &caps, sizeof caps);
        if (returned) *returned = sizeof caps;
        return STATUS_SUCCESS;
    }
    if (id == KSPROPERTY_VIDEODECODER_STANDARD) {
        KSPROPERTY_VIDEODECODER_S s;
        std::memcpy(&s, data, sizeof s);
        // Reports the standard last kept by HV3310CAM_SetVideoStandard, with no bus traffic.
        s.Value = ctx.videoStandard;
        std::memcpy(data, &s, sizeof s);
        if (returned) *returned = sizeof s;
        return STATUS_SUCCESS;
    }
    return STATUS_NOT_SUPPORTED;
}

NTSTATUS HV3310CAM_GetCustomProperty(HV3310_DEVICE_CONTEXT& ctx, DWORD id, void* data, DWORD, DWORD* returned)
{
    HV3310_CUSTOM_PROPERTY p;
    std::memcpy(&p, data, sizeof p);
    if (id == VIDEO_CONTROL_SECAM) {
        p.Value = ctx.secamFlag;
    } else if (id == VIDEO_CONTROL_INPUT) {
        const BYTE sub = 0x02;
        BYTE mode = 0;
        // Writes subaddress 0x02, then reads one byte after a repeated start. This takes the
        // bit-banged path because the serial engine has no read. On failure the handler returns
        // before the copy back, leaving the caller's record and byte count unchanged.
        NTSTATUS s = HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x48, &mode, 1, &sub, 1);
        if (!NT_SUCCESS(s)) return s;
        p.Value = mode;
    } else {
        return STATUS_NOT_SUPPORTED;
    }
    std::memcpy(data, &p, sizeof p);
    if (returned) *returned = sizeof p;
    return STATUS_SUCCESS;
}
