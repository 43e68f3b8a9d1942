// The inverse DCT paths agree with each other and with known blocks.
#include "driver/jpeg/jdecomp.h"
#include "driver/jpeg/jidct.h"
#include "driver/jpeg/tests/chip_frames.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quil {
namespace {

// Compares the inverse transform's implementations, from single blocks up to a whole frame. The
// plain routine is the yardstick: each SIMD path must give the same bytes on random blocks and on
// a decoded frame, and the plain routine itself is checked against the DC-only shortcut and
// hand-worked values. SimdPaths lists only the paths reported as available, so where there are
// none the comparison loops do nothing and their tests still pass.
std::vector<IdctPath> SimdPaths()
{
    std::vector<IdctPath> paths;
    for (IdctPath p : {IdctPath::Sse2, IdctPath::Avx2}) {
        if (IdctPathAvailable(p)) paths.push_back(p);
    }
    return paths;
}

// Blocks from sparse and small (as real frames have) to full-range noise
// that saturates the intermediate results.
std::vector<std::int16_t> RandomBlocks(int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::int16_t> blocks(static_cast<std::size_t>(64 * count), 0);
    for (int b = 0; b < count; ++b) {
        // The four kinds take turns, so neighbouring blocks differ in kind and a routine that
        // handles two at once gets mixed pairs.
        const int kind = b % 4;
        for (int i = 0; i < 64; ++i) {
            std::int32_t v = 0;
            switch (kind) {
            // DC is always drawn and each other coefficient has about a one in six chance, with
            // values from -1024 to 1023.
            case 0: v = (i == 0 || rng() % 6 == 0) ? static_cast<std::int32_t>(rng() % 2048) - 1024 : 0; break;
            case 1: v = static_cast<std::int32_t>(rng() % 512) - 256; break;
            case 2: v = static_cast<std::int16_t>(rng()); break;
            default: v = (rng() % 2) ? 32767 : -32768; break;
            }
            blocks[static_cast<std::size_t>(64 * b + i)] = static_cast<std::int16_t>(v);
        }
    }
    return blocks;
}

TEST(Idct, SimdPathsGiveThePlainPathsBytes)
{
    const int count = 401;  // odd: the AVX2 path's pairing leaves one block
    const auto blocks = RandomBlocks(count, 77);
    // The blocks stand side by side in one strip 8 * 401 = 3208 bytes wide and 8 rows high, with
    // block b starting at column 8 * b.
    const int stride = 8 * count;
    std::vector<BYTE> plain(static_cast<std::size_t>(8 * stride));
    std::vector<BYTE*> dst(count);
    std::vector<int> strides(count, stride);
    for (int b = 0; b < count; ++b) dst[b] = plain.data() + 8 * b;
    IdctBlocksPlain(blocks.data(), count, dst.data(), strides.data());
    for (IdctPath path : SimdPaths()) {
        std::vector<BYTE> simd(plain.size(), 0);
        // Points the blocks at the new buffer; the strides stay the same.
        for (int b = 0; b < count; ++b) dst[b] = simd.data() + 8 * b;
        IdctRoutine(path)(blocks.data(), count, dst.data(), strides.data());
        EXPECT_EQ(simd, plain) << static_cast<int>(path);
    }
}

TEST(Idct, DcOnlyShortcutMatchesTheTransform)
{
    // The step of 7 covers the 16-bit range in 9363 values and, being odd, reaches every remainder
    // modulo 8, so all the roundings of DC / 8 are met.
    for (int dc = -32768; dc <= 32767; dc += 7) {
        std::int16_t block[64] = {static_cast<std::int16_t>(dc)};
        BYTE out[64];
        IDctIntnoMMX(block, out, 8);
        for (BYTE b : out) ASSERT_EQ(b, IdctDcOnlyValue(static_cast<std::int16_t>(dc))) << dc;
    }
}

TEST(Idct, KnownBlocks)
{
    // A lone DC of 8 * 100 gives a flat 128 + 100; -1024 * 8 clamps to 0.
    std::int16_t block[64] = {800};
    BYTE out[64];
    IDctIntnoMMX(block, out, 8);
    EXPECT_EQ(out[0], 228);
    EXPECT_EQ(out[63], 228);
    block[0] = -8192;
    IDctIntnoMMX(block, out, 8);
    EXPECT_EQ(out[27], 0);
}

TEST(Idct, EveryPathDecodesTheSameFrame)
{
    const JpegFrameLayout layout{640, 240, JpegChroma::Yuv420};
    test::ChipFrameOptions o;
    o.layout = layout;
    o.qualityIndex = 6;
    const auto frame = test::EncodeChipFrame(test::MakePicture(layout, 11), o);
    // Each path gets its own decoder with the same tables and layout, so only the transform can
    // make the planes differ.
    auto decode = [&](IdctPath path) {
        JpegDecoder dec;
        dec.SetQuantizationTable(6);
        dec.SetLayout(layout);
        dec.SetIdctPath(path);
        std::vector<BYTE> planes(JpegPlanesSize(layout));
        EXPECT_TRUE(dec.JpegDecodeFrame(frame.data(), frame.size(), planes.data(), planes.size()));
        return planes;
    };
    const auto plain = decode(IdctPath::Plain);
    for (IdctPath path : SimdPaths()) EXPECT_EQ(decode(path), plain) << static_cast<int>(path);
}

}  // namespace
}  // namespace quil
