/*
 * Pins the numbers and bit layouts that separate programs exchange in window messages. A scheduled
 * job goes from its stored fields through the encoders into wParam and lParam and back through
 * DecodeScheduleStart, and both the packed words and the decoded request are compared with
 * literals. That way an encoder and a decoder changed together still fail here. The remaining
 * tests probe the edges of the code ranges for remote control, mode switch and CD commands, where
 * unknown codes come back as an empty optional.
 */
#include "common/messages.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(Messages, NumbersAreTheOnesThePeersUse)
{
    struct Case {
        UINT message;
        UINT number;
    };
    // Some numbers repeat on purpose: 0x40F, 0x402 and 0x465 each stand for two messages. A
    // handler therefore has to know which window it serves, and one switch cannot list both names
    // of a pair.
    const Case cases[] = {
        {WM_SCHEDULE_START, 0x40A},      {WM_SCHEDULE_STOP, 0x40B},      {WM_SCHEDULE_RELOAD, 0x40D},
        {WM_REMOTE_COMMAND, 0x40E},      {WM_MODE_SWITCH, 0x40F},        {WM_CD_REMOTE_COMMAND, 0x40F},
        {WM_GRAPH_NOTIFY, 0x410},        {WM_CD_COMMAND, 0x402},         {CD_PANEL_ANNOUNCE, 0x402},
        {WM_TRAY_NOTIFY, 0x465},         {WM_ALBUM_NEW_SNAPSHOT, 0x465}, {WM_ALBUM_QUIT, 0x466},
        {WM_ALBUM_HIDE, 0x467},          {WM_ALBUM_SHOW, 0x468},         {WM_ALBUM_RELOAD_SKIN, 0x469},
        {MM_MIXM_CONTROL_CHANGE, 0x3D1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.message, c.number);
}

// A scheduled job as the tray companion builds its start message from the
// stored entry, and what the viewer reads back out of it.
TEST(ScheduleStart, JobsSurviveTheTripThroughTheMessage)
{
    // The first five values are the job as stored, wParam and lParam are the packed words expected
    // from it, and decoded is what the receiver should make of those words.
    struct Case {
        const char* name;
        std::int32_t action, length, quality, source, channel;
        WPARAM wParam;
        LPARAM lParam;
        ScheduleStartRequest decoded;
    };
    // A recording packs its length into the high 16 bits and its quality into the low 16. Length
    // 60 uncompressed gives (60 << 16) | 2 = 3932162, and the low word 2 decodes to quality 1,
    // while 1 decodes to 0. For the tuner, lParam is the channel itself. S-video sends 300 and
    // composite 200, so their stored channels, -1 and 5, are dropped and decode as 0.
    const Case cases[] = {
        {"watch channel 12",
         kScheduleActive,
         30,
         kScheduleUncompressed,
         kScheduleSourceTv,
         12,
         0,
         12,
         {false, 0, 0, kViewerSourceTuner, 12}},
        {"record S-video uncompressed",
         kScheduleRecord,
         60,
         kScheduleUncompressed,
         kScheduleSourceSVideo,
         -1,
         (60u << 16) | 2,
         300,
         {true, 60, 1, kViewerSourceSVideo, 0}},
        {"record composite compressed",
         kScheduleRecord,
         30,
         kScheduleCompressed,
         kScheduleSourceExtern,
         5,
         (30u << 16) | 1,
         200,
         {true, 30, 0, kViewerSourceComposite, 0}},
        {"record channel 125, longest job",
         kScheduleRecord,
         999,
         kScheduleCompressed,
         kScheduleSourceTv,
         125,
         (999u << 16) | 1,
         125,
         {true, 999, 0, kViewerSourceTuner, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Watching sends a fixed wParam of 0, so the job's length and quality do not travel: the
        // 30 in the first case comes back as 0.
        const WPARAM w = c.action == kScheduleRecord ? EncodeScheduleRecordWParam(static_cast<std::uint32_t>(c.length),
                                                                                  ScheduleQualityFromStored(c.quality))
                                                     : kScheduleWatchWParam;
        const std::optional<LPARAM> l = EncodeScheduleStartLParam(c.source, c.channel);
        ASSERT_TRUE(l.has_value());
        EXPECT_EQ(w, c.wParam);
        EXPECT_EQ(*l, c.lParam);
        EXPECT_EQ(DecodeScheduleStart(w, *l), c.decoded);
    }
}

// Stored sources run from 0 to 2, so -1 and 3 sit just outside. 200 is the lParam that means
// composite, not a stored source, and is refused as well.
TEST(ScheduleStart, SourceOutsideTheFileRangeSendsNothing)
{
    for (std::int32_t source : {-1, 3, 200}) EXPECT_FALSE(EncodeScheduleStartLParam(source, 12).has_value()) << source;
}

TEST(ScheduleStart, ViewerReadsForeignValuesSafely)
{
    struct Case {
        WPARAM wParam;
        LPARAM lParam;
        ScheduleStartRequest decoded;
    };
    // (10 << 16) | 7 is 655367, which splits into length 10 and quality word 7, read as
    // uncompressed. A wParam of 1 shows that a recording is not recognised by its length alone.
    // 0x1FF keeps its low byte, 255. Bit 40 lies above the bits that are read, so that request is
    // for watching.
    const Case cases[] = {
        // Any quality other than 1 records uncompressed.
        {(10u << 16) | 7, 4, {true, 10, 1, kViewerSourceTuner, 4}},
        // Length 0 but a quality: still a recording.
        {1, 4, {true, 0, 0, kViewerSourceTuner, 4}},
        // Only the low byte of a tuner lParam is the channel.
        {0, 0x1FF, {false, 0, 0, kViewerSourceTuner, 0xFF}},
        // Bits above the 32 a window message carried are not read.
        {WPARAM{1} << 40, 7, {false, 0, 0, kViewerSourceTuner, 7}},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeScheduleStart(c.wParam, c.lParam), c.decoded) << c.wParam;
}

TEST(ScheduleStart, LengthIsCutToItsSixteenBits)
{
    // 0x12345 keeps its low 16 bits, 0x2345. Without the cut, the shifted length would spill past
    // bit 31, where the decoder does not look.
    EXPECT_EQ(EncodeScheduleRecordWParam(0x12345, ScheduleQuality::Compressed), (WPARAM{0x2345} << 16) | 1);
    EXPECT_EQ(ScheduleQualityFromStored(kScheduleCompressed), ScheduleQuality::Compressed);
    EXPECT_EQ(ScheduleQualityFromStored(kScheduleUncompressed), ScheduleQuality::Uncompressed);
    // -1 is the number an empty schedule slot holds, and it falls to uncompressed like other
    // unknown values.
    EXPECT_EQ(ScheduleQualityFromStored(-1), ScheduleQuality::Uncompressed);
}

TEST(RemoteCommand, OnlyCodesOneToEighteenAreCommands)
{
    struct Case {
        WPARAM code;
        std::optional<RemoteCommand> decoded;
    };
    // RC_NO_ACTION is a valid command and differs from an empty result, which means the code was
    // not recognised. RC_TUNER_SYSTEM has a name but is refused as an incoming code. The value
    // with all bits set checks that a huge code is not mistaken for a small or negative one.
    const Case cases[] = {
        {0, std::nullopt},
        {1, RC_EXIT_SCHEDULED},
        {5, RC_DIGIT},
        {13, RC_NO_ACTION},
        {16, RC_POWER},
        {18, RC_TV_FM_MODE},
        {RC_TUNER_SYSTEM, std::nullopt},
        {~WPARAM{0}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeRemoteCommand(c.code), c.decoded) << c.code;
}

TEST(RemoteCommand, DigitAndDirectionParameters)
{
    struct DigitCase {
        LPARAM lParam;
        std::optional<int> digit;
    };
    // Digits are range checked at both ends, so a stray parameter such as 10 or -1 yields no digit
    // instead of a wrong one.
    const DigitCase digits[] = {{0, 0}, {5, 5}, {9, 9}, {10, std::nullopt}, {-1, std::nullopt}};
    for (const DigitCase& c : digits) EXPECT_EQ(DecodeRemoteDigit(c.lParam), c.digit) << c.lParam;
    for (int d = 0; d <= 9; ++d) EXPECT_EQ(DecodeRemoteDigit(EncodeRemoteDigit(d)), d);

    struct DirectionCase {
        LPARAM lParam;
        RemoteDirection direction;
    };
    // Directions have no invalid value: 0 is up, and the other values tried, -1 among them, mean
    // down.
    const DirectionCase directions[] = {
        {0, RemoteDirection::Up}, {1, RemoteDirection::Down}, {7, RemoteDirection::Down}, {-1, RemoteDirection::Down}};
    for (const DirectionCase& c : directions) EXPECT_EQ(DecodeRemoteDirection(c.lParam), c.direction) << c.lParam;
    EXPECT_EQ(EncodeRemoteDirection(RemoteDirection::Up), 0);
    EXPECT_EQ(EncodeRemoteDirection(RemoteDirection::Down), 1);
}

TEST(ModeSwitchAndCdCommands, DecodeOnlyKnownCodes)
{
    // The accepted codes are 1025 to 1027 here and 4021 to 4033 for the CD below, each probed one
    // step outside both ends.
    EXPECT_EQ(DecodeModeSwitch(1024), std::nullopt);
    EXPECT_EQ(DecodeModeSwitch(1025), MS_TV_PANEL);
    EXPECT_EQ(DecodeModeSwitch(1026), MS_FM_PANEL);
    EXPECT_EQ(DecodeModeSwitch(1027), MS_VCR_PANEL);
    EXPECT_EQ(DecodeModeSwitch(1028), std::nullopt);

    EXPECT_EQ(DecodeCdCommand(4020), std::nullopt);
    EXPECT_EQ(DecodeCdCommand(4021), CD_CMD_PLAY);
    EXPECT_EQ(DecodeCdCommand(4031), CD_CMD_POWER_OFF);
    EXPECT_EQ(DecodeCdCommand(4033), CD_CMD_SEEK_BACKWARD_END);
    EXPECT_EQ(DecodeCdCommand(4034), std::nullopt);
    // The announcement shares message number 0x402 with the CD commands. Its code 3012 lies below
    // their first code, 4021, which is what lets a receiver tell them apart.
    EXPECT_EQ(CD_PANEL_ANNOUNCE_CODE, 3012u);
    EXPECT_EQ(CD_REMOTE_VOLUME, 20u);
}

}  // namespace
