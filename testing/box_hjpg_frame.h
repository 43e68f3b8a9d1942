// An HJPG frame as the driver hands it on: the emulated box's scan with its
// quantisation and Huffman tables put in front, for tests and fuzz targets
// that need a frame known to be good.
#pragma once

#include "driver/jpeg/qtables.h"
#include "emulator/box.h"
#include "emulator/picture_stream.h"

#include <cstdint>
#include <vector>

namespace quil::test {

// The emulated box's frame of `width` x `lines` at `quality`, with its
// quantisation and Huffman tables inserted after SOI.
inline std::vector<std::uint8_t> BoxHjpgFrame(int width, int lines, int quality, std::uint64_t number)
{
    emu::Box box;
    emu::PictureStream stream(box);
    box.PokeRegister(48, static_cast<std::uint16_t>(width));
    box.PokeRegister(49, static_cast<std::uint16_t>(lines));
    box.PokeRegister(22, 0x0001);  // 4:2:0
    const auto registers = QuantizationRegisterValues(quality);
    for (int i = 0; i < 64; ++i) box.PokeRegister(64 + i, registers[static_cast<std::size_t>(i)]);
    const auto frame = stream.CompressFrame(number);
    std::vector<std::uint8_t> hjpg(frame.begin(), frame.begin() + 2);
    const BYTE* pair = QuantizationPair(quality);
    hjpg.insert(hjpg.end(), pair, pair + kDqtPairSize);
    hjpg.insert(hjpg.end(), kHuffmanTableBlock.begin(), kHuffmanTableBlock.end());
    hjpg.insert(hjpg.end(), frame.begin() + 2, frame.end());
    return hjpg;
}

}  // namespace quil::test
