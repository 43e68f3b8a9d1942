/*
 * Drives the mixer wrapper against an in-memory mixer, so no sound card is needed. A test first
 * shapes the memory mixer (its lines, controls, device count or open result), then opens the
 * wrapper on it and compares what the wrapper returns with the values the memory mixer holds.
 * Message boxes are caught by a handler that stores their texts, which is how failed opens are
 * checked.
 */
#include "platform/mixerctrl.h"

#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kLine = MIXERLINE_COMPONENTTYPE_SRC_LINE;
constexpr DWORD kVolume = MIXERCONTROL_CONTROLTYPE_VOLUME;
constexpr DWORD kMute = MIXERCONTROL_CONTROLTYPE_MUTE;

class MixerCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Answers every box at once with OK, so a failed open cannot block the test run.
        quil::SetMessageBoxHandler([this](const quil::MessageBoxCall& call) {
            texts.push_back(call.text);
            return IDOK;
        });
    }
    // The handler captures this fixture, so it has to go before the fixture does.
    void TearDown() override { quil::SetMessageBoxHandler(nullptr); }

    MemoryMixerSystem system;
    std::vector<std::string> texts;
};

TEST_F(MixerCtrlTest, VolumeIsClampedAndWrittenLeftFirstRightLast)
{
    CMixerCtrl mixer(&system);
    ASSERT_TRUE(mixer.Open(nullptr));
    EXPECT_TRUE(mixer.SetVolume(kLine, 70000, 70000));
    // 70000 is above the control's maximum and is cut to 65535 on both channels; further down, -5
    // becomes 0 while 3 stays.
    EXPECT_EQ(system.Values(kLine, kVolume), (std::vector<long>{65535, 65535}));
    mixer.SetVolume(kLine, 1000, 2000);
    EXPECT_EQ(mixer.GetVolume(kLine, TRUE), 1000);
    EXPECT_EQ(mixer.GetVolume(kLine, FALSE), 2000);
    mixer.SetVolume(kLine, -5, 3);
    EXPECT_EQ(system.Values(kLine, kVolume), (std::vector<long>{0, 3}));
}

TEST_F(MixerCtrlTest, UniformOrMonoControlKeepsOnlyTheLeftValue)
{
    MemoryMixerSystem::Line line;
    // Range 0 to 100, one channel, uniform, now at 10. Of the pair 40 and 90 only the left value
    // is kept, and reading the right channel gives that 40 too.
    line.controls[kVolume] = {{0, 100, 1, true}, {10}};
    system.SetLine(kLine, line);
    CMixerCtrl mixer(&system);
    ASSERT_TRUE(mixer.Open(nullptr));
    mixer.SetVolume(kLine, 40, 90);
    EXPECT_EQ(system.Values(kLine, kVolume), (std::vector<long>{40}));
    EXPECT_EQ(mixer.GetVolume(kLine, FALSE), 40);
}

TEST_F(MixerCtrlTest, MuteReadsEitherChannelAndWritesBoth)
{
    MemoryMixerSystem::Line line;
    // Two separate channels, left at 0 and right at 1, so a read of the left channel alone would
    // report the line as not muted.
    line.controls[kMute] = {{0, 1, 2, false}, {0, 1}};
    system.SetLine(kLine, line);
    CMixerCtrl mixer(&system);
    ASSERT_TRUE(mixer.Open(nullptr));
    EXPECT_EQ(mixer.GetMute(kLine), 1);  // only the right channel muted
    mixer.SetMute(kLine, FALSE);
    EXPECT_EQ(system.Values(kLine, kMute), (std::vector<long>{0, 0}));
    EXPECT_EQ(mixer.GetMute(kLine), 0);
    mixer.SetMute(kLine, TRUE);
    EXPECT_EQ(system.Values(kLine, kMute), (std::vector<long>{1, 1}));
}

TEST_F(MixerCtrlTest, MissingControlsAreLeftAloneAndReadAsMinusOne)
{
    system.RemoveControl(kLine, kVolume);
    system.RemoveControl(kLine, kMute);
    CMixerCtrl mixer(&system);
    ASSERT_TRUE(mixer.Open(nullptr));
    EXPECT_EQ(mixer.GetVolume(kLine, TRUE), -1);
    EXPECT_EQ(mixer.GetMute(kLine), -1);
    // The -1 read from a missing control can be handed back to the setters: they still return
    // true, so a caller may save and restore without checking.
    EXPECT_TRUE(mixer.SetVolume(kLine, -1, -1));
    EXPECT_TRUE(mixer.SetMute(kLine, -1));
    EXPECT_EQ(mixer.GetVolume(0x1234, TRUE), -1);  // a line the card lacks
}

TEST_F(MixerCtrlTest, NoDeviceShowsTheWarningAndEveryCallDoesNothing)
{
    system.SetDeviceCount(0);
    CMixerCtrl mixer(&system);
    EXPECT_FALSE(mixer.Open(nullptr));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "There are no mixer devices installed. This application is useless.");
    EXPECT_TRUE(mixer.SetVolume(kLine, 1, 1));
    EXPECT_EQ(mixer.GetVolume(kLine, TRUE), -1);
    // The volume still has its starting value of 32768; the call with 1 succeeded without reaching
    // the mixer.
    EXPECT_EQ(system.Values(kLine, kVolume), (std::vector<long>{32768, 32768}));
}

TEST_F(MixerCtrlTest, OpenErrorsShowTheirText)
{
    // Codes without a text of their own, such as 99, share the general text with MMSYSERR_ERROR.
    const std::vector<std::pair<UINT, std::string>> cases{
        {MMSYSERR_ALLOCATED, "MMSYSERR_ALLOCATED Error"},
        {MMSYSERR_BADDEVICEID, "MMSYSERR_BADDEVICEID Error"},
        {MMSYSERR_INVALFLAG, "MMSYSERR_INVALFLAG Error"},
        {MMSYSERR_INVALHANDLE, "MMSYSERR_INVALHANDLE Error"},
        {MMSYSERR_INVALPARAM, "MMSYSERR_INVALPARAM Error"},
        {MMSYSERR_NODRIVER, "MMSYSERR_NODRIVER Error"},
        {MMSYSERR_NOMEM, "MMSYSERR_NOMEM Error"},
        {MMSYSERR_ERROR, "Mixer Open Error"},
        {99, "Mixer Open Error"},
    };
    for (const auto& [result, text] : cases) {
        // The texts pile up across cases, and the count below expects exactly one per failed open.
        texts.clear();
        system.SetOpenResult(result);
        CMixerCtrl mixer(&system);
        EXPECT_FALSE(mixer.Open(nullptr)) << result;
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], text);
    }
}

}  // namespace
