// A full auto scan on the emulated box, through the hardware object and the
// driver's property sets.
#include "testing/inprocess_box.h"
#include "hwlib/morvixdll.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tv/panels/fmreceiver.h"
#include "tv/panels/tests/fmfakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class FmScanOnEmulatedBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/fmscan_testXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        setenv("MORVIX_WINDIR", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("MORVIX_WINDIR");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // The presets a full scan stores, up to the first one it left alone.
    std::vector<double> Scan(int tunerBrand)
    {
        std::ofstream(std::filesystem::path(m_dir) / "MORVIX99.INI") << "[Hardware]\nTunerBrand=" << tunerBrand << "\n";
        quil::InProcessBox inProcess;
        CMorvixdll board{inProcess.filter()};
        board.QUIL_HWInit();
        CMorvixFmReceiver receiver{board};
        FakeFmView view;
        FmTuner tuner{receiver, view};
        const double untouched = 50.0;
        for (int i = 1; i <= kFmPresets; ++i) tuner.SetPresetFrequency(i, untouched);
        tuner.AutoScan();
        EXPECT_TRUE(RunTimers(tuner, view, clock, [&] { return !tuner.Scanning(); })) << "scan did not end";
        std::vector<double> found;
        for (int i = 1; i <= kFmPresets && tuner.GetPresetFrequency(i) != untouched; ++i)
            found.push_back(tuner.GetPresetFrequency(i));
        return found;
    }

    quil::FakeClock clock;
    quil::ScopedClock scoped{clock};
    quil::MessageBoxRecorder boxes;
    std::string m_dir;
};

TEST_F(FmScanOnEmulatedBox, FindsEachStereoStationOnceAtItsFrequency)
{
    const std::vector<double> found = Scan(1);
    const std::vector<double> stereo = {88.1, 97.3, 101.7};
    ASSERT_EQ(found.size(), stereo.size());
    for (std::size_t i = 0; i < stereo.size(); ++i) EXPECT_NEAR(found[i], stereo[i], 1e-9) << i;
    EXPECT_TRUE(boxes.Calls().empty());
}

// The other tuner brand answers the stereo probe for every received
// station, so mono ones are stored too, each still once at its centre.
TEST_F(FmScanOnEmulatedBox, BrandTwoAlsoStoresMonoStationsOnce)
{
    const std::vector<double> found = Scan(2);
    const std::vector<double> all = {88.1, 91.5, 97.3, 101.7, 105.9};
    ASSERT_EQ(found.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_NEAR(found[i], all[i], 1e-9) << i;
}

}  // namespace
