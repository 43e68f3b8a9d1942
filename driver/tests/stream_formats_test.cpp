// The 24 offered formats, format matching and the open check.
#include "driver/hv3310fmt.h"
#include "driver/tests/stream_fixture.h"

#include <cstring>

namespace quil::test {
namespace {

// Checks the table of stream formats and the two calls that judge a caller's format against it.
// HV3310CAM_DataIntersection takes a data range and answers a format or its size, while
// HV3310CAM_CheckOpenFormat takes a finished format. The tests take a table entry, use it as it
// stands or change one part of it, and expect success only for the unchanged one. The last test
// repeats the open check through a CamFrame on an emulated box, which must be initialised before
// it can open a stream.
TEST(StreamFormats, TableHoldsTheTwentyFourRangesInOrder)
{
    const auto table = HV3310CAM_StreamFormats();
    ASSERT_EQ(table.size(), 24u);
    EXPECT_EQ(table[0].DataRange.SubFormat, FourccSubtype(FOURCC_HJPG));
    EXPECT_EQ(table[0].VideoInfoHeader.bmiHeader.biWidth, 320);
    EXPECT_EQ(table[23].DataRange.SubFormat, KSDATAFORMAT_SUBTYPE_RGB24);
    EXPECT_EQ(table[23].VideoInfoHeader.bmiHeader.biWidth, 640);
    for (const auto& r : table) {
        EXPECT_EQ(r.DataRange.FormatSize, 296u);
        EXPECT_EQ(r.DataRange.SampleSize, r.VideoInfoHeader.bmiHeader.biSizeImage);
        EXPECT_EQ(r.ConfigCaps.VideoStandard, r.DataRange.SubFormat == FourccSubtype(FOURCC_I420) ? 0u : 0x7F7B3u);
        // Intervals count units of 100 ns, so 333333 is about 30 frames a second and 1666667 about
        // 6.
        EXPECT_EQ(r.ConfigCaps.MinFrameInterval, 333333);
        EXPECT_EQ(r.ConfigCaps.MaxFrameInterval, 1666667);
    }
    const auto& yuy2 = Entry(FourccSubtype(FOURCC_YUY2), 320, 240);
    EXPECT_EQ(yuy2.VideoInfoHeader.bmiHeader.biSizeImage, 153600u);
    // 320 x 240 x 2 bytes is 153600; times 8 bits and 30 frames that makes 36864000 bits a second.
    EXPECT_EQ(yuy2.ConfigCaps.MaxBitsPerSecond, 36864000);
}

TEST(StreamFormats, SizeQueryAnswersTheFormatSize)
{
    const auto& range = Entry(FourccSubtype(FOURCC_I420), 320, 240);
    ULONG size = 0;
    DWORD returned = 0;
    // A buffer of exactly one ULONG asks for the needed length, so the answer is the number 152
    // and not a format.
    ASSERT_EQ(HV3310CAM_DataIntersection(&range, sizeof range, &size, 4, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(size, 152u);
}

TEST(StreamFormats, MatchAnswersTheFormatWithItsImageSize)
{
    const auto& range = Entry(KSDATAFORMAT_SUBTYPE_RGB24, 176, 144);
    KS_DATAFORMAT_VIDEOINFOHEADER out{};
    DWORD returned = 0;
    ASSERT_EQ(HV3310CAM_DataIntersection(&range, sizeof range, &out, sizeof out, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, 152u);
    EXPECT_EQ(out.DataFormat.FormatSize, 152u);
    // 176 x 144 x 3 bytes is 76032, and the format header and the bitmap header must agree on it.
    EXPECT_EQ(out.DataFormat.SampleSize, 76032u);
    EXPECT_EQ(out.VideoInfoHeader.bmiHeader.biSizeImage, 76032u);
    EXPECT_EQ(out.DataFormat.SubFormat, KSDATAFORMAT_SUBTYPE_RGB24);

    BYTE small[100];
    // 100 bytes lie between the 4 of a size query and the 152 of a format, so neither answer
    // applies.
    EXPECT_EQ(HV3310CAM_DataIntersection(&range, sizeof range, small, sizeof small, &returned),
              STATUS_BUFFER_TOO_SMALL);
}

TEST(StreamFormats, RangesThatDifferAreNotMatched)
{
    struct Case {
        const char* what;
        void (*change)(KS_DATARANGE_VIDEO&);
    };
    const Case cases[] = {
        {"capability block", [](KS_DATARANGE_VIDEO& r) { r.ConfigCaps.MaxOutputSize.cx = 321; }},
        {"frame interval", [](KS_DATARANGE_VIDEO& r) { r.ConfigCaps.MinFrameInterval = 400000; }},
        {"subtype",
         [](KS_DATARANGE_VIDEO& r) { r.DataRange.SubFormat = FourccSubtype(MakeFourcc('N', 'V', '1', '2')); }},
        {"format size", [](KS_DATARANGE_VIDEO& r) { r.DataRange.FormatSize = 300; }},
        {"flags", [](KS_DATARANGE_VIDEO& r) { r.bTemporalCompression = 0; }},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so the one change made to it is the sole reason for
        // the mismatch.
        KS_DATARANGE_VIDEO range = Entry(FourccSubtype(FOURCC_I420), 320, 240);
        c.change(range);
        BYTE out[152];
        // Starting from 7 shows that a mismatch writes the zero itself.
        DWORD returned = 7;
        EXPECT_EQ(HV3310CAM_DataIntersection(&range, sizeof range, out, sizeof out, &returned), STATUS_NO_MATCH)
            << c.what;
        EXPECT_EQ(returned, 0u) << c.what;
    }
    const auto& range = Entry(FourccSubtype(FOURCC_I420), 320, 240);
    BYTE out[152];
    // A range cut to 100 of its 296 bytes is refused, and a null count pointer is accepted.
    EXPECT_EQ(HV3310CAM_DataIntersection(&range, 100, out, sizeof out, nullptr), STATUS_NO_MATCH);
}

TEST(StreamFormats, OpenAcceptsOnlyFormatsOfTheTable)
{
    auto format = FormatOf(Entry(FourccSubtype(FOURCC_YUY2), 176, 144));
    EXPECT_EQ(HV3310CAM_CheckOpenFormat(&format, sizeof format), STATUS_SUCCESS);
    format.DataFormat.SubFormat = FourccSubtype(MakeFourcc('U', 'Y', 'V', 'Y'));
    EXPECT_EQ(HV3310CAM_CheckOpenFormat(&format, sizeof format), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(HV3310CAM_CheckOpenFormat(&format, 10), STATUS_INVALID_PARAMETER);

    emu::Box box;
    usb::EmulatorTransport transport(box);
    CamFrame cam(transport, HV3310CAM_DeviceData);
    ASSERT_EQ(cam.InitializeDevice(), STATUS_SUCCESS);
    // The format still carries the UYVY subtype set above.
    EXPECT_EQ(cam.OpenStream(format), STATUS_INVALID_PARAMETER);
    auto oddSize = FormatOf(Entry(FourccSubtype(FOURCC_YUY2), 176, 144));
    oddSize.VideoInfoHeader.bmiHeader.biWidth = 200;
    EXPECT_EQ(cam.OpenStream(oddSize), STATUS_INVALID_PARAMETER);
    EXPECT_FALSE(cam.IsOpen());
}

}  // namespace
}  // namespace quil::test
