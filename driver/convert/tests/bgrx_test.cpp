// The BGRx converter the picture path uses: each pixel as the RGB24
// converter's table sums give it, opaque, every line twice for a field, the
// AVX2 path byte for byte the plain one, nothing written on a refusal.
#include "driver/convert/bgrx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace quil {
namespace {

// A random 4:2:0 picture in the decoder's layout, with accessors that find a pixel's samples
// independently of the converter under test.
struct Planes {
    int width, lines;
    std::vector<BYTE> bytes;

    Planes(int w, int l, unsigned seed) : width(w), lines(l)
    {
        // Chroma sizes round up, so odd widths and line counts keep a sample for their last column
        // or line. A 40 x 7 picture has 280 luminance bytes and two planes of 20 x 4.
        bytes.resize(static_cast<std::size_t>(w * l + 2 * ((w + 1) / 2) * ((l + 1) / 2)));
        // The standard fixes this generator's sequence, so a given seed yields the same picture on
        // every run and platform.
        std::mt19937 rng(seed);
        for (BYTE& b : bytes) b = static_cast<BYTE>(rng());
    }
    BYTE Y(int x, int line) const { return bytes[static_cast<std::size_t>(line * width + x)]; }
    BYTE U(int x, int line) const
    {
        return bytes[static_cast<std::size_t>(width * lines + (line / 2) * ((width + 1) / 2) + x / 2)];
    }
    BYTE V(int x, int line) const
    {
        const int chroma = ((width + 1) / 2) * ((lines + 1) / 2);
        return bytes[static_cast<std::size_t>(width * lines + chroma + (line / 2) * ((width + 1) / 2) + x / 2)];
    }
};

// Runs one conversion with fresh tables and reports its result through ok. The output starts as
// 0x5A, so bytes the converter leaves alone can be recognised.
std::vector<BYTE> Convert(const Planes& p, bool doubleLines, bool simd, int stride, bool* ok)
{
    ConverterTables t;
    HV3310CAM_BuildYUVToRGB24(t);
    t.simd = simd;
    const int outLines = doubleLines ? 2 * p.lines : p.lines;
    std::vector<BYTE> out(static_cast<std::size_t>(stride * outLines), 0x5A);
    *ok = ConvertPlanesToBgrx(
        t, {p.bytes.data(), p.bytes.size(), p.width, p.lines, doubleLines, out.data(), out.size(), stride});
    return out;
}

// The expected sums can leave the byte range, so they are limited here just as the stored bytes
// are.
int Clamp(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

TEST(BgrxConverter, PixelsFollowTheTablesAndAFieldIsDoubled)
{
    ConverterTables t;
    HV3310CAM_BuildYUVToRGB24(t);
    struct Case {
        int width, lines;
        bool doubleLines;
        int padding;  // stride beyond four bytes a pixel
    };
    // Widths with a tail past the last 16 pixels, odd line counts, padded strides.
    for (auto [w, l, twice, pad] :
         {Case{640, 240, true, 0}, Case{352, 288, false, 0}, Case{40, 7, true, 12}, Case{18, 5, false, 8}}) {
        const Planes p(w, l, static_cast<unsigned>(w * l));
        const int stride = 4 * w + pad;
        bool plainOk = false, simdOk = false;
        const auto plain = Convert(p, twice, false, stride, &plainOk);
        const auto simd = Convert(p, twice, true, stride, &simdOk);
        ASSERT_TRUE(plainOk && simdOk) << w << "x" << l;
        // Compares whole buffers, padding included, so the checks below need to look at the plain
        // output only.
        EXPECT_EQ(plain, simd) << w << "x" << l;
        for (int line = 0; line < l; ++line) {
            const int outLine = twice ? 2 * line : line;
            // The last column lies past the final full 16 pixels for widths 40 and 18, and so
            // tests the tail.
            for (int x : {0, w / 2, w - 1}) {
                const BYTE* px = &plain[static_cast<std::size_t>(outLine * stride + 4 * x)];
                // Sums the same table entries the RGB24 converter is built on, so a colour shift
                // between the two layouts shows up here.
                const int yy = t.y[p.Y(x, line)], cb = p.U(x, line), cr = p.V(x, line);
                EXPECT_EQ(px[0], Clamp(yy + t.cbB[cb])) << w << " " << x << "," << line;
                EXPECT_EQ(px[1], Clamp(yy - t.cbG[cb] - t.crG[cr])) << w << " " << x << "," << line;
                EXPECT_EQ(px[2], Clamp(yy + t.crR[cr])) << w << " " << x << "," << line;
                EXPECT_EQ(px[3], 0xFF);
                if (twice) {
                    // The second line of a doubled pair starts one stride further on and must
                    // repeat the pixel, alpha included.
                    EXPECT_EQ(std::memcmp(px, px + stride, 4), 0) << w << " line " << line;
                }
            }
            if (pad) {  // the padding stays untouched
                EXPECT_EQ(plain[static_cast<std::size_t>(outLine * stride + 4 * w)], 0x5A);
            }
        }
    }
}

TEST(BgrxConverter, RefusesWhatDoesNotFitAndWritesNothing)
{
    const Planes p(64, 16, 1);
    ConverterTables t;
    HV3310CAM_BuildYUVToRGB24(t);
    // Exactly enough for 16 lines doubled to 32 at a stride of 256 bytes.
    std::vector<BYTE> out(64 * 4 * 32, 0x5A);
    struct Case {
        const char* name;
        std::size_t planesSize;
        int stride;
        std::size_t outSize;
        int width;
    };
    // Each entry spoils one value and leaves the rest valid, so a refusal points to that check. A
    // stride of 252 is one pixel short of 64 * 4, and 256 * 31 lacks the last doubled line.
    const Case refused[] = {
        {"planes short", p.bytes.size() - 1, 256, out.size(), 64},
        {"stride short", p.bytes.size(), 252, out.size(), 64},
        {"output short of the doubled lines", p.bytes.size(), 256, 256 * 31, 64},
        {"no width", p.bytes.size(), 256, out.size(), 0},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(
            ConvertPlanesToBgrx(t, {p.bytes.data(), c.planesSize, c.width, 16, true, out.data(), c.outSize, c.stride}))
            << c.name;
        // The buffer is shared by all cases, so a stray write would also fail the cases after it.
        EXPECT_EQ(std::count(out.begin(), out.end(), 0x5A), static_cast<long>(out.size())) << c.name;
    }
    // Sizes and stride are valid here, so the refusal must come from tables that were never built.
    ConverterTables unbuilt;
    EXPECT_FALSE(
        ConvertPlanesToBgrx(unbuilt, {p.bytes.data(), p.bytes.size(), 64, 16, true, out.data(), out.size(), 256}));
}

}  // namespace
}  // namespace quil
