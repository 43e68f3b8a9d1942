// Conversion tables and the plain per-line kernels.
#include "driver/convert/convert_rows.h"

#include <algorithm>
#include <cstring>

namespace quil {

namespace {

constexpr int kInterpolated[] = {6,   12,  18,  24,  29,  35,  41,  47,  52,  58,  64,  69,  74,  80,  85,  91,  97,
                                 103, 108, 114, 120, 125, 131, 137, 143, 147, 153, 159, 164, 170, 176, 181, 187, 193,
                                 199, 204, 210, 216, 220, 226, 232, 237, 243, 249, 255, 260, 266, 272, 277, 283};
static_assert(sizeof kInterpolated / sizeof kInterpolated[0] == 50);

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

// Fixed point with 1024 as one; the shift rounds down. Entries may lie outside a byte, from -19
// for y 0 to 278 for y 255, so the sums must be clamped when they are used.
void HV3310CAM_BuildYUVToRGB24(ConverterTables& t)
{
    for (int i = 0; i < 256; ++i) {
        t.y[i] = (1192 * i - 19072) >> 10;
        t.crR[i] = ((i - 128) * 1634) >> 10;
        t.cbB[i] = ((i - 128) * 2065) >> 10;
        t.cbG[i] = ((i - 128) * 401) >> 10;
        t.crG[i] = ((i - 128) * 833) >> 10;
    }
    t.rgb24Built = true;
}

// Converts one table index, five bits each of y, u and v. The offsets fold in the 128 of the
// chroma and the 16 of the luma: 228224 = 1634 * 128 + 19072. Unlike the 24-bit tables, the sum is
// shifted only once.
WORD YUVToRGB15(int index)
{
    const int y = (index >> 10) * 8;
    const int b = ((index >> 5) & 31) * 8;
    const int r = (index & 31) * 8;
    const int R = Clamp255((1192 * y + 1634 * r - 228224) >> 10);
    const int G = Clamp255((1192 * y - 833 * r - 401 * b + 138880) >> 10);
    const int B = Clamp255((1192 * y + 2065 * b - 283392) >> 10);
    return static_cast<WORD>((R >> 3) << 10 | (G >> 3) << 5 | (B >> 3));
}

void HV3310CAM_BuildYUVToRGB555(ConverterTables& t)
{
    // Three fields of five bits give 2^15 = 32768 indices, so the kernel can look up without a
    // range check.
    t.rgb555.resize(32768);
    for (int i = 0; i < 32768; ++i) t.rgb555[static_cast<std::size_t>(i)] = YUVToRGB15(i);
}

void HV3310CAM_FreeConversionTables(ConverterTables& t)
{
    t.rgb24Built = false;
    // Swapping with an empty vector gives the memory back; clear() would keep it.
    std::vector<WORD>().swap(t.rgb555);
}

void InitDDAFactor(ConverterTables& t)
{
    t.interpolate.fill(false);
    for (int line : kInterpolated) t.interpolate[static_cast<std::size_t>(line)] = true;
}

namespace convert {

namespace {

// Calls f(x, luminance) for every pixel of line i of the group.
template <class F>
inline void ForEachPixel(const LumaLine& l, int width, F f)
{
    // The choice is made once per line, outside the pixel loop. The mean rounds down: 10 and 13
    // give 11.
    if (l.b) {
        for (int x = 0; x < width; ++x) f(x, (l.a[x] + l.b[x]) >> 1);
    } else {
        for (int x = 0; x < width; ++x) f(x, l.a[x]);
    }
}

}  // namespace

// All lines of a group share one pair of chroma lines, and one chroma sample covers two pixels.
void Rgb24LinesC(const LineGroup& g, const ConverterTables& t)
{
    for (int i = 0; i < g.lines; ++i) {
        BYTE* dst = g.dst[i];
        ForEachPixel(g.luma[i], g.width, [&](int x, int y) {
            const int yy = t.y[y];
            const int cb = g.u[x >> 1], cr = g.v[x >> 1];
            dst[3 * x] = static_cast<BYTE>(Clamp255(yy + t.cbB[cb]));
            dst[3 * x + 1] = static_cast<BYTE>(Clamp255(yy - t.cbG[cb] - t.crG[cr]));
            dst[3 * x + 2] = static_cast<BYTE>(Clamp255(yy + t.crR[cr]));
        });
    }
}

void Rgb555LinesC(const LineGroup& g, const ConverterTables& t)
{
    const WORD* table = t.rgb555.data();
    for (int i = 0; i < g.lines; ++i) {
        BYTE* dst = g.dst[i];
        ForEachPixel(g.luma[i], g.width, [&](int x, int y) {
            // The index must be packed exactly as YUVToRGB15 unpacks it.
            const WORD px = table[(y >> 3) << 10 | (g.u[x >> 1] >> 3) << 5 | (g.v[x >> 1] >> 3)];
            dst[2 * x] = static_cast<BYTE>(px & 0xFF);
            dst[2 * x + 1] = static_cast<BYTE>(px >> 8);
        });
    }
}

// The table argument goes unused but keeps the signature equal to that of the other line kernels.
void Yuy2LinesC(const LineGroup& g, const ConverterTables&)
{
    for (int i = 0; i < g.lines; ++i) {
        BYTE* dst = g.dst[i];
        ForEachPixel(g.luma[i], g.width, [&](int x, int y) {
            dst[2 * x] = static_cast<BYTE>(y);
            dst[2 * x + 1] = x % 2 == 0 ? g.u[x >> 1] : g.v[x >> 1];
        });
    }
}

void AverageRowC(const BYTE* a, const BYTE* b, BYTE* dst, int width)
{
    for (int x = 0; x < width; ++x) dst[x] = static_cast<BYTE>((a[x] + b[x]) >> 1);
}

}  // namespace convert
}  // namespace quil
