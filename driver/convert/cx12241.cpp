// YUV 4:2:0 lines to RGB24 with AVX2, 16 pixels a step, the chroma terms
// shared by the group's lines. Computes the plain path's table sums
// exactly: each table term is floor(k * c / 1024), which the high half of
// the 16-bit product of (k << 6) and c gives.
#include "driver/convert/convert_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include "driver/convert/simd_common.h"

namespace quil::convert {
namespace {

// Byte shuffles that interleave 16 B, 16 G and 16 R bytes into 48 bytes.
// Plain arrays: this file is built for AVX2, and no library template
// instantiated here may be shared with code that runs without it.
struct Masks {
    signed char m[3][3][16] = {};  // [chunk][channel]
};
constexpr Masks MakeMasks() {
    Masks s{};
    for (int chunk = 0; chunk < 3; ++chunk) {
        for (int channel = 0; channel < 3; ++channel) {
            for (int i = 0; i < 16; ++i) {
                const int g = 16 * chunk + i;
                s.m[chunk][channel][i] = g % 3 == channel ? static_cast<signed char>(g / 3) : static_cast<signed char>(-128);
            }
        }
    }
    return s;
}
constexpr Masks kMasks = MakeMasks();

inline __m128i Mask(int chunk, int channel) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks.m[chunk][channel]));
}

inline __m128i ToBytes(__m256i v) {
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

}  // namespace

void SIMD_YUV12ToRGB24(const LineGroup& g, const ConverterTables& t) {
    const __m256i k16 = _mm256_set1_epi16(16), k128 = _mm256_set1_epi16(128);
    const __m256i kY = _mm256_set1_epi16(1192), kCbB = _mm256_set1_epi16(2065), kCbG = _mm256_set1_epi16(401),
                  kCrG = _mm256_set1_epi16(833), kCrR = _mm256_set1_epi16(1634);
    const __m128i m00 = Mask(0, 0), m01 = Mask(0, 1), m02 = Mask(0, 2), m10 = Mask(1, 0), m11 = Mask(1, 1),
                  m12 = Mask(1, 2), m20 = Mask(2, 0), m21 = Mask(2, 1), m22 = Mask(2, 2);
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
            const __m128i b8 = ToBytes(_mm256_add_epi16(luma, bTerm));
            const __m128i g8 = ToBytes(_mm256_sub_epi16(luma, gTerm));
            const __m128i r8 = ToBytes(_mm256_add_epi16(luma, rTerm));
            __m128i* o = reinterpret_cast<__m128i*>(g.dst[i] + 3 * x);
            _mm_storeu_si128(o, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b8, m00), _mm_shuffle_epi8(g8, m01)),
                                             _mm_shuffle_epi8(r8, m02)));
            _mm_storeu_si128(o + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b8, m10), _mm_shuffle_epi8(g8, m11)),
                                                 _mm_shuffle_epi8(r8, m12)));
            _mm_storeu_si128(o + 2, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b8, m20), _mm_shuffle_epi8(g8, m21)),
                                                 _mm_shuffle_epi8(r8, m22)));
        }
    }
    if (x < g.width) Rgb24LinesC(Tail(g, x, 3), t);
}

}  // namespace quil::convert
#endif
