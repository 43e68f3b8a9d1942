// The tuner object and its scans end to end: through the hardware object and
// the driver to the tuner chip of an emulated box, on the installed table.
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "hwlib/morvixdll.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "testing/inprocess_box.h"
#include "tv/channels/morvix_tuner_hardware.h"
#include "tv/channels/scan_dialogs.h"
#include "tv/channels/tests/tuner_fakes.h"

namespace {

// Collects the picture carriers in whole kHz, so they compare exactly as integers. Being a set, it
// holds a carrier shared by two stations once.
std::set<std::int64_t> StationKhz()
{
    std::set<std::int64_t> khz;
    for (const auto& s : quil::emu::BoxConfig::Default().tvStations) khz.insert(s.pictureKhz);
    return khz;
}

// Rounds to the nearest kHz: 55.25 gives 55250.5, which truncates to 55250. Without the half, a
// product a hair under a whole number would come out one kHz low and miss its station. The
// rounding suits non-negative values, as the cast truncates toward zero.
std::int64_t Khz(float mhz) { return static_cast<std::int64_t>(mhz * 1000.0f + 0.5f); }

class TunerOnEmulatedBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* bin = std::getenv("QUIL_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        // The table is copied into the private data folder, so scans and saves in a test change
        // the copy and leave the installed table as it is.
        std::filesystem::copy_file(std::filesystem::path(bin) / "MORVIX2K.tbl", data / "MORVIX2K.tbl");
        data.WriteIni("[TVInfo]\nCountryName=Taiwan(NTSC)\nChannelType=AIR\nFirstTime=9\nAutoScan=1\n");
        tuner = std::make_unique<CTVTuner>(&host, &adapter);
        ASSERT_EQ(tuner->LoadSettings(), 1);
    }

    quil::emu::Box& box() { return inProcess.box(); }

    // The Air channels of the table whose carrier is a station of the box.
    std::set<int> ChannelsOnStations(int band, int last)
    {
        // A channel number without a record, or with a frequency of zero, is passed over. The
        // result comes from the table's frequencies alone, independent of the valid flags a scan
        // sets.
        std::set<int> on;
        const auto stations = StationKhz();
        for (int c = 1; c <= last; ++c) {
            const ChannelRecord* r = tuner->m_table.GetRecord(band, static_cast<unsigned char>(c));
            if (r && r->frequency > 0 && stations.count(Khz(r->frequency))) on.insert(c);
        }
        return on;
    }

    std::set<int> ValidChannels(int band, int last)
    {
        std::set<int> valid;
        for (int c = 1; c <= last; ++c)
            if (tuner->m_table.IsValid(band, static_cast<unsigned char>(c))) valid.insert(c);
        return valid;
    }

    fakes::DataFolder data;
    quil::FakeClock clock;
    quil::ScopedClock scopedClock{clock};
    quil::MessageBoxRecorder boxes;
    quil::InProcessBox inProcess;
    CMorvixdll hardware{inProcess.filter()};
    CMorvixTunerHardware adapter{hardware};
    fakes::FakeHost host;
    // Declared last and so destroyed first, while the host and the adapter it was given pointers
    // to still exist.
    std::unique_ptr<CTVTuner> tuner;
};

TEST_F(TunerOnEmulatedBox, FirstStartAutoScanFindsExactlyTheBoxsStations)
{
    tuner->SetAutoScanRunner([](CTVTuner& t) {
        CAutoScanDlg dialog(t);
        // The dialog lives until the runner returns, so the whole scan has to be finished inside
        // the click.
        dialog.BothRadio()->setChecked(true);
        QTest::mouseClick(dialog.findChild<QPushButton*>("1068"), Qt::LeftButton);
    });
    ASSERT_EQ(tuner->StartupCheck(), 1);
    const std::set<int> expectedAir = {2, 4, 5, 7, 9, 11, 13};
    // The plan is asserted before the scan's result: if the table no longer matches the box's
    // stations, the test stops here and the scan is not blamed.
    ASSERT_EQ(ChannelsOnStations(CHANNEL_BAND_AIR, 69), expectedAir) << "the table's plan";
    EXPECT_EQ(ValidChannels(CHANNEL_BAND_AIR, 69), expectedAir);
    EXPECT_EQ(ValidChannels(CHANNEL_BAND_CABLE, 125), ChannelsOnStations(CHANNEL_BAND_CABLE, 125));
    EXPECT_EQ(tuner->GetCurrentChannel(), 2);
    EXPECT_EQ(box().TunerChip().FrequencyKhz(), 55250);
    EXPECT_TRUE(box().TunerChip().HasSignal());
    EXPECT_TRUE(boxes.Calls().empty());

    // Up and down walk the stations only.
    tuner->ChannelUp();
    EXPECT_EQ(tuner->GetCurrentChannel(), 4);
    EXPECT_EQ(box().TunerChip().FrequencyKhz(), 67250);
    tuner->ChannelDown();
    // The first step down goes from 4 to 2; the second passes the lower end and wraps to 13, the
    // highest station.
    tuner->ChannelDown();
    EXPECT_EQ(tuner->GetCurrentChannel(), 13);
    EXPECT_TRUE(tuner->ReadTunerStatus());
    EXPECT_TRUE(box().TunerChip().HasSignal());
}

TEST_F(TunerOnEmulatedBox, AllChannelsSweepStoresEveryStationsCarrier)
{
    // The settings ask for a scan at the first start. An empty runner answers that request,
    // leaving the table for the sweep below to fill.
    tuner->SetAutoScanRunner([](CTVTuner&) {});
    ASSERT_EQ(tuner->StartupCheck(), 1);
    CAllChannelScanDlg dialog(*tuner);
    // Called directly instead of waiting for a timer event; the sweep has to be complete when the
    // call returns.
    dialog.OnTimer();
    std::set<std::int64_t> found;
    for (int c : ValidChannels(CHANNEL_BAND_AIR, 125))
        found.insert(Khz(tuner->m_table.GetRecord(CHANNEL_BAND_AIR, static_cast<unsigned char>(c))->frequency));
    EXPECT_EQ(found, StationKhz());
    // The set above hides duplicates, so equal counts are needed as well: a carrier stored under
    // two channels would make this number too large.
    EXPECT_EQ(ValidChannels(CHANNEL_BAND_AIR, 125).size(), StationKhz().size());
    EXPECT_EQ(box().TunerChip().FrequencyKhz(), 55250);
}

TEST_F(TunerOnEmulatedBox, RemoteQuickScanAndParking)
{
    tuner->SetAutoScanRunner([](CTVTuner&) {});
    ASSERT_EQ(tuner->StartupCheck(), 1);
    tuner->AutoScanChannels();
    EXPECT_EQ(ValidChannels(CHANNEL_BAND_AIR, 149), (std::set<int>{2, 4, 5, 7, 9, 11, 13}));
    ASSERT_EQ(tuner->SetChannel(7, 0, 0), 1);
    EXPECT_EQ(box().TunerChip().FrequencyKhz(), 175250);
    EXPECT_EQ(box().TunerChip().Control(), 0x8E90);
    // Works on a copy of the stored record, so the fields not set here go back unchanged. Channel
    // 7 is already on screen when it becomes locked, and the save below has to park the tuner.
    ChannelLockInfo lock = *tuner->m_table.GetLockInfo(CHANNEL_BAND_AIR, 7);
    lock.type = 1;
    lock.locked = 1;
    tuner->m_table.SetLockInfo(CHANNEL_BAND_AIR, 7, &lock);
    ASSERT_EQ(tuner->SaveSettings(), 1);
    EXPECT_EQ(box().TunerChip().Divider(), kParkedDivider) << "a locked channel is not left on screen";
    EXPECT_FALSE(box().TunerChip().HasSignal());
}

}  // namespace

int main(int argc, char** argv)
{
    // The application object must exist before a dialog is built. It keeps references to argc and
    // argv, which therefore have to outlive it.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
