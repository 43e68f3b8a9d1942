// The two decoders hjpgdec runs: its own BGRx decoder on frames the
// emulated box compresses, with the tables inserted as the driver hands HJPG
// frames on, and the libjpeg-turbo one. Both keep one contract: a field
// comes out line-doubled, and a frame that is not what the caps say is
// refused.
#include "gst/hjpg_field_decoder.h"
#include "gst/tests/field_frames.h"
#include "gst/turbo_field_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace quil {
namespace {

using fieldtest::BoxHjpgFrame;
using fieldtest::ExpectLinePairs;
using fieldtest::GradientJpeg;

std::vector<std::uint8_t> Decoded(HjpgFieldDecoder& decoder, const std::vector<std::uint8_t>& frame, bool field,
                                  int width, int height)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width * 4 * height));
    EXPECT_TRUE(decoder.Decode(frame.data(), frame.size(), field, out.data(), width, height, width * 4))
        << decoder.LastError();
    return out;
}

TEST(HjpgFieldDecoder, FieldBecomesOpaqueDoubledLines)
{
    const auto frame = BoxHjpgFrame(640, 240, 4, 30);
    HjpgFieldDecoder decoder;
    const auto out = Decoded(decoder, frame, true, 640, 480);
    ExpectLinePairs(out.data(), 640 * 4, {0, 100, 239}, "BGRx");
    std::size_t lit = 0;
    for (std::size_t k = 0; k < out.size(); k += 4) {
        ASSERT_EQ(out[k + 3], 0xFF) << k / 4;
        lit += out[k] + out[k + 1] + out[k + 2] > 48;
    }
    EXPECT_GT(lit, out.size() / 4 / 10);  // a picture, not black
}

// The tables are built once and built again when the frames bring others: a
// frame decodes the same after any history as on a fresh decoder.
TEST(HjpgFieldDecoder, TablesBuiltOnceAndAgainWhenTheyChange)
{
    const auto q4a = BoxHjpgFrame(320, 240, 4, 1), q4b = BoxHjpgFrame(320, 240, 4, 2),
               q9 = BoxHjpgFrame(320, 240, 9, 3);
    HjpgFieldDecoder fresh4, fresh9, reused;
    const auto expected4 = Decoded(fresh4, q4b, false, 320, 240);
    const auto expected9 = Decoded(fresh9, q9, false, 320, 240);

    Decoded(reused, q4a, false, 320, 240);
    EXPECT_EQ(reused.FramesOnBuiltTables(), 0u);
    EXPECT_EQ(Decoded(reused, q4b, false, 320, 240), expected4);
    EXPECT_EQ(reused.FramesOnBuiltTables(), 1u);
    EXPECT_EQ(Decoded(reused, q9, false, 320, 240), expected9);
    EXPECT_EQ(reused.FramesOnBuiltTables(), 0u);  // other tables: built again

    // A damaged frame between two good ones leaves nothing stale behind.
    std::vector<std::uint8_t> out(320 * 4 * 240);
    std::vector<std::uint8_t> damaged(q4b.begin(), q4b.begin() + static_cast<long>(q4b.size() / 2));
    EXPECT_FALSE(reused.Decode(damaged.data(), damaged.size(), false, out.data(), 320, 240, 320 * 4));
    EXPECT_EQ(Decoded(reused, q4b, false, 320, 240), expected4);
}

TEST(TurboFieldDecoder, FieldIsLineDoubledInEitherLayout)
{
    auto jpeg = GradientJpeg(640, 240);
    TurboFieldDecoder decoder;
    struct Case {
        PackedLayout layout;
        int green;  // byte of green within a pixel
        int bpp;
    };
    for (auto [layout, green, bpp] : {Case{PackedLayout::Rgb, 1, 3}, Case{PackedLayout::Bgrx, 1, 4}}) {
        const int row = 640 * bpp;
        std::vector<std::uint8_t> out(static_cast<std::size_t>(row * 480));
        ASSERT_TRUE(decoder.Decode(jpeg.data(), jpeg.size(), true, layout, out.data(), 640, 480, row)) << bpp;
        ExpectLinePairs(out.data(), static_cast<std::size_t>(row), {0, 100, 239}, bpp == 4 ? "BGRx" : "RGB");
        EXPECT_NEAR(out[2 * 100 * row + 10 * bpp + green], 100, 6) << bpp;  // green follows the field's line
        EXPECT_NEAR(out[2 * 100 * row + 10 * bpp + (bpp == 4 ? 0 : 2)], 128, 6) << bpp;  // blue
        if (bpp == 4) {
            EXPECT_EQ(out[2 * 100 * row + 10 * bpp + 3], 0xff);  // an opaque 32-bit pixel
        }
    }
}

// Either decoder refuses the same mismatches, each on a field of the kind it
// is fed, and the libjpeg-turbo one still takes that field as a whole frame
// of its own size.
TEST(FieldDecoders, RefuseAFrameThatIsNotWhatTheCapsSay)
{
    std::vector<std::uint8_t> out(640 * 4 * 480);
    const auto boxField = BoxHjpgFrame(640, 240, 4, 1);
    HjpgFieldDecoder own;
    for (const auto& c : fieldtest::RequestsNotMatchingAField(boxField.size()))
        EXPECT_FALSE(own.Decode(boxField.data(), c.size, c.field, out.data(), c.width, c.height, c.width * 4))
            << "own decoder: " << c.name;

    const auto turboField = GradientJpeg(640, 240);
    TurboFieldDecoder turbo;
    for (const auto& c : fieldtest::RequestsNotMatchingAField(turboField.size()))
        EXPECT_FALSE(turbo.Decode(turboField.data(), c.size, c.field, PackedLayout::Rgb, out.data(), c.width, c.height,
                                  c.width * 3))
            << "libjpeg-turbo: " << c.name;
    EXPECT_TRUE(
        turbo.Decode(turboField.data(), turboField.size(), false, PackedLayout::Rgb, out.data(), 640, 240, 640 * 3));
}

}  // namespace
}  // namespace quil
