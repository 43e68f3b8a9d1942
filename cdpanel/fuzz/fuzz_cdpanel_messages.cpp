// The CD panel's window-bus messages fed to its controller as the window
// routes them (the CD command, the remote's CD command, the close), with
// any codes and parameters, on a stand-in drive whose disc and door the
// input chooses. Between messages the panel's timers tick: the disc poll,
// and the seek run's repeat while one is active.
//
// Input: two bytes of drive state, then (msg: 4 bytes, wParam: 8, lParam: 8)
// triples, little-endian.
#include "cdpanel/cdpanelcontroller.h"
#include "cdpanel/fakecddevice.h"
#include "common/messages.h"
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "platform/winmsg.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

template <typename T>
T ReadLittleEndian(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

constexpr std::size_t kStateSize = 2;
constexpr std::size_t kTripleSize = 4 + 8 + 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kStateSize) return 0;
    // Error boxes are answered at once instead of shown.
    quil::MessageBoxRecorder boxes;
    auto state = std::make_shared<FakeCdDevice::State>();
    state->mediaPresent = data[0] & 1;
    state->doorOpen = data[0] & 2;
    state->openable = (data[0] & 4) == 0;
    state->trackSeconds.assign(static_cast<std::size_t>(data[0] >> 4), 0);
    for (std::size_t i = 0; i < state->trackSeconds.size(); ++i)
        state->trackSeconds[i] = 1 + static_cast<int>(data[1]) * static_cast<int>(i + 1);
    CCdAudio cd(std::make_unique<FakeCdDevice>(state));
    cd.Open(nullptr);
    MemoryMixerSystem mixerSystem;
    CdMixer mixer(&mixerSystem);
    CdPanelController panel(cd, mixer, data[1] % 33);
    panel.Poll();

    for (std::size_t at = kStateSize; at + kTripleSize <= size; at += kTripleSize) {
        const auto msg = ReadLittleEndian<UINT>(data + at);
        const auto wParam = ReadLittleEndian<WPARAM>(data + at + 4);
        const auto lParam = ReadLittleEndian<LPARAM>(data + at + 12);
        if (msg == WM_CD_COMMAND) {
            if (panel.OnCdCommand(wParam)) break;  // power off: the panel closes
        } else if (msg == WM_CD_REMOTE_COMMAND) {
            panel.OnCdRemoteCommand(wParam, lParam);
        } else if (msg == WM_CLOSE) {
            break;
        }
        panel.Poll();
        if (panel.SeekRunActive()) panel.StepSeekRun();
        FakeCdDevice::Advance(*state, 1);
    }
    panel.Shutdown();
    return 0;
}
