// A CD drive in memory: a disc of given track lengths (whole seconds), a
// position and a mode. Time moves only when the test calls Advance.
#pragma once

#include "cdpanel/cddevice.h"

#include <map>
#include <memory>
#include <vector>

class FakeCdDevice : public ICdDevice {
public:
    struct State {
        bool openable = true;
        bool open = false;
        bool mediaPresent = true;
        bool doorOpen = false;
        std::vector<int> trackSeconds{240, 180, 200};
        int track = 1;
        int second = 0;  // within the track
        DWORD mode = MCI_MODE_STOP;
        std::map<MciError, std::string> errorTexts{{MCIERR_DEVICE_NOT_READY, "The device is not ready."}};
        std::vector<std::string> commands;  // a log for tests
    };

    explicit FakeCdDevice(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    MciError Open() override;
    MciError Close() override;
    MciError Play(std::optional<DWORD> fromTmsf) override;
    MciError Pause() override;
    MciError Stop() override;
    MciError Seek(DWORD tmsf) override;
    MciError SeekToStart() override;
    MciError SetDoor(bool open) override;
    MciError Status(CdStatusItem item, int track, DWORD* value) override;
    std::string ErrorText(MciError error) override;

    // Plays on by `seconds`, stopping at the end of the disc.
    static void Advance(State& state, int seconds);

private:
    MciError Ready() const;
    MciError MoveTo(DWORD tmsf);

    std::shared_ptr<State> m_state;
};
