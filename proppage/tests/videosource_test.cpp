/*
 * Checks the form behind the page without any widgets, and the request path under it. A
 * VideoSourceForm talks through a real ExtDeviceIo to a FakeDevice, so the tests set values in the
 * fake, call Refresh or Apply, and compare the form's state and the exact requests recorded. The
 * remembered mute choice lives outside the form, in a MuteMemory that several forms can share. The
 * last tests drive ExtDeviceIo alone through pending, late and missing answers.
 */
#include "proppage/tests/fake_device.h"
#include "proppage/videosource.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quil::proppage::test {
namespace {

const auto kStandardKey = std::make_pair(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD);
const auto kInputKey = std::make_pair(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT);
const auto kAudioKey = std::make_pair(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_AUDIO);

SentRequest SetStandard(std::uint32_t v)
{
    return {PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, KSPROPERTY_TYPE_SET, v};
}
SentRequest SetBoard(DWORD id, std::uint32_t v) { return {PROPSETID_HV3310_CUSTOM_PROP, id, KSPROPERTY_TYPE_SET, v}; }

class VideoSourceFormTest : public ::testing::Test {
protected:
    // Order counts: io takes the device's address, and form works on io and memory, so each is
    // built before what uses it and destroyed after.
    FakeDevice device;
    MuteMemory memory;
    ExtDeviceIo io{&FakeDevice::Callback, device.Param()};
    VideoSourceForm form{io, memory};
};

TEST(StandardButtonFor, MapsEveryReportedStandardToOneButton)
{
    // Ntsc doubles as the fallback: 0x100, 0x800, 0x100000 and 0 land there. The four values 0x10
    // to 0x80 share Pal, and 0x1000, 0x40000 and 0x80000 share Secam.
    struct Case {
        std::uint32_t standard;
        StandardButton button;
    } cases[] = {
        {0x1, StandardButton::Ntsc},      {0x2, StandardButton::Ntsc},      {0x10, StandardButton::Pal},
        {0x20, StandardButton::Pal},      {0x40, StandardButton::Pal},      {0x80, StandardButton::Pal},
        {0x100, StandardButton::Ntsc},    {0x200, StandardButton::PalM},    {0x400, StandardButton::PalN},
        {0x800, StandardButton::Ntsc},    {0x1000, StandardButton::Secam},  {0x40000, StandardButton::Secam},
        {0x80000, StandardButton::Secam}, {0x100000, StandardButton::Ntsc}, {0, StandardButton::Ntsc},
    };
    for (const auto& c : cases) EXPECT_EQ(StandardButtonFor(c.standard), c.button) << std::hex << c.standard;
}

TEST_F(VideoSourceFormTest, RefreshReadsStandardThenInput)
{
    device.values[kStandardKey] = KS_AnalogVideo_PAL_B;
    device.values[kInputKey] = kInputSVideo;
    form.Refresh();
    // On S-Video just these two reads go out; on the tuner a third one, for the sound, follows.
    std::vector<SentRequest> expected{
        {PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD, KSPROPERTY_TYPE_GET, 0},
        {PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT, KSPROPERTY_TYPE_GET, 0},
    };
    EXPECT_EQ(device.sent, expected);
    EXPECT_TRUE(form.PageEnabled());
    EXPECT_EQ(form.Standard(), StandardButton::Pal);
    EXPECT_EQ(form.Source(), SourceButton::SVideo);
    EXPECT_FALSE(form.MuteEnabled());
}

TEST_F(VideoSourceFormTest, FirstRefreshOnTunerShowsMuteCheckedAndPalIShowsNtsc)
{
    device.values[kStandardKey] = KS_AnalogVideo_PAL_I;
    device.values[kInputKey] = kInputTuner;
    form.Refresh();
    EXPECT_EQ(form.Standard(), StandardButton::Ntsc);
    EXPECT_EQ(form.Source(), SourceButton::TvTuner);
    EXPECT_TRUE(form.MuteEnabled());
    EXPECT_TRUE(form.MuteChecked());
}

TEST_F(VideoSourceFormTest, AnyOtherInputShowsComposite)
{
    device.values[kStandardKey] = KS_AnalogVideo_NTSC_M;
    // 0x12 is none of the input values 0xC0, 0xC2 and 0xC5; an unknown input shows as Composite
    // instead of leaving the source unset.
    device.values[kInputKey] = 0x12;
    form.Refresh();
    EXPECT_EQ(form.Source(), SourceButton::Composite);
    EXPECT_FALSE(form.MuteEnabled());
}

TEST_F(VideoSourceFormTest, ApplySendsStandardInputAndAudioForEachChoice)
{
    // Audio is 0x42 only for the tuner with Mute unchecked, as in the PalM row. The Secam row has
    // Mute unchecked too, but it is on S-Video, so 0x43 goes out.
    struct Case {
        StandardButton standard;
        SourceButton source;
        bool mute;
        std::uint32_t standardValue, input, audio;
    } cases[] = {
        {StandardButton::Secam, SourceButton::SVideo, false, 0x40000, 0xC5, 0x43},
        {StandardButton::PalN, SourceButton::Composite, false, 0x400, 0xC0, 0x43},
        {StandardButton::Pal, SourceButton::TvTuner, true, 0x10, 0xC2, 0x43},
        {StandardButton::PalM, SourceButton::TvTuner, false, 0x200, 0xC2, 0x42},
        {StandardButton::Ntsc, SourceButton::Composite, true, 0x1, 0xC0, 0x43},
    };
    // The form carries over between rows, so each row sets all three choices again. Apply needs no
    // Refresh first; it works from the selections.
    for (const auto& c : cases) {
        device.sent.clear();
        form.SelectStandard(c.standard);
        form.SelectSource(c.source);
        form.SetMuteChecked(c.mute);
        form.Apply();
        std::vector<SentRequest> expected{SetStandard(c.standardValue), SetBoard(VIDEO_CONTROL_INPUT, c.input),
                                          SetBoard(VIDEO_CONTROL_AUDIO, c.audio)};
        EXPECT_EQ(device.sent, expected) << c.standardValue;
    }
}

TEST_F(VideoSourceFormTest, TunerUnmutedIsRememberedForTheNextRefreshAndPage)
{
    device.values[kStandardKey] = KS_AnalogVideo_NTSC_M;
    device.values[kInputKey] = kInputTuner;
    form.Refresh();
    form.SetMuteChecked(false);
    form.Apply();
    // The audio set is the last of the three an apply sends, and Sets() leaves out the reads made
    // by the refresh.
    EXPECT_EQ(device.Sets().back(), SetBoard(VIDEO_CONTROL_AUDIO, kAudioOn));
    form.SetMuteChecked(true);  // the box shown without applying
    form.Refresh();
    EXPECT_FALSE(form.MuteChecked());

    VideoSourceForm next{io, memory};
    next.Refresh();
    EXPECT_FALSE(next.MuteChecked());
}

// The viewer mutes and unmutes the box without the page: on the tuner the
// Mute box shows the box's own sound when it can tell, the remembered choice
// when it cannot.
TEST_F(VideoSourceFormTest, TunerMuteShowsTheBoxsSound)
{
    // An answer of 0x42 shows unmuted, while 0x43 and the unlisted 0x41 show muted. The first
    // three rows remember the opposite of what must be shown, so the box's answer has to win; the
    // last two have no answer and show the remembered choice.
    struct Case {
        bool remembered;
        std::optional<std::uint32_t> boxAudio;
        bool shown;
    } cases[] = {
        {true, kAudioOn, false},    {false, kAudioMuted, true},   {false, 0x41, true},
        {true, std::nullopt, true}, {false, std::nullopt, false},
    };
    device.values[kStandardKey] = KS_AnalogVideo_NTSC_M;
    device.values[kInputKey] = kInputTuner;
    for (const auto& c : cases) {
        memory.muted = c.remembered;
        // Takes away the answer of the row before, so a row without boxAudio finds no entry and
        // its read fails.
        device.values.erase(kAudioKey);
        if (c.boxAudio) device.values[kAudioKey] = *c.boxAudio;
        form.Refresh();
        EXPECT_TRUE(form.MuteEnabled());
        EXPECT_EQ(form.MuteChecked(), c.shown) << c.remembered << " " << c.boxAudio.value_or(0);
        EXPECT_EQ(memory.muted, c.remembered) << "showing the box changes no remembered choice";
    }
}

TEST_F(VideoSourceFormTest, SourceClicksEnableMuteOnlyForTheTuner)
{
    form.SelectSource(SourceButton::TvTuner);
    EXPECT_TRUE(form.MuteEnabled());
    form.SelectSource(SourceButton::Composite);
    EXPECT_FALSE(form.MuteEnabled());
    form.SelectSource(SourceButton::TvTuner);
    form.SelectSource(SourceButton::SVideo);
    EXPECT_FALSE(form.MuteEnabled());
}

TEST_F(VideoSourceFormTest, ChangedDeviceDisablesThePageAndReadsNothing)
{
    device.changed = true;
    form.Refresh();
    EXPECT_FALSE(form.PageEnabled());
    EXPECT_TRUE(device.sent.empty());
    device.changed = false;
    // The input stays unset, so its read fails, yet the page is enabled: that follows the change
    // query, not the reads.
    device.values[kStandardKey] = KS_AnalogVideo_NTSC_M;
    form.Refresh();
    EXPECT_TRUE(form.PageEnabled());
}

TEST_F(VideoSourceFormTest, FailedReadsLeaveStandardUncheckedAndSourceAsItWas)
{
    device.values[kStandardKey] = KS_AnalogVideo_PAL_B;
    device.values[kInputKey] = kInputSVideo;
    form.Refresh();
    // The change query still answers unchanged, so both reads are tried. The failed standard
    // clears its choice, whereas the failed input keeps S-Video.
    device.failAll = true;
    form.Refresh();
    EXPECT_EQ(form.Standard(), std::nullopt);
    EXPECT_EQ(form.Source(), SourceButton::SVideo);

    // No standard shown: the apply sends only the input and the audio.
    device.failAll = false;
    device.sent.clear();
    form.Apply();
    std::vector<SentRequest> expected{SetBoard(VIDEO_CONTROL_INPUT, kInputSVideo),
                                      SetBoard(VIDEO_CONTROL_AUDIO, kAudioMuted)};
    EXPECT_EQ(device.sent, expected);
}

TEST_F(VideoSourceFormTest, ApplyWithNothingReadSendsNothing)
{
    device.failAll = true;
    form.Refresh();
    // failAll stays on for the apply, but the fake records a request before failing it, so an
    // empty list shows that none was attempted.
    device.sent.clear();
    form.Apply();
    EXPECT_TRUE(device.sent.empty());
}

TEST(ExtDeviceIo, PendingRequestCompletedLaterSucceedsAndOneNeverCompletedTimesOut)
{
    FakeDevice device;
    device.pendForever = true;
    ExtDeviceIo io{&FakeDevice::Callback, device.Param(), std::chrono::milliseconds(20)};
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(io.GetKsProperty(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    // Completing after the caller gave up writes into the shared record.
    auto late = device.TakePending();
    ASSERT_TRUE(late);
    late->Request().Value = 7;
    late->Complete(true, 40);

    FakeDevice later;
    later.pendForever = true;
    // The call blocks, so it runs on its own thread. Its 30-second wait outlasts the 10 seconds
    // allowed for the request to arrive, which leaves time to answer it.
    ExtDeviceIo slow{&FakeDevice::Callback, later.Param(), std::chrono::seconds(30)};
    std::optional<std::array<std::uint32_t, 3>> answer;
    std::thread reader([&] { answer = slow.GetKsProperty(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT); });
    std::shared_ptr<DeviceIoOperation> op;
    ASSERT_TRUE(quil::test::WaitUntil([&] { return (op = later.TakePending()) != nullptr; }, std::chrono::seconds(10),
                                      "the reader's request reaches the device"));
    // The value goes in before Complete, which wakes the reader to copy the record out.
    op->Request().Value = kInputTuner;
    op->Complete(true, 40);
    reader.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[0], kInputTuner);
}

TEST(ExtDeviceIo, DefaultWaitIsTwoSeconds) { EXPECT_EQ(ExtDeviceIo::kDefaultTimeout, std::chrono::seconds(2)); }

TEST(ExtDeviceIo, NoCallbackFailsEveryRequestAndCountsAsChanged)
{
    // Requests fail before the callback or the parameter is used. The change query answers true,
    // which is what disables a page.
    ExtDeviceIo io{nullptr, 0};
    EXPECT_FALSE(io.GetKsProperty(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT));
    EXPECT_FALSE(io.SetKsProperty(PROPSETID_HV3310_CUSTOM_PROP, VIDEO_CONTROL_INPUT, 1));
    EXPECT_TRUE(io.QueryDeviceChanged());
}

}  // namespace
}  // namespace quil::proppage::test
