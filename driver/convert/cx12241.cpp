// YUV 4:2:0 lines to RGB24 with AVX2, 16 pixels a step. Computes the plain
// path's table sums exactly: each table term is floor(k * c / 1024), which
// the high half of a 16-bit product of (k << 6) and c gives.
#include "driver/convert/convert_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <array>

namespace quil::convert {
namespace {

// Byte shuffles that interleave 16 B, 16 G and 16 R bytes into 48 bytes.
struct Masks {
    alignas(16) std::array<std::array<std::array<signed char, 16>, 3>, 3> m{};  // [chunk][channel]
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
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks.m[chunk][channel].data()));
}

// Eight chroma samples, each doubled, as 16 lanes.
inline __m256i Chroma16(const BYTE* c) {
    const __m128i c16 = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)));
    return _mm256_set_m128i(_mm_unpackhi_epi16(c16, c16), _mm_unpacklo_epi16(c16, c16));
}

inline __m128i ToBytes(__m256i v) {
    return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

}  // namespace

void SIMD_YUV12ToRGB24(const BYTE* y, const BYTE* u, const BYTE* v, BYTE* dst, int width, const ConverterTables& t) {
    const __m256i k16 = _mm256_set1_epi16(16), k128 = _mm256_set1_epi16(128);
    const __m256i kY = _mm256_set1_epi16(1192), kCbB = _mm256_set1_epi16(2065), kCbG = _mm256_set1_epi16(401),
                  kCrG = _mm256_set1_epi16(833), kCrR = _mm256_set1_epi16(1634);
    const __m128i m[3][3] = {{Mask(0, 0), Mask(0, 1), Mask(0, 2)},
                             {Mask(1, 0), Mask(1, 1), Mask(1, 2)},
                             {Mask(2, 0), Mask(2, 1), Mask(2, 2)}};
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i yy = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)));
        const __m256i cb = _mm256_slli_epi16(_mm256_sub_epi16(Chroma16(u + x / 2), k128), 6);
        const __m256i cr = _mm256_slli_epi16(_mm256_sub_epi16(Chroma16(v + x / 2), k128), 6);
        const __m256i luma = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(yy, k16), 6), kY);
        const __m256i b = _mm256_add_epi16(luma, _mm256_mulhi_epi16(cb, kCbB));
        const __m256i g = _mm256_sub_epi16(_mm256_sub_epi16(luma, _mm256_mulhi_epi16(cb, kCbG)), _mm256_mulhi_epi16(cr, kCrG));
        const __m256i r = _mm256_add_epi16(luma, _mm256_mulhi_epi16(cr, kCrR));
        const __m128i b8 = ToBytes(b), g8 = ToBytes(g), r8 = ToBytes(r);
        BYTE* o = dst + 3 * x;
        for (int chunk = 0; chunk < 3; ++chunk) {
            const __m128i out = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b8, m[chunk][0]), _mm_shuffle_epi8(g8, m[chunk][1])),
                                             _mm_shuffle_epi8(r8, m[chunk][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * chunk), out);
        }
    }
    if (x < width) Rgb24RowC(y + x, u + x / 2, v + x / 2, dst + 3 * x, width - x, t);
}

}  // namespace quil::convert
#endif
