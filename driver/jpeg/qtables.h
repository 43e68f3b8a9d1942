// The tables the capture chip compresses with, shared by the decoder, the
// frame path that inserts them into HJPG output and the chip register loader.
//
// Quantisation tables: twelve quality indexes 0-11. Each index is a pair of
// complete DQT segments, 138 bytes: FF DB 00 43 00 + 64 luminance values,
// FF DB 00 43 01 + 64 chrominance values, both in zigzag order with 8-bit
// precision. Index i starts at byte 138 * i of kQuantizationTables.
//
// Huffman block: 432 bytes, four complete DHT segments with the typical
// tables of the JPEG standard (Annex K.3): DC luminance (class 0, id 0),
// AC luminance (class 1, id 0), DC chrominance (class 0, id 1), AC
// chrominance (class 1, id 1); 33, 183, 33 and 183 bytes.
#pragma once

#include "platform/types.h"

#include <array>
#include <cstddef>

namespace quil {

inline constexpr int kQualityIndexCount = 12;
inline constexpr std::size_t kDqtPairSize = 138;
inline constexpr std::size_t kHuffmanBlockSize = 432;

// Natural (row-major) position of each zigzag position.
// clang-format off
inline constexpr std::array<BYTE, 64> kZigzagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// clang-format on

extern const std::array<BYTE, kDqtPairSize * kQualityIndexCount> kQuantizationTables;
extern const std::array<BYTE, kHuffmanBlockSize> kHuffmanTableBlock;

// The highest quality one of the twelve pairs serves (index 11).
inline constexpr long kHighestQuality = 2000L * kQualityIndexCount - 1;

// Quality 0-23999 to quality index 0-11: 4 for 10000, else quality / 2000.
// Anything beyond the twelve pairs is limited to 11, a negative quality to 0.
int QualityIndexFromQuality(long quality);

// The 138-byte DQT pair of `index` (0-11; limited to that range).
const BYTE* QuantizationPair(int index);

// Copies all twelve pairs (138 * 12 bytes) to `out`.
void InitQuantizationTable(BYTE* out);
// Copies the 432-byte Huffman block to `out`.
void InitHuffmanTable(BYTE* out);

// The values chip registers 64-127 receive for `index`: registers 64-95 the
// luminance table, 96-127 the chrominance table, in natural order, register
// 64 + i holding coefficient 2i + 1 in its high byte and 2i in its low byte.
std::array<WORD, 64> QuantizationRegisterValues(int index);

}  // namespace quil
