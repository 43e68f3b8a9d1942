/*
 * Checks the emulated box's picture path from source to USB packets: the test card drawn for an
 * input, the decoder's picture controls, the JPEG encoder, and the stream that cuts frames into
 * packets. The early tests call each stage by itself. Most of the Streaming tests install a
 * picture stream in a Box set up through its registers and pull packets with NextIsoPacket, one
 * call per slot. A packet that begins with the bytes FF D8 marks the start of a frame, and frame
 * rate and dropping are judged from that.
 */
#include "emulator/box.h"
#include "emulator/chip_tables.h"
#include "emulator/jpeg_encoder.h"
#include "emulator/picture_controls.h"
#include "emulator/picture_stream.h"
#include "emulator/test_card.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    // Frequencies are picture carriers in kHz, with the lowest and highest channel of each band.
    // Channels 7 to 13 are six steps of 6 MHz, from 175.25 to 211.25. 60000 lies between two
    // carriers and 100000 between channels 6 and 7, so both give 0, for no channel.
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
    // With the flag false the colour planes are halved both ways, 160 x 120 for 320 x 240. With it
    // true, as for the snow below, just the width is halved: 80 x 120 for 160 x 120.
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
        // FF DB would open a quantisation table and FF C4 a Huffman table. Looking at raw byte
        // pairs works because an FF inside the coded data is followed by a stuffed 00. FF D0 is
        // the first restart marker.
        EXPECT_FALSE(jpeg[i] == 0xFF && (jpeg[i + 1] == 0xDB || jpeg[i + 1] == 0xC4)) << i;
        restart |= jpeg[i] == 0xFF && jpeg[i + 1] == 0xD0;
    }
    EXPECT_TRUE(restart);
}

// The decoder's picture controls on one colour, from the registers the
// driver writes (brightness as it stands, contrast and saturation 0-15 as
// n * 127 / 15, hue 0-255 as n - 128).
TEST(PictureControls, RegistersChangeThePixelsAsTheDecoderWould)
{
    struct Colour {
        std::uint8_t y, u, v;
    };
    struct Case {
        const char* what;
        DecoderPicture registers;
        Colour in, out;
    };
    const DecoderPicture d;
    // Brightness adds its distance from 128: 100 + 127 = 227, while 100 - 128 is held at 0.
    // Contrast scales luminance about 16, so 84 above it becomes 159 and 100 turns into 175.
    // Saturation scales colour about 128: -10 and +10 become -19 and +19. Hue turns the (u, v)
    // offset: (32, -28) gives (-32, 28) for half a turn and (28, 32) for a quarter.
    const Case cases[] = {
        {"defaults", d, {180, 44, 136}, {180, 44, 136}},
        {"brightness 255", {0xFF, d.contrast, d.saturation, d.hue}, {100, 44, 136}, {227, 44, 136}},
        {"brightness 0", {0x00, d.contrast, d.saturation, d.hue}, {100, 44, 136}, {0, 44, 136}},
        {"contrast 0: no luminance", {d.brightness, 0x00, d.saturation, d.hue}, {180, 44, 136}, {16, 44, 136}},
        {"contrast 15", {d.brightness, 0x7F, d.saturation, d.hue}, {100, 44, 136}, {175, 44, 136}},
        {"saturation 0: grey", {d.brightness, d.contrast, 0x00, d.hue}, {180, 44, 136}, {180, 128, 128}},
        {"saturation 15", {d.brightness, d.contrast, 0x7F, d.hue}, {180, 118, 138}, {180, 109, 147}},
        {"hue 0: half a turn", {d.brightness, d.contrast, d.saturation, 0x80}, {90, 160, 100}, {90, 96, 156}},
        {"hue 192: a quarter turn", {d.brightness, d.contrast, d.saturation, 0x40}, {90, 160, 100}, {90, 156, 160}},
        {"saturation 0, hue 0, brightness 255", {0xFF, d.contrast, 0x00, 0x80}, {100, 160, 100}, {227, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        YuvPicture picture{2, 2, false, std::vector<std::uint8_t>(4, c.in.y), {c.in.u}, {c.in.v}};
        const PictureControls controls(c.registers);
        EXPECT_EQ(controls.IsNeutral(), c.registers == d);
        controls.Apply(picture);
        EXPECT_EQ(picture.y, std::vector<std::uint8_t>(4, c.out.y));
        EXPECT_EQ(int(picture.u[0]), int(c.out.u));
        EXPECT_EQ(int(picture.v[0]), int(c.out.v));
    }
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
        // Written last, with size, format, tables and packet size in place, because bit 15 of this
        // register lets packets flow; 0x0A05 stops them again.
        box.PokeRegister(60, 0x8A05);
    }
    // The fake clock is declared, and so installed, before the box is built, and it is still there
    // when the box is destroyed.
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

// A frame that takes longer to send than a frame period (a busy picture on
// small packets) makes the box fall behind; it then drops frames and never
// sends two closer than a period, also once the frames are small again.
TEST_F(Streaming, ABoxThatFallsBehindDropsFramesInsteadOfCatchingUp)
{
    auto stream = InstallPictureStream(box);
    std::vector<std::uint8_t> buffer(1023);
    std::vector<int> starts;  // slot of each start of image
    int slot = 0;
    // The clock stands still in this test, so time is counted in calls: a slot is one call to
    // NextIsoPacket, and 3000 of them stand for three seconds. The slot number runs on from one
    // run to the next, which keeps the start positions on one scale.
    const auto run = [&](int slots) {
        for (int end = slot + slots; slot < end; ++slot) {
            if (box.NextIsoPacket(buffer.data(), 1023) >= 2 && buffer[0] == 0xFF && buffer[1] == 0xD8)
                starts.push_back(slot);
        }
    };
    // The tuner on no station shows snow; 128-byte packets.
    Saa7111& decoder = box.Decoder();
    // A decoder register is written as on the I2C bus: select for writing, register number, value,
    // end. The low three bits of register 2 pick the input, here 2 for the tuner and 0 for the
    // composite card further down.
    decoder.Select(false);
    decoder.Write(0x02);
    decoder.Write(0xC2);
    decoder.End();
    std::uint32_t size = 0;
    ASSERT_TRUE(box.SelectAlternateSetting(8, &size));
    // A period is 1000 / 30 = 33.3 slots, so a frame that fills more than 34 packets cannot be
    // sent within one. Without this the test would not reach the state it is about.
    ASSERT_GT(stream->CompressFrame(0).size(), 34u * size) << "a frame outlasts its period";
    run(3000);
    const std::size_t busy = starts.size();
    EXPECT_LT(busy, 90u) << "the busy frames fall behind";
    EXPECT_GT(busy, 3u);
    // The composite card on 1023-byte packets: small frames again.
    decoder.Select(false);
    decoder.Write(0x02);
    decoder.Write(0xC0);
    decoder.End();
    ASSERT_TRUE(box.SelectAlternateSetting(1, &size));
    run(3000);
    // Frame period n begins at slot n * 1000 / 30: each frame starts in a
    // period of its own, so no second of slots holds more than 30.
    const auto period = [](int s) { return ((s + 1) * 30 + 999) / 1000 - 1; };
    for (std::size_t i = 1; i < starts.size(); ++i)
        ASSERT_GT(period(starts[i]), period(starts[i - 1]))
            << "frames " << i - 1 << " and " << i << " of " << starts.size() << " at slots " << starts[i - 1] << " and "
            << starts[i];
    for (int second = 0; second < 6; ++second)
        EXPECT_LE(std::count_if(starts.begin(), starts.end(),
                                [&](int s) { return s >= second * 1000 && s < (second + 1) * 1000; }),
                  30)
            << "second " << second;
    // Once the frames fit their periods, every period has its frame.
    const auto lastSecond = std::count_if(starts.begin(), starts.end(), [](int s) { return s >= 5000; });
    // Slots 5000 to 5999 hold periods 150 to 179, by when the backlog of the snow frames is gone.
    EXPECT_EQ(lastSecond, 30);
}

// The frames follow a register change at once, also the one compressed
// ahead under the old value.
TEST_F(Streaming, FramesFollowTheDecodersPictureControls)
{
    auto stream = InstallPictureStream(box);
    std::vector<std::uint8_t> buffer(1023);
    std::vector<std::vector<std::uint8_t>> frames;
    const auto run = [&](int slots) {
        for (int ms = 0; ms < slots; ++ms) {
            const std::uint32_t n = box.NextIsoPacket(buffer.data(), 1023);
            if (n >= 2 && buffer[0] == 0xFF && buffer[1] == 0xD8) frames.emplace_back();
            if (!frames.empty()) frames.back().insert(frames.back().end(), buffer.begin(), buffer.begin() + n);
        }
    };
    // The card moves with the frame number, so frame 1 is compared with frame 1, compressed before
    // and after the change.
    const std::vector<std::uint8_t> plain = stream->CompressFrame(1);
    run(20);  // frame 0 goes out; frame 1 is compressed ahead
    ASSERT_EQ(frames.size(), 1u);
    const auto write = [&](std::uint8_t sub, std::uint8_t value) {
        Saa7111& decoder = box.Decoder();
        decoder.Select(false);
        decoder.Write(sub);
        decoder.Write(value);
        decoder.End();
    };
    write(Saa7111::kBrightness, 0xFF);
    const std::vector<std::uint8_t> bright = stream->CompressFrame(1);
    EXPECT_NE(bright, plain);
    // Slots 20 to 89 take in the starts of periods 1 and 2, at slots 33 and 66. The start of frame
    // 2 shows that frame 1 is complete before it is compared.
    run(70);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[1], bright) << "the frame after the change is the brighter picture";
    write(Saa7111::kBrightness, 0x80);
    EXPECT_EQ(stream->CompressFrame(1), plain);
}

TEST_F(Streaming, FaultOptions)
{
    StreamOptions options;
    options.leadingPartialFrame = true;
    options.errorPacketEvery = 2;
    PictureStream stream(box, options);
    std::vector<std::uint8_t> buffer(1023);
    // The stream is read directly here, without being installed in the box. With errorPacketEvery
    // at 2 the first packet is good and the second carries the error.
    const StreamPacket first = stream.NextPacket(buffer.data(), 1023);
    EXPECT_FALSE(first.error);
    EXPECT_GT(first.length, 0u);
    EXPECT_FALSE(buffer[0] == 0xFF && buffer[1] == 0xD8);  // mid-frame
    EXPECT_TRUE(stream.NextPacket(buffer.data(), 1023).error);
}

}  // namespace
}  // namespace quil::emu
