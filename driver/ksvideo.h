// The kernel-streaming video records a camera frame and its chip exchange:
// data formats, video ranges with their capability blocks and video-info
// headers, in the byte layout the stream requests carry.
#pragma once

#include "platform/guid.h"
#include "platform/types.h"

#include <cstdint>

// Defines the plain-data records and format GUIDs that describe camera video to kernel streaming.
// A KSDATAFORMAT header starts both composite records: KS_DATARANGE_VIDEO adds flags, capabilities
// and a default video header, while KS_DATAFORMAT_VIDEOINFOHEADER adds just the video header. The
// records cross a binary interface, so field order, widths and padding are fixed, and a
// static_assert after each struct stops the build if its size moves.
inline constexpr GUID KSDATAFORMAT_TYPE_VIDEO = GuidFromString("73646976-0000-0010-8000-00AA00389B71");
inline constexpr GUID KSDATAFORMAT_SPECIFIER_VIDEOINFO = GuidFromString("05589F80-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID KSDATAFORMAT_SUBTYPE_RGB555 = GuidFromString("E436EB7C-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID KSDATAFORMAT_SUBTYPE_RGB24 = GuidFromString("E436EB7D-524F-11CE-9F53-0020AF0BA770");

// The first character lands in the lowest byte, so 'Y','U','Y','2' gives 0x32595559. Each char
// passes through BYTE first because a negative char would otherwise sign-extend and set the bits
// of the characters above it.
constexpr DWORD MakeFourcc(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}

// The media subtype built on a FOURCC.
constexpr GUID FourccSubtype(DWORD fourcc)
{
    // Only Data1 varies between these subtypes; YUY2 becomes 32595559-0000-0010-8000-00AA00389B71.
    GUID g = GuidFromString("00000000-0000-0010-8000-00AA00389B71");
    g.Data1 = fourcc;
    return g;
}

// FormatSize counts the whole record, not just this header: 152 when a KS_VIDEOINFOHEADER follows.
// It starts at 0, so whoever builds a record must set it.
struct KSDATAFORMAT {
    ULONG FormatSize = 0;
    ULONG Flags = 0;
    ULONG SampleSize = 0;
    ULONG Reserved = 0;
    GUID MajorFormat;
    GUID SubFormat;
    GUID Specifier;
};
static_assert(sizeof(KSDATAFORMAT) == 64);

struct KS_VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG VideoStandard = 0;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    std::int32_t CropGranularityX = 0, CropGranularityY = 0;
    std::int32_t CropAlignX = 0, CropAlignY = 0;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    std::int32_t OutputGranularityX = 0, OutputGranularityY = 0;
    std::int32_t StretchTapsX = 0, StretchTapsY = 0;
    std::int32_t ShrinkTapsX = 0, ShrinkTapsY = 0;
    // Fills offset 100 to 104, which puts the 64-bit intervals on an 8-byte boundary.
    std::uint32_t AlignmentPad = 0;  // explicit, so the block compares byte for byte
    std::int64_t MinFrameInterval = 0;
    std::int64_t MaxFrameInterval = 0;
    LONG MinBitsPerSecond = 0;
    LONG MaxBitsPerSecond = 0;
};
static_assert(sizeof(KS_VIDEO_STREAM_CONFIG_CAPS) == 128);

struct KS_BITMAPINFOHEADER {
    DWORD biSize = 0;
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};
static_assert(sizeof(KS_BITMAPINFOHEADER) == 40);

struct KS_VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate = 0;
    DWORD dwBitErrorRate = 0;
    std::int64_t AvgTimePerFrame = 0;
    KS_BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(KS_VIDEOINFOHEADER) == 88);

// Offsets follow from the parts: the header takes 64 bytes, the four flags 16, so ConfigCaps
// starts at 80 and VideoInfoHeader at 208.
struct KS_DATARANGE_VIDEO {
    KSDATAFORMAT DataRange;
    BOOL bFixedSizeSamples = 0;
    BOOL bTemporalCompression = 0;
    ULONG StreamDescriptionFlags = 0;
    ULONG MemoryAllocationFlags = 0;
    KS_VIDEO_STREAM_CONFIG_CAPS ConfigCaps;
    KS_VIDEOINFOHEADER VideoInfoHeader;
};
static_assert(sizeof(KS_DATARANGE_VIDEO) == 296);

// What an open request and an answered intersection carry.
struct KS_DATAFORMAT_VIDEOINFOHEADER {
    KSDATAFORMAT DataFormat;
    KS_VIDEOINFOHEADER VideoInfoHeader;
};
static_assert(sizeof(KS_DATAFORMAT_VIDEOINFOHEADER) == 152);

// The top bit is set, so the signed status is negative and NT_SUCCESS treats it as a failure.
inline constexpr NTSTATUS STATUS_NO_MATCH = static_cast<NTSTATUS>(0xC0000272u);
