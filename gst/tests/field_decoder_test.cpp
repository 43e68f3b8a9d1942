// hjpgdec's BGRx decoder on frames the emulated box compresses, with the
// tables inserted as the driver hands HJPG frames on.
#include "gst/hjpg_field_decoder.h"

#include "driver/jpeg/qtables.h"
#include "emulator/box.h"
#include "emulator/picture_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> BoxFrame(int width, int lines, int quality, std::uint64_t number)
{
    quil::emu::Box box;
    quil::emu::PictureStream stream(box);
    box.PokeRegister(48, static_cast<std::uint16_t>(width));
    box.PokeRegister(49, static_cast<std::uint16_t>(lines));
    box.PokeRegister(22, 0x0001);  // 4:2:0
    const auto registers = quil::QuantizationRegisterValues(quality);
    for (int i = 0; i < 64; ++i) box.PokeRegister(64 + i, registers[static_cast<std::size_t>(i)]);
    const auto frame = stream.CompressFrame(number);
    std::vector<std::uint8_t> hjpg(frame.begin(), frame.begin() + 2);
    const BYTE* pair = quil::QuantizationPair(quality);
    hjpg.insert(hjpg.end(), pair, pair + quil::kDqtPairSize);
    hjpg.insert(hjpg.end(), quil::kHuffmanTableBlock.begin(), quil::kHuffmanTableBlock.end());
    hjpg.insert(hjpg.end(), frame.begin() + 2, frame.end());
    return hjpg;
}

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
    const auto frame = BoxFrame(640, 240, 4, 30);
    HjpgFieldDecoder decoder;
    const auto out = Decoded(decoder, frame, true, 640, 480);
    const std::size_t row = 640 * 4;
    for (int y : {0, 100, 239})
        EXPECT_EQ(std::memcmp(&out[2 * y * row], &out[(2 * y + 1) * row], row), 0) << y;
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
    const auto q4a = BoxFrame(320, 240, 4, 1), q4b = BoxFrame(320, 240, 4, 2), q9 = BoxFrame(320, 240, 9, 3);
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

TEST(HjpgFieldDecoder, RefusesAFrameThatIsNotWhatTheCapsSay)
{
    const auto field = BoxFrame(640, 240, 4, 1);
    HjpgFieldDecoder decoder;
    std::vector<std::uint8_t> out(640 * 4 * 480);
    struct Case {
        const char* name;
        bool field;
        int width, height;
        std::size_t size;
    };
    const Case refused[] = {
        {"wrong width", true, 320, 480, field.size()},
        {"wrong height", true, 640, 360, field.size()},
        {"a field where a whole frame is due", false, 640, 480, field.size()},
        {"empty", true, 640, 480, 0},
        {"cut inside its header", true, 640, 480, 20},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(decoder.Decode(field.data(), c.size, c.field, out.data(), c.width, c.height, c.width * 4))
            << c.name;
}

} // namespace
