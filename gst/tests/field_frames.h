// Frames for the field decoders and the checks their output shares: an HJPG
// frame as the driver hands it on (the box's scan with the tables put in
// front), a gradient compressed by libjpeg-turbo, the frames that do not
// match the caps, and the doubled field's equal line pairs.
#pragma once

#include "testing/box_hjpg_frame.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace quil::fieldtest {

using test::BoxHjpgFrame;

// A gradient (red follows x, green follows y, blue 128), 4:2:0 at quality 90.
inline std::vector<std::uint8_t> GradientJpeg(int width, int height)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 128;
        }
    tjhandle h = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(h, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    std::vector<std::uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(h);
    return out;
}

// Decode requests a decoder must refuse for a 640x240 field of `fieldSize`
// bytes, because the frame is not what the caps say.
struct MismatchedRequest {
    const char* name;
    bool field;
    int width, height;
    std::size_t size;
};

inline std::vector<MismatchedRequest> RequestsNotMatchingAField(std::size_t fieldSize)
{
    return {
        {"wrong width", true, 320, 480, fieldSize},
        {"wrong height", true, 640, 360, fieldSize},
        {"a field where a whole frame is due", false, 640, 480, fieldSize},
        {"empty", true, 640, 480, 0},
        {"cut inside its header", true, 640, 480, 20},
    };
}

// A doubled field: each of the field's `lines` (rows of `row` bytes) stands
// twice, at 2y and 2y + 1.
inline void ExpectLinePairs(const std::uint8_t* picture, std::size_t row, std::initializer_list<int> lines,
                            const char* what)
{
    for (int y : lines) {
        const std::size_t top = static_cast<std::size_t>(2 * y) * row;
        EXPECT_EQ(std::memcmp(picture + top, picture + top + row, row), 0) << what << ", field line " << y;
    }
}

}  // namespace quil::fieldtest
