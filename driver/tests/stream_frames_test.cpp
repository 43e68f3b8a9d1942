// Packets into frames on the emulated box: assembly, HJPG output, decoding, stream set-up, quality tables.
#include "common/propsets.h"
#include "driver/hv3310persist.h"
#include "driver/hv3310strm.h"
#include "driver/jpeg/qtables.h"
#include "driver/tests/stream_fixture.h"
#include "emulator/test_card.h"

#include <turbojpeg.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <cstring>

namespace quil::test {
namespace {

// Drives the capture path from USB packets to delivered frames on an emulated box. Hand-made
// packets from this helper test how frames are cut at the FF D8 start-of-image marker, counted and
// dropped, and a start packet needs a length of at least two to hold that marker. Other tests let
// the emulated chip compress a test card and compare what comes out of the decoder, the converters
// and the HJPG pass-through with the card or with TurboJPEG. A stream is started first, because
// its set-up loads the registers and quantisation tables that the chip and the decoder both depend
// on.
std::vector<BYTE> Packet(std::size_t length, bool startOfImage, BYTE fill)
{
    std::vector<BYTE> p(length, fill);
    if (startOfImage) {
        p[0] = 0xFF;
        p[1] = 0xD8;
    }
    return p;
}

// Runs on HJPG because that output passes the compressed bytes through, so packets filled with
// arbitrary values can be found again in the frame without being valid JPEG data.
class PacketSequences : public StreamTest {
protected:
    void SetUp() override { ASSERT_EQ(StartWith(Entry(FourccSubtype(FOURCC_HJPG), 320, 240)), STATUS_SUCCESS); }
};

TEST_F(PacketSequences, FrameOfThreePacketsIsDeliveredWithTablesInserted)
{
    Feed(Packet(900, true, 0x11));
    Feed(Packet(900, false, 0x22));
    Feed(Packet(500, false, 0x33));
    // Nothing marks the end of a frame, so it stays pending until the next packet that begins with
    // a start of image.
    EXPECT_TRUE(frames.empty());
    Feed(Packet(900, true, 0x44));
    ASSERT_EQ(frames.size(), 1u);
    const auto& f = frames[0].bytes;
    // 900 + 900 + 500 bytes from the packets plus 570 bytes of inserted tables.
    ASSERT_EQ(f.size(), 2870u);
    EXPECT_EQ(f[0], 0xFF);
    EXPECT_EQ(f[1], 0xD8);
    // The inserted tables must be those of the index the device compresses with, so the index is
    // read from the device and not assumed.
    const int index = static_cast<int>(Device().qualityIndex);
    EXPECT_EQ(std::memcmp(&f[2], QuantizationPair(index), kDqtPairSize), 0);
    EXPECT_EQ(std::memcmp(&f[2 + kDqtPairSize], kHuffmanTableBlock.data(), kHuffmanBlockSize), 0);
    EXPECT_EQ(f[572], 0x11);  // the frame's third byte follows the tables
    // The first packet leaves 898 bytes after its two marker bytes, so offset 572 + 898 is the
    // first byte of the second packet.
    EXPECT_EQ(f[572 + 898], 0x22);
    EXPECT_EQ(f.back(), 0x33);
    EXPECT_EQ(frames[0].dropped, 0u);
}

TEST_F(PacketSequences, ErrorPacketDropsOnlyItsFrame)
{
    Feed(Packet(900, true, 1));
    // The failed packet spoils the frame it falls in, and the good packet after it must not revive
    // that frame.
    Feed(Packet(900, false, 2), STATUS_DEVICE_DATA_ERROR);
    Feed(Packet(500, false, 3));
    Feed(Packet(700, true, 4));
    Feed(Packet(300, false, 5));
    Feed(Packet(10, true, 6));
    ASSERT_EQ(frames.size(), 1u);
    // 700 + 300 bytes of the second frame; the 10-byte packet only closes it.
    EXPECT_EQ(frames[0].bytes.size(), 1000u + 570u);
    // The delivered frame carries the drop count, so a receiver learns of the loss without asking
    // the device.
    EXPECT_EQ(frames[0].dropped, 1u);
    EXPECT_EQ(cam->DroppedFrames(), 1u);
}

TEST_F(PacketSequences, EmptyPacketsAddNothing)
{
    Feed(Packet(600, true, 1));
    // An empty packet neither ends the frame nor counts as an error; 600 + 400 bytes still arrive
    // as one frame.
    Feed({});
    Feed(Packet(400, false, 2));
    Feed({});
    Feed(Packet(50, true, 3));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes.size(), 1000u + 570u);
}

TEST_F(PacketSequences, BytesBeforeTheFirstStartOfImageAreNotAFrame)
{
    Feed(Packet(800, false, 9));
    Feed(Packet(800, false, 9));
    Feed(Packet(600, true, 1));
    Feed(Packet(20, true, 2));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes.size(), 600u + 570u);
    EXPECT_EQ(frames[0].bytes[572], 1);
    // The two leading packets count as one lost frame, not two.
    EXPECT_EQ(cam->DroppedFrames(), 1u);
}

TEST_F(PacketSequences, NothingIsWrittenPastTheBuffers)
{
    // Image size 115200: a frame whose output with tables would not fit.
    const DWORD raw = cam->RawFrameLength();
    // 115200 / 1023 is 112, plus one makes 113 packets or 115599 bytes: whole packets, with room
    // beyond the image size.
    EXPECT_EQ(raw, (115200u / 1023u + 1u) * 1023u);
    Feed(Packet(1000, true, 1));
    // 1000 + 114 x 1000 is 115000 bytes. That fits the raw buffer of 115599, but with 570 bytes of
    // tables it comes to 115570, more than the 115200 of the output.
    for (int i = 0; i < 114; ++i) Feed(Packet(1000, false, 2));
    Feed(Packet(100, true, 3));
    EXPECT_TRUE(frames.empty());
    // A frame larger than the raw buffer.
    for (DWORD sent = 100; sent <= raw; sent += 1000) Feed(Packet(1000, false, 4));
    // The loop above ran 116 times, so the frame begun with 100 bytes reached 116100, past the raw
    // buffer. This start of image must end the overflow and begin a usable frame, which the next
    // packet then delivers.
    Feed(Packet(100, true, 5));
    Feed(Packet(100, true, 6));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes.size(), 100u + 570u);
    EXPECT_EQ(cam->DroppedFrames(), 2u);
}

TEST(QualityIndex, FromQuality)
{
    // The index is the quality divided by 2000, except that 10000 stays with index 4 where the
    // division would give 5; 10001 is the first quality of index 5.
    const std::pair<long, int> cases[] = {{9999, 4}, {10000, 4}, {7999, 3}, {0, 0}, {10001, 5}, {23999, 11}};
    for (auto [quality, index] : cases) EXPECT_EQ(QualityIndexFromQuality(quality), index) << quality;
}

class StreamSetUp : public StreamTest {};

TEST_F(StreamSetUp, SelectsTheFirstAcceptedSettingAndSizesTheRawBuffer)
{
    box.SetAvailableBandwidth(700);
    ASSERT_EQ(StartWith(Entry(FourccSubtype(FOURCC_I420), 640, 480)), STATUS_SUCCESS);
    EXPECT_EQ(box.AlternateSetting(), 4);  // 640 bytes, the first to fit
    // 614400 divides by 640 exactly 960 times and one packet is still added, giving 961 packets or
    // 615040 bytes.
    EXPECT_EQ(cam->RawFrameLength(), (614400u / 640u + 1u) * 640u);
    EXPECT_TRUE(box.TransferRunning());
    cam->Stop();
    // Stopping must give the bandwidth back, which on USB means returning to alternate setting 0.
    EXPECT_EQ(box.AlternateSetting(), 0);
    EXPECT_FALSE(box.TransferRunning());
}

TEST_F(StreamSetUp, FailsWhenNoSettingHasBandwidth)
{
    box.SetAvailableBandwidth(0);
    EXPECT_EQ(StartWith(Entry(FourccSubtype(FOURCC_I420), 320, 240)), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_FALSE(cam->IsRunning());
    // A failed start has to leave the box as idle as a stopped one, with no setting held and no
    // transfer running.
    EXPECT_EQ(box.AlternateSetting(), 0);
    EXPECT_FALSE(box.TransferRunning());
}

TEST_F(StreamSetUp, FailedRegisterWriteFailsTheSetUp)
{
    NewDevice();
    // Matches only the write with request 0 and index 40. Other requests succeed, so the failed
    // start can be traced to this single write.
    box.FailRequestsWhen([](const emu::VendorRequest& r) { return !r.in && r.request == 0 && r.index == 40; });
    EXPECT_EQ(StartWith(Entry(FourccSubtype(FOURCC_I420), 320, 240)), STATUS_UNSUCCESSFUL);
    EXPECT_FALSE(cam->IsRunning());
}

TEST_F(StreamSetUp, QuantisationRegistersHoldTheQualityIndexTables)
{
    // The stored quality is read only when this value is 1; without it the set-up would use the
    // default quality and another table.
    store->SetDword(HV3310_PICTURE_KEY, "ApplyRegistryValues", 1);
    store->SetDword(HV3310_PICTURE_KEY, "Quality", 0);
    ASSERT_EQ(StartWith(Entry(FourccSubtype(FOURCC_I420), 320, 240)), STATUS_SUCCESS);
    EXPECT_EQ(Device().qualityIndex, 0u);
    // A literal value pins the first register independently of the helper that computes the
    // expected values below.
    EXPECT_EQ(box.Register(64), 0x0B10);
    const auto values = QuantizationRegisterValues(0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(box.Register(64 + i), values[static_cast<std::size_t>(i)]) << i;
}

// The whole path: the emulated chip's frames through packets, decoder and
// converters.
class EmulatedPicture : public StreamTest {
protected:
    // Bound to the box of the base class, which is constructed before this member and destroyed
    // after it.
    emu::PictureStream picture{box};
};

TEST_F(EmulatedPicture, Rgb24FramesShowTheCard)
{
    ASSERT_EQ(StartWith(Entry(KSDATAFORMAT_SUBTYPE_RGB24, 640, 480)), STATUS_SUCCESS);
    Stream(picture, 200);
    ASSERT_GE(frames.size(), 4u);
    // Checked for every frame first, because the pixel offsets below index into the buffer without
    // a bounds check.
    for (const auto& f : frames) ASSERT_EQ(f.bytes.size(), 640u * 480u * 3u);
    EXPECT_EQ(frames[0].dropped, 0u);
    EXPECT_GT(frames[1].timestampNs, frames[0].timestampNs);
    // Bottom-up BGR: the last row is the picture's top, the white bar then
    // the yellow one (75%: about 191).
    const auto& px = frames[0].bytes;
    // Row 479 is the last of 480 in memory and so the top line of the picture.
    const std::size_t top = 479u * 640u * 3u;
    // Offset 0 of a pixel is blue and offset 2 is red. The tolerance allows for what compression
    // changes.
    EXPECT_NEAR(px[top + 20 * 3 + 0], 191, 6);
    EXPECT_NEAR(px[top + 20 * 3 + 2], 191, 6);
    EXPECT_LT(px[top + 100 * 3 + 0], 40);  // yellow: little blue
    EXPECT_NEAR(px[top + 100 * 3 + 2], 191, 8);
    // Live: consecutive frames differ (the moving block).
    EXPECT_NE(frames[0].bytes, frames[1].bytes);
}

TEST_F(EmulatedPicture, FaultyPacketsCostFramesNotTheStream)
{
    emu::StreamOptions options;
    options.errorPacketEvery = 40;
    options.emptyPacketEvery = 3;
    options.truncateFrameEvery = 4;
    options.leadingPartialFrame = true;
    options.restartInterval = 5;
    // The faults are set before the start so that the very first frame, a partial one, is already
    // affected.
    picture.SetOptions(options);
    ASSERT_EQ(StartWith(Entry(FourccSubtype(FOURCC_I420), 176, 144)), STATUS_SUCCESS);
    Stream(picture, 600);
    // Lower bounds are used because several faults can fall into the same frame and cost only one.
    EXPECT_GE(frames.size(), 5u);
    EXPECT_GE(cam->DroppedFrames(), 3u);
    // A damaged frame is dropped whole: whatever does arrive has the full 38016 bytes.
    for (const auto& f : frames) EXPECT_EQ(f.bytes.size(), 176u * 144u * 3u / 2u);
}

TEST_F(EmulatedPicture, HjpgOutputDecodesLikeTheDriverDecoder)
{
    // The pass-through output is a complete JPEG: a reference decoder reads it,
    // and its planes match what the driver's own path produces.
    ASSERT_EQ(StartWith(Entry(FourccSubtype(FOURCC_HJPG), 320, 240)), STATUS_SUCCESS);
    Stream(picture, 120);
    ASSERT_FALSE(frames.empty());
    const auto& jpeg = frames[0].bytes;
    tjhandle tj = tjInitDecompress();
    ASSERT_NE(tj, nullptr);
    int w = 0, h = 0, sub = 0, cs = 0;
    ASSERT_EQ(tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &sub, &cs), 0);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // The plane buffer below is sized for 4:2:0, so the subsampling has to be confirmed before
    // decoding into it.
    EXPECT_EQ(sub, TJSAMP_420);
    std::vector<BYTE> planes(320 * 240 * 3 / 2);
    ASSERT_EQ(tjDecompressToYUV2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), planes.data(), 320, 1, 240,
                                 TJFLAG_ACCURATEDCT),
              0);
    tjDestroy(tj);

    JpegDecoder decoder;
    // The raw frame carries no tables, so the decoder has to be given the ones the chip used.
    ASSERT_TRUE(decoder.SetQuantizationTable(static_cast<int>(Device().qualityIndex)));
    decoder.SetLayout({320, 240, JpegChroma::Yuv420});
    std::vector<BYTE> own(JpegPlanesSize(decoder.Layout()));
    // The driver's decoder takes the frame as the chip sent it, without tables.
    std::vector<BYTE> raw{0xFF, 0xD8};
    // Skips the start-of-image marker and the inserted tables; the marker is already at the front
    // of the new buffer.
    raw.insert(raw.end(), jpeg.begin() + 2 + static_cast<std::ptrdiff_t>(HV3310_HJPG_TABLE_BYTES), jpeg.end());
    ASSERT_TRUE(decoder.JpegDecodeFrame(raw.data(), raw.size(), own.data(), own.size()));
    ASSERT_EQ(own.size(), planes.size());
    // Chroma is upsampled differently by no one here: both keep 4:2:0 planes;
    // the integer IDCTs agree within one step.
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference does not wrap
    // around.
    for (std::size_t i = 0; i < own.size(); ++i) worst = std::max(worst, std::abs(own[i] - planes[i]));
    EXPECT_LE(worst, 1);
}

TEST_F(EmulatedPicture, TheInputAndTheTunedStationChooseTheCard)
{
    NewDevice();
    // Sends the write through the driver's I2C property, so the emulated chips see it as they
    // would from an application.
    auto write = [&](BYTE address, std::vector<BYTE> bytes) {
        I2C_REQUEST r;
        r.address = address;
        r.writeCount = static_cast<std::uint32_t>(bytes.size());
        std::memcpy(r.writeData, bytes.data(), bytes.size());
        ASSERT_EQ(cam->Property(true, PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, &r, sizeof r, nullptr),
                  STATUS_SUCCESS);
    };
    EXPECT_EQ(picture.Content().source, emu::PictureSource::Composite);
    write(0x48, {0x02, 0xC5});
    EXPECT_EQ(picture.Content().source, emu::PictureSource::SVideo);
    write(0x48, {0x02, 0xC2});
    // The divider 0x0710 is 1808, and 1808 x 62.5 kHz is 113 MHz.
    write(0xC2, {0x07, 0x10, 0x8E, 0x02});  // (67.25 + 45.75 MHz) / 62.5 kHz
    const emu::CardContent tuned = picture.Content();
    EXPECT_EQ(tuned.source, emu::PictureSource::Station);
    EXPECT_EQ(tuned.channel, 4);
    EXPECT_EQ(tuned.frequencyKhz, 67250);
    // 0x0730 is 1840 steps or 115 MHz, which less 45.75 MHz is 69.25 MHz, where the emulator has
    // no station.
    write(0xC2, {0x07, 0x30, 0x8E, 0x02});
    EXPECT_EQ(picture.Content().source, emu::PictureSource::NoStation);
}

TEST_F(EmulatedPicture, FramesOfAnotherGeometryAreDroppedNotDecoded)
{
    ASSERT_EQ(StartWith(Entry(FourccSubtype(FOURCC_YUY2), 320, 240)), STATUS_SUCCESS);
    // The chip compresses what its registers say; a stream whose registers
    // were changed behind the driver's back sends frames of another size.
    box.PokeRegister(48, 352);
    // Registers 48 and 49 hold the width and height, so the chip now sends 352 x 288 while the
    // driver still expects 320 x 240.
    box.PokeRegister(49, 288);
    Stream(picture, 300);
    EXPECT_TRUE(frames.empty());
    EXPECT_GE(cam->DroppedFrames(), 3u);
    box.PokeRegister(48, 320);
    box.PokeRegister(49, 240);
    Stream(picture, 300);
    // Once the size is right again frames resume without a restart, so a run of dropped frames
    // must not end the stream.
    EXPECT_FALSE(frames.empty());
}

// Qualities above what the stored settings hold (10001-23999) choose the
// tables of indexes 5-11: the chip compresses with what the driver loads, and
// both the decoder and the tables inserted into the HJPG output read the
// card back as the chip saw it.
class QualityAboveTheStoredRange : public EmulatedPicture {
protected:
    // Used both to compress and to render the expected card, since the card has a moving block and
    // another frame number would put it elsewhere.
    static constexpr std::uint64_t kCardFrame = 7;

    // The quality is kept while a stream is set up and applied at the next.
    void RunAtQuality(LONG quality)
    {
        // A stream has to be set up before the property is sent, or the quality would not be kept.
        ASSERT_EQ(StartWith(Entry(FourccSubtype(FOURCC_I420), 320, 240)), STATUS_SUCCESS);
        KSPROPERTY_VIDEOCOMPRESSION_S q{};
        q.Value = quality;
        ASSERT_EQ(cam->Property(true, PROPSETID_VIDCAP_VIDEOCOMPRESSION, KSPROPERTY_VIDEOCOMPRESSION_QUALITY, &q,
                                sizeof q, nullptr),
                  STATUS_SUCCESS);
        cam->Stop();
    }

    // One frame of the card as the chip compresses it now, through the frame path.
    std::vector<BYTE> DeliverCardFrame(const KS_DATARANGE_VIDEO& range)
    {
        frames.clear();
        EXPECT_EQ(StartWith(range), STATUS_SUCCESS);
        // Compressed only after the start, because the start is what loads the new quantisation
        // tables into the chip's registers.
        const std::vector<BYTE> jpeg = picture.CompressFrame(kCardFrame);
        for (std::size_t at = 0; at < jpeg.size(); at += 1000)
            Feed(std::vector<BYTE>(jpeg.begin() + static_cast<std::ptrdiff_t>(at),
                                   jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1000, jpeg.size()))));
        // A bare start-of-image marker closes the frame, which would otherwise stay pending.
        Feed({0xFF, 0xD8});
        cam->Stop();
        // Anything other than exactly one frame gives an empty result, which the callers' size
        // checks turn into a failure.
        return frames.size() == 1 ? frames[0].bytes : std::vector<BYTE>();
    }

    // Mean absolute difference of I420 planes from the card the chip saw.
    double DistanceFromTheCard(const std::vector<BYTE>& planes) const
    {
        const emu::YuvPicture card = emu::RenderTestCard(picture.Content(), 320, 240, false, kCardFrame);
        // Y, then U, then V is the I420 plane order, so both sides compare byte by byte.
        std::vector<BYTE> expected(card.y);
        expected.insert(expected.end(), card.u.begin(), card.u.end());
        expected.insert(expected.end(), card.v.begin(), card.v.end());
        // 255 is the largest mean difference bytes can have, so a wrong size fails any limit.
        if (planes.size() != expected.size()) return 255;
        double sum = 0;
        for (std::size_t i = 0; i < planes.size(); ++i) sum += std::abs(planes[i] - expected[i]);
        return sum / static_cast<double>(planes.size());
    }
};

TEST_F(QualityAboveTheStoredRange, EachTableDecodesTheCard)
{
    const std::pair<LONG, DWORD> cases[] = {{10001, 5}, {12000, 6},  {14000, 7}, {16000, 8},
                                            {18000, 9}, {21999, 10}, {23999, 11}};
    for (auto [quality, index] : cases) {
        SCOPED_TRACE(quality);
        RunAtQuality(quality);
        const std::vector<BYTE> decoded = DeliverCardFrame(Entry(FourccSubtype(FOURCC_I420), 320, 240));
        EXPECT_EQ(Device().qualityIndex, index);
        // Still the value set through the property: the new set-up keeps the device's quality
        // although it lies above the stored range.
        EXPECT_EQ(Device().quality, quality);
        const auto registers = QuantizationRegisterValues(static_cast<int>(index));
        for (int i = 0; i < 64; ++i) ASSERT_EQ(box.Register(64 + i), registers[static_cast<std::size_t>(i)]) << i;
        EXPECT_LT(DistanceFromTheCard(decoded), 3.0);

        const std::vector<BYTE> hjpg = DeliverCardFrame(Entry(FourccSubtype(FOURCC_HJPG), 320, 240));
        // Guards the comparison below, as a failed delivery returns an empty buffer.
        ASSERT_GT(hjpg.size(), 2 + kDqtPairSize);
        EXPECT_EQ(std::memcmp(&hjpg[2], QuantizationPair(static_cast<int>(index)), kDqtPairSize), 0);
        tjhandle tj = tjInitDecompress();
        ASSERT_NE(tj, nullptr);
        std::vector<BYTE> planes(320 * 240 * 3 / 2);
        // TurboJPEG knows only the tables in the stream, so inserted tables that differ from the
        // chip's would shift the picture away from the card.
        EXPECT_EQ(tjDecompressToYUV2(tj, hjpg.data(), static_cast<unsigned long>(hjpg.size()), planes.data(), 320, 1,
                                     240, TJFLAG_ACCURATEDCT),
                  0);
        tjDestroy(tj);
        EXPECT_LT(DistanceFromTheCard(planes), 3.0);
    }
}

TEST_F(StreamSetUp, LiveStreamOverTheTransportThread)
{
    emu::InstallPictureStream(box);
    NewDevice();
    ASSERT_EQ(cam->OpenStream(FormatOf(Entry(FourccSubtype(FOURCC_I420), 160, 120))), STATUS_SUCCESS);
    std::mutex mutex;
    std::vector<std::uint64_t> sequences;
    ASSERT_EQ(cam->Start([&](const CapturedFrame& f) {
        // Frames arrive on the transport's thread while the test reads the list, so both sides
        // take the mutex.
        std::lock_guard lock(mutex);
        EXPECT_EQ(f.size, 160u * 120u * 3u / 2u);
        sequences.push_back(f.sequence);
    }),
              STATUS_SUCCESS);
    // Time moves only as the test says; the transport's thread keeps polling.
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard lock(mutex);
            // Ends the wait early; otherwise it gives up after 2000 rounds of 2 ms of real sleep
            // and the size check below fails.
            if (sequences.size() >= 3) break;
        }
        clock.Advance(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Called without holding the mutex, because a frame still being delivered needs it to finish.
    cam->Stop();
    std::lock_guard lock(mutex);
    ASSERT_GE(sequences.size(), 3u);
    EXPECT_EQ(sequences[0], 0u);
    EXPECT_EQ(sequences[2], 2u);
}

TEST_F(StreamSetUp, PowerStateCallbacks)
{
    NewDevice();
    const auto slept = clock.SleptMs();
    EXPECT_EQ(cam->RestoreState(), STATUS_DEVICE_NOT_READY);
    // With no stream to restore, the call waits 10 seconds on the test clock before it gives up.
    // Only the difference counts, as set-up may have slept too.
    EXPECT_EQ(clock.SleptMs() - slept, 10000u);
    EXPECT_EQ(cam->SaveState(), STATUS_SUCCESS);
    // Saving the state writes the picture settings even though no stream has run, here the default
    // brightness.
    EXPECT_EQ(store->GetDword(HV3310_PICTURE_KEY, "Brightness"), 128u);
}

}  // namespace
}  // namespace quil::test
