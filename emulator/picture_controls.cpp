/*
 * Turns the decoder's picture registers into look-up tables once, in the constructor, and Apply
 * then replaces the samples of a picture through them. At the default registers the tables are not
 * filled and Apply returns at once, so Luma and Chroma may be used only when IsNeutral is false.
 */
#include "emulator/picture_controls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quil::emu {

namespace {

constexpr int kBlack = 16;

double SignedRegister(std::uint8_t value) { return static_cast<double>(static_cast<std::int8_t>(value)); }

// Out-of-range results stop at 0 or 255 instead of wrapping round.
std::uint8_t Clamp(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

}  // namespace

PictureControls::PictureControls(const DecoderPicture& registers) : m_registers(registers)
{
    const DecoderPicture defaults;
    m_neutral = registers == defaults;
    if (m_neutral) return;
    const double contrast = SignedRegister(registers.contrast) / SignedRegister(defaults.contrast);
    const double brightness = static_cast<double>(registers.brightness) - static_cast<double>(defaults.brightness);
    // Contrast turns about black, so level 16 stays put: at a ratio of 1.5 and unchanged
    // brightness, 116 becomes 16 + 100 x 1.5 = 166.
    for (int y = 0; y < 256; ++y)
        m_luma[static_cast<std::size_t>(y)] = Clamp(kBlack + (y - kBlack) * contrast + brightness);
    const double saturation = SignedRegister(registers.saturation) / SignedRegister(defaults.saturation);
    // A hue 64 above the default is a quarter turn: U 228, V 128 becomes U 128, V 228 at default
    // saturation.
    const double angle = (SignedRegister(registers.hue) - SignedRegister(defaults.hue)) * std::numbers::pi / 128.0;
    const double c = std::cos(angle) * saturation;
    const double s = std::sin(angle) * saturation;
    m_chroma.resize(256 * 256);
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; ++v) {
            const double cu = u - 128.0;
            const double cv = v - 128.0;
            const std::uint8_t nu = Clamp(128.0 + cu * c - cv * s);
            const std::uint8_t nv = Clamp(128.0 + cu * s + cv * c);
            m_chroma[static_cast<std::size_t>(u << 8 | v)] = static_cast<std::uint16_t>(nu << 8 | nv);
        }
    }
}

void PictureControls::Apply(YuvPicture& picture) const
{
    if (m_neutral) return;
    for (auto& y : picture.y) y = m_luma[y];
    const std::size_t n = std::min(picture.u.size(), picture.v.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Both results depend on both samples, so the pair is looked up before either is
        // overwritten.
        const std::uint16_t uv = m_chroma[static_cast<std::size_t>(picture.u[i]) << 8 | picture.v[i]];
        picture.u[i] = static_cast<std::uint8_t>(uv >> 8);
        picture.v[i] = static_cast<std::uint8_t>(uv & 0xFF);
    }
}

}  // namespace quil::emu
