// The capture stream: stream set-up and bandwidth, packet classification, frame output, quantisation loading.
#include "driver/hv3310strm.h"

#include "driver/hv3310persist.h"
#include "driver/hv3310req.h"
#include "driver/jpeg/qtables.h"
#include "driver/quili2c.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Sets a capture stream up and turns its raw packets into output frames. AllocateBandwidth copies
// the format into the device context, rebuilds decoder, buffers and conversion tables, programs
// the chip and then takes the first alternate setting the device accepts. Packets are sorted by
// whether they open a JPEG image, and an assembled frame is either passed on with its tables put
// back in or decoded and converted. These steps share the HV3310_STREAM_STATE held by the context;
// decoded output needs both its decodeBuffer and decoderReady.
constexpr WORD kVideoCaptureControl = 0x30A8;  // register 22 before the mode bits
constexpr WORD kJpegEncoderControl = 0x0011;   // register 57 before JPEG on
constexpr int kHighestAlternateSetting = 16;
constexpr BYTE kSoundProcessor = 0x88;
constexpr BYTE kMuteBlock[8] = {0x08, 0xDF, 0xFF, 0x82, 0xA2, 0x43, 0x64, 0x74};

// Creates the state on first use, so it can throw bad_alloc; Configure and AllocateBandwidth turn
// that into a status.
HV3310_STREAM_STATE& Stream(HV3310_DEVICE_CONTEXT& ctx)
{
    if (!ctx.stream) ctx.stream = std::make_shared<HV3310_STREAM_STATE>();
    return *ctx.stream;
}

// Lines the JPEG carries: a 480-line output is decoded from 240 lines, so 640x480 gets a 640x240
// decoder layout. Other heights pass unchanged.
DWORD SourceLinesOf(DWORD height) { return height == 480 ? 240 : height; }

bool OutputOf(DWORD compression, WORD bitCount, HV3310_STREAM_STATE& s)
{
    s.hjpg = false;
    switch (compression) {
    case FOURCC_HJPG: s.hjpg = true; return true;
    case FOURCC_I420: s.output = quil::OutputFormat::I420; return true;
    case FOURCC_YUY2: s.output = quil::OutputFormat::YUY2; return true;
    // Uncompressed RGB is told apart by bit count alone; 32 bits, for example, is refused.
    case 0:
        if (bitCount == 16) {
            s.output = quil::OutputFormat::RGB555;
            return true;
        }
        if (bitCount == 24) {
            s.output = quil::OutputFormat::RGB24;
            return true;
        }
        return false;
    default: return false;
    }
}

void FreeStreamBuffers(HV3310_STREAM_STATE& s)
{
    quil::HV3310CAM_FreeConversionTables(s.tables);
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<BYTE>().swap(s.decodeBuffer);
    s.decoder.JpegFreeResource();
    s.decoderReady = false;
}

}  // namespace

NTSTATUS HV3310CAM_Initialize(HV3310_DEVICE_CONTEXT& ctx)
{
    ctx.firstInitialisation = 1;
    Stream(ctx);
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_UnInitialize(HV3310_DEVICE_CONTEXT& ctx)
{
    if (ctx.stream) ctx.stream->configured = false;
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_Configure(HV3310_DEVICE_CONTEXT& ctx)
{
    std::memcpy(ctx.signature, "HV33", 4);
    ctx.alternateSetting = 0;
    ctx.maxPacketSize = 0;
    try {
        Stream(ctx).configured = true;
    } catch (const std::bad_alloc&) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

// Decoder and chip must hold the same tables. The result covers the register writes only; whether
// the decoder took its tables is left in decoderReady, which AllocateBandwidth checks separately.
bool SetQuantizationTable(HV3310_DEVICE_CONTEXT& ctx, int qualityIndex)
{
    auto& s = Stream(ctx);
    s.decoderReady = s.decoder.SetQuantizationTable(qualityIndex);
    const auto values = quil::QuantizationRegisterValues(qualityIndex);
    // Held over the whole loop so that other holders of the lock cannot get between the table
    // writes.
    std::lock_guard lock(ctx.busLock);
    bool ok = true;
    // A failed write does not end the loop: the remaining registers are still tried and the
    // failure stays in ok.
    for (std::size_t i = 0; i < values.size(); ++i)
        ok &= NT_SUCCESS(HV3310CAM_RegisterWrite(ctx, static_cast<WORD>(HV3310_REG_LUMA_TABLE + i), values[i]));
    return ok;
}

NTSTATUS HV3310CAM_AllocateBandwidth(HV3310_DEVICE_CONTEXT& ctx, DWORD* rawFrameLength,
                                     const KS_DATAFORMAT_VIDEOINFOHEADER& format)
{
    if (rawFrameLength) *rawFrameLength = 0;
    if (!ctx.transport) return STATUS_NO_SUCH_DEVICE;
    const auto& bmi = format.VideoInfoHeader.bmiHeader;
    ctx.width = static_cast<DWORD>(bmi.biWidth);
    // A negative height marks a top-down bitmap; only the magnitude is kept, so -240 becomes 240.
    ctx.height = static_cast<DWORD>(bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight);
    ctx.planes = bmi.biPlanes;
    ctx.bitCount = bmi.biBitCount;
    ctx.compression = bmi.biCompression;
    ctx.imageSize = bmi.biSizeImage;
    // Both images restart from their base values, so mode bits of an earlier stream are not
    // carried over.
    ctx.reg22Image = kVideoCaptureControl;
    ctx.reg57Image = kJpegEncoderControl;

    HV3310_STREAM_STATE* state = nullptr;
    try {
        state = &Stream(ctx);
    } catch (const std::bad_alloc&) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    auto& s = *state;
    if (!OutputOf(ctx.compression, static_cast<WORD>(ctx.bitCount), s) || ctx.width == 0 || ctx.height == 0)
        return STATUS_INVALID_PARAMETER;
    // Width 160 uses 4:2:2, other widths 4:2:0. The choice sets both the decoder layout and the
    // raw frame size below.
    s.chroma422 = ctx.width == 160;
    const DWORD lines = SourceLinesOf(ctx.height);

    // Also clears decoderReady, so the check after chip set-up sees only a table load made during
    // this call.
    FreeStreamBuffers(s);
    try {
        quil::InitDDAFactor(s.tables);
        if (!s.hjpg && s.output == quil::OutputFormat::RGB555) quil::HV3310CAM_BuildYUVToRGB555(s.tables);
        if (!s.hjpg && s.output == quil::OutputFormat::RGB24) quil::HV3310CAM_BuildYUVToRGB24(s.tables);
        s.decoder.SetLayout({static_cast<int>(ctx.width), static_cast<int>(lines),
                             s.chroma422 ? quil::JpegChroma::Yuv422 : quil::JpegChroma::Yuv420});
        s.decodeBuffer.resize(quil::JpegPlanesSize(s.decoder.Layout()));
    } catch (const std::bad_alloc&) {
        FreeStreamBuffers(s);
        return STATUS_INSUFFICIENT_RESOURCES;
    }

    // Capture mode (register 22 and 57 images) and the memory layout.
    HV3310CAM_ComputeRegisterImages(ctx);
    // The result is kept rather than returned at once: the decoder check comes first, and the
    // tuner replay runs even when a register write failed.
    NTSTATUS setup = HV3310CAM_ChipSetup(ctx, [](HV3310_DEVICE_CONTEXT& c) { HV3310CAM_CameraToDriverDefaults(c); });
    if (!s.decoderReady) {
        FreeStreamBuffers(s);
        return STATUS_INSUFFICIENT_RESOURCES;
    }

    ctx.firstInitialisation = 0;
    HV3310CAM_ReplayTunerSettings(ctx);
    if (!NT_SUCCESS(setup)) return STATUS_UNSUCCESSFUL;

    std::uint32_t packetSize = 0;
    NTSTATUS selected = STATUS_UNSUCCESSFUL;
    // Tries settings upward from 1 and stops at the first one accepted: if 1 is refused and 2
    // accepted, 2 is recorded. Setting 0 is left out because it stands for no bandwidth.
    for (int alt = 1; alt <= kHighestAlternateSetting && !NT_SUCCESS(selected); ++alt) {
        selected = ctx.transport->SelectAlternateSetting(static_cast<std::uint8_t>(alt), &packetSize);
        if (NT_SUCCESS(selected)) ctx.alternateSetting = static_cast<BYTE>(alt);
    }
    if (!NT_SUCCESS(selected) || packetSize == 0) {
        // Without bandwidth the stream would start and never deliver.
        ctx.alternateSetting = 0;
        ctx.maxPacketSize = 0;
        ctx.transport->SelectAlternateSetting(0, &packetSize);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ctx.maxPacketSize = packetSize;
    // Two bytes per pixel for 4:2:2, one and a half for 4:2:0: 160x120 gives 38400, 320x240 gives
    // 115200. Decoded 640-wide streams use 640 x 480 x 2 = 614400 instead.
    DWORD n = s.chroma422 ? ctx.width * lines * 2 : ctx.width * lines * 3 / 2;
    if (ctx.width == 640 && !s.hjpg) n = 614400;
    // Rounds up to whole packets: 115200 bytes in 1023-byte packets become 113 x 1023 = 115599. An
    // exact multiple still gets one packet more.
    if (rawFrameLength) *rawFrameLength = (n / packetSize + 1) * packetSize;
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_FreeBandwidth(HV3310_DEVICE_CONTEXT& ctx)
{
    std::uint32_t packetSize = 0;
    // Returning to setting 0 comes before the buffers are freed. Its status is the one returned;
    // the result of the mute write below is dropped.
    NTSTATUS s = ctx.transport ? ctx.transport->SelectAlternateSetting(0, &packetSize) : STATUS_NO_SUCH_DEVICE;
    ctx.alternateSetting = 0;
    ctx.maxPacketSize = 0;
    if (ctx.stream) FreeStreamBuffers(*ctx.stream);
    if (ctx.transport) HV3310CAM_I2C_FAST_WRITE(ctx, kSoundProcessor, kMuteBlock, sizeof kMuteBlock);
    return s;
}

NTSTATUS HV3310CAM_StopVideoCaptureAndSave(HV3310_DEVICE_CONTEXT& ctx)
{
    HV3310CAM_StopVideoCapture(ctx);
    // A failed save is not reported; the stop still answers success.
    HV3310CAM_SaveControlsToRegistry(ctx);
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_SaveState(HV3310_DEVICE_CONTEXT& ctx)
{
    HV3310CAM_SaveControlsToRegistry(ctx);
    return STATUS_SUCCESS;
}

NTSTATUS HV3310CAM_RestoreState(HV3310_DEVICE_CONTEXT&, DWORD waitMs)
{
    // Integer division drops the remainder: 10000 gives ten waits of 1000 ms, 1005 gives ten of
    // 100, and less than 10 gives ten waits of 0.
    for (int i = 0; i < 10; ++i) quil::Sleep(waitMs / 10);
    return STATUS_DEVICE_NOT_READY;
}

quil::CamPacketPart HV3310CAM_ProcessUSBPacket(HV3310_DEVICE_CONTEXT&, const quil::usb::IsoPacket& packet)
{
    quil::CamPacketPart part;
    if (!NT_SUCCESS(packet.status)) return part;  // a discard
    part.data = packet.data;
    // Null data counts as empty whatever length the packet states, which also keeps the marker
    // test from reading it.
    part.length = packet.data == nullptr ? 0 : packet.length;
    // Only the first two bytes are tested, so a marker further into the packet does not open a
    // frame.
    const bool startOfImage = part.length >= 2 && part.data[0] == 0xFF && part.data[1] == 0xD8;
    part.kind = startOfImage ? quil::PacketKind::First : quil::PacketKind::Inter;
    return part;
}

// Dropped frames also answer STATUS_SUCCESS, so the caller must look at *bytesReturned to learn
// whether there is a picture.
NTSTATUS HV3310CAM_ProcessRawVideoFrame(HV3310_DEVICE_CONTEXT& ctx, const quil::CamRawFrame& raw, BYTE* frameBuffer,
                                        DWORD frameBufferLength, DWORD* bytesReturned)
{
    if (bytesReturned) *bytesReturned = 0;
    if (!ctx.stream || raw.data == nullptr || frameBuffer == nullptr) return STATUS_SUCCESS;
    const BYTE* rawFrame = raw.data;
    const DWORD count = raw.length;
    // Bytes before the first start-of-image of a capture are not a picture.
    if (count < 2 || rawFrame[0] != 0xFF || rawFrame[1] != 0xD8) return STATUS_SUCCESS;
    auto& s = *ctx.stream;
    if (s.hjpg) {
        // Added in 64 bits so that a very large count cannot wrap and pass the test. A 1000-byte
        // frame needs 1570 bytes of output.
        if (static_cast<std::uint64_t>(count) + HV3310_HJPG_TABLE_BYTES > frameBufferLength) return STATUS_SUCCESS;
        BYTE* out = frameBuffer;
        out[0] = 0xFF;
        out[1] = 0xD8;
        out += 2;
        // The quality index must be the one the chip compressed with, or the viewer's decoder
        // scales the coefficients wrongly. The tables go directly after the start marker, ahead of
        // the scan that needs them.
        std::memcpy(out, quil::QuantizationPair(static_cast<int>(ctx.qualityIndex)), quil::kDqtPairSize);
        out += quil::kDqtPairSize;
        quil::InitHuffmanTable(out);
        out += quil::kHuffmanBlockSize;
        // The frame's own start marker was already written above, so copying begins at its third
        // byte.
        std::memcpy(out, rawFrame + 2, count - 2);
        if (bytesReturned) *bytesReturned = count + HV3310_HJPG_TABLE_BYTES;
        return STATUS_SUCCESS;
    }
    if (!s.decoderReady || s.decodeBuffer.empty()) return STATUS_SUCCESS;
    if (!s.decoder.JpegDecodeFrame(rawFrame, count, s.decodeBuffer.data(), s.decodeBuffer.size()))
        return STATUS_SUCCESS;
    quil::ConvertJob job;
    job.planes = s.decodeBuffer.data();
    job.planesSize = s.decodeBuffer.size();
    job.width = static_cast<int>(ctx.width);
    // This is the output height; for 480 the planes hold only 240 lines.
    job.height = static_cast<int>(ctx.height);
    job.out = frameBuffer;
    job.outSize = frameBufferLength;
    if (!quil::ConvertFrame(s.tables, s.output, job)) return STATUS_SUCCESS;
    if (bytesReturned) *bytesReturned = static_cast<DWORD>(quil::ImageSize(s.output, job.width, job.height));
    return STATUS_SUCCESS;
}
