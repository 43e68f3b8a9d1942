// Helpers of the AVX2 kernels; included only by files compiled for AVX2.
#pragma once

#include "driver/convert/convert_rows.h"

#include <immintrin.h>

namespace quil::convert {
namespace {

// The group from pixel x on (x even), for the plain kernels to finish.
// Kept here, with internal linkage, so no code built for AVX2 is shared
// with code that runs without it.
inline LineGroup Tail(const LineGroup& all, int x, int bytesPerPixel)
{
    LineGroup g = all;
    for (int i = 0; i < g.lines; ++i) {
        g.luma[i].a += x;
        if (g.luma[i].b) g.luma[i].b += x;
        g.dst[i] += x * bytesPerPixel;
    }
    g.u += x / 2;
    g.v += x / 2;
    g.width -= x;
    return g;
}

// 16 luminance bytes of a line at x: the source bytes or the mean of two.
inline __m128i LoadLuma16(const LumaLine& l, int x)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.a + x));
    if (!l.b) return a;
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.b + x));
    // floor((a + b) / 2) = (a & b) + ((a ^ b) >> 1)
    const __m128i half = _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(a, b), 1), _mm_set1_epi8(0x7F));
    return _mm_add_epi8(_mm_and_si128(a, b), half);
}

inline __m256i LoadLuma32(const LumaLine& l, int x)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.a + x));
    if (!l.b) return a;
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.b + x));
    const __m256i half = _mm256_and_si256(_mm256_srli_epi16(_mm256_xor_si256(a, b), 1), _mm256_set1_epi8(0x7F));
    return _mm256_add_epi8(_mm256_and_si256(a, b), half);
}

// Eight chroma samples at c, each doubled, as 16 16-bit lanes.
inline __m256i Chroma16(const BYTE* c)
{
    const __m128i c8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(c8, c8));
}

inline __m128i PackBytes(__m256i v)
{
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// The RGB sums of the plain tables, 16 pixels a step, the chroma terms
// shared by the group's lines; every output layout (RGB24, BGRx) goes
// through this one kernel so the layouts cannot drift apart in colour.
// Each table term is floor(k * c / 1024), which the high half of the
// 16-bit product of (k << 6) and c gives exactly. Calls
// put(dst, x, b, g, r) with line dst's 16 blue, green and red bytes of
// pixels x to x + 15, and returns the first pixel left for a plain kernel.
template <class Put>
inline int YuvToRgb16(const LineGroup& g, Put put)
{
    const __m256i k16 = _mm256_set1_epi16(16), k128 = _mm256_set1_epi16(128);
    const __m256i kY = _mm256_set1_epi16(1192), kCbB = _mm256_set1_epi16(2065), kCbG = _mm256_set1_epi16(401),
                  kCrG = _mm256_set1_epi16(833), kCrR = _mm256_set1_epi16(1634);
    int x = 0;
    for (; x + 16 <= g.width; x += 16) {
        const __m256i cb = _mm256_slli_epi16(_mm256_sub_epi16(Chroma16(g.u + x / 2), k128), 6);
        const __m256i cr = _mm256_slli_epi16(_mm256_sub_epi16(Chroma16(g.v + x / 2), k128), 6);
        const __m256i bTerm = _mm256_mulhi_epi16(cb, kCbB);
        const __m256i gTerm = _mm256_add_epi16(_mm256_mulhi_epi16(cb, kCbG), _mm256_mulhi_epi16(cr, kCrG));
        const __m256i rTerm = _mm256_mulhi_epi16(cr, kCrR);
        for (int i = 0; i < g.lines; ++i) {
            const __m256i yy = _mm256_cvtepu8_epi16(LoadLuma16(g.luma[i], x));
            const __m256i luma = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(yy, k16), 6), kY);
            put(g.dst[i], x, PackBytes(_mm256_add_epi16(luma, bTerm)), PackBytes(_mm256_sub_epi16(luma, gTerm)),
                PackBytes(_mm256_add_epi16(luma, rTerm)));
        }
    }
    return x;
}

}  // namespace
}  // namespace quil::convert
