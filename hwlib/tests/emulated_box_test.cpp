// The hardware object end to end: through the driver's property sets to the
// chips of an emulated box.
#include "hwlib/morvixdll.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "testing/board_ini_folder.h"
#include "testing/inprocess_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The board is built together with an emulated box before a test body runs, so tests drive the
// QUIL_ calls on one side and look at the chips through box() on the other. QUIL_ results show
// what a caller gets; box() shows what really arrived.
class MorvixdllOnEmulatedBox : public testing::Test {
protected:
    // The default argument lets plain TEST_F tests build the fixture without a config, while a
    // derived fixture can pass another one. The config has to be settled here, because the box is
    // built from it before the board exists.
    explicit MorvixdllOnEmulatedBox(quil::emu::BoxConfig config = quil::emu::BoxConfig::Default())
        : inProcess(std::move(config))
    {
    }

    quil::emu::Box& box() { return inProcess.box(); }

    // Declaration order matters from here on. The fake clock, the message recorder and the ini
    // folder are in place before the board's constructor runs, and the board is destroyed before
    // the box whose filter it was given.
    quil::FakeClock clock;
    quil::ScopedClock scopedClock{clock};
    quil::MessageBoxRecorder boxes;
    hwtest::BoardIniFolder ini;
    quil::InProcessBox inProcess;
    CMorvixdll board{inProcess.filter()};
};

// The board's constructor has already run when this body starts, so an error box it showed would
// be in the recorder.
TEST_F(MorvixdllOnEmulatedBox, BuildsWithoutComplaint) { EXPECT_TRUE(boxes.Calls().empty()); }

TEST_F(MorvixdllOnEmulatedBox, TvTuningBytesReachTheTunerAndItsStatusComesBack)
{
    // 55.25 MHz picture carrier plus the 45.75 MHz IF over 62.5 kHz steps.
    const int divider = (55250 + 45750) * 2 / 125;
    // The divider works out as 101000 * 2 / 125 = 1616. The call gets 1612 and 4, and the chip
    // must hold 1616, so the third argument is an offset added to the first.
    ASSERT_EQ(board.QUIL_SetTVTuner(divider - 4, 0x8E01, 4), S_OK);
    EXPECT_EQ(box().TunerChip().Divider(), divider);
    EXPECT_EQ(box().TunerChip().Control(), 0x8E01);
    unsigned char status = 0;
    ASSERT_EQ(board.QUIL_GetTVTunerStatusByte(&status), S_OK);
    EXPECT_EQ(status, box().Config().tvSignalStatus);

    // Writing the tuner directly with 1656 moves it 40 steps of 62.5 kHz, or 2.5 MHz, off the
    // carrier. The status byte must then change to the no-signal value, which shows that the first
    // answer depended on the tuning.
    ASSERT_EQ(board.QUIL_I2CWriteDWord(0xC2, static_cast<unsigned short>(divider + 40), 0x8E01), S_OK);
    ASSERT_EQ(board.QUIL_I2CRead(0xC2, &status), S_OK);
    EXPECT_EQ(status, box().Config().tvNoSignalStatus);
}

TEST_F(MorvixdllOnEmulatedBox, FmTuningReportsTunedAndStereo)
{
    // One expected value serves both questions: the loop compares the tuned and the stereo answer
    // with the same field.
    struct Case {
        int frequency;  // 100 kHz units
        int tuned;
    };
    // 88.1 stereo, 91.5 mono (both count as tuned under brand 2), 90.0 empty.
    const Case cases[] = {{881, 1}, {915, 1}, {900, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(board.QUIL_SetFMTuning(c.frequency, 0), S_OK);
        EXPECT_TRUE(box().TunerChip().IsFm());
        // In kHz, with a 10.7 MHz IF over 50 kHz steps: 881 gives (88100 + 10700) / 50 = 1976.
        EXPECT_EQ(box().TunerChip().Divider(), (c.frequency * 100 + 10700) / 50);
        // Neither question may answer -1, so a call that returned S_OK without storing anything
        // would fail the comparison below.
        int tuned = -1, stereo = -1;
        EXPECT_EQ(board.QUIL_IsFMTuned(&tuned), S_OK);
        EXPECT_EQ(board.QUIL_IsFMStereo(&stereo), S_OK);
        EXPECT_EQ(tuned, c.tuned) << c.frequency;
        EXPECT_EQ(stereo, c.tuned) << c.frequency;
    }
}

TEST_F(MorvixdllOnEmulatedBox, AnotherTunerBrandCountsOnlyTheStereoCode)
{
    // The fixture's board was initialised before this text existed, so QUIL_HWInit has to run
    // again for the brand to take effect.
    ini.Write("[Hardware]\nTunerBrand=1\n");
    ASSERT_EQ(board.QUIL_HWInit(), 1);
    int tuned = -1;
    ASSERT_EQ(board.QUIL_SetFMTuning(881, 0), S_OK);
    EXPECT_EQ(board.QUIL_IsFMTuned(&tuned), S_OK);
    EXPECT_EQ(tuned, 1);
    // 91.5 counted as tuned in the test above; under brand 1 the same station must answer 0, while
    // 88.1 still answers 1.
    ASSERT_EQ(board.QUIL_SetFMTuning(915, 0), S_OK);
    EXPECT_EQ(board.QUIL_IsFMTuned(&tuned), S_OK);
    EXPECT_EQ(tuned, 0);
    // With the file gone, a second initialisation must succeed as well.
    ini.Remove();
    ASSERT_EQ(board.QUIL_HWInit(), 1);
}

TEST_F(MorvixdllOnEmulatedBox, VideoSourcesSwitchTheDecoderAndReadBack)
{
    struct Case {
        VideoSource source;
        unsigned char mode;
        unsigned char luma;
    };
    // Neighbouring rows differ in mode, so a switch that did nothing would leave the previous
    // row's value and fail. Tuner and composite share the luma value 0x01, and only register 0x02
    // tells them apart.
    const Case cases[] = {
        {VIDEO_SOURCE_SVIDEO, 0xC5, 0x81}, {VIDEO_SOURCE_TUNER, 0xC2, 0x01}, {VIDEO_SOURCE_COMPOSITE, 0xC0, 0x01}};
    for (const Case& c : cases) {
        ASSERT_EQ(board.QUIL_SetVideoSource(c.source), S_OK);
        EXPECT_EQ(box().Decoder().Register(0x02), c.mode);
        EXPECT_EQ(box().Decoder().Register(0x09), c.luma);
        // Starting from unknown in each round keeps an earlier answer from passing for the new
        // one.
        VideoSource back = VIDEO_SOURCE_UNKNOWN;
        ASSERT_EQ(board.QUIL_GetVideoSource(&back), S_OK);
        EXPECT_EQ(back, c.source);
    }
    unsigned char status = 0;
    EXPECT_EQ(board.QUIL_GetDecoderStatusByte(&status), S_OK);
}

TEST_F(MorvixdllOnEmulatedBox, SoundSourcesSwitchTheSoundProcessorAndReadBack)
{
    ASSERT_EQ(board.QUIL_SoundInit(), S_OK);
    // Starts as a source other than the expected one, so the mute answer must come from the call.
    // It also pins down that initialising the sound leaves it muted.
    SoundSource back = SOUND_SOURCE_TV;
    ASSERT_EQ(board.QUIL_GetSoundSource(&back), S_OK);
    EXPECT_EQ(back, SOUND_SOURCE_MUTE);

    // No source follows itself, counting the mute read above, so a stale answer in back would be
    // noticed. Mute comes last because the chip check after the loop expects it.
    for (SoundSource source : {SOUND_SOURCE_FM, SOUND_SOURCE_EXTERNAL, SOUND_SOURCE_TV, SOUND_SOURCE_MUTE}) {
        ASSERT_EQ(board.QUIL_SetSoundSource(source), S_OK);
        ASSERT_EQ(board.QUIL_GetSoundSource(&back), S_OK);
        EXPECT_EQ(back, source);
    }
    EXPECT_EQ(box().Sound().Source(), quil::emu::SoundProcessor::kSourceMute);
}

TEST_F(MorvixdllOnEmulatedBox, VolumeBassAndTrebleCodes)
{
    ASSERT_EQ(board.QUIL_SoundInit(), S_OK);
    EXPECT_EQ(box().Sound().BassCode(), 0x7);
    EXPECT_EQ(box().Sound().TrebleCode(), 0x7);

    ASSERT_EQ(board.QUIL_SetSoundVolume(45), S_OK);
    // The expected codes move by one per 2 units: -6 gives 7 - 3 = 0x4, while positive values
    // count down from 0xF, so 2 gives 0xE and 14 gives 0x8.
    ASSERT_EQ(board.QUIL_SetSoundBass(-6), S_OK);
    ASSERT_EQ(board.QUIL_SetSoundTreble(2), S_OK);
    EXPECT_EQ(box().Sound().Volume(), 45);
    EXPECT_EQ(box().Sound().BassCode(), 0x4);
    EXPECT_EQ(box().Sound().TrebleCode(), 0xE);

    ASSERT_EQ(board.QUIL_SetSoundBass(14), S_OK);
    EXPECT_EQ(box().Sound().BassCode(), 0x8);
    // 64 must be refused outright and not clamped: the chip keeps the 45 set earlier.
    EXPECT_EQ(board.QUIL_SetSoundVolume(64), E_INVALIDARG);
    EXPECT_EQ(box().Sound().Volume(), 45);
}

TEST_F(MorvixdllOnEmulatedBox, RegisterWriteAndReadBack)
{
    ASSERT_EQ(board.QUIL_HV3310RegisterWrite(20, 0x0140), S_OK);
    // Looking into the box first separates a write that went astray from a read that returns the
    // wrong register.
    EXPECT_EQ(box().Register(20), 0x0140);
    unsigned short value = 0;
    ASSERT_EQ(board.QUIL_HV3310RegisterRead(20, &value), S_OK);
    EXPECT_EQ(value, 0x0140);
}

TEST_F(MorvixdllOnEmulatedBox, BoardFactsFromTheEeprom)
{
    unsigned short code = 0;
    ASSERT_EQ(board.QUIL_ReadEEPROM51Code(&code), S_OK);
    EXPECT_EQ(code, 0x5100);
    EXPECT_EQ(board.QUIL_IsKorvane(), 1);
    EXPECT_EQ(board.QUIL_GetTunerType(), 1);
    EXPECT_EQ(board.QUIL_GetSoundPath(), 0);
    EEPROM_BYTE1 byte1{};
    ASSERT_EQ(board.QUIL_ReadEEPROMByte1(&byte1), S_OK);
    // The tuner type is spread over two fields of this byte; the default board's type 1 has 1 in
    // the low field and 0 in the high one.
    EXPECT_EQ(byte1.tunerTypeLow, 1);
    EXPECT_EQ(byte1.tunerTypeHigh, 0);
}

TEST_F(MorvixdllOnEmulatedBox, EepromWritesRoundTrip)
{
    // The 3 fills bits 0 and 1 and the two ones land in bits 3 and 5: 0x03 + 0x08 + 0x20 = 0x2B,
    // stored at offset 0x41.
    ASSERT_EQ(board.QUIL_WriteEEPROMByte1({3, 1, 1, 0}), S_OK);  // 0x2B: type 4
    EXPECT_EQ(box().EepromChip().Bytes()[0x41], 0x2B);
    EXPECT_EQ(board.QUIL_GetTunerType(), 4);
    EXPECT_EQ(board.QUIL_GetSoundPath(), 0);

    // Three different values, so fields that traded places would not read back correctly.
    ASSERT_EQ(board.QUIL_WriteEEPROMByte2({1, 5, 0xA}), S_OK);
    EEPROM_BYTE2 byte2{};
    ASSERT_EQ(board.QUIL_ReadEEPROMByte2(&byte2), S_OK);
    EXPECT_EQ(byte2.bit0, 1);
    EXPECT_EQ(byte2.bits1to3, 5);
    EXPECT_EQ(byte2.bits4to7, 0xA);

    ASSERT_EQ(board.QUIL_WriteEEPROM51Code(0x1234), S_OK);
    unsigned short code = 0;
    ASSERT_EQ(board.QUIL_ReadEEPROM51Code(&code), S_OK);
    EXPECT_EQ(code, 0x1234);

    // The IDs follow two leading bytes, 0x00 and 0x04: vendor at offsets 2 and 3, product at 4 and
    // 5.
    ASSERT_EQ(board.QUIL_WriteVendorAndProductID(0x1111, 0x2222), S_OK);
    const auto& bytes = box().EepromChip().Bytes();
    EXPECT_EQ(bytes[0x00], 0x00);
    EXPECT_EQ(bytes[0x01], 0x04);
    EXPECT_EQ(bytes[0x02], 0x11);
    EXPECT_EQ(bytes[0x03], 0x11);
    EXPECT_EQ(bytes[0x04], 0x22);
    EXPECT_EQ(bytes[0x05], 0x22);

    ASSERT_EQ(board.QUIL_WriteEEPROM(0x80, 0x5A), S_OK);
    unsigned char value = 0;
    ASSERT_EQ(board.QUIL_ReadEEPROM(0x80, &value), S_OK);
    EXPECT_EQ(value, 0x5A);
}

TEST_F(MorvixdllOnEmulatedBox, AnEepromThatStopsAnsweringFailsTheWrite)
{
    // Only the EEPROM's address stops acknowledging; the rest of the box stays connected.
    box().SetNak(0xA0, true);
    EXPECT_TRUE(FAILED(board.QUIL_WriteEEPROM(0x80, 0x5A)));
    EXPECT_TRUE(FAILED(board.QUIL_WriteVendorAndProductID(1, 2)));
    // These getters return plain numbers and cannot report an error, so a failed read shows as a
    // fallback. All three differ from the default board's answers of 1, 0 and 1.
    EXPECT_EQ(board.QUIL_GetTunerType(), 0);
    EXPECT_EQ(board.QUIL_GetSoundPath(), 1);
    EXPECT_EQ(board.QUIL_IsKorvane(), 0);
}

TEST_F(MorvixdllOnEmulatedBox, UnpluggedBoxFailsEveryReadAndLeavesAnswersAlone)
{
    box().Unplug();
    // Each variable starts with a recognisable value, so the checks at the end can tell that a
    // failed read stored nothing.
    int tuned = 5;
    VideoSource video = VIDEO_SOURCE_TUNER;
    SoundSource sound = SOUND_SOURCE_TV;
    unsigned short code = 0x7777;
    EXPECT_EQ(board.QUIL_IsFMTuned(&tuned), E_FAIL);
    EXPECT_EQ(board.QUIL_GetVideoSource(&video), E_FAIL);
    EXPECT_EQ(board.QUIL_GetSoundSource(&sound), E_FAIL);
    EXPECT_EQ(board.QUIL_ReadEEPROM51Code(&code), E_FAIL);
    EXPECT_TRUE(FAILED(board.QUIL_SetSoundSource(SOUND_SOURCE_MUTE)));
    EXPECT_EQ(tuned, 5);
    EXPECT_EQ(video, VIDEO_SOURCE_TUNER);
    EXPECT_EQ(sound, SOUND_SOURCE_TV);
    EXPECT_EQ(code, 0x7777);
}

TEST_F(MorvixdllOnEmulatedBox, PlainSoundProcessorIsNoStereoDecoderAndKeepsItsVolume)
{
    // The volume is set before the probing calls, so a probe that changed it and did not restore
    // it would show up below.
    ASSERT_EQ(board.QUIL_SetSoundVolume(40), S_OK);
    EXPECT_EQ(board.QUIL_IsNICAM(), 0);
    EXPECT_EQ(board.QUIL_IsNewNICAM(), 0);
    EXPECT_EQ(board.QUIL_GetStereoModule(), 0);
    EXPECT_EQ(box().Sound().Volume(), 40);
    // No new QUIL_HWInit here: the next QUIL_GetStereoModule call must pick up SoundType by itself
    // and change its answer from 0 to 1.
    ini.Write("[PRODUCTINFO]\nSoundType=2\n");
    EXPECT_EQ(board.QUIL_GetStereoModule(), 1);
}

// Runs the board against boxes with different sound chips. The tuple holds the chip, then the
// expected answers of QUIL_IsNICAM, QUIL_IsNewNICAM and QUIL_GetStereoModule.
class MorvixdllStereoDecoderProbe
    : public MorvixdllOnEmulatedBox,
      public testing::WithParamInterface<std::tuple<quil::emu::SoundChip, int, int, int>> {
protected:
    // Static because it is called while the base class is still waiting for its constructor
    // argument, when no member of this object can be used yet.
    static quil::emu::BoxConfig WithChip(quil::emu::SoundChip chip)
    {
        auto config = quil::emu::BoxConfig::Default();
        config.soundChip = chip;
        return config;
    }
    MorvixdllStereoDecoderProbe() : MorvixdllOnEmulatedBox(WithChip(std::get<0>(GetParam()))) {}
};

TEST_P(MorvixdllStereoDecoderProbe, IsRecognisedAndTheVolumeIsPutBack)
{
    auto [chip, nicam, newNicam, module] = GetParam();
    ASSERT_EQ(board.QUIL_SetSoundVolume(40), S_OK);
    EXPECT_EQ(board.QUIL_IsNICAM(), nicam);
    // Checked straight after the first probe and again after the later ones, so a failure points
    // at the probe that lost the volume.
    EXPECT_EQ(box().Sound().Volume(), 40);
    EXPECT_EQ(board.QUIL_IsNewNICAM(), newNicam);
    EXPECT_EQ(board.QUIL_GetStereoModule(), module);
    EXPECT_EQ(box().Sound().Volume(), 40);
    EXPECT_EQ(board.QUIL_IsA2(), 0);
}

// The two chips must exclude each other: Msp3410D answers 1, 0 and module 3, Msp3415D answers 0, 1
// and module 4. The lambda supplies readable names, since test names may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Chips, MorvixdllStereoDecoderProbe,
                         testing::Values(std::make_tuple(quil::emu::SoundChip::Msp3410D, 1, 0, 3),
                                         std::make_tuple(quil::emu::SoundChip::Msp3415D, 0, 1, 4)),
                         [](const auto& info) {
                             return std::get<0>(info.param) == quil::emu::SoundChip::Msp3410D ? "Msp3410D" : "Msp3415D";
                         });

}  // namespace
