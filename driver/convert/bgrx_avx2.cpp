// YUV 4:2:0 lines to BGRx with AVX2: the shared RGB kernel, its bytes
// interleaved four to a pixel with an opaque X.
#include "driver/convert/bgrx.h"

#if defined(__x86_64__) || defined(__i386__)
#include "driver/convert/simd_common.h"

namespace quil::convert {

void SIMD_YUV12ToBGRX(const LineGroup& g, const ConverterTables& t)
{
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    const int x = YuvToRgb16(g, [opaque](BYTE* dst, int at, __m128i b8, __m128i g8, __m128i r8) {
        const __m128i bgLow = _mm_unpacklo_epi8(b8, g8), bgHigh = _mm_unpackhi_epi8(b8, g8);
        const __m128i rxLow = _mm_unpacklo_epi8(r8, opaque), rxHigh = _mm_unpackhi_epi8(r8, opaque);
        __m128i* o = reinterpret_cast<__m128i*>(dst + 4 * at);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(bgLow, rxLow));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLow, rxLow));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHigh, rxHigh));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHigh, rxHigh));
    });
    if (x < g.width) BgrxLinesC(Tail(g, x, 4), t);
}

}  // namespace quil::convert
#endif
