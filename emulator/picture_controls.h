// What the video decoder's picture controls do to the picture it sends on:
// brightness adds to the luminance, contrast scales it, saturation scales
// the colour difference signals and hue turns their phase, as a video
// decoder's proc-amp does. The gains are the registers read as signed
// numbers in 64ths (contrast and saturation) and the hue register in
// 128ths of half a turn; the test card is the picture at the default
// registers, so other values scale from those.
#pragma once

#include "emulator/chips.h"
#include "emulator/test_card.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace quil::emu {

class PictureControls {
public:
    explicit PictureControls(const DecoderPicture& registers);

    const DecoderPicture& Registers() const { return m_registers; }
    // At the default registers the picture stays as it is.
    bool IsNeutral() const { return m_neutral; }
    std::uint8_t Luma(std::uint8_t y) const { return m_luma[y]; }
    // U and V of a colour after saturation and hue.
    std::pair<std::uint8_t, std::uint8_t> Chroma(std::uint8_t u, std::uint8_t v) const
    {
        const std::uint16_t uv = m_chroma[static_cast<std::size_t>(u) << 8 | v];
        return {static_cast<std::uint8_t>(uv >> 8), static_cast<std::uint8_t>(uv & 0xFF)};
    }
    void Apply(YuvPicture& picture) const;

private:
    DecoderPicture m_registers;
    bool m_neutral = true;
    std::array<std::uint8_t, 256> m_luma{};
    // (U << 8 | V) -> (U' << 8 | V'): built once per setting, so a frame
    // costs one look-up per colour sample pair.
    std::vector<std::uint16_t> m_chroma;
};

}  // namespace quil::emu
