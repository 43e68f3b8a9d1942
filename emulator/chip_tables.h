// Facts of the capture chip the emulated box models for itself: the zigzag
// order of its compressor, the typical Huffman tables (JPEG Annex K.3) it
// codes with, and the twelve pairs of quantisation tables the chip is run
// with, one per quality index. The driver holds the same facts for its own
// side; a test keeps the two copies in step, so a wrong table on one side
// shows up instead of being mirrored on the other.
#pragma once

#include <array>
#include <cstdint>

namespace quil::emu {

// Natural (row-major) position of each zigzag position.
extern const std::array<std::uint8_t, 64> kChipZigzagToNatural;

// One typical Huffman table: the count of codes of each length 1-16, then
// the symbols in code order.
struct ChipHuffmanTable {
    std::array<std::uint8_t, 16> counts;
    const std::uint8_t* symbols;
    int symbolCount;
};

extern const ChipHuffmanTable kChipDcLuminance;
extern const ChipHuffmanTable kChipAcLuminance;
extern const ChipHuffmanTable kChipDcChrominance;
extern const ChipHuffmanTable kChipAcChrominance;

inline constexpr int kChipQualityIndexCount = 12;

// Natural-order quantisation tables of one quality index.
struct ChipQuantPair {
    std::array<std::uint8_t, 64> luma;
    std::array<std::uint8_t, 64> chroma;
};

// The pair of quality index 0-11 (limited to that range).
const ChipQuantPair& ChipQuantTables(int qualityIndex);

// The values registers 64-127 hold for a quality index: register 64 + i has
// coefficient 2i in its low byte and 2i + 1 in its high byte, luminance in
// 64-95, chrominance in 96-127.
std::array<std::uint16_t, 64> ChipQuantRegisters(int qualityIndex);

}  // namespace quil::emu
