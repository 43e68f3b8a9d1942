// A recording fake of the box's tuner path and of the owning main window.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/channel_table_fixture.h"
#include "tv/channels/tv_tuner.h"

namespace fakes {

struct TunerWrite {
    unsigned short divider, control;
    bool operator==(const TunerWrite&) const = default;
};

class FakeTunerHardware : public ITunerHardware {
public:
    HRESULT I2CWriteDWord(unsigned char address, unsigned short w1, unsigned short w2) override
    {
        log.push_back("write " + std::to_string(address));
        if (address == kTunerI2CAddress) writes.push_back({w1, w2});
        lastDivider = w1;
        return S_OK;
    }
    HRESULT I2CRead(unsigned char address, unsigned char* value) override
    {
        log.push_back("read " + std::to_string(address));
        if (failReads) return E_FAIL;
        *value = lockedDividers.count(lastDivider) ? 0x40 : 0x44;
        return S_OK;
    }
    HRESULT SetSoundSource(int source) override
    {
        log.push_back("sound " + std::to_string(source));
        return S_OK;
    }

    std::vector<TunerWrite> writes;
    std::vector<std::string> log;
    std::set<unsigned short> lockedDividers;  // the tuner reports a signal here
    unsigned short lastDivider = 0;
    bool failReads = false;
};

class FakeHost : public ITunerHost {
public:
    bool IsMuted() const override { return muted; }
    int VideoSourceIndex() const override { return videoSource; }
    void SetMute(int mute) override
    {
        muted = mute != 0;
        log.push_back("mute " + std::to_string(mute));
        if (hardware) hardware->log.push_back("host mute " + std::to_string(mute));
    }
    int GetVideoStandard() override { return standard; }
    void SetVideoStandard() override
    {
        ++standardApplied;
        char text[16] = {};
        GetPrivateProfileString("TVINFO", "TVSYSTEM", "", text, sizeof text, "MORVIX2K.ini");
        standard = std::string(text) == "SECAMDK" ? kVideoStandardSecamDK : kVideoStandardPalDK;
    }
    void ShowOSD(int kind, int value) override
    {
        log.push_back("osd " + std::to_string(kind) + " " + std::to_string(value));
    }

    bool muted = false;
    int videoSource = 0;
    int standard = kVideoStandardPalDK;
    int standardApplied = 0;
    std::vector<std::string> log;
    FakeTunerHardware* hardware = nullptr;
};

// Points the data folder at a private directory for the test's lifetime.
class DataFolder {
public:
    DataFolder() { setenv("MORVIX_WINDIR", dir.Path().c_str(), 1); }
    ~DataFolder() { unsetenv("MORVIX_WINDIR"); }
    std::filesystem::path operator/(const char* name) const { return dir / name; }
    void WriteIni(const std::string& text) const
    {
        std::ofstream out(dir / "MORVIX2K.ini", std::ios::trunc);
        out << text;
    }

    fixture::TempDir dir;
};

// What a tuner test stands on: its data folder, the box's tuner path, the
// owning window, a fake clock and the message boxes shown, with the tuner
// built over them last (and so gone first).
struct TunerBench {
    // Writes the table file and the settings, then builds and loads the tuner.
    void LoadTuner(const fixture::Table& table, const std::string& ini)
    {
        fixture::Write(data / "MORVIX2K.tbl", fixture::FileBytes({table}, 1));
        data.WriteIni(ini);
        tuner = std::make_unique<CTVTuner>(&host, &hardware);
    }

    DataFolder data;
    FakeTunerHardware hardware;
    FakeHost host;
    quil::FakeClock clock;
    quil::ScopedClock scopedClock{clock};
    quil::MessageBoxRecorder boxes;
    std::unique_ptr<CTVTuner> tuner;
};

}  // namespace fakes
