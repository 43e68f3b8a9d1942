// The box's 24 stream formats as the service's clients name them: an index
// in the driver's table order, the kind and the size. The service hands the
// index to the driver, which checks and matches the format itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace quil::svc {

enum class FormatKind : std::uint8_t { Hjpg, I420, Yuy2, Rgb555, Rgb24 };

struct StreamFormat {
    FormatKind kind;
    int width;
    int height;
};

inline constexpr std::array<StreamFormat, 24> kStreamFormats{{
    {FormatKind::Hjpg, 320, 240},   {FormatKind::Hjpg, 176, 144},   {FormatKind::Hjpg, 352, 288},
    {FormatKind::Hjpg, 640, 480},   {FormatKind::I420, 320, 240},   {FormatKind::I420, 160, 120},
    {FormatKind::I420, 176, 144},   {FormatKind::I420, 352, 288},   {FormatKind::I420, 640, 480},
    {FormatKind::Yuy2, 320, 240},   {FormatKind::Yuy2, 160, 120},   {FormatKind::Yuy2, 176, 144},
    {FormatKind::Yuy2, 352, 288},   {FormatKind::Yuy2, 640, 480},   {FormatKind::Rgb555, 320, 240},
    {FormatKind::Rgb555, 160, 120}, {FormatKind::Rgb555, 176, 144}, {FormatKind::Rgb555, 352, 288},
    {FormatKind::Rgb555, 640, 480}, {FormatKind::Rgb24, 320, 240},  {FormatKind::Rgb24, 160, 120},
    {FormatKind::Rgb24, 176, 144},  {FormatKind::Rgb24, 352, 288},  {FormatKind::Rgb24, 640, 480},
}};

inline constexpr int kFramesPerSecond = 30;

inline std::optional<int> FindStreamFormat(FormatKind kind, int width, int height)
{
    for (std::size_t i = 0; i < kStreamFormats.size(); ++i)
        if (kStreamFormats[i].kind == kind && kStreamFormats[i].width == width && kStreamFormats[i].height == height)
            return static_cast<int>(i);
    return std::nullopt;
}

// Bytes of one frame of a raw format (HJPG frames vary).
inline std::size_t RawFrameSize(const StreamFormat& f)
{
    std::size_t pixels = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
    switch (f.kind) {
    case FormatKind::I420: return pixels * 3 / 2;
    case FormatKind::Yuy2:
    case FormatKind::Rgb555: return pixels * 2;
    case FormatKind::Rgb24: return pixels * 3;
    case FormatKind::Hjpg: break;
    }
    return 0;
}

}  // namespace quil::svc
