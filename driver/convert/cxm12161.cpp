// YUV 4:2:0 lines to RGB555 with AVX2, 16 pixels a step. Computes what the
// plain path's table holds: the 5-bit samples weighted in 32-bit sums,
// shifted by 10, clamped, reduced to 5 bits. The chroma sums are shared by
// the group's lines.
#include "driver/convert/convert_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include "driver/convert/simd_common.h"

namespace quil::convert {
namespace {

// Builds the weight pair for madd: each 32-bit lane yields a * (even 16-bit lane) + b * (odd one).
// The mask stops a negative a from spilling its sign bits into b.
inline __m256i Pair(int a, int b)
{
    return _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(b) << 16) | (static_cast<unsigned>(a) & 0xFFFFu)));
}

// ((y + c) >> 10) for the low and high halves, clamped to 0-255, >> 3.
inline __m256i Channel(__m256i yLo, __m256i yHi, __m256i cLo, __m256i cHi)
{
    const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(yLo, cLo), 10);
    const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(yHi, cHi), 10);
    // The pack works within 128-bit lanes just as the unpacks that split the pixels did, so pixel
    // order is restored here without a permute.
    const __m256i v = _mm256_packs_epi32(lo, hi);
    return _mm256_srli_epi16(_mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255)), 3);
}

}  // namespace

void SIMD_YUV12ToRGB16(const LineGroup& g, const ConverterTables& t)
{
    const __m256i zero = _mm256_setzero_si256();
    // Chroma lanes alternate V, U, so kG weighs V by -6664 and U by -3208.
    const __m256i kY = Pair(9536, 0), kR = Pair(13072, 0), kG = Pair(-6664, -3208), kB = Pair(0, 16520);
    // The biases remove the chroma centre and black level in one step. For Y 16 and V 128 the
    // samples are 2 and 16: 2 * 9536 + 16 * 13072 - 228224 = 0, so red is black.
    const __m256i biasR = _mm256_set1_epi32(-228224), biasG = _mm256_set1_epi32(138880),
                  biasB = _mm256_set1_epi32(-283392);
    int x = 0;
    for (; x + 16 <= g.width; x += 16) {
        const __m256i b5 = _mm256_srli_epi16(Chroma16(g.u + x / 2), 3);
        const __m256i r5 = _mm256_srli_epi16(Chroma16(g.v + x / 2), 3);
        const __m256i rbLo = _mm256_unpacklo_epi16(r5, b5), rbHi = _mm256_unpackhi_epi16(r5, b5);
        const __m256i cRLo = _mm256_add_epi32(_mm256_madd_epi16(rbLo, kR), biasR);
        const __m256i cRHi = _mm256_add_epi32(_mm256_madd_epi16(rbHi, kR), biasR);
        const __m256i cGLo = _mm256_add_epi32(_mm256_madd_epi16(rbLo, kG), biasG);
        const __m256i cGHi = _mm256_add_epi32(_mm256_madd_epi16(rbHi, kG), biasG);
        const __m256i cBLo = _mm256_add_epi32(_mm256_madd_epi16(rbLo, kB), biasB);
        const __m256i cBHi = _mm256_add_epi32(_mm256_madd_epi16(rbHi, kB), biasB);
        for (int i = 0; i < g.lines; ++i) {
            const __m256i y5 = _mm256_srli_epi16(_mm256_cvtepu8_epi16(LoadLuma16(g.luma[i], x)), 3);
            const __m256i yLo = _mm256_madd_epi16(_mm256_unpacklo_epi16(y5, zero), kY);
            const __m256i yHi = _mm256_madd_epi16(_mm256_unpackhi_epi16(y5, zero), kY);
            const __m256i r = Channel(yLo, yHi, cRLo, cRHi);
            const __m256i gg = Channel(yLo, yHi, cGLo, cGHi);
            const __m256i b = Channel(yLo, yHi, cBLo, cBHi);
            // Channel leaves at most 31 in a lane, so the three 5-bit fields cannot overlap.
            const __m256i px = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(r, 10), _mm256_slli_epi16(gg, 5)), b);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(g.dst[i] + 2 * x), px);
        }
    }
    // x is a multiple of 16 here, so halving it for chroma is exact. Widths below 16 are done
    // wholly by the plain kernel.
    if (x < g.width) Rgb555LinesC(Tail(g, x, 2), t);
}

}  // namespace quil::convert
#endif
