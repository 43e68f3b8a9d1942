// AVX2 path of the inverse DCT: two blocks per pass, one in each 128-bit
// half. Compiled with AVX2 enabled; called only when the processor has it.
#include "driver/jpeg/jidct.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "driver/jpeg/jidct_kernel.h"

namespace quil {
namespace {

// Turns 8x8 blocks of 16-bit coefficients into bytes, two blocks per pass, each with its own
// destination and stride. The struct hands IdctKernel the 256-bit instructions under the same
// names the SSE2 struct uses, and IdctBlocksAvx2 loads the rows, runs the kernel and stores the
// result. The unpack and pack instructions work inside each 128-bit half, so the two blocks do not
// mix on the way.
struct Avx2 {
    using Reg = __m256i;
    static Reg Set32(unsigned v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static Reg UnpackLo16(Reg a, Reg b) { return _mm256_unpacklo_epi16(a, b); }
    static Reg UnpackHi16(Reg a, Reg b) { return _mm256_unpackhi_epi16(a, b); }
    static Reg UnpackLo32(Reg a, Reg b) { return _mm256_unpacklo_epi32(a, b); }
    static Reg UnpackHi32(Reg a, Reg b) { return _mm256_unpackhi_epi32(a, b); }
    static Reg UnpackLo64(Reg a, Reg b) { return _mm256_unpacklo_epi64(a, b); }
    static Reg UnpackHi64(Reg a, Reg b) { return _mm256_unpackhi_epi64(a, b); }
    static Reg Madd(Reg a, Reg b) { return _mm256_madd_epi16(a, b); }
    static Reg Add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    static Reg Sub32(Reg a, Reg b) { return _mm256_sub_epi32(a, b); }
    template <int S>
    static Reg Sra32(Reg a)
    {
        return _mm256_srai_epi32(a, S);
    }
    static Reg Packs32(Reg a, Reg b) { return _mm256_packs_epi32(a, b); }
};

inline void Store8(BYTE* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

void IdctBlocksAvx2(const std::int16_t* blocks, int count, BYTE* const* dst, const int* stride)
{
    int i = 0;
    for (; i + 1 < count; i += 2) {
        const std::int16_t* a = blocks + 64 * i;
        const std::int16_t* b = a + 64;
        // Row r of block a fills the low half of x[r], row r of block b the high half. The loads
        // are unaligned, so blocks needs no special alignment.
        __m256i x[8];
        for (int r = 0; r < 8; ++r) {
            x[r] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8 * r))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8 * r)), 1);
        }
        IdctKernel<Avx2>::Run(x);
        BYTE* outA = dst[i];
        BYTE* outB = dst[i + 1];
        const std::ptrdiff_t sa = stride[i], sb = stride[i + 1];
        for (int r = 0; r < 8; r += 2) {
            // Clamps to 0-255: 300 becomes 255, -5 becomes 0. In each half, row r lands in the
            // lower eight bytes and row r + 1 in the upper eight.
            const __m256i bytes = _mm256_packus_epi16(x[r], x[r + 1]);
            const __m128i lo = _mm256_castsi256_si128(bytes);
            const __m128i hi = _mm256_extracti128_si256(bytes, 1);
            Store8(outA + r * sa, lo);
            Store8(outA + (r + 1) * sa, _mm_unpackhi_epi64(lo, lo));
            Store8(outB + r * sb, hi);
            Store8(outB + (r + 1) * sb, _mm_unpackhi_epi64(hi, hi));
        }
    }
    // With count 5 the loop ends at i = 4 and block 4 goes to SSE2; an even count leaves nothing.
    if (i < count) IdctBlocksSse2(blocks + 64 * i, count - i, dst + i, stride + i);
}

}  // namespace quil
#endif
