// Plain path of the inverse DCT. Written as the linear combinations the
// SIMD paths compute with multiply-add pairs, so the paths agree exactly;
// with 16-bit inputs no 32-bit intermediate overflows.
#include "driver/jpeg/jidct.h"
#include "driver/jpeg/jidct_constants.h"

#include <algorithm>
#include <cstring>

namespace quil {
namespace {

using namespace idct;

inline std::int16_t Saturate16(std::int32_t v)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

// One 8-point transform; x are the inputs, out the unscaled 32-bit results.
inline void Transform8(const std::int32_t x[8], std::int32_t out[8])
{
    const std::int32_t t0 = (x[0] + x[4]) * kOne;
    const std::int32_t t1 = (x[0] - x[4]) * kOne;
    const std::int32_t t2 = x[2] * kE2a + x[6] * kE2b;
    const std::int32_t t3 = x[2] * kE3a + x[6] * kE3b;
    const std::int32_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;
    // Odd part, in terms of x7, x5, x3, x1.
    const std::int32_t o0 = x[7] * kO0[0] + x[5] * kO0[1] + x[3] * kO0[2] + x[1] * kO0[3];
    const std::int32_t o1 = x[7] * kO1[0] + x[5] * kO1[1] + x[3] * kO1[2] + x[1] * kO1[3];
    const std::int32_t o2 = x[7] * kO2[0] + x[5] * kO2[1] + x[3] * kO2[2] + x[1] * kO2[3];
    const std::int32_t o3 = x[7] * kO3[0] + x[5] * kO3[1] + x[3] * kO3[2] + x[1] * kO3[3];
    out[0] = e10 + o3;
    out[7] = e10 - o3;
    out[1] = e11 + o2;
    out[6] = e11 - o2;
    out[2] = e12 + o1;
    out[5] = e12 - o1;
    out[3] = e13 + o0;
    out[4] = e13 - o0;
}

}  // namespace

void IDctIntnoMMX(const std::int16_t* coef, BYTE* out, int stride)
{
    std::int16_t ws[64];
    for (int c = 0; c < 8; ++c) {
        const std::int16_t* col = coef + c;
        bool acZero = true;
        for (int r = 1; r < 8; ++r) acZero = acZero && col[8 * r] == 0;
        if (acZero) {
            // Short path: the full transform of a lone DC term is DC << 2.
            const std::int16_t v = Saturate16(col[0] * (1 << kPass1Bits));
            for (int r = 0; r < 8; ++r) ws[8 * r + c] = v;
            continue;
        }
        std::int32_t x[8], y[8];
        for (int r = 0; r < 8; ++r) x[r] = col[8 * r];
        Transform8(x, y);
        for (int r = 0; r < 8; ++r) ws[8 * r + c] = Saturate16((y[r] + kPass1Round) >> kPass1Shift);
    }
    for (int r = 0; r < 8; ++r) {
        const std::int16_t* row = ws + 8 * r;
        BYTE* o = out + static_cast<std::ptrdiff_t>(r) * stride;
        std::int32_t x[8], y[8];
        for (int c = 0; c < 8; ++c) x[c] = row[c];
        Transform8(x, y);
        for (int c = 0; c < 8; ++c) {
            const std::int32_t v = ((y[c] + kPass2Round) >> kPass2Shift) + 128;
            o[c] = static_cast<BYTE>(std::clamp<std::int32_t>(v, 0, 255));
        }
    }
}

void IdctBlocksPlain(const std::int16_t* blocks, int count, BYTE* const* dst, const int* stride)
{
    for (int i = 0; i < count; ++i) IDctIntnoMMX(blocks + 64 * i, dst[i], stride[i]);
}

}  // namespace quil
