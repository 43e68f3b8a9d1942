// The driver's colour converters: decoded YUV planes (driver/jpeg) into the
// output formats I420, YUY2, RGB555 and RGB24, finishing the picture
// geometry the chip leaves open.
//
// Source: the decoder's planes, Y then U then V, each right after the
// previous. Y is width x lines; chroma is (width+1)/2 wide and (lines+1)/2
// high for the 4:2:0 sources ("HU20", every width but 160) or lines high for
// the 4:2:2 sources ("HU22", the 160-wide formats). Lines equal the output
// height, except for 640 x 480, which the chip sends as one 240-line field
// that the converters line-double. SourcePlanesSize() gives the bytes.
//
// Output (ImageSize() bytes, written exactly): I420 (Y, U, V planes) and
// YUY2 (Y0 U Y1 V) top-down; RGB24 (B, G, R bytes) and RGB555 (16-bit
// little-endian, R in bits 10-14) bottom-up, as bitmaps with a positive
// height are. RGB follows BT.601 studio range in 10-bit fixed point.
//
// Geometry: 640 x 480 output line 4k = source line 2k, 4k+1 = mean of 2k
// and 2k+1, 4k+2 = 2k+1, 4k+3 = mean of 2k+1 and 2k+2, the last line
// repeats source line 239, each chroma line is used twice. 352 x 288: the
// 50 flagged luminance lines are the mean of the lines above and below.
// Means are (a + b) >> 1.
//
// Every routine returns false, writing nothing, when a buffer is smaller
// than the sizes above or the geometry is not one it handles (zero sizes;
// an odd width for YUY2). The source planes are never modified.
//
// The SIMD paths (SSE2, AVX2 where the processor has it) give the same
// bytes as the plain paths.
#pragma once

#include "platform/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quil {

enum class OutputFormat { I420, YUY2, RGB555, RGB24 };

inline constexpr int kInterpolatedLines = 288;

// Conversion state built at stream set-up.
struct ConverterTables {
    // RGB24: Y[i] = (1192 i - 19072) >> 10, CrR[i] = ((i - 128) 1634) >> 10,
    // CbB[i] = ((i - 128) 2065) >> 10, CbG[i] = ((i - 128) 401) >> 10,
    // CrG[i] = ((i - 128) 833) >> 10.
    std::array<std::int32_t, 256> y{}, crR{}, cbB{}, cbG{}, crG{};
    bool rgb24Built = false;
    // RGB555 by (Y >> 3) << 10 | (Cb >> 3) << 5 | (Cr >> 3); empty until built.
    std::vector<WORD> rgb555;
    // Luminance lines of the 352 x 288 picture that are interpolated.
    std::array<bool, kInterpolatedLines> interpolate{};
    bool simd = true;  // use the SIMD paths where the processor has them
};

void HV3310CAM_BuildYUVToRGB24(ConverterTables& tables);
void HV3310CAM_BuildYUVToRGB555(ConverterTables& tables);
void HV3310CAM_FreeConversionTables(ConverterTables& tables);
WORD YUVToRGB15(int index);
void InitDDAFactor(ConverterTables& tables);

// Whether this processor runs the converters' AVX2 paths.
bool ConverterAvx2Available();

// Lines the decoder delivers for an output of width x height.
int SourceLines(int width, int height);
// Decoded bytes for the output of width x height (4:2:2 when `chroma422`).
std::size_t SourcePlanesSize(int width, int height, bool chroma422);
std::size_t ImageSize(OutputFormat format, int width, int height);

struct ConvertJob {
    const BYTE* planes = nullptr;
    std::size_t planesSize = 0;
    int width = 0, height = 0;  // of the output
    BYTE* out = nullptr;
    std::size_t outSize = 0;
};

bool mapHU20toI420(const ConverterTables& tables, const ConvertJob& job);
bool mapHU22toI420(const ConverterTables& tables, const ConvertJob& job);
bool mapHU20toYUY2(const ConverterTables& tables, const ConvertJob& job);
bool mapHU22toYUY2(const ConverterTables& tables, const ConvertJob& job);
bool mapHU20toRGB24(const ConverterTables& tables, const ConvertJob& job);
bool mapHU22toRGB24(const ConverterTables& tables, const ConvertJob& job);
bool mapHU20toRGB555(const ConverterTables& tables, const ConvertJob& job);
bool mapHU22toRGB555(const ConverterTables& tables, const ConvertJob& job);

// The converter the frame path uses: 4:2:2 sources for the 160-wide
// formats, 4:2:0 for the others.
bool ConvertFrame(const ConverterTables& tables, OutputFormat format, const ConvertJob& job);

}  // namespace quil
