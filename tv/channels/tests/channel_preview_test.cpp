/*
 * Runs the channel preview grid against a fake tuner, clock and host, then checks what is painted
 * and what the keys do. Timer ticks walk the grid from cell to cell, and the host fills each still
 * with a colour worked out from the tuner's current channel, so a pixel in a cell tells which
 * channel was tuned when its still was taken. The host's tuner pointer has to be set before the
 * first still is grabbed.
 */
#include "tv/channels/channel_preview.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tv/channels/tests/tuner_fakes.h"
#include "tv/channels/tv_tuner.h"

namespace {

// Every station shows a flat picture of its own colour.
QColor StationColour(int channel) { return QColor::fromHsv((channel * 47) % 360, 255, 220); }

class CardHost : public IChannelPreviewHost {
public:
    bool GrabStill(std::uint8_t* pixels, int, int) override
    {
        // Channel 3 gives hue 141; channel 8 wraps round to 16 (376 % 360). The picture is flat,
        // so the size arguments are not needed.
        const QColor c = StationColour(tuner->GetCurrentChannel());
        // Pixels are packed as blue, green, red without alpha. Another order would change the
        // colours read back from the window.
        for (int i = 0; i < kPreviewFrameBytes; i += 3) {
            pixels[i] = static_cast<std::uint8_t>(c.blue());
            pixels[i + 1] = static_cast<std::uint8_t>(c.green());
            pixels[i + 2] = static_cast<std::uint8_t>(c.red());
        }
        return true;
    }
    void ShowVideoInCell(int) override {}
    void UpdateChannelDisplay(unsigned char) override {}
    void TuneChannel(unsigned char channel) override { tuned.push_back(channel); }
    void ClosePreview() override { ++closed; }

    CTVTuner* tuner = nullptr;
    std::vector<int> tuned;
    int closed = 0;
};

TEST(ChannelPreviewWindow, DrawsEachCellsStillAndPicksWithTheKeys)
{
    ChannelPreviewLogic::ResetProgramState();
    fakes::DataFolder data;
    fakes::FakeTunerHardware hardware;
    fakes::FakeHost tvHost;
    quil::FakeClock clock;
    quil::ScopedClock scopedClock{clock};
    quil::MessageBoxRecorder boxes;
    fixture::Write(data / "MORVIX2K.tbl", fixture::FileBytes({fixture::SimpleTable("Taiwan(NTSC)", 20, 4)}, 1));
    data.WriteIni("[TVInfo]\nChannelType=AIR\nFirstTime=99\nAutoScan=0\n");
    CTVTuner tuner(&tvHost, &hardware);
    ASSERT_EQ(tuner.LoadSettings(), 1);
    ASSERT_EQ(tuner.StartupCheck(), 1);
    tuner.m_nAirChannel = 1;
    CardHost host;
    host.tuner = &tuner;

    CChPreview preview(tuner, host);
    preview.Open(1280, 960);
    int steps = 0;
    // Forty ticks bound the walk, so a grid that stalls fails at the assertion below instead of
    // looping for ever.
    for (int tick = 0; tick < 40 && steps < 3; ++tick) {
        clock.Advance(kPreviewTickMs);
        preview.OnTimer();
        steps = preview.Logic().LiveCell();
    }
    ASSERT_EQ(steps, 3) << "the walk did not reach cell 3";
    EXPECT_EQ(preview.Label(0)->Text(), QStringLiteral("001"));
    EXPECT_EQ(preview.Label(2)->Text(), QStringLiteral("003"));
    // Cell n stands for channel n + 1. The walk has not come to cell 5, so its label is still
    // blank.
    EXPECT_EQ(preview.Label(5)->Text(), QString());

    const QImage shot = preview.grab().toImage();
    for (int cell = 0; cell < 3; ++cell)
        EXPECT_EQ(shot.pixelColor(preview.PictureArea(cell).center()).rgb(), StationColour(cell + 1).rgb()) << cell;
    // Cell 3 is live and holds no still yet, so plain grey is expected there.
    EXPECT_EQ(shot.pixelColor(preview.PictureArea(3).center()).rgb(), QColor(192, 192, 192).rgb());

    QTest::keyClick(&preview, Qt::Key_Left);  // a first-column Left does nothing
    QTest::keyClick(&preview, Qt::Key_Right);
    QTest::keyClick(&preview, Qt::Key_Right);
    EXPECT_EQ(preview.Logic().Selected(), 2);
    QTest::keyClick(&preview, Qt::Key_Return);
    // Selected cell 2 is channel 3. The host just records the request, so the tuner itself is not
    // moved by the pick.
    EXPECT_EQ(host.tuned, (std::vector<int>{3}));
    EXPECT_EQ(host.closed, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
