#include "emulator/box.h"
#include "emulator/chip_tables.h"
#include "emulator/jpeg_encoder.h"
#include "emulator/picture_stream.h"
#include "emulator/test_card.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace quil::emu {
namespace {

TEST(TestCard, CaptionNamesTheSource)
{
    struct Case {
        CardContent content;
        const char* caption;
    };
    const Case cases[] = {
        {{PictureSource::Station, 4, 67250}, "CH 4 67.25 MHZ"},
        {{PictureSource::Station, 0, 100000}, "100.00 MHZ"},
        {{PictureSource::NoStation, 0, 0}, "NO SIGNAL"},
        {{PictureSource::Composite, 0, 0}, "COMPOSITE"},
        {{PictureSource::SVideo, 0, 0}, "S-VIDEO"},
    };
    for (const auto& c : cases) EXPECT_EQ(CardCaption(c.content), c.caption);
}

TEST(TestCard, ChannelsOfTheBroadcastPlan)
{
    const std::pair<std::int64_t, int> cases[] = {{55250, 2},   {83250, 6},   {175250, 7}, {211250, 13},
                                                  {471250, 14}, {801250, 69}, {100000, 0}, {60000, 0}};
    for (auto [khz, channel] : cases) EXPECT_EQ(BroadcastChannelOf(khz), channel) << khz;
}

TEST(TestCard, StationCardsMoveAndNoiseChanges)
{
    const CardContent station{PictureSource::Station, 4, 67250};
    const auto a = RenderTestCard(station, 320, 240, false, 0);
    const auto b = RenderTestCard(station, 320, 240, false, 1);
    EXPECT_EQ(a.y.size(), 320u * 240u);
    EXPECT_EQ(a.u.size(), 160u * 120u);
    EXPECT_NE(a.y, b.y);
    EXPECT_EQ(a.y[0], 180);  // white bar
    const auto composite = RenderTestCard({PictureSource::Composite}, 320, 240, false, 0);
    EXPECT_NE(composite.u, a.u);  // a strip of its own colour
    const CardContent snow{PictureSource::NoStation};
    EXPECT_NE(RenderTestCard(snow, 160, 120, true, 0).y, RenderTestCard(snow, 160, 120, true, 1).y);
    EXPECT_EQ(RenderTestCard(snow, 160, 120, true, 0).u.size(), 80u * 120u);
}

TEST(JpegEncoder, TablesComeFromTheRegisters)
{
    std::array<std::uint16_t, 64> regs{};
    const auto values = ChipQuantRegisters(0);
    std::copy(values.begin(), values.end(), regs.begin());
    const QuantTables t = QuantTablesFromRegisters(regs);
    EXPECT_EQ(t.luma[0], 16);
    EXPECT_EQ(t.luma[1], 11);
    EXPECT_EQ(t.chroma[0], 17);
}

TEST(JpegEncoder, FramesCarryNoTables)
{
    const auto card = RenderTestCard({PictureSource::Composite}, 176, 144, false, 0);
    QuantTables t;
    t.luma.fill(8);
    t.chroma.fill(9);
    const auto jpeg = EncodeTablelessJpeg({card.y.data(), card.u.data(), card.v.data(), 176, 144, false}, t, 4);
    ASSERT_GT(jpeg.size(), 100u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    EXPECT_EQ(jpeg.back(), 0xD9);
    bool restart = false;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        EXPECT_FALSE(jpeg[i] == 0xFF && (jpeg[i + 1] == 0xDB || jpeg[i + 1] == 0xC4)) << i;
        restart |= jpeg[i] == 0xFF && jpeg[i + 1] == 0xD0;
    }
    EXPECT_TRUE(restart);
}

class Streaming : public ::testing::Test {
protected:
    Streaming()
    {
        box.PokeRegister(48, 176);
        box.PokeRegister(49, 144);
        box.PokeRegister(22, 0x30AB);
        const auto values = ChipQuantRegisters(3);
        for (int i = 0; i < 64; ++i) box.PokeRegister(64 + i, values[static_cast<std::size_t>(i)]);
        std::uint32_t size = 0;
        box.SelectAlternateSetting(1, &size);
        box.PokeRegister(60, 0x8A05);
    }
    FakeClock clock{500};
    ScopedClock scoped{clock};
    Box box;
};

TEST_F(Streaming, PacketsAreCutAtTheSettingsSizeAndPacedByTheClock)
{
    auto stream = InstallPictureStream(box);
    std::vector<std::uint8_t> buffer(1023);
    int starts = 0, packets = 0;
    for (int ms = 0; ms < 1000; ++ms) {
        const std::uint32_t n = box.NextIsoPacket(buffer.data(), 1023);
        if (n > 0) {
            ++packets;
            EXPECT_LE(n, 1023u);
            starts += buffer[0] == 0xFF && buffer[1] == 0xD8;
        }
        clock.Advance(1);
    }
    EXPECT_EQ(starts, 30);
    EXPECT_EQ(stream->FramesStarted(), 30u);
    EXPECT_GT(packets, 30);

    box.PokeRegister(60, 0x0A05);
    EXPECT_EQ(box.NextIsoPacket(buffer.data(), 1023), 0u);
}

TEST_F(Streaming, FaultOptions)
{
    StreamOptions options;
    options.leadingPartialFrame = true;
    options.errorPacketEvery = 2;
    PictureStream stream(box, options);
    std::vector<std::uint8_t> buffer(1023);
    const StreamPacket first = stream.NextPacket(buffer.data(), 1023);
    EXPECT_FALSE(first.error);
    EXPECT_GT(first.length, 0u);
    EXPECT_FALSE(buffer[0] == 0xFF && buffer[1] == 0xD8);  // mid-frame
    EXPECT_TRUE(stream.NextPacket(buffer.data(), 1023).error);
}

}  // namespace
}  // namespace quil::emu
