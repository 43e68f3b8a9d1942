// The colour converters: tables, pixels, orientation, geometry, SIMD paths and sizes.
#include "driver/convert/map.h"

#include "driver/convert/convert_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace quil {
namespace {

// Builds everything a converter may look up, then sets the simd flag last, so the caller's choice
// holds whatever the builders leave in it.
ConverterTables MakeTables(bool simd)
{
    ConverterTables t;
    HV3310CAM_BuildYUVToRGB24(t);
    HV3310CAM_BuildYUVToRGB555(t);
    InitDDAFactor(t);
    t.simd = simd;
    return t;
}

// Decoded planes for an output of width x height, every sample random or
// one colour.
struct Source {
    int width, height;
    bool chroma422;
    std::vector<BYTE> planes;
    int lines, cw, cl;

    Source(int w, int h, bool c422) : width(w), height(h), chroma422(c422)
    {
        // The number of decoded lines can be smaller than the output height: a 480-line output has
        // 240.
        lines = SourceLines(w, h);
        // Odd widths round up, so the last pixel still has a chroma sample: width 33 gives 17
        // samples.
        cw = (w + 1) / 2;
        // With 4:2:2 each luma line has its own chroma line; with 4:2:0 two lines share one,
        // rounded up, so 7 lines need 4.
        cl = c422 ? lines : (lines + 1) / 2;
        planes.assign(SourcePlanesSize(w, h, c422), 0);
    }
    // The three accessors follow the packed order Y, U, V. For a 160 x 120 source with 4:2:2
    // chroma, U starts at 19200 and V at 19200 + 80 * 120 = 28800. The chroma accessors take
    // chroma coordinates, so the caller halves x, and for 4:2:0 the line too.
    BYTE& Y(int x, int line) { return planes[static_cast<std::size_t>(line * width + x)]; }
    BYTE& U(int x, int line) { return planes[static_cast<std::size_t>(width * lines + line * cw + x)]; }
    BYTE& V(int x, int line) { return planes[static_cast<std::size_t>(width * lines + cw * cl + line * cw + x)]; }
    // The same seed and size give the same planes again, which lets a test rebuild its input and
    // compare.
    Source& Random(unsigned seed)
    {
        std::mt19937 rng(seed);
        for (BYTE& b : planes) b = static_cast<BYTE>(rng());
        return *this;
    }
    Source& Fill(BYTE y, BYTE u, BYTE v)
    {
        // Each range ends where the next begins; the last runs to the end of the vector, so no
        // sample keeps its initial zero.
        std::fill(planes.begin(), planes.begin() + width * lines, y);
        std::fill(planes.begin() + width * lines, planes.begin() + width * lines + cw * cl, u);
        std::fill(planes.begin() + width * lines + cw * cl, planes.end(), v);
        return *this;
    }
};

// Number of bytes kept behind an output to show writes past its end.
constexpr std::size_t kGuard = 32;

// Runs a converter into a buffer with guard bytes after it.
struct Output {
    std::vector<BYTE> bytes;
    bool ok;
    bool guardIntact;
    Output(const ConverterTables& t, OutputFormat format, Source& s)
    {
        const std::size_t size = ImageSize(format, s.width, s.height);
        // The whole buffer gets the marker value, but the job is told only the image size, so the
        // last kGuard bytes are out of bounds for the converter.
        bytes.assign(size + kGuard, 0xA5);
        ConvertJob job{s.planes.data(), s.planes.size(), s.width, s.height, bytes.data(), size};
        ok = s.chroma422 ? Run422(t, format, job) : Run420(t, format, job);
        // This must come before the resize below, which cuts the guard off so that tests can
        // compare the image bytes directly.
        guardIntact = std::all_of(bytes.end() - kGuard, bytes.end(), [](BYTE b) { return b == 0xA5; });
        bytes.resize(size);
    }
    // Calls the converter for the format by name rather than going through ConvertFrame, which the
    // buffer size test covers.
    static bool Run420(const ConverterTables& t, OutputFormat f, const ConvertJob& j)
    {
        switch (f) {
        case OutputFormat::I420: return mapHU20toI420(t, j);
        case OutputFormat::YUY2: return mapHU20toYUY2(t, j);
        case OutputFormat::RGB555: return mapHU20toRGB555(t, j);
        case OutputFormat::RGB24: return mapHU20toRGB24(t, j);
        }
        // Reached only for a value outside the four formats; the test then sees a failed
        // conversion.
        return false;
    }
    static bool Run422(const ConverterTables& t, OutputFormat f, const ConvertJob& j)
    {
        switch (f) {
        case OutputFormat::I420: return mapHU22toI420(t, j);
        case OutputFormat::YUY2: return mapHU22toYUY2(t, j);
        case OutputFormat::RGB555: return mapHU22toRGB555(t, j);
        case OutputFormat::RGB24: return mapHU22toRGB24(t, j);
        }
        return false;
    }
};

// Straight from the conversion's definition, one pixel at a time.
int Floor10(int v) { return v >> 10; }
// Returns B, G, R, the byte order of the RGB24 output. Example for y 128, u 128, v 240: yy =
// 133504 >> 10 = 130, the red term is 183008 >> 10 = 178 and the green term 93296 >> 10 = 91, so
// the result is 130, 39 and 308 clamped to 255.
std::array<int, 3> ReferenceRgb24(int y, int u, int v)
{
    const int yy = Floor10(1192 * y - 19072);
    auto c = [](int x) { return std::clamp(x, 0, 255); };
    // Each chroma term is rounded down by itself before the sum, as the tables do. Shifting the
    // whole sum once could give a result that differs by one.
    return {c(yy + Floor10((u - 128) * 2065)), c(yy - Floor10((u - 128) * 401) - Floor10((v - 128) * 833)),
            c(yy + Floor10((v - 128) * 1634))};
}

std::vector<OutputFormat> AllFormats()
{
    return {OutputFormat::I420, OutputFormat::YUY2, OutputFormat::RGB555, OutputFormat::RGB24};
}

// Checks table entries at the ends and the neutral points of the ranges, where a wrong offset or
// rounding shows first.
TEST(ConverterTables, Rgb24Entries)
{
    const ConverterTables t = MakeTables(false);
    EXPECT_EQ(t.y[16], 0);
    // 1192 * 235 - 19072 = 261048, just short of 255 * 1024, so white comes out as 254. This is
    // why the pixel table below expects 0xFE.
    EXPECT_EQ(t.y[235], 254);
    // -19072 / 1024 is -18.6, and the shift rounds towards minus infinity, giving -19 where a
    // division would give -18.
    EXPECT_EQ(t.y[0], -19);
    EXPECT_EQ(t.crR[240], 178);
    EXPECT_EQ(t.cbB[0], -259);
    EXPECT_EQ(t.cbG[128], 0);
    EXPECT_EQ(t.crG[255], 103);
}

TEST(ConverterTables, InterpolatedLines)
{
    const ConverterTables t = MakeTables(false);
    EXPECT_EQ(std::count(t.interpolate.begin(), t.interpolate.end(), true), 50);
    for (int line : {6, 12, 143, 147, 220, 283}) EXPECT_TRUE(t.interpolate[line]) << line;
    for (int line : {0, 5, 7, 144, 287}) EXPECT_FALSE(t.interpolate[line]) << line;
}

// Pixel table: one flat colour through both RGB outputs, plain and SIMD.
TEST(ConverterPixels, BlackWhiteAndPrimaries)
{
    // The expected values are written out by hand, so an error shared by the tables and the
    // reference formula would still show. The 5-5-5 values are not simply the 24-bit ones cut
    // down, because that path drops the low three bits of y, u and v before it converts.
    const struct {
        BYTE y, u, v;
        std::array<BYTE, 3> bgr;
        WORD rgb555;
    } cases[] = {
        {16, 128, 128, {0x00, 0x00, 0x00}, 0x0000},   // black
        {235, 128, 128, {0xFE, 0xFE, 0xFE}, 0x7FFF},  // white
        {128, 128, 240, {0x82, 0x27, 0xFF}, 0x7C90},  // strong red: R 255
        {82, 90, 240, {0x00, 0x00, 0xFE}, 0x7C00},    // red primary
        {145, 54, 34, {0x00, 0xFF, 0x00}, 0x03E0},    // green primary
        {41, 240, 110, {0xFE, 0x01, 0x00}, 0x001F},   // blue primary
    };
    for (bool simd : {false, true}) {
        const ConverterTables t = MakeTables(simd);
        for (const auto& c : cases) {
            // With one flat colour each pixel of the output must be equal, so line order and
            // chroma position play no part here.
            Source s(48, 4, false);
            s.Fill(c.y, c.u, c.v);
            const Output rgb24(t, OutputFormat::RGB24, s);
            const Output rgb555(t, OutputFormat::RGB555, s);
            ASSERT_TRUE(rgb24.ok && rgb555.ok);
            const auto ref = ReferenceRgb24(c.y, c.u, c.v);
            // Ties the hand-written colours to the reference formula that the other tests rely on.
            EXPECT_EQ((std::array<int, 3>{rgb24.bytes[0], rgb24.bytes[1], rgb24.bytes[2]}), ref);
            for (int x = 0; x < 48 * 4; ++x) {
                ASSERT_EQ(rgb24.bytes[3 * x], c.bgr[0]) << int(c.y) << " simd " << simd;
                ASSERT_EQ(rgb24.bytes[3 * x + 1], c.bgr[1]) << int(c.y) << " simd " << simd;
                ASSERT_EQ(rgb24.bytes[3 * x + 2], c.bgr[2]) << int(c.y) << " simd " << simd;
                // The 16-bit pixel is stored low byte first; the shift binds tighter than the OR,
                // so the second byte becomes the high half.
                ASSERT_EQ(rgb555.bytes[2 * x] | rgb555.bytes[2 * x + 1] << 8, c.rgb555) << int(c.y) << " simd " << simd;
            }
        }
    }
}

// Random samples make each line different, so a picture written in the wrong direction cannot
// pass.
TEST(ConverterOrientation, RgbIsBottomUpYuvTopDown)
{
    for (bool simd : {false, true}) {
        const ConverterTables t = MakeTables(simd);
        Source s(34, 6, false);
        s.Random(5);
        const Output rgb24(t, OutputFormat::RGB24, s);
        const Output rgb555(t, OutputFormat::RGB555, s);
        const Output yuy2(t, OutputFormat::YUY2, s);
        for (int line = 0; line < 6; ++line) {
            for (int x = 0; x < 34; ++x) {
                // One chroma sample serves a block of 2 x 2 pixels, hence both halved coordinates.
                const int y = s.Y(x, line), u = s.U(x / 2, line / 2), v = s.V(x / 2, line / 2);
                const std::size_t at = static_cast<std::size_t>((5 - line) * 34 + x);
                const auto ref = ReferenceRgb24(y, u, v);
                ASSERT_EQ(rgb24.bytes[3 * at], ref[0]) << line << "," << x;
                ASSERT_EQ(rgb24.bytes[3 * at + 1], ref[1]) << line << "," << x;
                ASSERT_EQ(rgb24.bytes[3 * at + 2], ref[2]) << line << "," << x;
                // The table index holds the top five bits of y, u and v, in that order from the
                // high end.
                ASSERT_EQ(rgb555.bytes[2 * at] | rgb555.bytes[2 * at + 1] << 8,
                          YUVToRGB15((y >> 3) << 10 | (u >> 3) << 5 | (v >> 3)));
                const std::size_t top = static_cast<std::size_t>(line * 34 + x) * 2;
                ASSERT_EQ(yuy2.bytes[top], y);
                // Two pixels share four bytes in the order Y, U, Y, V, so the byte behind an even
                // pixel is U and behind an odd one V.
                ASSERT_EQ(yuy2.bytes[top + 1], x % 2 == 0 ? u : v);
            }
        }
    }
}

TEST(ConverterGeometry, LineDoublingOf640Field)
{
    const ConverterTables t = MakeTables(true);
    Source s(640, 480, false);
    s.Random(7);
    ASSERT_EQ(s.lines, 240);
    const Output out(t, OutputFormat::I420, s);
    ASSERT_TRUE(out.ok);
    auto y = [&](int x, int line) { return out.bytes[static_cast<std::size_t>(line * 640 + x)]; };
    for (int line = 0; line < 480; ++line) {
        // Steps through the columns by 7 to keep the test short while still visiting odd and even
        // positions.
        for (int x = 0; x < 640; x += 7) {
            int want;
            if (line % 2 == 0) {
                want = s.Y(x, line / 2);
            } else if (line == 479) {
                want = s.Y(x, 239);
            } else {
                want = (s.Y(x, line / 2) + s.Y(x, line / 2 + 1)) >> 1;
            }
            ASSERT_EQ(y(x, line), want) << line << "," << x;
        }
    }
    const std::size_t uAt = 640 * 480, vAt = uAt + 320 * 240;
    for (int m = 0; m < 240; ++m) {
        for (int x = 0; x < 320; x += 5) {
            ASSERT_EQ(out.bytes[uAt + static_cast<std::size_t>(m * 320 + x)], s.U(x, m / 2)) << m;
            ASSERT_EQ(out.bytes[vAt + static_cast<std::size_t>(m * 320 + x)], s.V(x, m / 2)) << m;
        }
    }
}

TEST(ConverterGeometry, InterpolatedLinesOf352x288)
{
    const ConverterTables t = MakeTables(true);
    Source s(352, 288, false);
    s.Random(8);
    const Output out(t, OutputFormat::I420, s);
    ASSERT_TRUE(out.ok);
    for (int line = 0; line < 288; ++line) {
        for (int x = 0; x < 352; x += 3) {
            const int want = t.interpolate[line] ? (s.Y(x, line - 1) + s.Y(x, line + 1)) >> 1 : s.Y(x, line);
            ASSERT_EQ(out.bytes[static_cast<std::size_t>(line * 352 + x)], want) << line;
        }
    }
    // The source planes stay as they were.
    Source again(352, 288, false);
    // Same seed and same size as above, so this is the input as it was before the conversion.
    again.Random(8);
    EXPECT_EQ(s.planes, again.planes);
}

TEST(ConverterGeometry, Chroma422To420KeepsOddLines)
{
    const ConverterTables t = MakeTables(true);
    Source s(160, 120, true);
    s.Random(9);
    const Output i420(t, OutputFormat::I420, s);
    ASSERT_TRUE(i420.ok);
    EXPECT_TRUE(std::equal(s.planes.begin(), s.planes.begin() + 160 * 120, i420.bytes.begin()));
    const std::size_t uAt = 160 * 120, vAt = uAt + 80 * 60;
    for (int m = 0; m < 60; ++m) {
        for (int x = 0; x < 80; ++x) {
            ASSERT_EQ(i420.bytes[uAt + static_cast<std::size_t>(m * 80 + x)], s.U(x, 2 * m + 1));
            ASSERT_EQ(i420.bytes[vAt + static_cast<std::size_t>(m * 80 + x)], s.V(x, 2 * m + 1));
        }
    }
    // The other outputs give every line its own chroma line.
    const Output yuy2(t, OutputFormat::YUY2, s);
    for (int line = 0; line < 120; ++line) {
        // A YUY2 line of 160 pixels is 320 bytes; bytes 1 and 3 are the U and V of its first pixel
        // pair.
        ASSERT_EQ(yuy2.bytes[static_cast<std::size_t>(line * 320 + 1)], s.U(0, line));
        ASSERT_EQ(yuy2.bytes[static_cast<std::size_t>(line * 320 + 3)], s.V(0, line));
    }
}

// SIMD and plain paths agree byte for byte on every chip size and on sizes
// that leave a tail for the plain kernels.
TEST(ConverterPaths, SimdGivesThePlainBytes)
{
    // Only the simd flag differs between the two sets of tables, so a difference in the bytes
    // comes from the path taken.
    const ConverterTables plain = MakeTables(false), simd = MakeTables(true);
    const struct {
        int w, h;
        bool c422;
    } sizes[] = {{320, 240, false}, {176, 144, false}, {352, 288, false}, {640, 480, false},
                 {160, 120, true},  {18, 6, false},    {34, 5, false},    {50, 4, true}};
    for (const auto& size : sizes) {
        Source s(size.w, size.h, size.c422);
        // The seed comes from the size, so a failure repeats with the same data.
        s.Random(static_cast<unsigned>(size.w * size.h));
        for (OutputFormat f : AllFormats()) {
            const Output a(plain, f, s), b(simd, f, s);
            ASSERT_TRUE(a.ok && b.ok) << size.w << "x" << size.h << " " << int(f);
            EXPECT_EQ(a.bytes, b.bytes) << size.w << "x" << size.h << " " << int(f);
            // The outputs are trimmed to the image size, so equal bytes say nothing about writes
            // behind it; the guards do.
            EXPECT_TRUE(a.guardIntact && b.guardIntact);
        }
    }
}

// The YUY2 line kernels themselves, where the frame loops cannot reach:
// odd widths and widths around the 32-pixel step, each line shape the
// frame loops make (the doubled field pair has a path of its own), and no
// byte written past a line's end.
TEST(ConverterPaths, SimdYuy2LinesGiveThePlainBytes)
{
    // The SIMD kernel is called directly below, and on a processor without AVX2 its instructions
    // would fault.
    if (!ConverterAvx2Available()) GTEST_SKIP() << "no AVX2 on this processor";
    const ConverterTables t = MakeTables(true);
    enum Shape { DoubledPair, Plain, Means, LastPair };
    // Below one step, exactly one or two steps, one pixel to either side of those, and long tails
    // such as 95 = 2 * 32 + 31.
    const int widths[] = {1, 2, 31, 32, 33, 63, 64, 65, 95, 176, 352, 639, 640};
    for (Shape shape : {DoubledPair, Plain, Means, LastPair}) {
        for (int width : widths) {
            const std::size_t w = static_cast<std::size_t>(width), cw = (w + 1) / 2;
            // Three luma lines and one pair of chroma lines are enough for each shape, and with no
            // padding between them a read from the wrong line gives wrong bytes.
            std::vector<BYTE> src(3 * w + 2 * cw);
            // Shape runs from 0 to 3, so width * 4 + shape is a different seed for each
            // combination.
            std::mt19937 rng(static_cast<unsigned>(width * 4 + shape));
            for (BYTE& b : src) b = static_cast<BYTE>(rng());
            const BYTE *a = src.data(), *b = a + w, *c = b + w;
            convert::LineGroup g;
            g.width = width;
            g.u = c + w;
            g.v = g.u + cw;
            g.lines = 4;
            switch (shape) {
            case DoubledPair:
                // A null second pointer means a plain copy of the first line, two pointers mean
                // their average. This shape gives a, mean of a and b, b, mean of b and c.
                g.luma[0] = {a, nullptr}, g.luma[1] = {a, b}, g.luma[2] = {b, nullptr}, g.luma[3] = {b, c};
                break;
            case Plain:
                g.luma[0] = {a, nullptr}, g.luma[1] = {b, nullptr}, g.luma[2] = {c, nullptr}, g.lines = 3;
                break;
            // Here only two lines are set, and the others must stay untouched in the output.
            case Means: g.luma[0] = {a, c}, g.luma[1] = {c, b}, g.lines = 2; break;
            case LastPair:
                // The bottom of a doubled picture: no line follows b, so the fourth line repeats
                // it.
                g.luma[0] = {a, nullptr}, g.luma[1] = {a, b}, g.luma[2] = {b, nullptr}, g.luma[3] = {b, nullptr};
                break;
            }
            // Each line gets a guard of its own, so an overrun cannot hide in the next line's
            // pixels.
            const std::size_t line = 2 * w + kGuard;
            std::vector<BYTE> plain(4 * line, 0xA5), simd(4 * line, 0xA5);
            // Both kernels get the same sources and differ only in where they write.
            convert::LineGroup gp = g, gs = g;
            for (std::size_t i = 0; i < 4; ++i) {
                gp.dst[i] = plain.data() + i * line;
                gs.dst[i] = simd.data() + i * line;
            }
            convert::Yuy2LinesC(gp, t);
            convert::SIMD_YUV12ToYUY2(gs, t);
            // Compares whole buffers, so lines beyond g.lines must keep the marker in both.
            ASSERT_EQ(plain, simd) << "shape " << shape << ", width " << width;
            // Equal buffers alone would also pass if both kernels ran past the line in the same
            // way, so the guards are checked separately.
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_TRUE(std::all_of(simd.begin() + static_cast<std::ptrdiff_t>(i * line + 2 * w),
                                        simd.begin() + static_cast<std::ptrdiff_t>((i + 1) * line),
                                        [](BYTE x) { return x == 0xA5; }))
                    << "shape " << shape << ", width " << width << ", line " << i;
        }
    }
}

// Width 33 leaves a last pixel without a partner and height 7 a last line without one; both still
// need their chroma sample.
TEST(ConverterSizes, OddSizes)
{
    const ConverterTables t = MakeTables(true);
    Source s(33, 7, false);
    s.Random(3);
    for (OutputFormat f : {OutputFormat::I420, OutputFormat::RGB555, OutputFormat::RGB24}) {
        const Output out(t, f, s);
        EXPECT_TRUE(out.ok) << int(f);
        EXPECT_TRUE(out.guardIntact) << int(f);
    }
    const Output rgb(t, OutputFormat::RGB24, s);
    const auto last = ReferenceRgb24(s.Y(32, 6), s.U(16, 3), s.V(16, 3));
    EXPECT_EQ(rgb.bytes[3 * 32], last[0]);              // line 6 is the buffer's first
    EXPECT_FALSE(Output(t, OutputFormat::YUY2, s).ok);  // YUY2 pairs pixels
}

// One byte too few on either side must be refused before anything is written. The same job with
// both sizes restored then succeeds, which shows that the sizes alone caused the refusals.
TEST(ConverterSizes, SmallBuffersAreRefused)
{
    const ConverterTables t = MakeTables(true);
    Source s(320, 240, false);
    s.Random(4);
    for (OutputFormat f : AllFormats()) {
        const std::size_t size = ImageSize(f, 320, 240);
        std::vector<BYTE> out(size, 0x5A);
        ConvertJob job{s.planes.data(), s.planes.size(), 320, 240, out.data(), size - 1};
        EXPECT_FALSE(ConvertFrame(t, f, job)) << int(f);
        job.outSize = size;
        job.planesSize = s.planes.size() - 1;
        EXPECT_FALSE(ConvertFrame(t, f, job)) << int(f);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](BYTE b) { return b == 0x5A; }));
        job.planesSize = s.planes.size();
        EXPECT_TRUE(ConvertFrame(t, f, job)) << int(f);
    }
    // The sizes are right in this call, so the refusal comes from the tables that were not built.
    ConverterTables noTables;
    std::vector<BYTE> out(ImageSize(OutputFormat::RGB24, 320, 240));
    EXPECT_FALSE(ConvertFrame(noTables, OutputFormat::RGB24,
                              {s.planes.data(), s.planes.size(), 320, 240, out.data(), out.size()}));
}

TEST(ConverterSizes, ImageSizesOfTheFormats)
{
    // 320 * 240 is 76800 pixels: one and a half bytes each for I420, two for YUY2.
    EXPECT_EQ(ImageSize(OutputFormat::I420, 320, 240), 115200u);
    EXPECT_EQ(ImageSize(OutputFormat::YUY2, 320, 240), 153600u);
    EXPECT_EQ(ImageSize(OutputFormat::RGB24, 176, 144), 76032u);
    // Half of the 460800 bytes of a full 640 x 480 picture, because only 240 lines are decoded.
    EXPECT_EQ(SourcePlanesSize(640, 480, false), 230400u);
    // 4:2:2 planes hold two bytes for each pixel: 160 * 120 * 2.
    EXPECT_EQ(SourcePlanesSize(160, 120, true), 38400u);
}

}  // namespace
}  // namespace quil
