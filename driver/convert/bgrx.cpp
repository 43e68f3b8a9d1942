/*
 * Turns planar 4:2:0 pictures into 32-bit pixels, two source lines at a time because two lines
 * share one chroma row. ConvertPlanesToBgrx checks every size before the first write, picks a
 * kernel and feeds it line groups. The plain kernel also finishes the right-hand pixels the AVX2
 * one leaves over, so both must compute identical bytes.
 */
#include "driver/convert/bgrx.h"

#include <cstring>

namespace quil {

namespace convert {

void BgrxLinesC(const LineGroup& g, const ConverterTables& t)
{
    for (int i = 0; i < g.lines; ++i) {
        BYTE* dst = g.dst[i];
        const BYTE* luma = g.luma[i].a;
        for (int x = 0; x < g.width; ++x) {
            const int yy = t.y[luma[x]];
            // Two neighbouring pixels share a chroma sample: x = 4 and x = 5 both read index 2.
            const int cb = g.u[x >> 1], cr = g.v[x >> 1];
            // The sums can leave the byte range and are clamped when stored: 270 becomes 255 and
            // -3 becomes 0.
            const int b = yy + t.cbB[cb], gr = yy - t.cbG[cb] - t.crG[cr], r = yy + t.crR[cr];
            dst[4 * x] = static_cast<BYTE>(b < 0 ? 0 : (b > 255 ? 255 : b));
            dst[4 * x + 1] = static_cast<BYTE>(gr < 0 ? 0 : (gr > 255 ? 255 : gr));
            dst[4 * x + 2] = static_cast<BYTE>(r < 0 ? 0 : (r > 255 ? 255 : r));
            dst[4 * x + 3] = 0xFF;
        }
    }
}

}  // namespace convert

bool ConvertPlanesToBgrx(const ConverterTables& tables, const BgrxJob& job)
{
    if (!job.planes || !job.out || job.width <= 0 || job.lines <= 0 || !tables.rgb24Built) return false;
    const std::size_t width = static_cast<std::size_t>(job.width);
    const std::size_t lines = static_cast<std::size_t>(job.lines);
    // Odd sizes round up. A 5 x 3 picture has 3 x 2 chroma planes and needs 15 + 2 * 6 = 27 bytes,
    // with V starting at byte 21.
    const std::size_t chromaWidth = (width + 1) / 2, chromaLines = (lines + 1) / 2;
    if (job.planesSize < width * lines + 2 * chromaWidth * chromaLines) return false;
    const std::size_t rowBytes = 4 * width;
    if (job.stride < 0 || static_cast<std::size_t>(job.stride) < rowBytes) return false;
    const std::size_t outLines = job.doubleLines ? 2 * lines : lines;
    // The last output line needs only its pixels, not a full stride.
    if (job.outSize < static_cast<std::size_t>(job.stride) * (outLines - 1) + rowBytes) return false;

    auto kernel = convert::BgrxLinesC;
#if defined(__x86_64__) || defined(__i386__)
    if (tables.simd && ConverterAvx2Available()) kernel = convert::SIMD_YUV12ToBGRX;
#endif
    const BYTE* y = job.planes;
    const BYTE* u = y + width * lines;
    const BYTE* v = u + chromaWidth * chromaLines;
    const std::size_t step = job.doubleLines ? 2 : 1;  // output lines per source line
    for (std::size_t pair = 0; pair < chromaLines; ++pair) {
        convert::LineGroup g;
        g.u = u + pair * chromaWidth;
        g.v = v + pair * chromaWidth;
        g.width = job.width;
        for (std::size_t k = 2 * pair; k < lines && k < 2 * pair + 2; ++k) {
            g.luma[g.lines].a = y + k * width;
            g.dst[g.lines] = job.out + k * step * static_cast<std::size_t>(job.stride);
            ++g.lines;
        }
        kernel(g, tables);
        // The kernel wrote to every second output line; each is now copied to the line below. Only
        // rowBytes are copied, so padding within the stride stays untouched.
        if (job.doubleLines)
            for (int i = 0; i < g.lines; ++i) std::memcpy(g.dst[i] + job.stride, g.dst[i], rowBytes);
    }
    return true;
}

}  // namespace quil
