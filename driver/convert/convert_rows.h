// Per-line kernels of the converters, plain and SIMD. A kernel converts one
// output line from its luminance line and the chroma line it shares; pixel
// x takes chroma sample x / 2.
#pragma once

#include "driver/convert/map.h"

namespace quil::convert {

void Rgb24RowC(const BYTE* y, const BYTE* u, const BYTE* v, BYTE* dst, int width, const ConverterTables& t);
void Rgb555RowC(const BYTE* y, const BYTE* u, const BYTE* v, BYTE* dst, int width, const ConverterTables& t);
void Yuy2RowC(const BYTE* y, const BYTE* u, const BYTE* v, BYTE* dst, int width);
void AverageRowC(const BYTE* a, const BYTE* b, BYTE* dst, int width);

#if defined(__x86_64__) || defined(__i386__)
// SIMD_YUV12ToRGB24 and SIMD_YUV12ToRGB16: one line each, AVX2.
void SIMD_YUV12ToRGB24(const BYTE* y, const BYTE* u, const BYTE* v, BYTE* dst, int width, const ConverterTables& t);
void SIMD_YUV12ToRGB16(const BYTE* y, const BYTE* u, const BYTE* v, BYTE* dst, int width, const ConverterTables& t);
void Yuy2RowSse2(const BYTE* y, const BYTE* u, const BYTE* v, BYTE* dst, int width);
void AverageRowSse2(const BYTE* a, const BYTE* b, BYTE* dst, int width);
#endif

}  // namespace quil::convert
