// YUY2 lines with AVX2, 32 pixels a step across all the group's lines: the
// chroma interleave is done once for the lines that share it. The four
// lines of a doubled field pair (a, mean a b, b, mean b c), the 640 x 480
// format's every group but the last, load and reorder their three source
// lines once a step.
#include "driver/convert/convert_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include "driver/convert/simd_common.h"

namespace quil::convert {
namespace {

inline __m256i Load32(const BYTE* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// floor((a + b) / 2): the rounded-up mean less the bit it rounded.
inline __m256i Mean32(__m256i a, __m256i b)
{
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

inline void Store32(BYTE* dst, __m256i y, __m256i uv)
{
    const __m256i lo = _mm256_unpacklo_epi8(y, uv);  // pixels 0-7 | 16-23
    const __m256i hi = _mm256_unpackhi_epi8(y, uv);  // pixels 8-15 | 24-31
    __m256i* o = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(o, _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
}

// Luminance in the order the in-lane unpacks need to give pixels 0-15 in
// the low half and 16-31 in the high: 0-7, 16-23 | 8-15, 24-31.
inline __m256i LoadOrdered32(const BYTE* p) { return _mm256_permute4x64_epi64(Load32(p), 0xD8); }

inline void StoreOrdered32(BYTE* dst, __m256i y, __m256i uv)
{
    __m256i* o = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(o, _mm256_unpacklo_epi8(y, uv));
    _mm256_storeu_si256(o + 1, _mm256_unpackhi_epi8(y, uv));
}

// The chroma of 32 pixels in the order of LoadOrdered32.
inline __m256i OrderedChroma32(const LineGroup& g, int x)
{
    const __m128i cu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.u + x / 2));
    const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.v + x / 2));
    const __m128i low = _mm_unpacklo_epi8(cu, cv), high = _mm_unpackhi_epi8(cu, cv);
    return _mm256_set_m128i(_mm_unpackhi_epi64(low, high), _mm_unpacklo_epi64(low, high));
}

inline __m256i Chroma32(const LineGroup& g, int x)
{
    const __m128i cu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.u + x / 2));
    const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.v + x / 2));
    return _mm256_set_m128i(_mm_unpackhi_epi8(cu, cv), _mm_unpacklo_epi8(cu, cv));
}

bool IsDoubledPair(const LineGroup& g)
{
    const LumaLine* l = g.luma;
    return g.lines == 4 && !l[0].b && l[1].a == l[0].a && l[1].b && l[2].a == l[1].b && !l[2].b && l[3].a == l[2].a &&
           l[3].b;
}

}  // namespace

void SIMD_YUV12ToYUY2(const LineGroup& g, const ConverterTables& t)
{
    int x = 0;
    if (IsDoubledPair(g)) {
        const BYTE *a = g.luma[0].a, *b = g.luma[2].a, *c = g.luma[3].b;
        for (; x + 32 <= g.width; x += 32) {
            // The byte means commute with the reordering, so each source
            // line is reordered once for the two or three lines it makes.
            const __m256i uv = OrderedChroma32(g, x);
            const __m256i ya = LoadOrdered32(a + x), yb = LoadOrdered32(b + x), yc = LoadOrdered32(c + x);
            StoreOrdered32(g.dst[0] + 2 * x, ya, uv);
            StoreOrdered32(g.dst[1] + 2 * x, Mean32(ya, yb), uv);
            StoreOrdered32(g.dst[2] + 2 * x, yb, uv);
            StoreOrdered32(g.dst[3] + 2 * x, Mean32(yb, yc), uv);
        }
    } else {
        for (; x + 32 <= g.width; x += 32) {
            const __m256i uv = Chroma32(g, x);
            for (int i = 0; i < g.lines; ++i) {
                const LumaLine& l = g.luma[i];
                Store32(g.dst[i] + 2 * x, l.b ? Mean32(Load32(l.a + x), Load32(l.b + x)) : Load32(l.a + x), uv);
            }
        }
    }
    if (x < g.width) Yuy2LinesC(Tail(g, x, 2), t);
}

}  // namespace quil::convert
#endif
