// The capture chip's compressor: baseline JPEG of three planes, quantised
// with the tables in the chip's registers and coded with the standard
// Huffman tables, sent without either table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quil::emu {

// Natural-order quantisation tables.
struct QuantTables {
    std::array<std::uint8_t, 64> luma{};
    std::array<std::uint8_t, 64> chroma{};
};

// Tables from registers 64-127: 64-95 luminance, 96-127 chrominance,
// register 64 + i holding coefficient 2i in its low byte, 2i + 1 in its high.
QuantTables QuantTablesFromRegisters(const std::array<std::uint16_t, 64>& registers);

struct PlanesView {
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
    int width = 0;  // even
    int lines = 0;
    bool chroma422 = false;  // chroma planes width/2 x lines; else width/2 x lines/2
};

// SOI, SOF0, optional DRI, SOS, entropy-coded data (with RSTn when
// `restartInterval` > 0), EOI. Components 1, 2, 3; luminance sampled 2x2
// (2x1 for 4:2:2).
std::vector<std::uint8_t> EncodeTablelessJpeg(const PlanesView& planes, const QuantTables& tables,
                                              int restartInterval = 0);

}  // namespace quil::emu
