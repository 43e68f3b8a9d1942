// Inverse DCT of the decoder: the accurate integer transform (Loeffler,
// Ligtenberg and Moschytz, 13-bit constants) in a plain path and in SIMD
// paths (SSE2; AVX2 where the processor has it) that give the same bytes.
//
// Input: blocks of 64 dequantised coefficients, natural (row-major) order,
// 16-bit. Output: 8 x 8 samples per block, level-shifted by 128 and clamped
// to 0-255, written at dst[i] with line length stride[i].
//
// The transform is defined so that every path computes the same integers
// for every input, valid or not: the first (column) pass works in 32-bit
// arithmetic on 16-bit inputs, rounds away 11 bits and saturates to 16 bits;
// the second (row) pass does the same, rounds away 18 bits, adds 128 and
// clamps. For coefficients a real encoder produces no saturation happens and
// the result is the textbook accurate integer transform.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace quil {

enum class IdctPath { Plain, Sse2, Avx2 };

using IdctBlocksFn = void (*)(const std::int16_t* blocks, int count, BYTE* const* dst, const int* stride);

// The fastest path this processor runs.
IdctPath BestIdctPath();
// Whether this processor runs `path`.
bool IdctPathAvailable(IdctPath path);
// The routine of `path`; the plain one when the processor lacks it.
IdctBlocksFn IdctRoutine(IdctPath path);

// Plain path, one block.
void IDctIntnoMMX(const std::int16_t* coef, BYTE* out, int stride);
void IdctBlocksPlain(const std::int16_t* blocks, int count, BYTE* const* dst, const int* stride);
#if defined(__x86_64__) || defined(__i386__)
void IdctBlocksSse2(const std::int16_t* blocks, int count, BYTE* const* dst, const int* stride);
void IdctBlocksAvx2(const std::int16_t* blocks, int count, BYTE* const* dst, const int* stride);
#endif

// Output of a block whose AC coefficients are all zero: every sample has
// this value, the same one the full transform gives.
inline BYTE IdctDcOnlyValue(std::int16_t dc)
{
    int ws = dc * 4;
    ws = ws > 32767 ? 32767 : (ws < -32768 ? -32768 : ws);
    int v = ((ws + 16) >> 5) + 128;
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace quil
