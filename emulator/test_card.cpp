/*
 * Paints one frame from the card's content and a frame number alone, so equal arguments give equal
 * pictures. RenderTestCard sizes the three planes, then either fills luma with noise and returns,
 * or lays bars, strip, caption and moving block through Painter, where later fills cover earlier
 * ones. Painter relies on the planes having their full size before its first Fill.
 * BroadcastChannelOf is not called here: whoever builds the content uses it to set the channel
 * that CardCaption prints.
 */
#include "emulator/test_card.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quil::emu {

namespace {

struct Yuv {
    std::uint8_t y, u, v;
};

// 75% bars: white, yellow, cyan, green, magenta, red, blue, black.
constexpr std::array<Yuv, 8> kBars{{{180, 128, 128},
                                    {162, 44, 142},
                                    {131, 156, 44},
                                    {112, 72, 58},
                                    {84, 184, 198},
                                    {65, 100, 212},
                                    {35, 212, 114},
                                    {16, 128, 128}}};
constexpr Yuv kCompositeStrip{41, 240, 110};  // blue strip
constexpr Yuv kSVideoStrip{81, 90, 240};      // red strip
constexpr Yuv kStationStrip{30, 128, 128};

// A row keeps its five pixels in the low bits, 0x10 for the left column down to 0x01 for the
// right.
struct Glyph {
    char c;
    std::array<std::uint8_t, 7> rows;
};
// Holds the characters of the captions that get painted, apart from the space. "NO SIGNAL" is not
// among those, as noise carries no caption. A new caption letter needs an entry here or it shows
// as a gap.
constexpr std::array<Glyph, 27> kGlyphs{{
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}}, {'G', {0x0F, 0x10, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
}};

const Glyph* FindGlyph(char c)
{
    for (const auto& g : kGlyphs)
        if (g.c == c) return &g;
    return nullptr;
}

class Painter {
public:
    explicit Painter(YuvPicture& p) : m_p(p), m_cw(p.width / 2), m_ch(p.chroma422 ? p.lines : (p.lines + 1) / 2) {}

    // The right and bottom edges are exclusive. Rectangles are cut to the picture, so one wholly
    // outside paints nothing and callers need no checks of their own.
    void Fill(int x0, int y0, int x1, int y1, Yuv c)
    {
        x0 = std::clamp(x0, 0, m_p.width);
        x1 = std::clamp(x1, 0, m_p.width);
        y0 = std::clamp(y0, 0, m_p.lines);
        y1 = std::clamp(y1, 0, m_p.lines);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                m_p.y[static_cast<std::size_t>(y) * m_p.width + x] = c.y;
                // A chroma sample is shared by two pixels across and, in 4:2:0, by two lines, so
                // the last pixel painted sets it. Pixel (5, 3) writes sample (2, 1) in 4:2:0 and
                // (2, 3) in 4:2:2.
                const int cy = m_p.chroma422 ? y : y / 2;
                const std::size_t ci = static_cast<std::size_t>(cy) * m_cw + x / 2;
                // With an odd width the last column has no chroma: width 7 gives m_cw 3, and x = 6
                // would land on the next row's first sample.
                if (x / 2 < m_cw && cy < m_ch) {
                    m_p.u[ci] = c.u;
                    m_p.v[ci] = c.v;
                }
            }
    }

    void Text(const std::string& text, int x, int y, int scale, Yuv c)
    {
        for (char ch : text) {
            if (const Glyph* g = FindGlyph(ch))
                for (int row = 0; row < 7; ++row)
                    for (int col = 0; col < 5; ++col)
                        if (g->rows[static_cast<std::size_t>(row)] & (0x10 >> col))
                            Fill(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, c);
            // Five columns and a blank one. The step is taken without a glyph too, which is how
            // spaces come out.
            x += 6 * scale;
        }
    }

private:
    YuvPicture& m_p;
    int m_cw, m_ch;
};

}  // namespace

int BroadcastChannelOf(std::int64_t pictureKhz)
{
    constexpr std::int64_t kTolerance = 1000;
    // Listed one by one because channels 4 and 5 lie 10 MHz apart, not 6. Index 0 is channel 2.
    constexpr std::array<std::int64_t, 5> kLowVhf{55250, 61250, 67250, 77250, 83250};
    for (std::size_t i = 0; i < kLowVhf.size(); ++i)
        if (std::llabs(pictureKhz - kLowVhf[i]) <= kTolerance) return static_cast<int>(i) + 2;
    auto inBand = [&](std::int64_t first, int firstChannel, int lastChannel) {
        // Adding the tolerance first lets a carrier that is a little low count for its own
        // channel: 186500 gives offset 12250 and n = 2, whose carrier 187250 is 750 away, so
        // channel 9. Without it n would be 1 and the check would fail.
        const std::int64_t offset = pictureKhz - first + kTolerance;
        if (offset < 0) return 0;
        const int n = static_cast<int>(offset / 6000);
        if (std::llabs(pictureKhz - (first + n * 6000)) > kTolerance || firstChannel + n > lastChannel) return 0;
        return firstChannel + n;
    };
    if (int c = inBand(175250, 7, 13)) return c;
    return inBand(471250, 14, 69);
}

std::string CardCaption(const CardContent& content)
{
    switch (content.source) {
    case PictureSource::Composite: return "COMPOSITE";
    case PictureSource::SVideo: return "S-VIDEO";
    case PictureSource::NoStation: return "NO SIGNAL";
    case PictureSource::Station: break;
    }
    char buffer[48];
    const long long mhz = content.frequencyKhz / 1000;
    // 67250 leaves 250, printed as 25. The two-digit format keeps 55050 as 55.05 rather than 55.5.
    const long long rest = (content.frequencyKhz % 1000) / 10;
    if (content.channel > 0)
        std::snprintf(buffer, sizeof buffer, "CH %d %lld.%02lld MHZ", content.channel, mhz, rest);
    else
        std::snprintf(buffer, sizeof buffer, "%lld.%02lld MHZ", mhz, rest);
    return buffer;
}

YuvPicture RenderTestCard(const CardContent& content, int width, int lines, bool chroma422, std::uint64_t frame)
{
    YuvPicture p;
    p.width = width;
    p.lines = lines;
    p.chroma422 = chroma422;
    const std::size_t cw = static_cast<std::size_t>(width / 2);
    const std::size_t ch = static_cast<std::size_t>(chroma422 ? lines : (lines + 1) / 2);
    // Luma 16 with chroma 128 is black without colour. Noise changes luma only, so it stays grey.
    p.y.assign(static_cast<std::size_t>(width) * lines, 16);
    p.u.assign(cw * ch, 128);
    p.v.assign(cw * ch, 128);

    if (content.source == PictureSource::NoStation) {
        // Snow: a new pattern every frame.
        std::uint32_t seed = static_cast<std::uint32_t>(frame * 2654435761u) | 1u;
        // The top byte is scaled into the video range: 0 gives 16, and 255 gives 16 + (55845 >> 8)
        // = 234.
        for (auto& s : p.y) {
            seed = seed * 1664525u + 1013904223u;
            s = static_cast<std::uint8_t>(16 + ((seed >> 24) * 219 >> 8));
        }
        return p;
    }

    Painter paint(p);
    const int barsEnd = lines * 2 / 3;
    // Neighbouring bars compute their common edge alike, so no gap opens when the width is not a
    // multiple of 8: width 100 has edges at 0, 12, 25, 37.
    for (int i = 0; i < 8; ++i)
        paint.Fill(width * i / 8, 0, width * (i + 1) / 8, barsEnd, kBars[static_cast<std::size_t>(i)]);
    const Yuv strip = content.source == PictureSource::Composite ? kCompositeStrip
                      : content.source == PictureSource::SVideo  ? kSVideoStrip
                                                                 : kStationStrip;
    paint.Fill(0, barsEnd, width, lines, strip);

    const std::string caption = CardCaption(content);
    const int textWidth6 = static_cast<int>(caption.size()) * 6;
    // The smaller of the fits in width and height, at least 1. For "COMPOSITE" at 640 by 480, 632
    // / 54 = 11 and 160 / 20 = 8 give scale 8, and the text starts at x = 104.
    const int scale = std::max(1, std::min((width - 8) / std::max(textWidth6, 1), (lines - barsEnd) / 20));
    const int textX = std::max(0, (width - textWidth6 * scale) / 2);
    const int textY = barsEnd + (lines - barsEnd) / 2 - 7 * scale / 2 + 1;
    paint.Text(caption, textX, textY, scale, {235, 128, 128});

    // A block crossing the strip, one step a frame.
    const int block = std::max(4, (lines - barsEnd) / 6);
    const int travel = std::max(1, width - block);
    const int step = std::max(1, width / 64);
    const int pos =
        static_cast<int>((frame * static_cast<std::uint64_t>(step)) % static_cast<std::uint64_t>(2 * travel));
    // Runs there and back: at 640 by 480 the travel is 614 and the step 10, so frame 61 stands at
    // 610 and frame 62, at 620, folds back to 1228 - 620 = 608.
    const int x = pos < travel ? pos : 2 * travel - pos;
    paint.Fill(x, barsEnd + 2, x + block, barsEnd + 2 + block, {210, 16, 146});
    return p;
}

}  // namespace quil::emu
