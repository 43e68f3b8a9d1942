// Constants of the accurate integer inverse DCT, scaled by 2^13, and the
// linear combinations its odd part reduces to.
#pragma once

#include <cstdint>

namespace quil::idct {

inline constexpr int kConstBits = 13;
inline constexpr int kPass1Bits = 2;
inline constexpr int kPass1Shift = kConstBits - kPass1Bits;
inline constexpr int kPass2Shift = kConstBits + kPass1Bits + 3;
inline constexpr std::int32_t kPass1Round = 1 << (kPass1Shift - 1);
inline constexpr std::int32_t kPass2Round = 1 << (kPass2Shift - 1);
inline constexpr std::int32_t kOne = 1 << kConstBits;

inline constexpr std::int32_t c0298 = 2446;   // 0.298631336
inline constexpr std::int32_t c0390 = 3196;   // 0.390180644
inline constexpr std::int32_t c0541 = 4433;   // 0.541196100
inline constexpr std::int32_t c0765 = 6270;   // 0.765366865
inline constexpr std::int32_t c0899 = 7373;   // 0.899976223
inline constexpr std::int32_t c1175 = 9633;   // 1.175875602
inline constexpr std::int32_t c1501 = 12299;  // 1.501321110
inline constexpr std::int32_t c1847 = 15137;  // 1.847759065
inline constexpr std::int32_t c1961 = 16069;  // 1.961570560
inline constexpr std::int32_t c2053 = 16819;  // 2.053119869
inline constexpr std::int32_t c2562 = 20995;  // 2.562915447
inline constexpr std::int32_t c3072 = 25172;  // 3.072711026

// Even part: t2 = x2 * kE2a + x6 * kE2b, t3 = x2 * kE3a + x6 * kE3b.
inline constexpr std::int32_t kE2a = c0541;
inline constexpr std::int32_t kE2b = c0541 - c1847;
inline constexpr std::int32_t kE3a = c0541 + c0765;
inline constexpr std::int32_t kE3b = c0541;

// Odd part: each output as weights of (x7, x5, x3, x1). The rotation
// z5 = (z3 + z4) * c1175 is folded into every weight.
inline constexpr std::int32_t kO0[4] = {c0298 - c0899 - c1961 + c1175, c1175, c1175 - c1961, c1175 - c0899};
inline constexpr std::int32_t kO1[4] = {c1175, c2053 - c2562 - c0390 + c1175, c1175 - c2562, c1175 - c0390};
inline constexpr std::int32_t kO2[4] = {c1175 - c1961, c1175 - c2562, c3072 - c2562 - c1961 + c1175, c1175};
inline constexpr std::int32_t kO3[4] = {c1175 - c0899, c1175 - c0390, c1175, c1501 - c0899 - c0390 + c1175};

}  // namespace quil::idct
