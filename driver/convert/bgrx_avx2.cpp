// YUV 4:2:0 lines to BGRx with AVX2, 16 pixels a step; the same sums as
// the RGB24 kernel (cx12241.cpp), interleaved four bytes a pixel.
#include "driver/convert/bgrx.h"

#if defined(__x86_64__) || defined(__i386__)
#include "driver/convert/simd_common.h"

namespace quil::convert {
namespace {

inline __m128i PackBytes(__m256i v)
{
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

}  // namespace

void SIMD_YUV12ToBGRX(const LineGroup& g, const ConverterTables& t)
{
    const __m256i k16 = _mm256_set1_epi16(16), k128 = _mm256_set1_epi16(128);
    const __m256i kY = _mm256_set1_epi16(1192), kCbB = _mm256_set1_epi16(2065), kCbG = _mm256_set1_epi16(401),
                  kCrG = _mm256_set1_epi16(833), kCrR = _mm256_set1_epi16(1634);
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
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
            const __m128i b8 = PackBytes(_mm256_add_epi16(luma, bTerm));
            const __m128i g8 = PackBytes(_mm256_sub_epi16(luma, gTerm));
            const __m128i r8 = PackBytes(_mm256_add_epi16(luma, rTerm));
            const __m128i bgLow = _mm_unpacklo_epi8(b8, g8), bgHigh = _mm_unpackhi_epi8(b8, g8);
            const __m128i rxLow = _mm_unpacklo_epi8(r8, opaque), rxHigh = _mm_unpackhi_epi8(r8, opaque);
            __m128i* o = reinterpret_cast<__m128i*>(g.dst[i] + 4 * x);
            _mm_storeu_si128(o, _mm_unpacklo_epi16(bgLow, rxLow));
            _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLow, rxLow));
            _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHigh, rxHigh));
            _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHigh, rxHigh));
        }
    }
    if (x < g.width) BgrxLinesC(Tail(g, x, 4), t);
}

}  // namespace quil::convert
#endif
