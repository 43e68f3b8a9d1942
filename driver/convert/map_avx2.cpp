// YUY2 lines with AVX2, 32 pixels a step, one line at a time (the chroma
// interleave is too cheap to share, and one output stream at a time keeps
// the stores sequential).
#include "driver/convert/convert_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include "driver/convert/simd_common.h"

namespace quil::convert {
namespace {

template <bool Mean>
void Yuy2Line(const LumaLine& l, const BYTE* u, const BYTE* v, BYTE* dst, int width) {
    for (int x = 0; x + 32 <= width; x += 32) {
        const __m128i cu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2));
        const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2));
        const __m256i uv = _mm256_set_m128i(_mm_unpackhi_epi8(cu, cv), _mm_unpacklo_epi8(cu, cv));
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.a + x));
        if constexpr (Mean) {
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.b + x));
            const __m256i half = _mm256_and_si256(_mm256_srli_epi16(_mm256_xor_si256(y, b), 1), _mm256_set1_epi8(0x7F));
            y = _mm256_add_epi8(_mm256_and_si256(y, b), half);
        }
        const __m256i lo = _mm256_unpacklo_epi8(y, uv);  // pixels 0-7 | 16-23
        const __m256i hi = _mm256_unpackhi_epi8(y, uv);  // pixels 8-15 | 24-31
        __m256i* o = reinterpret_cast<__m256i*>(dst + 2 * x);
        _mm256_storeu_si256(o, _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
}

}  // namespace

void SIMD_YUV12ToYUY2(const LineGroup& g, const ConverterTables& t) {
    const int simdWidth = g.width & ~31;
    for (int i = 0; i < g.lines; ++i) {
        if (g.luma[i].b) {
            Yuy2Line<true>(g.luma[i], g.u, g.v, g.dst[i], simdWidth);
        } else {
            Yuy2Line<false>(g.luma[i], g.u, g.v, g.dst[i], simdWidth);
        }
    }
    if (simdWidth < g.width) Yuy2LinesC(Tail(g, simdWidth, 2), t);
}

}  // namespace quil::convert
#endif
