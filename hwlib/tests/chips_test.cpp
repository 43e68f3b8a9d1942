// Tuner, decoder and sound-processor operations: the bytes they send, the
// values they refuse and how they read answers.
#include "hwlib/morvixdll.h"
#include "platform/msgbox.h"
#include "testing/board_ini_folder.h"
#include "testing/fake_property_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

using hwtest::Answer;
using hwtest::FakeFilter;
using hwtest::FakePropertySet;
using hwtest::Transfer;
using testing::ElementsAreArray;

namespace {

using Bytes = std::vector<unsigned char>;

// This code differs from plain E_FAIL, so a test can tell a result that was passed through
// unchanged from one the class made up itself. The cast is needed because the literal is unsigned
// with its top bit set, while HRESULT is signed.
constexpr HRESULT kSecondWriteFailure = static_cast<HRESULT>(0x80070005u);

// One expected I2C transfer. In the tables id 0 is a write with readCount 0 and id 1 is a read;
// for a read, written holds the bytes sent ahead of it, such as the register index, and may be
// empty.
struct Sent {
    DWORD id;
    unsigned char address;
    Bytes written;
    unsigned readCount;
};

// Member order matters here: filter points at properties and board is built on filter, so board
// must come last, and is then destroyed first. boxes stands before board because the constructor
// may already show a message box.
class MorvixdllChips : public testing::Test {
protected:
    FakePropertySet properties;
    FakeFilter filter{&properties};
    quil::MessageBoxRecorder boxes;
    CMorvixdll board{&filter};

    // Compares everything recorded since the last clear, in order, so a test that sent something
    // earlier must clear the transfers first.
    void ExpectSent(const std::vector<Sent>& expected)
    {
        // Equal sizes are asserted before the loop because it indexes transfers by the expected
        // count. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(properties.transfers.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Transfer& t = properties.transfers[i];
            SCOPED_TRACE(i);
            EXPECT_TRUE(t.IsI2C());
            EXPECT_EQ(t.id, expected[i].id);
            EXPECT_EQ(t.address, expected[i].address);
            EXPECT_THAT(t.written, ElementsAreArray(expected[i].written));
            EXPECT_EQ(t.readCount, expected[i].readCount);
        }
    }
};

// ---- What each operation sends ----------------------------------------

struct SendCase {
    const char* name;
    std::function<HRESULT(CMorvixdll&)> call;
    std::vector<Sent> sent;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages; without it the row would appear as a dump of raw bytes.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

// GoogleTest builds a new fixture for each row, so every operation starts with a fresh board and
// an empty transfer list.
class MorvixdllOperationBytes : public MorvixdllChips, public testing::WithParamInterface<SendCase> {};

// Some rows need decoding. Tone steps up to 0 dB are the base plus (dB + 14) / 2, so bass -6 is
// 0x60 + 4 = 0x64; steps above 0 count down from base + 15, so bass +2 is 0x6F - 1 = 0x6E. Treble
// does the same from 0x70. The SoundInit block holds bytes that other rows send singly: 0x43 is
// mute, 0x67 is bass 0 and 0x77 is treble 0.
TEST_P(MorvixdllOperationBytes, SendsExactlyTheseRequests)
{
    // No responder is installed, so the read rows rely on the fake's default answer being a
    // success.
    EXPECT_EQ(GetParam().call(board), S_OK);
    ExpectSent(GetParam().sent);
}

// The tuner rows send divider + offset, then control, each as 16 bits with the high byte first:
// 0x12345 - 0x45 = 0x12300, of which 0x23 0x00 remains. Both FM rows fit a divider of 2 x
// frequency + 214 + offset: 875 gives 1964 = 0x07AC, and 1000 with offset -2 gives 2212 = 0x08A4.
INSTANTIATE_TEST_SUITE_P(
    Each, MorvixdllOperationBytes,
    testing::Values(
        SendCase{"TvTunerAddsOffsetToDivider",
                 [](CMorvixdll& b) { return b.QUIL_SetTVTuner(0x0F00, 0x8E31, 0x10); },
                 {{0, 0xC2, {0x0F, 0x10, 0x8E, 0x31}, 0}}},
        SendCase{"TvTunerTakesLow16Bits",
                 [](CMorvixdll& b) { return b.QUIL_SetTVTuner(0x12345, 0x18E, -0x45); },
                 {{0, 0xC2, {0x23, 0x00, 0x01, 0x8E}, 0}}},
        SendCase{"TvTunerStatus",
                 [](CMorvixdll& b) {
                     // The byte is only a place for the answer and its value is not looked at. The
                     // tuner status is read with no index byte before it, unlike the decoder reads
                     // below.
                     unsigned char s;
                     return b.QUIL_GetTVTunerStatusByte(&s);
                 },
                 {{1, 0xC2, {}, 1}}},
        SendCase{"Fm87_5",
                 [](CMorvixdll& b) { return b.QUIL_SetFMTuning(875, 0); },
                 {{0, 0xC2, {0x07, 0xAC, 0x88, 0xA5}, 0}}},
        SendCase{"Fm100WithOffset",
                 [](CMorvixdll& b) { return b.QUIL_SetFMTuning(1000, -2); },
                 {{0, 0xC2, {0x08, 0xA4, 0x88, 0xA5}, 0}}},
        SendCase{"VideoSvideo",
                 [](CMorvixdll& b) { return b.QUIL_SetVideoSource(VIDEO_SOURCE_SVIDEO); },
                 {{0, 0x48, {0x02, 0xC5}, 0}, {0, 0x48, {0x09, 0x81}, 0}}},
        SendCase{"VideoTuner",
                 [](CMorvixdll& b) { return b.QUIL_SetVideoSource(VIDEO_SOURCE_TUNER); },
                 {{0, 0x48, {0x02, 0xC2}, 0}, {0, 0x48, {0x09, 0x01}, 0}}},
        SendCase{"VideoComposite",
                 [](CMorvixdll& b) { return b.QUIL_SetVideoSource(VIDEO_SOURCE_COMPOSITE); },
                 {{0, 0x48, {0x02, 0xC0}, 0}, {0, 0x48, {0x09, 0x01}, 0}}},
        SendCase{"VideoReadBack",
                 [](CMorvixdll& b) {
                     // The read-back selects register 0x02, the same one that the three
                     // source-setting rows write first, and then fetches one byte.
                     VideoSource s;
                     return b.QUIL_GetVideoSource(&s);
                 },
                 {{1, 0x48, {0x02}, 1}}},
        SendCase{"DecoderStatus",
                 [](CMorvixdll& b) {
                     // The decoder status takes the same path as the source read-back, only with
                     // index 0x1F in place of 0x02.
                     unsigned char s;
                     return b.QUIL_GetDecoderStatusByte(&s);
                 },
                 {{1, 0x48, {0x1F}, 1}}},
        SendCase{
            "SoundMute", [](CMorvixdll& b) { return b.QUIL_SetSoundSource(SOUND_SOURCE_MUTE); }, {{0, 0x88, {'C'}, 0}}},
        SendCase{"SoundExternal",
                 [](CMorvixdll& b) { return b.QUIL_SetSoundSource(SOUND_SOURCE_EXTERNAL); },
                 {{0, 0x88, {'A'}, 0}}},
        SendCase{
            "SoundFm", [](CMorvixdll& b) { return b.QUIL_SetSoundSource(SOUND_SOURCE_FM); }, {{0, 0x88, {'@'}, 0}}},
        SendCase{
            "SoundTv", [](CMorvixdll& b) { return b.QUIL_SetSoundSource(SOUND_SOURCE_TV); }, {{0, 0x88, {'B'}, 0}}},
        SendCase{"SoundReadBack",
                 [](CMorvixdll& b) {
                     // The sound processor is read without an index byte, so the whole six-byte
                     // status must be fetched to reach the last byte, which carries the source.
                     SoundSource s;
                     return b.QUIL_GetSoundSource(&s);
                 },
                 {{1, 0x88, {}, 6}}},
        SendCase{"Volume0", [](CMorvixdll& b) { return b.QUIL_SetSoundVolume(0); }, {{0, 0x88, {0x00}, 0}}},
        SendCase{"Volume63", [](CMorvixdll& b) { return b.QUIL_SetSoundVolume(63); }, {{0, 0x88, {0x3F}, 0}}},
        SendCase{"BassMinus14", [](CMorvixdll& b) { return b.QUIL_SetSoundBass(-14); }, {{0, 0x88, {0x60}, 0}}},
        SendCase{"BassMinus6", [](CMorvixdll& b) { return b.QUIL_SetSoundBass(-6); }, {{0, 0x88, {0x64}, 0}}},
        SendCase{"Bass0", [](CMorvixdll& b) { return b.QUIL_SetSoundBass(0); }, {{0, 0x88, {0x67}, 0}}},
        SendCase{"BassPlus2", [](CMorvixdll& b) { return b.QUIL_SetSoundBass(2); }, {{0, 0x88, {0x6E}, 0}}},
        SendCase{"BassPlus14", [](CMorvixdll& b) { return b.QUIL_SetSoundBass(14); }, {{0, 0x88, {0x68}, 0}}},
        SendCase{"TrebleMinus14", [](CMorvixdll& b) { return b.QUIL_SetSoundTreble(-14); }, {{0, 0x88, {0x70}, 0}}},
        SendCase{"Treble0", [](CMorvixdll& b) { return b.QUIL_SetSoundTreble(0); }, {{0, 0x88, {0x77}, 0}}},
        SendCase{"TreblePlus2", [](CMorvixdll& b) { return b.QUIL_SetSoundTreble(2); }, {{0, 0x88, {0x7E}, 0}}},
        SendCase{"TreblePlus8", [](CMorvixdll& b) { return b.QUIL_SetSoundTreble(8); }, {{0, 0x88, {0x7B}, 0}}},
        SendCase{"TreblePlus14", [](CMorvixdll& b) { return b.QUIL_SetSoundTreble(14); }, {{0, 0x88, {0x78}, 0}}},
        SendCase{"SoundInit",
                 [](CMorvixdll& b) { return b.QUIL_SoundInit(); },
                 {{0, 0x88, {0x08, 0xDF, 0xFF, 0x82, 0xA2, 0x43, 0x67, 0x77}, 0}}}),
    [](const testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

// ---- Values outside the tables -----------------------------------------

struct RefusedCase {
    const char* name;
    std::function<HRESULT(CMorvixdll&)> call;
};

// The name stands in for the row in failure messages here too, as std::function has no readable
// printed form.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class MorvixdllRefusedValue : public MorvixdllChips, public testing::WithParamInterface<RefusedCase> {};

// The argument has to be checked before anything is sent: an empty transfer list proves that a
// refused value leaves the chip's setting as it was.
TEST_P(MorvixdllRefusedValue, IsInvalidArgumentWithNoTransfer)
{
    EXPECT_EQ(GetParam().call(board), E_INVALIDARG);
    EXPECT_TRUE(properties.transfers.empty());
}

// The rows sit just outside each accepted range: volume 64 after 63, tone 16 and -16 after 14 and
// -14. The odd negative bass value has its own row because -7 % 2 is -1 in C++, so a test for a
// remainder of 1 would let it through.
INSTANTIATE_TEST_SUITE_P(
    Each, MorvixdllRefusedValue,
    testing::Values(
        RefusedCase{"VideoUnknown", [](CMorvixdll& b) { return b.QUIL_SetVideoSource(VIDEO_SOURCE_UNKNOWN); }},
        RefusedCase{"Video4", [](CMorvixdll& b) { return b.QUIL_SetVideoSource(static_cast<VideoSource>(4)); }},
        RefusedCase{"VideoNegative", [](CMorvixdll& b) { return b.QUIL_SetVideoSource(static_cast<VideoSource>(-1)); }},
        RefusedCase{"Sound0", [](CMorvixdll& b) { return b.QUIL_SetSoundSource(static_cast<SoundSource>(0)); }},
        RefusedCase{"Sound5", [](CMorvixdll& b) { return b.QUIL_SetSoundSource(static_cast<SoundSource>(5)); }},
        RefusedCase{"Volume64", [](CMorvixdll& b) { return b.QUIL_SetSoundVolume(64); }},
        RefusedCase{"VolumeHuge", [](CMorvixdll& b) { return b.QUIL_SetSoundVolume(0xFFFFFFFFu); }},
        RefusedCase{"BassOdd", [](CMorvixdll& b) { return b.QUIL_SetSoundBass(3); }},
        RefusedCase{"BassOddNegative", [](CMorvixdll& b) { return b.QUIL_SetSoundBass(-7); }},
        RefusedCase{"Bass16", [](CMorvixdll& b) { return b.QUIL_SetSoundBass(16); }},
        RefusedCase{"BassMinus16", [](CMorvixdll& b) { return b.QUIL_SetSoundBass(-16); }},
        RefusedCase{"TrebleOdd", [](CMorvixdll& b) { return b.QUIL_SetSoundTreble(1); }},
        RefusedCase{"Treble16", [](CMorvixdll& b) { return b.QUIL_SetSoundTreble(16); }},
        RefusedCase{"TrebleMinus16", [](CMorvixdll& b) { return b.QUIL_SetSoundTreble(-16); }}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// ---- Reading answers ----------------------------------------------------

TEST_F(MorvixdllChips, FmTunedFollowsTheBrandRuleAndStereoEchoesIt)
{
    hwtest::BoardIniFolder ini;  // no MORVIX99.INI: brand 2
    // The tuned test depends on the tuner brand, which QUIL_HWInit picks up from the settings
    // file. That is why each change of the file below is followed by another call.
    ASSERT_EQ(board.QUIL_HWInit(), 1);
    struct Case {
        unsigned char status;
        int brand2;
        int otherBrand;
    };
    // For brand 2 the rows mark out a band: 0xD0 to 0xD4 count as tuned, while 0xCF and 0xD5 on
    // either side do not. For the other brands only 0xD2 among these values counts.
    const Case cases[] = {{0xCF, 0, 0}, {0xD0, 1, 0}, {0xD2, 1, 1}, {0xD3, 1, 0},
                          {0xD4, 1, 0}, {0xD5, 0, 0}, {0x00, 0, 0}};
    for (int brand : {2, 1, 0}) {
        ini.Write("[Hardware]\nTunerBrand=" + std::to_string(brand) + "\n");
        ASSERT_EQ(board.QUIL_HWInit(), 1);
        for (const Case& c : cases) {
            properties.respond = [&](const Transfer&) { return Answer{S_OK, {c.status}}; };
            // Neither answer can be -1, so a call that returned S_OK without storing a result
            // would show up.
            int tuned = -1, stereo = -1;
            EXPECT_EQ(board.QUIL_IsFMTuned(&tuned), S_OK);
            EXPECT_EQ(board.QUIL_IsFMStereo(&stereo), S_OK);
            // One expectation serves both calls, because the stereo query gives the same answer as
            // the tuned query for the same status byte.
            int expected = brand == 2 ? c.brand2 : c.otherBrand;
            EXPECT_EQ(tuned, expected) << "brand " << brand << " status " << int(c.status);
            EXPECT_EQ(stereo, expected);
        }
    }
    // The file has to go before the last QUIL_HWInit. The brand is held in a static member, so the
    // 0 from the final pass would otherwise stay in force for every later CMorvixdll object.
    ini.Remove();
    EXPECT_EQ(board.QUIL_HWInit(), 1);  // back to brand 2 for the rest of the process
}

TEST_F(MorvixdllChips, VideoSourceReadBackMapsTheModeBits)
{
    // Only the low three bits choose the source: 0 is composite, 2 tuner and 5 S-video. 0xC0 and
    // 0x08 therefore both read as composite, while 0xC1 and 0xC7 give 1 and 7, which are reported
    // as unknown with S_OK rather than as an error.
    const std::pair<unsigned char, VideoSource> cases[] = {
        {0xC0, VIDEO_SOURCE_COMPOSITE}, {0xC2, VIDEO_SOURCE_TUNER},   {0xC5, VIDEO_SOURCE_SVIDEO},
        {0x08, VIDEO_SOURCE_COMPOSITE}, {0xC1, VIDEO_SOURCE_UNKNOWN}, {0xC7, VIDEO_SOURCE_UNKNOWN}};
    for (auto [mode, expected] : cases) {
        properties.respond = [mode](const Transfer&) { return Answer{S_OK, {mode}}; };
        // 99 matches no enumerator, so it cannot be mistaken for an answer; the enum's fixed int
        // type makes the cast well defined.
        VideoSource source = static_cast<VideoSource>(99);
        EXPECT_EQ(board.QUIL_GetVideoSource(&source), S_OK);
        EXPECT_EQ(source, expected) << int(mode);
    }
}

TEST_F(MorvixdllChips, SoundSourceReadBackUsesTheSixthStatusByte)
{
    // The low two bits of the last byte select the source in the order of the commands '@', 'A',
    // 'B', 'C': 0xFE ends in binary 10, which is 2 and so TV, and 0x43 ends in 11, which is mute.
    const std::pair<unsigned char, SoundSource> cases[] = {
        {0x00, SOUND_SOURCE_FM}, {0x41, SOUND_SOURCE_EXTERNAL}, {0xFE, SOUND_SOURCE_TV}, {0x43, SOUND_SOURCE_MUTE}};
    for (auto [last, expected] : cases) {
        // The five leading 0xFF bytes would decode as mute, so in the first three rows reading the
        // wrong byte gives a wrong source.
        properties.respond = [last](const Transfer&) { return Answer{S_OK, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, last}}; };
        SoundSource source = static_cast<SoundSource>(99);
        EXPECT_EQ(board.QUIL_GetSoundSource(&source), S_OK);
        EXPECT_EQ(source, expected) << int(last);
    }
}

TEST_F(MorvixdllChips, FailedReadsLeaveTheAnswerUntouched)
{
    // The failed read still carries bytes, and 0xD2 would count as tuned for any brand. The test
    // thus shows that the result code is checked before the data is used. Writes keep succeeding.
    properties.respond = [](const Transfer& t) {
        return t.id == I2C_PROPERTY_READ ? Answer{E_PROP_ID_UNSUPPORTED, {0xD2, 0, 0, 0, 0, 0}} : Answer{};
    };
    // Each variable starts with its own number, so a value stored in any of them, or in the wrong
    // one, is noticed at the end.
    int tuned = 42, stereo = 43;
    VideoSource video = static_cast<VideoSource>(44);
    SoundSource sound = static_cast<SoundSource>(45);
    unsigned char tunerStatus = 46, decoderStatus = 47;
    // The queries that decode an answer replace the transfer's E_PROP_ID_UNSUPPORTED with E_FAIL,
    // so a caller cannot learn the bus error from them.
    EXPECT_EQ(board.QUIL_IsFMTuned(&tuned), E_FAIL);
    EXPECT_EQ(board.QUIL_IsFMStereo(&stereo), E_FAIL);
    EXPECT_EQ(board.QUIL_GetVideoSource(&video), E_FAIL);
    EXPECT_EQ(board.QUIL_GetSoundSource(&sound), E_FAIL);
    // The raw status reads pass the transfer's own result on.
    EXPECT_EQ(board.QUIL_GetTVTunerStatusByte(&tunerStatus), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(board.QUIL_GetDecoderStatusByte(&decoderStatus), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(tuned, 42);
    EXPECT_EQ(stereo, 43);
    EXPECT_EQ(video, 44);
    EXPECT_EQ(sound, 45);
    EXPECT_EQ(tunerStatus, 46);
    EXPECT_EQ(decoderStatus, 47);
}

TEST_F(MorvixdllChips, NullAnswersAreRefusedBeforeTheBus)
{
    EXPECT_EQ(board.QUIL_IsFMTuned(nullptr), E_POINTER);
    EXPECT_EQ(board.QUIL_IsFMStereo(nullptr), E_POINTER);
    EXPECT_EQ(board.QUIL_GetVideoSource(nullptr), E_POINTER);
    EXPECT_EQ(board.QUIL_GetSoundSource(nullptr), E_POINTER);
    EXPECT_EQ(board.QUIL_GetTVTunerStatusByte(nullptr), E_POINTER);
    EXPECT_EQ(board.QUIL_GetDecoderStatusByte(nullptr), E_POINTER);
    EXPECT_TRUE(properties.transfers.empty());
}

TEST_F(MorvixdllChips, VideoSourceStopsAfterAFailedModeWrite)
{
    // When the write to register 0x02 fails, the one to 0x09 must not follow, or the decoder would
    // get the second setting of a source it never switched to.
    properties.respond = [](const Transfer&) { return Answer{E_FAIL}; };
    EXPECT_EQ(board.QUIL_SetVideoSource(VIDEO_SOURCE_TUNER), E_FAIL);
    EXPECT_EQ(properties.transfers.size(), 1u);

    // The fake keeps adding to its list, so it is emptied here to make the count of 2 below cover
    // this call alone.
    properties.transfers.clear();
    // Only the write to register 0x09 fails, which is the second of the pair. Its special code
    // must come back unchanged, while the first write has already taken effect.
    properties.respond = [](const Transfer& t) { return Answer{t.written[0] == 0x09 ? kSecondWriteFailure : S_OK}; };
    EXPECT_EQ(board.QUIL_SetVideoSource(VIDEO_SOURCE_SVIDEO), kSecondWriteFailure);
    EXPECT_EQ(properties.transfers.size(), 2u);
}

// ---- Stereo separation and probes --------------------------------------

TEST_F(MorvixdllChips, SeparationAcceptsItsRangeAndSendsNothingWithoutTheStereoDecoder)
{
    // The accepted range is lopsided, -24 to 25, and both ends are tried along with the first
    // value beyond each. The 1 says only that the value is in range, not that a chip received it,
    // since nothing is sent.
    for (int value : {-24, -1, 0, 5, 25}) EXPECT_EQ(board.QUIL_SetSoundSeparationValue(value), 1) << value;
    for (int value : {-25, 26, -1000, 1000}) EXPECT_EQ(board.QUIL_SetSoundSeparationValue(value), 0) << value;
    EXPECT_TRUE(properties.transfers.empty());
}

TEST_F(MorvixdllChips, ProbesRecogniseTheVersionWordsAndPutTheVolumeBack)
{
    // A volume must be set first, since the probes are skipped until the object knows what to put
    // back afterwards.
    ASSERT_EQ(board.QUIL_SetSoundVolume(40), S_OK);
    struct Case {
        Bytes version;
        int nicam;
        int newNicam;
        int module;
    };
    // The first version byte decides: 2 is NICAM and module 3, 1 is the newer NICAM and module 4,
    // and 3 matches neither. The second byte is the same in all rows.
    const Case cases[] = {{{0x02, 0x04}, 1, 0, 3}, {{0x01, 0x04}, 0, 1, 4}, {{0x03, 0x04}, 0, 0, 0}};
    // With no settings file written, the fallback in QUIL_GetStereoModule also yields 0, which the
    // unrecognised third row depends on.
    hwtest::BoardIniFolder ini;
    for (const Case& c : cases) {
        properties.respond = [&](const Transfer&) { return Answer{S_OK, c.version}; };
        // The two later calls of the previous row probe as well, so their transfers must go before
        // the exact comparison below.
        properties.transfers.clear();
        EXPECT_EQ(board.QUIL_IsNICAM(), c.nicam);
        // One probe read, then the volume the object last set.
        ExpectSent({{1, 0x88, {0x13, 0x00, 0x1E}, 2}, {0, 0x88, {40}, 0}});
        EXPECT_EQ(board.QUIL_IsNewNICAM(), c.newNicam);
        EXPECT_EQ(board.QUIL_GetStereoModule(), c.module);
    }
    EXPECT_EQ(board.QUIL_IsA2(), 0);
}

TEST_F(MorvixdllChips, ProbesAreNotSentWhileTheVolumeIsUnknown)
{
    // The fake would answer as a NICAM chip, so the zeros below can only mean that the probe was
    // held back. It shares address 0x88 with the volume command, and a volume the object never set
    // could not be restored.
    properties.respond = [](const Transfer&) { return Answer{S_OK, {0x02, 0x04}}; };
    EXPECT_EQ(board.QUIL_IsNICAM(), 0);
    EXPECT_EQ(board.QUIL_IsNewNICAM(), 0);
    EXPECT_TRUE(properties.transfers.empty());
    // The start-up block sets volume 8; from then on the probes run.
    ASSERT_EQ(board.QUIL_SoundInit(), S_OK);
    // Drops the start-up block's own write, leaving just the probe read and the volume restore to
    // compare.
    properties.transfers.clear();
    EXPECT_EQ(board.QUIL_IsNICAM(), 1);
    ExpectSent({{1, 0x88, {0x13, 0x00, 0x1E}, 2}, {0, 0x88, {0x08}, 0}});
}

TEST_F(MorvixdllChips, FailedProbeAnswersNoChipAndStillRestoresTheVolume)
{
    ASSERT_EQ(board.QUIL_SetSoundVolume(12), S_OK);
    properties.transfers.clear();
    // The failing read carries a valid NICAM version word, so an answer of 1 would mean that the
    // result code was ignored. Writes succeed, which lets the restore through.
    properties.respond = [](const Transfer& t) {
        return t.id == I2C_PROPERTY_READ ? Answer{E_FAIL, {0x02, 0x04}} : Answer{};
    };
    EXPECT_EQ(board.QUIL_IsNICAM(), 0);
    // The restore does not depend on the probe's outcome, as the probe command may have disturbed
    // the volume even when no answer came back.
    ExpectSent({{1, 0x88, {0x13, 0x00, 0x1E}, 2}, {0, 0x88, {12}, 0}});
}

TEST_F(MorvixdllChips, StereoModuleFallsBackToTheSettingsFile)
{
    hwtest::BoardIniFolder ini;
    // This board has never set a volume, so no probe is sent and the module number comes from the
    // settings file alone.
    EXPECT_EQ(board.QUIL_GetStereoModule(), 0);
    ini.Write("[PRODUCTINFO]\nSoundType=3\n");
    EXPECT_EQ(board.QUIL_GetStereoModule(), 1);
    // The new text replaces the old file, and the same key under [Hardware] has no effect here:
    // only the one in [PRODUCTINFO] counts for this query.
    ini.Write("[Hardware]\nSoundType=3\n");
    EXPECT_EQ(board.QUIL_GetStereoModule(), 0);
}

TEST_F(MorvixdllChips, MspInitialisationIsNotSupported)
{
    // Both calls report failure without touching the bus, so a caller cannot count on either to
    // set up a chip.
    EXPECT_EQ(board.InitMSP3410D(0), E_FAIL);
    EXPECT_EQ(board.InitMSP3415D(1), E_FAIL);
    EXPECT_TRUE(properties.transfers.empty());
}

}  // namespace
