// SSE2 path of the inverse DCT: one block at a time, a register per row.
#include "driver/jpeg/jidct.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include <cstring>

#include "driver/jpeg/jidct_kernel.h"

namespace quil {
namespace {

// Turns 8x8 blocks of 16-bit coefficients into bytes, one block per pass, and also finishes the
// odd block of the AVX2 path. The struct supplies the 128-bit instructions for IdctKernel, while
// IdctBlocksSse2 loads eight rows, runs the kernel in place on them and stores eight rows at the
// block's own stride. A count of zero touches nothing.
struct Sse2 {
    using Reg = __m128i;
    static Reg Set32(unsigned v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static Reg UnpackLo16(Reg a, Reg b) { return _mm_unpacklo_epi16(a, b); }
    static Reg UnpackHi16(Reg a, Reg b) { return _mm_unpackhi_epi16(a, b); }
    static Reg UnpackLo32(Reg a, Reg b) { return _mm_unpacklo_epi32(a, b); }
    static Reg UnpackHi32(Reg a, Reg b) { return _mm_unpackhi_epi32(a, b); }
    static Reg UnpackLo64(Reg a, Reg b) { return _mm_unpacklo_epi64(a, b); }
    static Reg UnpackHi64(Reg a, Reg b) { return _mm_unpackhi_epi64(a, b); }
    static Reg Madd(Reg a, Reg b) { return _mm_madd_epi16(a, b); }
    static Reg Add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    static Reg Sub32(Reg a, Reg b) { return _mm_sub_epi32(a, b); }
    template <int S>
    static Reg Sra32(Reg a)
    {
        return _mm_srai_epi32(a, S);
    }
    static Reg Packs32(Reg a, Reg b) { return _mm_packs_epi32(a, b); }
};

}  // namespace

void IdctBlocksSse2(const std::int16_t* blocks, int count, BYTE* const* dst, const int* stride)
{
    for (int i = 0; i < count; ++i) {
        const std::int16_t* in = blocks + 64 * i;
        __m128i x[8];
        for (int r = 0; r < 8; ++r) x[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * r));
        IdctKernel<Sse2>::Run(x);
        BYTE* out = dst[i];
        for (int r = 0; r < 8; r += 2) {
            // Two rows of 16-bit values become sixteen bytes, clamped to 0-255. No 128 is added
            // here, so x must already include it after Run.
            const __m128i bytes = _mm_packus_epi16(x[r], x[r + 1]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<std::ptrdiff_t>(r) * stride[i]), bytes);
            // The store writes just the low eight bytes, leaving columns beside the block alone,
            // so row r + 1 is first moved down from the upper half.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<std::ptrdiff_t>(r + 1) * stride[i]),
                             _mm_unpackhi_epi64(bytes, bytes));
        }
    }
}

}  // namespace quil
#endif
