// The chip's 24 capture-pin formats, the open check and format matching.
#include "driver/hv3310fmt.h"

#include <array>
#include <cstring>

namespace {

// Expands a compact list of kind, width and height into full video range records, and answers
// format questions from them. The records are built once, on first use, and the three public
// functions read that same constant table. The open check compares just the three format GUIDs, so
// it does not look at the picture size. Data intersection also compares the capability block,
// which ties a request to one size, and then writes out a concrete format for it.
enum class Kind { HJPG, I420, YUY2, RGB555, RGB24 };

struct Entry {
    Kind kind;
    int width;
    int height;
};

// HJPG has four sizes, without 160x120, and the other four kinds have five: 4 + 4 * 5 = 24. Keep
// HV3310_FORMAT_COUNT in step with the list: a missing row would still compile and become an HJPG
// entry of 0x0.
constexpr std::array<Entry, HV3310_FORMAT_COUNT> kEntries{{
    {Kind::HJPG, 320, 240},   {Kind::HJPG, 176, 144},   {Kind::HJPG, 352, 288},   {Kind::HJPG, 640, 480},
    {Kind::I420, 320, 240},   {Kind::I420, 160, 120},   {Kind::I420, 176, 144},   {Kind::I420, 352, 288},
    {Kind::I420, 640, 480},   {Kind::YUY2, 320, 240},   {Kind::YUY2, 160, 120},   {Kind::YUY2, 176, 144},
    {Kind::YUY2, 352, 288},   {Kind::YUY2, 640, 480},   {Kind::RGB555, 320, 240}, {Kind::RGB555, 160, 120},
    {Kind::RGB555, 176, 144}, {Kind::RGB555, 352, 288}, {Kind::RGB555, 640, 480}, {Kind::RGB24, 320, 240},
    {Kind::RGB24, 160, 120},  {Kind::RGB24, 176, 144},  {Kind::RGB24, 352, 288},  {Kind::RGB24, 640, 480},
}};

// Intervals count 100 ns units: 10,000,000 / 30 gives 333,333 and 10,000,000 / 6 gives 1,666,667.
constexpr std::int64_t kFastestInterval = 333333;   // 30 frames per second
constexpr std::int64_t kSlowestInterval = 1666667;  // 6 frames per second

KS_DATARANGE_VIDEO MakeRange(const Entry& e)
{
    KS_DATARANGE_VIDEO r{};
    // The starting values serve more than one kind: HJPG and I420 keep 12 bits, and the two RGB
    // kinds keep compression 0.
    int bits = 12;
    DWORD compression = 0;
    GUID subtype{};
    switch (e.kind) {
    case Kind::HJPG:
        compression = FOURCC_HJPG;
        subtype = FourccSubtype(FOURCC_HJPG);
        break;
    case Kind::I420:
        compression = FOURCC_I420;
        subtype = FourccSubtype(FOURCC_I420);
        break;
    case Kind::YUY2:
        bits = 16;
        compression = FOURCC_YUY2;
        subtype = FourccSubtype(FOURCC_YUY2);
        break;
    case Kind::RGB555:
        bits = 16;
        subtype = KSDATAFORMAT_SUBTYPE_RGB555;
        break;
    case Kind::RGB24:
        bits = 24;
        subtype = KSDATAFORMAT_SUBTYPE_RGB24;
        break;
    }
    const DWORD pixels = static_cast<DWORD>(e.width * e.height);
    // Multiplies before dividing so that 12 bits per pixel stays exact: 320 * 240 * 12 / 8 =
    // 115,200 bytes. Rows are not padded here.
    const DWORD imageSize = pixels * static_cast<DWORD>(bits) / 8;

    r.DataRange.FormatSize = sizeof(KS_DATARANGE_VIDEO);
    r.DataRange.SampleSize = imageSize;
    r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_VIDEO;
    r.DataRange.SubFormat = subtype;
    r.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_VIDEOINFO;
    r.bFixedSizeSamples = 1;
    r.bTemporalCompression = 1;
    r.StreamDescriptionFlags = 2;  // capture
    r.MemoryAllocationFlags = 0;

    auto& c = r.ConfigCaps;
    c.guid = KSDATAFORMAT_SPECIFIER_VIDEOINFO;
    // Data intersection compares this block byte for byte, so a request must carry the same value
    // as its entry, including the 0 for I420.
    c.VideoStandard = e.kind == Kind::I420 ? 0 : 0x7F7B3;
    const SIZE size{e.width, e.height};
    // Input, cropping and output limits are one and the same size, so an entry offers no scaling
    // or cropping.
    c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize = size;
    c.CropGranularityX = c.CropGranularityY = c.CropAlignX = c.CropAlignY = 1;
    c.OutputGranularityX = c.OutputGranularityY = 1;
    c.MinFrameInterval = kFastestInterval;
    c.MaxFrameInterval = kSlowestInterval;
    c.MinBitsPerSecond = static_cast<LONG>(pixels * static_cast<DWORD>(bits) * 6);
    // The largest entry, 640x480 at 24 bits and 30 frames, gives 221,184,000, which fits a LONG.
    // Check this again before adding bigger sizes.
    c.MaxBitsPerSecond = static_cast<LONG>(pixels * static_cast<DWORD>(bits) * 30);

    auto& v = r.VideoInfoHeader;
    v.dwBitRate = pixels * static_cast<DWORD>(bits) * 30;
    v.AvgTimePerFrame = kFastestInterval;
    v.bmiHeader.biSize = sizeof(KS_BITMAPINFOHEADER);
    v.bmiHeader.biWidth = e.width;
    v.bmiHeader.biHeight = e.height;
    v.bmiHeader.biPlanes = 1;
    v.bmiHeader.biBitCount = static_cast<WORD>(bits);
    v.bmiHeader.biCompression = compression;
    v.bmiHeader.biSizeImage = imageSize;
    return r;
}

const std::array<KS_DATARANGE_VIDEO, HV3310_FORMAT_COUNT>& Table()
{
    // A function-local static is built once, even when several threads arrive first together, so
    // spans and references into it stay valid afterwards.
    static const auto table = [] {
        std::array<KS_DATARANGE_VIDEO, HV3310_FORMAT_COUNT> t{};
        // Zero every byte first so padding compares equal too.
        std::memset(static_cast<void*>(t.data()), 0, sizeof t);
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = MakeRange(kEntries[i]);
        return t;
    }();
    return table;
}

// FormatSize, SampleSize and the flags are left out; a caller that needs them must compare them
// itself.
bool SameFormatKind(const KSDATAFORMAT& a, const KSDATAFORMAT& b)
{
    return a.MajorFormat == b.MajorFormat && a.SubFormat == b.SubFormat && a.Specifier == b.Specifier;
}

}  // namespace

std::span<const KS_DATARANGE_VIDEO> HV3310CAM_StreamFormats() { return Table(); }

NTSTATUS HV3310CAM_CheckOpenFormat(const void* format, DWORD formatLength)
{
    if (format == nullptr || formatLength < sizeof(KSDATAFORMAT)) return STATUS_INVALID_PARAMETER;
    KSDATAFORMAT f;
    // Copied into a local because the caller's bytes need not be aligned for the structure.
    std::memcpy(&f, format, sizeof f);
    for (const auto& entry : Table())
        if (SameFormatKind(entry.DataRange, f)) return STATUS_SUCCESS;
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS HV3310CAM_DataIntersection(const void* range, DWORD rangeLength, void* buffer, DWORD bufferLength,
                                    DWORD* returned)
{
    // Cleared first so that each failing path below reports zero bytes.
    if (returned) *returned = 0;
    if (range == nullptr || rangeLength < sizeof(KS_DATARANGE_VIDEO)) return STATUS_NO_MATCH;
    KS_DATARANGE_VIDEO req;
    std::memcpy(&req, range, sizeof req);
    for (const auto& entry : Table()) {
        // ConfigCaps holds the picture size, so this comparison tells apart entries that share a
        // subtype. The request's SampleSize and VideoInfoHeader are not compared.
        if (!SameFormatKind(entry.DataRange, req.DataRange) || entry.DataRange.FormatSize != req.DataRange.FormatSize ||
            entry.DataRange.Specifier != KSDATAFORMAT_SPECIFIER_VIDEOINFO ||
            entry.bFixedSizeSamples != req.bFixedSizeSamples ||
            entry.bTemporalCompression != req.bTemporalCompression ||
            entry.StreamDescriptionFlags != req.StreamDescriptionFlags ||
            entry.MemoryAllocationFlags != req.MemoryAllocationFlags ||
            std::memcmp(&entry.ConfigCaps, &req.ConfigCaps, sizeof req.ConfigCaps) != 0)
            continue;

        // The header structure already contains a bitmap header, so that is taken off and biSize
        // added instead: 64 + 88 - 40 + 40 = 152.
        const DWORD size = sizeof(KSDATAFORMAT) + sizeof(KS_VIDEOINFOHEADER) - sizeof(KS_BITMAPINFOHEADER) +
                           entry.VideoInfoHeader.bmiHeader.biSize;
        // A buffer of exactly four bytes asks for the size. Any other length below the full size,
        // zero included, is answered as too small.
        if (bufferLength == sizeof(ULONG)) {
            if (buffer == nullptr) return STATUS_INVALID_PARAMETER;
            std::memcpy(buffer, &size, sizeof size);
            if (returned) *returned = sizeof(ULONG);
            return STATUS_SUCCESS;
        }
        if (bufferLength < size || buffer == nullptr) return STATUS_BUFFER_TOO_SMALL;
        KS_DATAFORMAT_VIDEOINFOHEADER out;
        std::memset(static_cast<void*>(&out), 0, sizeof out);
        out.DataFormat = entry.DataRange;
        out.DataFormat.FormatSize = size;
        out.VideoInfoHeader = entry.VideoInfoHeader;
        auto& bmi = out.VideoInfoHeader.bmiHeader;
        const LONG height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
        // Rounds each row up to a multiple of four bytes. For RGB24 at 176 wide, (4224 + 31) / 32
        // * 4 = 528, and 144 rows make 76,032.
        const DWORD stride = (static_cast<DWORD>(bmi.biWidth) * bmi.biBitCount + 31) / 32 * 4;
        bmi.biSizeImage = static_cast<DWORD>(height) * stride;
        out.DataFormat.SampleSize = bmi.biSizeImage;
        // Copies sizeof out, while the length check used size; the two must stay equal.
        std::memcpy(buffer, &out, sizeof out);
        if (returned) *returned = size;
        return STATUS_SUCCESS;
    }
    return STATUS_NO_MATCH;
}
