// YUV 4:2:0 lines to RGB555 with AVX2, 16 pixels a step. Computes what the
// plain path's table holds: the 5-bit samples weighted in 32-bit sums,
// shifted by 10, clamped, reduced to 5 bits.
#include "driver/convert/convert_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace quil::convert {
namespace {

inline __m256i Chroma16(const BYTE* c) {
    const __m128i c16 = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)));
    return _mm256_set_m128i(_mm_unpackhi_epi16(c16, c16), _mm_unpacklo_epi16(c16, c16));
}

inline __m256i Pair(int a, int b) {
    return _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(b) << 16) | (static_cast<unsigned>(a) & 0xFFFFu)));
}

// (a * ka + b * kb + bias) >> 10 per lane, clamped to 0-255, then >> 3.
inline __m256i Channel(__m256i a, __m256i b, __m256i k, __m256i extraLo, __m256i extraHi, int bias) {
    const __m256i vb = _mm256_set1_epi32(bias);
    const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), k), extraLo), vb), 10);
    const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), k), extraHi), vb), 10);
    const __m256i v = _mm256_packs_epi32(lo, hi);
    const __m256i clamped = _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
    return _mm256_srli_epi16(clamped, 3);
}

}  // namespace

void SIMD_YUV12ToRGB16(const BYTE* y, const BYTE* u, const BYTE* v, BYTE* dst, int width, const ConverterTables& t) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i kR = Pair(9536, 13072), kG = Pair(9536, -6664), kB = Pair(9536, 16520), kGb = Pair(-3208, 0);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i y5 = _mm256_srli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x))), 3);
        const __m256i b5 = _mm256_srli_epi16(Chroma16(u + x / 2), 3);
        const __m256i r5 = _mm256_srli_epi16(Chroma16(v + x / 2), 3);
        const __m256i gbLo = _mm256_madd_epi16(_mm256_unpacklo_epi16(b5, zero), kGb);
        const __m256i gbHi = _mm256_madd_epi16(_mm256_unpackhi_epi16(b5, zero), kGb);
        const __m256i r = Channel(y5, r5, kR, zero, zero, -228224);
        const __m256i g = Channel(y5, r5, kG, gbLo, gbHi, 138880);
        const __m256i b = Channel(y5, b5, kB, zero, zero, -283392);
        const __m256i px = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r, 10), _mm256_slli_epi16(g, 5)), b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * x), px);
    }
    if (x < width) Rgb555RowC(y + x, u + x / 2, v + x / 2, dst + 2 * x, width - x, t);
}

}  // namespace quil::convert
#endif
