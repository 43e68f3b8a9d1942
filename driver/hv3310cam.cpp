// The chip's device: property dispatch, register images and the set-up, capture start and stop sequences.
#include "driver/hv3310cam.h"

#include "common/propsets.h"
#include "driver/hv3310req.h"
#include "driver/prpobj.h"
#include "platform/com.h"

#include <initializer_list>

namespace {
// Standards not listed here get the 288-line window.
bool SixtyHzWindow(DWORD standard)
{
    return standard == KS_AnalogVideo_NTSC_M || standard == KS_AnalogVideo_NTSC_M_J || standard == KS_AnalogVideo_PAL_M;
}

// A memory address takes two registers: the low 16 bits in the first, the next five in the one
// after it. Higher bits are dropped, so addresses must stay below 0x200000.
void SetAddress(std::array<WORD, HV3310_REGISTER_COUNT>& img, int lowReg, DWORD address)
{
    img[static_cast<std::size_t>(lowReg)] = static_cast<WORD>(address & 0xFFFF);
    img[static_cast<std::size_t>(lowReg + 1)] = static_cast<WORD>((address >> 16) & 0x1F);
}
}  // namespace

// Checks a request against the property tables and only then calls the set's handler. The checks
// need no lock, since they touch nothing in the device context.
NTSTATUS HV3310CAM_PropertyRequest(HV3310_DEVICE_CONTEXT& ctx, bool isSet, const GUID& set, DWORD id, void* data,
                                   DWORD dataLength, DWORD* returned)
{
    // Cleared first, so a request refused below reports no returned bytes.
    if (returned) *returned = 0;
    const PropertySetEntry* entry = FindPropertySet(set);
    if (!entry) return STATUS_NOT_SUPPORTED;
    const PropertyItem* item = FindPropertyItem(*entry, id);
    // A known property still fails when it does not support the requested direction.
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

// Returns the get and set flags of a property, or 0 when the set or the property is unknown, so a
// caller cannot tell those two apart.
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
    img[HV3310_REG_WINDOW_H_START] = 10;
    // The end follows from the start: 12 + 240 = 252 for the 60 Hz standards, 18 + 288 = 306 for
    // the others.
    img[HV3310_REG_WINDOW_V_START] = SixtyHzWindow(ctx.videoStandard) ? 12 : 18;
    img[HV3310_REG_WINDOW_H_LENGTH] = 714;
    img[HV3310_REG_WINDOW_V_END] =
        static_cast<WORD>(img[HV3310_REG_WINDOW_V_START] + (SixtyHzWindow(ctx.videoStandard) ? 240 : 288));
}

// Computes the images only and writes nothing to the chip. Width, height, imageSize and the video
// standard must be set in the context before the call.
void HV3310CAM_ComputeRegisterImages(HV3310_DEVICE_CONTEXT& ctx)
{
    auto& img = ctx.regImages;
    const DWORD width = ctx.width;
    const DWORD lines = ctx.height == 480 ? 240 : ctx.height;  // the 480-line format captures fields
    const bool chroma422 = width == 160;
    const DWORD pixels = width * lines;
    // Plane sizes from here on are in 16-bit words, rounded up. For 320 x 240 the Y plane is 38400
    // words and each chroma plane 9600.
    const DWORD yw = (pixels + 1) / 2;
    // A 4:2:2 chroma plane has half as many bytes as there are pixels, a 4:2:0 plane a quarter;
    // the division by 4 or 8 includes the step to words.
    const DWORD cw = chroma422 ? (pixels + 3) / 4 : (pixels + 7) / 8;
    // The second buffer starts 0x1000 words behind the end of the first. For 320 x 240 that is
    // 38400 + 19200 + 4096 = 61696, and the JPEG area then starts at 119296.
    const DWORD b2 = yw + 2 * cw + 0x1000;
    const DWORD jpegStart = b2 + yw + 2 * cw;
    const DWORD frameBytes = chroma422 ? pixels * 2 : pixels * 3 / 2;

    HV3310CAM_ComputeWindowImages(ctx);
    img[HV3310_REG_CAPTURE_WIDTH] = static_cast<WORD>(width);
    // Capture is capped at 240 lines, while the compression side below gets the full 288 for that
    // height; the vertical scale covers the difference.
    img[HV3310_REG_CAPTURE_LINES] = static_cast<WORD>(ctx.height > 240 ? 240 : ctx.height);
    ctx.reg22Image = chroma422 ? 0x30AA : 0x30AB;
    ctx.reg57Image = 0x0013;
    img[HV3310_REG_CAPTURE_CONTROL] = ctx.reg22Image;
    // Memory layout: the first buffer's Y plane at 0, the second's at b2, each
    // buffer's U and V planes behind its Y plane, then the line lengths.
    img[32] = 0;
    img[33] = 0;
    SetAddress(img, 34, b2);
    SetAddress(img, 36, yw);
    SetAddress(img, 38, b2 + yw);
    SetAddress(img, 40, yw + cw);
    SetAddress(img, 42, b2 + yw + cw);
    // Line lengths in words: 160 for luma and 80 for chroma at a width of 320.
    img[44] = static_cast<WORD>((width + 1) / 2);
    img[45] = static_cast<WORD>((width + 3) / 4);
    img[HV3310_REG_COMPRESSION_WIDTH] = static_cast<WORD>(width);
    img[HV3310_REG_COMPRESSION_LINES] = static_cast<WORD>(lines);
    SetAddress(img, HV3310_REG_JPEG_START, jpegStart);
    SetAddress(img, HV3310_REG_JPEG_END, jpegStart + ctx.imageSize / 4);
    // For 288 lines: (18432 + 239) / 240 = 77, less 64 is 13, so the register gets 0x800D.
    img[HV3310_REG_VERTICAL_SCALE] =
        ctx.height == 288 ? static_cast<WORD>(((288 * 64 + 239) / 240 - 64) | 0x8000) : 0x8001;
    img[HV3310_REG_COMPRESSION_CONTROL] = ctx.reg57Image;
    // The frame length is given in words, half its byte count.
    SetAddress(img, HV3310_REG_FRAME_WORDS, frameBytes / 2);
}

NTSTATUS HV3310CAM_WriteWindowRegisters(HV3310_DEVICE_CONTEXT& ctx)
{
    std::lock_guard lock(ctx.busLock);
    // Stops at the first failed write, so the window may then be only partly updated.
    for (WORD reg = HV3310_REG_WINDOW_H_START; reg <= HV3310_REG_WINDOW_V_END; ++reg) {
        NTSTATUS s = HV3310CAM_RegisterWrite(ctx, reg, ctx.regImages[reg]);
        if (!NT_SUCCESS(s)) return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
}

// Goes through the whole sequence even after a failure and reports it at the end. The register
// images must have been computed beforehand, because the blocks at the end write them as they
// stand.
NTSTATUS HV3310CAM_ChipSetup(HV3310_DEVICE_CONTEXT& ctx,
                             const std::function<void(HV3310_DEVICE_CONTEXT&)>& powerUpInitialisation)
{
    std::lock_guard lock(ctx.busLock);
    bool failed = false;
    // The |= always evaluates its right side, so a write still goes out after an earlier one has
    // failed.
    auto write = [&](WORD reg, WORD value) { failed |= !NT_SUCCESS(HV3310CAM_RegisterWrite(ctx, reg, value)); };
    WORD v = 0;
    if (NT_SUCCESS(HV3310CAM_RegisterRead(ctx, HV3310_REG_I2C_PINS, &v)))
        write(HV3310_REG_I2C_PINS, static_cast<WORD>(v | HV3310_I2C_PINS_SERIAL_ENGINE));
    else
        failed = true;
    if (NT_SUCCESS(HV3310CAM_RegisterRead(ctx, HV3310_REG_CONTROL, &v))) {
        // Keeps the value as read, before the set-up bits are changed for the write below.
        ctx.regImages[HV3310_REG_CONTROL] = v;
        write(HV3310_REG_CONTROL, static_cast<WORD>((v & ~HV3310_CONTROL_POWERED) | HV3310_CONTROL_SET_UP));
    } else {
        failed = true;
    }
    write(HV3310_REG_COMPRESSION_CONTROL, HV3310_COMPRESSION_AT_SET_UP);
    // Runs while the powered bit is cleared and with busLock held. The test is needed because
    // calling an empty std::function throws.
    if (powerUpInitialisation) powerUpInitialisation(ctx);
    // Read again instead of reusing the earlier value, since the write above and the
    // initialisation may have changed the register.
    if (NT_SUCCESS(HV3310CAM_RegisterRead(ctx, HV3310_REG_CONTROL, &v)))
        write(HV3310_REG_CONTROL, static_cast<WORD>(v | HV3310_CONTROL_POWERED));
    else
        failed = true;
    write(HV3310_REG_SETUP_IMAGE, ctx.regImages[HV3310_REG_SETUP_IMAGE]);
    // Both ends are included, and the registers go out in rising order.
    auto block = [&](WORD first, WORD last) {
        for (WORD reg = first; reg <= last; ++reg) write(reg, ctx.regImages[reg]);
    };
    block(HV3310_REG_WINDOW_H_START, HV3310_REG_CAPTURE_CONTROL);
    block(HV3310_REG_MEMORY_LAYOUT_FIRST, HV3310_REG_MEMORY_LAYOUT_LAST);
    block(HV3310_REG_COMPRESSION_WIDTH, HV3310_REG_COMPRESSION_CONTROL);
    block(HV3310_REG_TRANSFER_CONTROL, HV3310_REG_FRAME_WORDS_HIGH);
    return failed ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
}

// Scale, compression and capture are set before the transfer is switched on, so data starts to
// flow only with the rest configured. Only the status of the transfer write decides the result.
NTSTATUS HV3310CAM_StartVideoCapture(HV3310_DEVICE_CONTEXT& ctx)
{
    std::lock_guard lock(ctx.busLock);
    const auto& img = ctx.regImages;
    HV3310CAM_RegisterWrite(ctx, HV3310_REG_VERTICAL_SCALE, img[HV3310_REG_VERTICAL_SCALE]);
    HV3310CAM_RegisterWrite(ctx, HV3310_REG_COMPRESSION_CONTROL, img[HV3310_REG_COMPRESSION_CONTROL]);
    // The running bit is added to the written value alone; the image keeps the stopped state,
    // which the stop sequence and a new set-up start from.
    HV3310CAM_RegisterWrite(ctx, HV3310_REG_CAPTURE_CONTROL,
                            static_cast<WORD>(img[HV3310_REG_CAPTURE_CONTROL] | HV3310_CAPTURE_RUNNING));
    NTSTATUS s = HV3310CAM_RegisterWrite(ctx, HV3310_REG_TRANSFER_CONTROL, HV3310_TRANSFER_RUNNING);
    // Reads that close the chip's start sequence; their values are not used.
    for (WORD reg : {HV3310_REG_CONTROL, HV3310_REG_CAPTURE_CONTROL, HV3310_REG_COMPRESSION_CONTROL, HV3310_REG_54,
                     HV3310_REG_WINDOW_H_LENGTH}) {
        WORD ignored = 0;
        HV3310CAM_RegisterRead(ctx, reg, &ignored);
    }
    return NT_SUCCESS(s) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// Stops the transfer first, then compression and capture. A failed step does not end the sequence,
// so the rest of the chip is still told to stop.
NTSTATUS HV3310CAM_StopVideoCapture(HV3310_DEVICE_CONTEXT& ctx)
{
    std::lock_guard lock(ctx.busLock);
    NTSTATUS first = STATUS_SUCCESS;
    // Keeps the first error; later ones do not replace it.
    auto note = [&](NTSTATUS s) {
        if (NT_SUCCESS(first) && !NT_SUCCESS(s)) first = s;
    };
    const auto& img = ctx.regImages;
    note(HV3310CAM_RegisterWrite(ctx, HV3310_REG_TRANSFER_CONTROL, HV3310_TRANSFER_STOPPED));
    note(HV3310CAM_RegisterWrite(ctx, HV3310_REG_COMPRESSION_CONTROL,
                                 static_cast<WORD>(img[HV3310_REG_COMPRESSION_CONTROL] & ~HV3310_COMPRESSION_JPEG_ON)));
    note(HV3310CAM_RegisterWrite(ctx, HV3310_REG_CAPTURE_CONTROL,
                                 static_cast<WORD>(img[HV3310_REG_CAPTURE_CONTROL] & ~HV3310_CAPTURE_RUNNING)));
    WORD v = 0;
    NTSTATUS r = HV3310CAM_RegisterRead(ctx, HV3310_REG_CONTROL, &v);
    note(r);
    // Without a valid read v would still be 0, and writing it back would clear the register's
    // other bits, so the pulse is left out.
    if (NT_SUCCESS(r)) {
        note(HV3310CAM_RegisterWrite(ctx, HV3310_REG_CONTROL, static_cast<WORD>(v | HV3310_CONTROL_STOP_PULSE)));
        // Ends the pulse by clearing the bit, even if it was already set when the register was
        // read.
        note(HV3310CAM_RegisterWrite(ctx, HV3310_REG_CONTROL, static_cast<WORD>(v & ~HV3310_CONTROL_STOP_PULSE)));
    }
    return first;
}

bool HV3310CAM_IsRecordedWrite(BYTE address, const BYTE* data, DWORD count)
{
    // Comes first because the cases below read data[0] without checks of their own.
    if (data == nullptr || count == 0) return false;
    switch (address) {
    case 0xC2: return count == 4;
    case 0x48:
        // An input change is the whole write of sub-address 0x02 and its mode.
        return count >= 2 && data[0] == 0x02 && (data[1] == 0xC0 || data[1] == 0xC5 || data[1] == 0xC2);
    // Here the first byte alone decides, whatever the length of the write.
    case 0x88: return data[0] == 'A' || data[0] == 'B' || data[0] == 'C';
    default: return false;
    }
}

void HV3310CAM_RecordTunerWrite(HV3310_DEVICE_CONTEXT& ctx, BYTE address, const BYTE* data, DWORD count)
{
    // The recorder is optional and may be empty, so it is tested before the filter and the call.
    if (ctx.tunerWriteRecorder && HV3310CAM_IsRecordedWrite(address, data, count))
        ctx.tunerWriteRecorder(ctx, address, data, count);
}
