// Per-line kernels of the converters, plain and SIMD. A call converts up
// to kMaxLines output lines that share one chroma line (the lines of a
// 4:2:0 pair, the four lines of a doubled field pair), so the chroma work is
// done once. Pixel x takes chroma sample x / 2. A luminance line is either
// a source line or the mean ((a + b) >> 1) of two.
#pragma once

#include "driver/convert/map.h"

namespace quil::convert {

inline constexpr int kMaxLines = 4;

struct LumaLine {
    const BYTE* a = nullptr;
    const BYTE* b = nullptr;  // when set, the line is the mean of a and b
};

struct LineGroup {
    LumaLine luma[kMaxLines];
    BYTE* dst[kMaxLines] = {};
    int lines = 0;
    const BYTE* u = nullptr;
    const BYTE* v = nullptr;
    int width = 0;
};

void Rgb24LinesC(const LineGroup& g, const ConverterTables& t);
void Rgb555LinesC(const LineGroup& g, const ConverterTables& t);
void Yuy2LinesC(const LineGroup& g, const ConverterTables& t);
void AverageRowC(const BYTE* a, const BYTE* b, BYTE* dst, int width);

#if defined(__x86_64__) || defined(__i386__)
// SIMD_YUV12ToRGB24 and SIMD_YUV12ToRGB16 (RGB555), and YUY2: AVX2.
void SIMD_YUV12ToRGB24(const LineGroup& g, const ConverterTables& t);
void SIMD_YUV12ToRGB16(const LineGroup& g, const ConverterTables& t);
void SIMD_YUV12ToYUY2(const LineGroup& g, const ConverterTables& t);
void AverageRowSse2(const BYTE* a, const BYTE* b, BYTE* dst, int width);
#endif

}  // namespace quil::convert
