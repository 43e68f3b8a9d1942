// What the emulated box shows: a test card per tuned station (colour bars,
// its channel and frequency, a moving block so live video looks live),
// noise when the tuner sits on no station, and a card of its own for the
// composite and the S-video inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quil::emu {

enum class PictureSource { Station, NoStation, Composite, SVideo };

struct CardContent {
    PictureSource source = PictureSource::Composite;
    int channel = 0;  // 0: not on a channel of the plan
    std::int64_t frequencyKhz = 0;
};

// Three planes, Y then U then V, of one picture.
struct YuvPicture {
    int width = 0;
    int lines = 0;
    bool chroma422 = false;
    std::vector<std::uint8_t> y, u, v;
};

// The card's caption: "CH 4 67.25 MHZ", "NO SIGNAL", "COMPOSITE", "S-VIDEO".
std::string CardCaption(const CardContent& content);

// The picture of frame number `frame`.
YuvPicture RenderTestCard(const CardContent& content, int width, int lines, bool chroma422, std::uint64_t frame);

// The broadcast channel of the default channel plan on which a picture
// carrier lies; 0 when none.
int BroadcastChannelOf(std::int64_t pictureKhz);

}  // namespace quil::emu
