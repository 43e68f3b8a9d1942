#include "driver/hv3310cam.h"

#include "common/propsets.h"
#include "driver/hv3310req.h"
#include "driver/prpobj.h"
#include "platform/com.h"

#include <initializer_list>

namespace {
bool SixtyHzWindow(DWORD standard)
{
    return standard == KS_AnalogVideo_NTSC_M || standard == KS_AnalogVideo_NTSC_M_J ||
           standard == KS_AnalogVideo_PAL_M;
}

void SetAddress(std::array<WORD, HV3310_REGISTER_COUNT>& img, int lowReg, DWORD address)
{
    img[static_cast<std::size_t>(lowReg)] = static_cast<WORD>(address & 0xFFFF);
    img[static_cast<std::size_t>(lowReg + 1)] = static_cast<WORD>((address >> 16) & 0x1F);
}
} // namespace

NTSTATUS HV3310CAM_PropertyRequest(HV3310_DEVICE_CONTEXT& ctx, bool isSet, const GUID& set, DWORD id, void* data,
                                   DWORD dataLength, DWORD* returned)
{
    if (returned) *returned = 0;
    const PropertySetEntry* entry = FindPropertySet(set);
    if (!entry) return STATUS_NOT_SUPPORTED;
    const PropertyItem* item = FindPropertyItem(*entry, id);
    if (!item || (isSet ? !item->set : !item->get)) return STATUS_NOT_SUPPORTED;
    if (data == nullptr) return STATUS_INVALID_PARAMETER;
    if (dataLength < item->minimumData) return STATUS_BUFFER_TOO_SMALL;
    PropertyHandler handler = isSet ? entry->setHandler : entry->getHandler;
    if (!handler) return STATUS_NOT_SUPPORTED;
    // Requests may come from several threads (the device service serves many
    // clients); each runs whole, so neither the bus nor the kept values are
    // shared half-way.
    std::lock_guard lock(ctx.busLock);
    return handler(ctx, id, data, dataLength, returned);
}

DWORD HV3310CAM_PropertySupport(const GUID& set, DWORD id)
{
    const PropertySetEntry* entry = FindPropertySet(set);
    if (!entry) return 0;
    const PropertyItem* item = FindPropertyItem(*entry, id);
    if (!item) return 0;
    return (item->get ? KSPROPERTY_SUPPORT_GET : 0) | (item->set ? KSPROPERTY_SUPPORT_SET : 0);
}

bool HV3310CAM_IsPropertySetDeclared(const GUID& set) { return FindPropertySet(set) != nullptr; }

void HV3310CAM_ComputeWindowImages(HV3310_DEVICE_CONTEXT& ctx)
{
    auto& img = ctx.regImages;
    img[16] = 10;
    img[17] = SixtyHzWindow(ctx.videoStandard) ? 12 : 18;
    img[18] = 714;
    img[19] = static_cast<WORD>(img[17] + (SixtyHzWindow(ctx.videoStandard) ? 240 : 288));
}

void HV3310CAM_ComputeRegisterImages(HV3310_DEVICE_CONTEXT& ctx)
{
    auto& img = ctx.regImages;
    const DWORD width = ctx.width;
    const DWORD lines = ctx.height == 480 ? 240 : ctx.height;  // the 480-line format captures fields
    const bool chroma422 = width == 160;
    const DWORD pixels = width * lines;
    const DWORD yw = (pixels + 1) / 2;
    const DWORD cw = chroma422 ? (pixels + 3) / 4 : (pixels + 7) / 8;
    const DWORD b2 = yw + 2 * cw + 0x1000;
    const DWORD jpegStart = b2 + yw + 2 * cw;
    const DWORD frameBytes = chroma422 ? pixels * 2 : pixels * 3 / 2;

    HV3310CAM_ComputeWindowImages(ctx);
    img[20] = static_cast<WORD>(width);
    img[21] = static_cast<WORD>(ctx.height > 240 ? 240 : ctx.height);
    ctx.reg22Image = chroma422 ? 0x30AA : 0x30AB;
    ctx.reg57Image = 0x0013;
    img[22] = ctx.reg22Image;
    img[32] = 0;
    img[33] = 0;
    SetAddress(img, 34, b2);
    SetAddress(img, 36, yw);
    SetAddress(img, 38, b2 + yw);
    SetAddress(img, 40, yw + cw);
    SetAddress(img, 42, b2 + yw + cw);
    img[44] = static_cast<WORD>((width + 1) / 2);
    img[45] = static_cast<WORD>((width + 3) / 4);
    img[48] = static_cast<WORD>(width);
    img[49] = static_cast<WORD>(lines);
    SetAddress(img, 50, jpegStart);
    SetAddress(img, 52, jpegStart + ctx.imageSize / 4);
    img[56] = ctx.height == 288 ? static_cast<WORD>(((288 * 64 + 239) / 240 - 64) | 0x8000) : 0x8001;
    img[57] = ctx.reg57Image;
    SetAddress(img, 61, frameBytes / 2);
}

NTSTATUS HV3310CAM_WriteWindowRegisters(HV3310_DEVICE_CONTEXT& ctx)
{
    std::lock_guard lock(ctx.busLock);
    for (WORD reg = 16; reg <= 19; ++reg) {
        NTSTATUS s = HV3310CAM_RegisterWrite(ctx, reg, ctx.regImages[reg]);
        if (!NT_SUCCESS(s)) return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_ChipSetup(HV3310_DEVICE_CONTEXT& ctx,
                             const std::function<void(HV3310_DEVICE_CONTEXT&)>& powerUpInitialisation)
{
    std::lock_guard lock(ctx.busLock);
    bool failed = false;
    WORD v = 0;
    if (NT_SUCCESS(HV3310CAM_RegisterRead(ctx, 1, &v)))
        failed |= !NT_SUCCESS(HV3310CAM_RegisterWrite(ctx, 1, static_cast<WORD>(v | 0x0020)));
    else
        failed = true;
    if (NT_SUCCESS(HV3310CAM_RegisterRead(ctx, 0, &v))) {
        ctx.regImages[0] = v;
        failed |= !NT_SUCCESS(HV3310CAM_RegisterWrite(ctx, 0, static_cast<WORD>((v & ~0x4000) | 0x0010)));
    } else {
        failed = true;
    }
    failed |= !NT_SUCCESS(HV3310CAM_RegisterWrite(ctx, 57, 0x0010));
    if (powerUpInitialisation) powerUpInitialisation(ctx);
    if (NT_SUCCESS(HV3310CAM_RegisterRead(ctx, 0, &v)))
        failed |= !NT_SUCCESS(HV3310CAM_RegisterWrite(ctx, 0, static_cast<WORD>(v | 0x4000)));
    else
        failed = true;
    failed |= !NT_SUCCESS(HV3310CAM_RegisterWrite(ctx, 3, ctx.regImages[3]));
    auto block = [&](WORD first, WORD last) {
        for (WORD reg = first; reg <= last; ++reg)
            failed |= !NT_SUCCESS(HV3310CAM_RegisterWrite(ctx, reg, ctx.regImages[reg]));
    };
    block(16, 22);
    block(32, 45);
    block(48, 57);
    block(60, 62);
    return failed ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_StartVideoCapture(HV3310_DEVICE_CONTEXT& ctx)
{
    std::lock_guard lock(ctx.busLock);
    HV3310CAM_RegisterWrite(ctx, 56, ctx.regImages[56]);
    HV3310CAM_RegisterWrite(ctx, 57, ctx.regImages[57]);
    HV3310CAM_RegisterWrite(ctx, 22, static_cast<WORD>(ctx.regImages[22] | 0x8000));
    NTSTATUS s = HV3310CAM_RegisterWrite(ctx, 60, 0x8A05);
    for (WORD reg : {0, 22, 57, 54, 18}) {
        WORD ignored = 0;
        HV3310CAM_RegisterRead(ctx, reg, &ignored);
    }
    return NT_SUCCESS(s) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS HV3310CAM_StopVideoCapture(HV3310_DEVICE_CONTEXT& ctx)
{
    std::lock_guard lock(ctx.busLock);
    NTSTATUS first = STATUS_SUCCESS;
    auto note = [&](NTSTATUS s) {
        if (NT_SUCCESS(first) && !NT_SUCCESS(s)) first = s;
    };
    note(HV3310CAM_RegisterWrite(ctx, 60, 0x0A05));
    note(HV3310CAM_RegisterWrite(ctx, 57, static_cast<WORD>(ctx.regImages[57] & ~0x0002)));
    note(HV3310CAM_RegisterWrite(ctx, 22, static_cast<WORD>(ctx.regImages[22] & 0x7FFF)));
    WORD v = 0;
    NTSTATUS r = HV3310CAM_RegisterRead(ctx, 0, &v);
    note(r);
    if (NT_SUCCESS(r)) {
        note(HV3310CAM_RegisterWrite(ctx, 0, static_cast<WORD>(v | 0x0006)));
        note(HV3310CAM_RegisterWrite(ctx, 0, static_cast<WORD>(v & ~0x0006)));
    }
    return first;
}

bool HV3310CAM_IsRecordedWrite(BYTE address, const BYTE* data, DWORD count)
{
    if (data == nullptr || count == 0) return false;
    switch (address) {
    case 0xC2:
        return count == 4;
    case 0x48:
        // An input change is the whole write of sub-address 0x02 and its mode.
        return count >= 2 && data[0] == 0x02 && (data[1] == 0xC0 || data[1] == 0xC5 || data[1] == 0xC2);
    case 0x88:
        return data[0] == 'A' || data[0] == 'B' || data[0] == 'C';
    default:
        return false;
    }
}

void HV3310CAM_RecordTunerWrite(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* data, DWORD count)
{
    if (ctx.tunerWriteRecorder && HV3310CAM_IsRecordedWrite(address, data, count))
        ctx.tunerWriteRecorder(ctx, address, data, count);
}
