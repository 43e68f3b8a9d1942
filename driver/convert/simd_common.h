// Helpers of the AVX2 kernels; included only by files compiled for AVX2.
#pragma once

#include "driver/convert/convert_rows.h"

#include <immintrin.h>

namespace quil::convert {
namespace {

// The group from pixel x on (x even), for the plain kernels to finish.
// Kept here, with internal linkage, so no code built for AVX2 is shared
// with code that runs without it.
inline LineGroup Tail(const LineGroup& all, int x, int bytesPerPixel) {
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
inline __m128i LoadLuma16(const LumaLine& l, int x) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.a + x));
    if (!l.b) return a;
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.b + x));
    // floor((a + b) / 2) = (a & b) + ((a ^ b) >> 1)
    const __m128i half = _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(a, b), 1), _mm_set1_epi8(0x7F));
    return _mm_add_epi8(_mm_and_si128(a, b), half);
}

inline __m256i LoadLuma32(const LumaLine& l, int x) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.a + x));
    if (!l.b) return a;
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.b + x));
    const __m256i half = _mm256_and_si256(_mm256_srli_epi16(_mm256_xor_si256(a, b), 1), _mm256_set1_epi8(0x7F));
    return _mm256_add_epi8(_mm256_and_si256(a, b), half);
}

// Eight chroma samples at c, each doubled, as 16 16-bit lanes.
inline __m256i Chroma16(const BYTE* c) {
    const __m128i c8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c));
    return _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(c8, c8));
}

}  // namespace
}  // namespace quil::convert
