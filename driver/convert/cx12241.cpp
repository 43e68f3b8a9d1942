// YUV 4:2:0 lines to RGB24 with AVX2: the shared RGB kernel, its bytes
// interleaved three to a pixel.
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
constexpr Masks MakeMasks()
{
    Masks s{};
    for (int chunk = 0; chunk < 3; ++chunk) {
        for (int channel = 0; channel < 3; ++channel) {
            for (int i = 0; i < 16; ++i) {
                const int g = 16 * chunk + i;
                s.m[chunk][channel][i] =
                    g % 3 == channel ? static_cast<signed char>(g / 3) : static_cast<signed char>(-128);
            }
        }
    }
    return s;
}
constexpr Masks kMasks = MakeMasks();

inline __m128i Mask(int chunk, int channel)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks.m[chunk][channel]));
}

}  // namespace

void SIMD_YUV12ToRGB24(const LineGroup& g, const ConverterTables& t)
{
    const __m128i m00 = Mask(0, 0), m01 = Mask(0, 1), m02 = Mask(0, 2), m10 = Mask(1, 0), m11 = Mask(1, 1),
                  m12 = Mask(1, 2), m20 = Mask(2, 0), m21 = Mask(2, 1), m22 = Mask(2, 2);
    const int x = YuvToRgb16(g, [&](BYTE* dst, int at, __m128i b8, __m128i g8, __m128i r8) {
        __m128i* o = reinterpret_cast<__m128i*>(dst + 3 * at);
        _mm_storeu_si128(o, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b8, m00), _mm_shuffle_epi8(g8, m01)),
                                         _mm_shuffle_epi8(r8, m02)));
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b8, m10), _mm_shuffle_epi8(g8, m11)),
                                             _mm_shuffle_epi8(r8, m12)));
        _mm_storeu_si128(o + 2, _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b8, m20), _mm_shuffle_epi8(g8, m21)),
                                             _mm_shuffle_epi8(r8, m22)));
    });
    if (x < g.width) Rgb24LinesC(Tail(g, x, 3), t);
}

}  // namespace quil::convert
#endif
