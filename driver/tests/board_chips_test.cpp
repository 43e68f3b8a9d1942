// The emulated board's chips as the driver reaches them over the bus.
#include "driver/quili2c.h"
#include "driver/tests/device_fixture.h"

#include <gtest/gtest.h>

namespace quil::test {
namespace {

// Commands the board's chips over I2C and compares their answers with the state the box should
// hold. Commands go out as fast writes; answers come back through bit-banged reads, where a
// missing acknowledge would show as a failed status. The chips keep their state within a test, so
// a status read reports on the last command sent, for example the last Tune. SoundProbe repeats
// one exchange on boxes configured with different sound chips.
class BoardChips : public DeviceTest {
protected:
    using DeviceTest::DeviceTest;
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. A failed
    // read is reported and the test goes on with status 0 unless the read filled it.
    BYTE TunerStatus()
    {
        BYTE status = 0;
        EXPECT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0xC2, &status, 1, nullptr, 0), STATUS_SUCCESS);
        return status;
    }
    void Tune(WORD divider, WORD control)
    {
        // High byte first in both words: divider 1616 is 0x0650, so with control 0x8EA0 the chip
        // gets 06 50 8E A0.
        const BYTE bytes[4] = {static_cast<BYTE>(divider >> 8), static_cast<BYTE>(divider),
                               static_cast<BYTE>(control >> 8), static_cast<BYTE>(control)};
        // A failure here leaves only Tune; the calling test carries on.
        ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0xC2, bytes, 4), STATUS_SUCCESS);
    }
};

TEST_F(BoardChips, TunerAnswersFromTheStationMap)
{
    struct Case {
        WORD divider;
        WORD control;
        BYTE status;
    };
    // The picture rows count in steps of 62.5 kHz: 1616 steps are 101 MHz, 45.75 MHz above the
    // picture carrier, and 1626 lies 625 kHz higher. The FM rows count in 50 kHz steps with 10.7
    // MHz added, so 88.1 MHz gives 98800 / 50 = 1976. Bit 2 is set when there is no signal, and
    // bit 1 separates stereo 0xD2 from mono 0xD0.
    const Case cases[] = {
        {1616, 0x8EA0, 0xC0},                  // 55.25 MHz picture: signal (bit 2 clear)
        {1618, 0x8EA0, 0xC0},                  // fine-tuned 125 kHz off: still there
        {1626, 0x8EA0, 0x44},                  // between channels: no signal
        {(88100 + 10700) / 50, 0x88A5, 0xD2},  // 88.1 FM stereo
        {(91500 + 10700) / 50, 0x88A5, 0xD0},  // 91.5 FM mono
        {(90000 + 10700) / 50, 0x88A5, 0x44},  // nothing on 90.0
    };
    // The rows share one box, so the empty channels, tried after ones with a signal, also show
    // that an old signal does not stick in the status.
    for (const Case& c : cases) {
        Tune(c.divider, c.control);
        EXPECT_EQ(TunerStatus(), c.status) << c.divider;
    }
}

TEST_F(BoardChips, SoundProcessorKeepsItsCommandsAndReportsTheSource)
{
    const BYTE init[8] = {0x08, 0xDF, 0xFF, 0x82, 0xA2, 0x43, 0x67, 0x77};
    ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0x88, init, 8), STATUS_SUCCESS);
    struct Case {
        BYTE command;
        int source;
    };
    // The low two bits of the command choose the source, and the chip gives them back in the low
    // two bits of its sixth status byte: 0x42 must read back as 2.
    for (Case c : {Case{0x40, 0}, Case{0x41, 1}, Case{0x42, 2}, Case{0x43, 3}}) {
        ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0x88, &c.command, 1), STATUS_SUCCESS);
        BYTE status[6] = {};
        ASSERT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x88, status, 6, nullptr, 0), STATUS_SUCCESS);
        EXPECT_EQ(status[5] & 3, c.source);
    }
    // A single byte changes the volume alone; the bass and treble codes must still be 7 after it.
    const BYTE volume = 0x3F;
    ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0x88, &volume, 1), STATUS_SUCCESS);
    EXPECT_EQ(box.Sound().Volume(), 0x3F);
    EXPECT_EQ(box.Sound().BassCode(), 7);
    EXPECT_EQ(box.Sound().TrebleCode(), 7);
}

struct ProbeCase {
    emu::SoundChip chip;
    BYTE first;
    BYTE second;
};

class SoundProbe : public BoardChips, public ::testing::WithParamInterface<ProbeCase> {
protected:
    // Config() runs before the base class exists, so it is static and touches no member.
    // GetParam() is static too and can already be used here.
    SoundProbe() : BoardChips(Config()) {}
    static emu::BoxConfig Config()
    {
        // Starting from the default box keeps the sound chip as the only difference between the
        // runs.
        emu::BoxConfig c = emu::BoxConfig::Default();
        c.soundChip = GetParam().chip;
        return c;
    }
};

TEST_P(SoundProbe, VersionReadAnswersForTheConfiguredChip)
{
    // All three bytes go out before the repeated start. A plain chip takes them as ordinary
    // commands, so its volume ends at the last byte, 0x1E.
    const BYTE probe[3] = {0x13, 0x00, 0x1E};
    BYTE answer[2] = {};
    ASSERT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x88, answer, 2, probe, 3), STATUS_SUCCESS);
    EXPECT_EQ(answer[0], GetParam().first);
    EXPECT_EQ(answer[1], GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Chips, SoundProbe,
                         ::testing::Values(ProbeCase{emu::SoundChip::Msp3410D, 0x02, 0x04},
                                           ProbeCase{emu::SoundChip::Msp3415D, 0x01, 0x04},
                                           // a plain chip answers its status: volume 0x1E, bass 7
                                           ProbeCase{emu::SoundChip::Plain, 0x1E, 0x07}));

TEST_F(BoardChips, DecoderStatusReportsTheTunerSignal)
{
    // 0xC2 is the value for decoder register 0x02 here, not the tuner's bus address.
    const BYTE tuner[2] = {0x02, 0xC2};
    ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0x48, tuner, 2), STATUS_SUCCESS);
    const BYTE sub = 0x1F;
    BYTE status = 0;
    // The bit is inverted: 0x40 is clear while the tuner has a signal. 1616 is a station in the
    // map; 1700, 5.25 MHz higher, is not.
    Tune(1616, 0x8EA0);
    ASSERT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x48, &status, 1, &sub, 1), STATUS_SUCCESS);
    EXPECT_EQ(status & 0x40, 0);
    Tune(1700, 0x8EA0);
    ASSERT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0x48, &status, 1, &sub, 1), STATUS_SUCCESS);
    EXPECT_EQ(status & 0x40, 0x40);
}

TEST_F(BoardChips, EepromPageWriteWrapsAndSequentialReadContinues)
{
    const BYTE write[10] = {0x46, 1, 2, 3, 4};  // offsets 0x46, 0x47, then wraps to 0x40, 0x41
    // Five bytes are sent from the array of ten: the offset and four data bytes. The write stays
    // inside its page of eight, 0x40 to 0x47.
    ASSERT_EQ(HV3310CAM_I2C_FAST_WRITE(ctx, 0xA0, write, 5), STATUS_SUCCESS);
    const auto& e = box.EepromChip().Bytes();
    EXPECT_EQ(e[0x46], 1);
    EXPECT_EQ(e[0x47], 2);
    EXPECT_EQ(e[0x40], 3);
    EXPECT_EQ(e[0x41], 4);
    box.AdvanceTime(5);
    BYTE got[4] = {};
    // Four bytes from 0xFE come from offsets 0xFE, 0xFF, 0x00 and 0x01. A read crosses page
    // borders and wraps only at the end of the 256 bytes.
    const BYTE offset = 0xFE;
    ASSERT_EQ(HV3310CAM_I2C_READ_AFTER_RESTART(ctx, 0xA0, got, 4, &offset, 1), STATUS_SUCCESS);
    EXPECT_EQ(got[2], 0x00);  // wrapped to offset 0
    EXPECT_EQ(got[3], 0x04);
}

}  // namespace
}  // namespace quil::test
