// The decoder against libjpeg-turbo on chip frames, and the frames it must reject.
#include "driver/jpeg/jdecomp.h"
#include "driver/jpeg/qtables.h"
#include "driver/jpeg/tests/chip_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace quil {
namespace {

using test::ChipFrameOptions;

// Encodes generated pictures as chip frames and runs them through JpegDecoder by way of
// GuardedDecode, which keeps the result, the error and a guarded output buffer. The DecoderOracle
// and DecoderFrames tests compare planes, with libjpeg-turbo's output or with a second decode that
// must give the same picture. The DecoderRejects tests start from one good frame, change a few
// bytes or its length, and mostly check which JpegError comes back. A decoder needs its tables and
// its layout set before it is given a frame, which MakeDecoder does for most tests.
constexpr JpegFrameLayout kField640{640, 240, JpegChroma::Yuv420};
constexpr JpegFrameLayout kQvga{320, 240, JpegChroma::Yuv420};
constexpr JpegFrameLayout kQcif{176, 144, JpegChroma::Yuv420};
constexpr JpegFrameLayout kCif{352, 288, JpegChroma::Yuv420};
constexpr JpegFrameLayout kSmall422{160, 120, JpegChroma::Yuv422};

// Guard bytes on each side of the planes. Only writes that land within this distance are noticed,
// and only if they store something other than kGuardByte.
constexpr std::size_t kGuard = 64;
constexpr BYTE kGuardByte = 0xA5;

// Builds names such as 640x240_420. Test parameter names may hold only letters, digits and
// underscores, hence no dash or colon.
std::string Name(const JpegFrameLayout& l)
{
    return std::to_string(l.width) + "x" + std::to_string(l.lines) + (l.chroma == JpegChroma::Yuv420 ? "_420" : "_422");
}

// Decodes into a buffer with guard bytes on both sides and checks that
// nothing outside the planes was touched.
struct GuardedDecode {
    std::vector<BYTE> storage;
    BOOL ok = FALSE;
    JpegError error = JpegError::None;

    // Decodes at once and copies the decoder's last error, so the result still stands after the
    // same decoder has been given another frame.
    GuardedDecode(JpegDecoder& dec, const std::vector<BYTE>& frame, std::size_t planeBytes)
    {
        // The plane area is filled with the guard value too, so samples the decoder leaves
        // unwritten show up as 0xA5 in a comparison.
        storage.assign(planeBytes + 2 * kGuard, kGuardByte);
        // The decoder is told only planeBytes, and the rear guard starts right at that limit. A
        // size that is one byte short therefore still has its overrun caught.
        ok = dec.JpegDecodeFrame(frame.data(), frame.size(), storage.data() + kGuard, planeBytes);
        error = dec.LastError();
    }
    std::vector<BYTE> Planes() const
    {
        return std::vector<BYTE>(storage.begin() + kGuard, storage.end() - static_cast<std::ptrdiff_t>(kGuard));
    }
    bool GuardsIntact() const
    {
        return std::all_of(storage.begin(), storage.begin() + kGuard, [](BYTE b) { return b == kGuardByte; }) &&
               std::all_of(storage.end() - static_cast<std::ptrdiff_t>(kGuard), storage.end(),
                           [](BYTE b) { return b == kGuardByte; });
    }
};

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot be used in a
// function that returns a decoder.
JpegDecoder MakeDecoder(const JpegFrameLayout& layout, int qualityIndex)
{
    JpegDecoder dec;
    EXPECT_TRUE(dec.SetQuantizationTable(qualityIndex));
    dec.SetLayout(layout);
    return dec;
}

// Planes equal: the decoder and the reference both use the accurate integer
// transform on the same coefficients, so no sample may differ.
struct OracleCase {
    JpegFrameLayout layout;
    int qualityIndex;
};

class DecoderOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(DecoderOracle, PlanesEqualTheReferenceDecoder)
{
    const OracleCase& c = GetParam();
    ChipFrameOptions o;
    o.layout = c.layout;
    o.qualityIndex = c.qualityIndex;
    // The seed follows the quality index, so index 0 uses picture 1 and index 3 uses picture 4;
    // each index is tested on different content.
    const auto picture = test::MakePicture(c.layout, static_cast<unsigned>(c.qualityIndex + 1));
    const auto frame = test::EncodeChipFrame(picture, o);
    std::vector<BYTE> reference;
    // Stops here when the reference fails, since there would be nothing to compare with.
    ASSERT_TRUE(test::ReferenceDecode(test::InsertTables(frame, c.qualityIndex), c.layout, reference));

    JpegDecoder dec = MakeDecoder(c.layout, c.qualityIndex);
    const GuardedDecode got(dec, frame, JpegPlanesSize(c.layout));
    ASSERT_TRUE(got.ok) << static_cast<int>(got.error);
    EXPECT_TRUE(got.GuardsIntact());
    EXPECT_EQ(got.Planes(), reference);
}

// Crosses the five layouts with every quality index, giving 5 * kQualityIndexCount cases.
std::vector<OracleCase> AllQualityIndexes()
{
    std::vector<OracleCase> cases;
    for (const auto& layout : {kField640, kQvga, kQcif, kCif, kSmall422}) {
        for (int q = 0; q < kQualityIndexCount; ++q) cases.push_back({layout, q});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ChipFrames, DecoderOracle, ::testing::ValuesIn(AllQualityIndexes()), [](const auto& info) {
    return Name(info.param.layout) + "_q" + std::to_string(info.param.qualityIndex);
});

// Frames that must decode to what the plain frame decodes to.
TEST(DecoderFrames, RestartIntervalsDecodeLikeTheReference)
{
    // A 320x240 4:2:0 frame has 20 x 15 = 300 MCUs. Interval 1 restarts before every MCU but the
    // first, 4 divides the row evenly, 7 restarts in mid-row and leaves a last interval of 6 MCUs,
    // and 40 spans two rows and leaves 20 at the end.
    for (int interval : {1, 4, 7, 40}) {
        ChipFrameOptions o;
        o.layout = kQvga;
        o.qualityIndex = 2;
        o.restartInterval = interval;
        const auto frame = test::EncodeChipFrame(test::MakePicture(kQvga, 9), o);
        std::vector<BYTE> reference;
        ASSERT_TRUE(test::ReferenceDecode(test::InsertTables(frame, 2), kQvga, reference));
        JpegDecoder dec = MakeDecoder(kQvga, 2);
        const GuardedDecode got(dec, frame, JpegPlanesSize(kQvga));
        ASSERT_TRUE(got.ok) << interval << " " << static_cast<int>(got.error);
        EXPECT_EQ(got.Planes(), reference) << interval;
    }
}

TEST(DecoderFrames, ScanPerComponentDecodesLikeTheReference)
{
    // In a scan with a single component an MCU is one block, whatever the sampling factors, so
    // blocks arrive in plain raster order instead of grouped by MCU. Both chroma formats are
    // tried.
    for (const auto& layout : {kQcif, kSmall422}) {
        ChipFrameOptions o;
        o.layout = layout;
        o.qualityIndex = 1;
        o.scanPerComponent = true;
        const auto frame = test::EncodeChipFrame(test::MakePicture(layout, 12), o);
        std::vector<BYTE> reference;
        ASSERT_TRUE(test::ReferenceDecode(test::InsertTables(frame, 1), layout, reference));
        JpegDecoder dec = MakeDecoder(layout, 1);
        const GuardedDecode got(dec, frame, JpegPlanesSize(layout));
        ASSERT_TRUE(got.ok) << static_cast<int>(got.error);
        EXPECT_EQ(got.Planes(), reference);
    }
}

TEST(DecoderFrames, HjpgFramesLoadTheirOwnTables)
{
    ChipFrameOptions o;
    o.layout = kSmall422;
    o.qualityIndex = 7;
    const auto chip = test::EncodeChipFrame(test::MakePicture(kSmall422, 13), o);
    const auto hjpg = test::InsertTables(chip, 7);
    JpegFrameLayout layout;
    ASSERT_TRUE(JpegReadFrameLayout(hjpg.data(), hjpg.size(), &layout));
    EXPECT_EQ(layout.width, 160);
    EXPECT_EQ(layout.lines, 120);
    EXPECT_EQ(layout.chroma, JpegChroma::Yuv422);
    // The inserted tables take 138 + 432 bytes after the two of SOI, so SOF0 cannot start before
    // offset 572; byte 100 is still inside the second DQT segment.
    EXPECT_FALSE(JpegReadFrameLayout(hjpg.data(), 100, &layout));  // cut before SOF0

    JpegDecoder chipDecoder = MakeDecoder(kSmall422, 7);
    const GuardedDecode want(chipDecoder, chip, JpegPlanesSize(kSmall422));
    // Index 0's tables differ from index 7's, so the planes match only if the frame's own DQT
    // segments replace the loaded ones.
    JpegDecoder hjpgDecoder = MakeDecoder(kSmall422, 0);  // other tables loaded
    hjpgDecoder.SetAcceptTableSegments(true);
    const GuardedDecode got(hjpgDecoder, hjpg, JpegPlanesSize(kSmall422));
    ASSERT_TRUE(want.ok);
    ASSERT_TRUE(got.ok) << static_cast<int>(got.error);
    EXPECT_EQ(got.Planes(), want.Planes());
    std::vector<BYTE> badTable(hjpg);
    // Offset 5 is the low byte of the first DQT length. Changing 0x43 to 0x50 raises it from 67 to
    // 80, which leaves 13 bytes after one 65-byte table, too few for another.
    badTable[2 + 3] = 0x50;  // DQT length past the segment's tables
    EXPECT_FALSE(GuardedDecode(hjpgDecoder, badTable, JpegPlanesSize(kSmall422)).ok);
}

TEST(DecoderFrames, DnlGivesTheLines)
{
    ChipFrameOptions o;
    o.layout = kQcif;
    const auto picture = test::MakePicture(kQcif, 3);
    const auto plain = test::EncodeChipFrame(picture, o);
    // The same picture is encoded again, so the two frames differ in how the line count is carried
    // and must give equal planes.
    o.dnl = true;
    const auto withDnl = test::EncodeChipFrame(picture, o);
    JpegDecoder dec = MakeDecoder(kQcif, 0);
    const GuardedDecode a(dec, plain, JpegPlanesSize(kQcif));
    const GuardedDecode b(dec, withDnl, JpegPlanesSize(kQcif));
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok) << static_cast<int>(b.error);
    EXPECT_EQ(a.Planes(), b.Planes());
}

TEST(DecoderFrames, AppAndComBeforeTheFrameHeaderAreSkipped)
{
    ChipFrameOptions o;
    o.layout = kQvga;
    const auto picture = test::MakePicture(kQvga, 4);
    const auto plain = test::EncodeChipFrame(picture, o);
    o.keepAppAndCom = true;
    const auto withApp = test::EncodeChipFrame(picture, o);
    // Confirms that an APP0 really follows SOI; without it the test could pass with nothing to
    // skip.
    ASSERT_EQ(withApp[2], 0xFF);
    ASSERT_EQ(withApp[3], 0xE0);
    JpegDecoder dec = MakeDecoder(kQvga, 0);
    const GuardedDecode a(dec, plain, JpegPlanesSize(kQvga));
    const GuardedDecode b(dec, withApp, JpegPlanesSize(kQvga));
    ASSERT_TRUE(b.ok) << static_cast<int>(b.error);
    EXPECT_EQ(a.Planes(), b.Planes());
}

TEST(DecoderFrames, ZeroQuantisationEntryTakesThePreviousOne)
{
    // The chip's tables with zigzag position 5 of the luminance table zero,
    // against a frame encoded with position 5 equal to position 4.
    std::vector<BYTE> zeroed(QuantizationPair(0), QuantizationPair(0) + kDqtPairSize);
    // Five header bytes (marker, length, table id) come before the entries, so 5 + 5 is zigzag
    // position 5. In index 0's table it holds 10 and position 4 holds 12, so the decoder must use
    // 12 here.
    zeroed[5 + 5] = 0;
    std::vector<BYTE> filled = zeroed;
    filled[5 + 5] = filled[5 + 4];

    // Both decoders get their tables through JpegReadDqt and JpegReadDht rather than by quality
    // index, because the altered DQT pairs belong to no index.
    JpegDecoder withZero;
    ASSERT_TRUE(withZero.JpegReadDqt(zeroed.data(), zeroed.size()));
    ASSERT_TRUE(withZero.JpegReadDht(kHuffmanTableBlock.data(), kHuffmanTableBlock.size()));
    withZero.SetLayout(kQvga);
    JpegDecoder withFilled;
    ASSERT_TRUE(withFilled.JpegReadDqt(filled.data(), filled.size()));
    ASSERT_TRUE(withFilled.JpegReadDht(kHuffmanTableBlock.data(), kHuffmanTableBlock.size()));
    withFilled.SetLayout(kQvga);

    ChipFrameOptions o;
    o.layout = kQvga;
    // The frame is encoded with index 0's unaltered table. Only the tables in the decoders change,
    // so the outputs are compared with each other and not with the picture.
    const auto frame = test::EncodeChipFrame(test::MakePicture(kQvga, 5), o);
    const GuardedDecode a(withZero, frame, JpegPlanesSize(kQvga));
    const GuardedDecode b(withFilled, frame, JpegPlanesSize(kQvga));
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(a.Planes(), b.Planes());
}

TEST(DecoderFrames, NextFrameDecodesAfterARejectedOne)
{
    ChipFrameOptions o;
    o.layout = kQvga;
    const auto frame = test::EncodeChipFrame(test::MakePicture(kQvga, 6), o);
    JpegDecoder dec = MakeDecoder(kQvga, 0);
    const GuardedDecode first(dec, frame, JpegPlanesSize(kQvga));
    // Half a frame makes the decoder give up part way. The repeat on the same decoder then shows
    // that nothing left over from the failed frame affects the next one.
    const std::vector<BYTE> cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() / 2));
    EXPECT_FALSE(GuardedDecode(dec, cut, JpegPlanesSize(kQvga)).ok);
    const GuardedDecode again(dec, frame, JpegPlanesSize(kQvga));
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(first.Planes(), again.Planes());
}

// Frames that must be rejected, and what they are rejected for.
class DecoderRejects : public ::testing::Test {
protected:
    // Runs before each test, so every test has its own frame_ to work from. The 300 MCUs at
    // interval 4 give 74 restart markers, enough for the numbering to wrap.
    void SetUp() override
    {
        ChipFrameOptions o;
        o.layout = kQvga;
        o.restartInterval = 4;
        frame_ = test::EncodeChipFrame(test::MakePicture(kQvga, 7), o);
    }
    // Returns the offset of the 0xFF byte of the first match, so segment fields are counted from
    // there: +2 is the length and +4 the first payload byte. A missing marker records a failure
    // and returns 0, and the caller carries on with that offset.
    std::size_t Find(BYTE code) const
    {
        for (std::size_t p = 0; p + 1 < frame_.size(); ++p) {
            if (frame_[p] == 0xFF && frame_[p + 1] == code) return p;
        }
        ADD_FAILURE() << "marker " << int(code) << " not found";
        return 0;
    }
    // Decodes with a new decoder holding index 0's tables, so no state passes between calls. Each
    // call also checks the guards, and that success and JpegError::None go together.
    JpegError Decode(const std::vector<BYTE>& frame, const JpegFrameLayout& layout = kQvga)
    {
        JpegDecoder dec = MakeDecoder(layout, 0);
        const GuardedDecode got(dec, frame, JpegPlanesSize(layout));
        EXPECT_TRUE(got.GuardsIntact());
        EXPECT_EQ(got.ok == TRUE, got.error == JpegError::None);
        return got.ok ? JpegError::None : got.error;
    }
    std::vector<BYTE> frame_;
};

// Shows that the starting frame is good, so the rejections in the other tests come from their
// edits.
TEST_F(DecoderRejects, TheUntouchedFrameDecodes) { EXPECT_EQ(Decode(frame_), JpegError::None); }

TEST_F(DecoderRejects, TableSegmentsInsideTheFrame)
{
    EXPECT_EQ(Decode(test::InsertTables(frame_, 0)), JpegError::TableInFrame);
    std::vector<BYTE> dht(frame_);
    const BYTE* huff = kHuffmanTableBlock.data();
    // The first 33 bytes of the block are one complete DHT segment, so a single well-formed table
    // segment after SOI is enough to be refused.
    dht.insert(dht.begin() + 2, huff, huff + 33);
    EXPECT_EQ(Decode(dht), JpegError::TableInFrame);
}

TEST_F(DecoderRejects, OtherFrameTypesAndReservedMarkers)
{
    for (BYTE code : {BYTE{0xC1}, BYTE{0xC2}, BYTE{0xC3}, BYTE{0xC9}}) {
        std::vector<BYTE> f(frame_);
        // Only the marker code changes. The segment still reads as a valid baseline header, so the
        // rejection must come from the code itself.
        f[Find(0xC0) + 1] = code;
        EXPECT_EQ(Decode(f), JpegError::BadMarker) << int(code);
    }
    std::vector<BYTE> low(frame_);
    // A reserved marker with length 2, an empty segment that could be stepped over without
    // trouble. The decoder must refuse it by its code.
    const BYTE reserved[] = {0xFF, 0x02, 0x00, 0x02};
    low.insert(low.begin() + 2, std::begin(reserved), std::end(reserved));
    EXPECT_EQ(Decode(low), JpegError::BadMarker);
}

TEST_F(DecoderRejects, HeadersThatDoNotMatchTheLayout)
{
    EXPECT_EQ(Decode(frame_, kQcif), JpegError::LayoutMismatch);
    EXPECT_EQ(Decode(frame_, {320, 120, JpegChroma::Yuv420}), JpegError::LayoutMismatch);
    EXPECT_EQ(Decode(frame_, {320, 240, JpegChroma::Yuv422}), JpegError::LayoutMismatch);
    const std::size_t sof = Find(0xC0);
    // Offsets count from the 0xFF of SOF0: 4 is the precision, 5-6 the lines, 7-8 the width, and
    // from 10 on come three bytes per component for id, sampling and quantisation table. Only the
    // high byte of a size is edited, so 240 (0x00F0) becomes 0x01F0 = 496.
    const struct {
        std::size_t offset;
        BYTE value;
    } edits[] = {
        {4, 12},     // 12-bit precision
        {5, 0x01},   // 496 lines
        {7, 0x02},   // 576 wide
        {10, 16},    // first component id 16
        {13, 1},     // second id equal to the first
        {11, 0x11},  // luminance 1x1 sampling
        {14, 0x21},  // chrominance 2x1 sampling
    };
    for (const auto& e : edits) {
        std::vector<BYTE> f(frame_);
        f[sof + e.offset] = e.value;
        EXPECT_EQ(Decode(f), JpegError::LayoutMismatch) << e.offset;
    }
    std::vector<BYTE> unknownId(frame_);
    // In SOS the component count is at offset 4 and the first component's id at 5.
    unknownId[Find(0xDA) + 5] = 9;  // scan names a component the frame lacks
    EXPECT_EQ(Decode(unknownId), JpegError::LayoutMismatch);
}

TEST_F(DecoderRejects, MissingTables)
{
    std::vector<BYTE> f(frame_);
    // Offset 15 is the second component's table number. A DQT pair fills only tables 0 and 1.
    f[Find(0xC0) + 15] = 2;  // quantisation table 2 was never loaded
    EXPECT_EQ(Decode(f), JpegError::NoTables);
    // This decoder has a layout but was never given tables, so even the untouched frame must fail.
    JpegDecoder dec;
    dec.SetLayout(kQvga);
    EXPECT_FALSE(GuardedDecode(dec, frame_, JpegPlanesSize(kQvga)).ok);
    EXPECT_EQ(dec.LastError(), JpegError::NoTables);
}

TEST_F(DecoderRejects, WrongRestartNumber)
{
    // The n-th restart marker relabelled: RST1 as RST2, RST2 as RST3, RST7
    // as RST0 (the count wraps after RST7).
    const struct {
        // Restart numbers count from 0 modulo 8, so the n-th marker carries (n - 1) % 8: the 8th
        // is RST7, or 0xD7.
        int nth;
        BYTE due, written;
    } cases[] = {{2, 0xD1, 0xD2}, {3, 0xD2, 0xD3}, {8, 0xD7, 0xD0}};
    for (const auto& c : cases) {
        std::vector<BYTE> f(frame_);
        int seen = 0;
        // Starts at SOS so that header bytes cannot be taken for restart markers. The count is
        // raised last in the condition, so it moves only on a real match.
        for (std::size_t p = Find(0xDA); p + 1 < f.size(); ++p) {
            if (f[p] == 0xFF && f[p + 1] >= 0xD0 && f[p + 1] <= 0xD7 && ++seen == c.nth) {
                ASSERT_EQ(f[p + 1], c.due);
                f[p + 1] = c.written;
                break;
            }
        }
        ASSERT_EQ(seen, c.nth);
        EXPECT_EQ(Decode(f), JpegError::RestartNumber) << c.nth;
    }
}

TEST_F(DecoderRejects, DataEndingBeforeTheLastMcu)
{
    // Cuts near the end, in the middle and just after the scan begins: the SOS segment takes 14
    // bytes, so the last cut keeps 6 bytes of entropy data.
    for (std::size_t keep : {frame_.size() - 40, frame_.size() / 2, Find(0xDA) + 20}) {
        const std::vector<BYTE> cut(frame_.begin(), frame_.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_EQ(Decode(cut), JpegError::Truncated) << keep;
    }
    // Ends between the two bytes of the line count. Which error is given is left open here; the
    // frame just must not decode.
    const std::vector<BYTE> headerOnly(frame_.begin(), frame_.begin() + static_cast<std::ptrdiff_t>(Find(0xC0) + 6));
    EXPECT_NE(Decode(headerOnly), JpegError::None);
    EXPECT_EQ(Decode({0xFF, 0xD8, 0xFF, 0xD9}), JpegError::Incomplete);
    EXPECT_NE(Decode({}), JpegError::None);
}

TEST_F(DecoderRejects, DataWithoutATrailingEoiStillDecodes)
{
    const std::vector<BYTE> noEoi(frame_.begin(), frame_.end() - 2);
    EXPECT_EQ(Decode(noEoi), JpegError::None);
}

TEST_F(DecoderRejects, MarkerInsideTheScan)
{
    std::vector<BYTE> f(frame_);
    const std::size_t mid = Find(0xDA) + 400;
    const BYTE com[] = {0xFF, 0xFE, 0x00, 0x02};
    f.insert(f.begin() + static_cast<std::ptrdiff_t>(mid), std::begin(com), std::end(com));
    // Inserted between two bytes of entropy data it may split a stuffed
    // FF 00; either way the scan cannot go on.
    EXPECT_NE(Decode(f), JpegError::None);
}

TEST_F(DecoderRejects, DnlThatDisagreesWithTheLayout)
{
    ChipFrameOptions o;
    o.layout = kQvga;
    o.dnl = true;
    auto f = test::EncodeChipFrame(test::MakePicture(kQvga, 8), o);
    // The frame ends in FF DC 00 04 00 F0 FF D9, so the third byte from the end is the low byte of
    // the line count: 0xF0 (240) becomes 0xE0 (224).
    f[f.size() - 3] = 0xE0;  // DNL says 224 lines
    EXPECT_EQ(Decode(f), JpegError::LayoutMismatch);
    // Removes the six DNL bytes but keeps EOI. SOF0 still says 0 lines, so the height is never
    // given.
    f.erase(f.end() - 8, f.end() - 2);  // no DNL at all
    EXPECT_EQ(Decode(f), JpegError::Incomplete);
}

TEST_F(DecoderRejects, BufferSmallerThanThePlanes)
{
    JpegDecoder dec = MakeDecoder(kQvga, 0);
    // One byte short, with the rear guard starting at the reduced size, so writing the full planes
    // would hit it.
    const GuardedDecode got(dec, frame_, JpegPlanesSize(kQvga) - 1);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.error, JpegError::BufferTooSmall);
    EXPECT_TRUE(got.GuardsIntact());
    EXPECT_FALSE(dec.JpegDecodeFrame(frame_.data(), frame_.size(), nullptr, 0));
}

TEST_F(DecoderRejects, CorruptedDataNeverWritesOutsideThePlanes)
{
    // A fixed seed makes mt19937 give the same damage on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    const std::size_t scan = Find(0xDA);
    for (int i = 0; i < 300; ++i) {
        std::vector<BYTE> f(frame_);
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < flips; ++k) {
            const std::size_t at = rng() % f.size();
            // In the first 150 rounds a hit in the headers flips one bit, which keeps many fields
            // plausible and lets decoding get further. Hits in the scan, and all hits in later
            // rounds, replace the whole byte.
            f[at] = static_cast<BYTE>(i < 150 && at < scan ? f[at] ^ (1u << (rng() % 8)) : rng());
        }
        f.resize(f.size() - rng() % 64);
        // The returned error is ignored because a damaged frame may still decode; what counts is
        // that the guards hold.
        Decode(f);  // checks the guards
    }
}

}  // namespace
}  // namespace quil
