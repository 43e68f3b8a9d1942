// Decoded 4:2:0 planes (driver/jpeg's layout: Y width x lines, then U and V
// of (width+1)/2 x (lines+1)/2) into top-down 32-bit BGRx, the pixels
// 0xffRRGGBB in little-endian memory that a screen paints as they are.
// With `doubleLines` every source line is written twice (the 240-line field
// of the 640x480 format becomes its 480 lines). Colours as the RGB24
// converter computes them (BT.601 studio range, 10-bit fixed point, the
// RGB24 tables of ConverterTables). The AVX2 path, taken where the
// processor has it and `tables.simd` allows, gives the same bytes.
#pragma once

#include "driver/convert/convert_rows.h"
#include "driver/convert/map.h"

#include <cstddef>

namespace quil {

struct BgrxJob {
    const BYTE* planes = nullptr;
    std::size_t planesSize = 0;
    int width = 0, lines = 0;  // of the source planes
    bool doubleLines = false;
    BYTE* out = nullptr;
    std::size_t outSize = 0;
    int stride = 0;  // bytes from one output line to the next, at least 4 * width
};

// False, writing nothing, when a buffer is too small, a size is zero or the
// stride is short. Needs HV3310CAM_BuildYUVToRGB24(tables) first.
bool ConvertPlanesToBgrx(const ConverterTables& tables, const BgrxJob& job);

namespace convert {
void BgrxLinesC(const LineGroup& g, const ConverterTables& t);
#if defined(__x86_64__) || defined(__i386__)
void SIMD_YUV12ToBGRX(const LineGroup& g, const ConverterTables& t);
#endif
}  // namespace convert

}  // namespace quil
