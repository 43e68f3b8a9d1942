// The tray companion's window-bus messages with any parameters, routed as
// its hidden frame routes them to the logic behind it: the schedule
// editor's reload notice reloads the trigger's table, a display change
// gives the remote's mouse keys a new screen size (any 16-bit width and
// height, zero included). The frame's launch commands start programs and
// are left out. Between messages the remote timer polls one key, so a key
// meets whatever screen size the messages left.
//
// Input: (msg: 4 bytes, wParam: 8, lParam: 8, remote key: 1) records,
// little-endian; key 0 is a poll that found no key.
#include "common/messages.h"
#include "platform/winmsg.h"
#include "tray/remotekeys.h"
#include "tray/scheduletrigger.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

// As the frame names it; the desktop sends it when the screen size changes.
constexpr UINT kWmDisplayChange = 0x007E;

class StandInActions : public quil::tray::RemoteActions {
public:
    bool ViewerRunning() override { return true; }
    bool CdPanelRunning() override { return false; }
    void PostViewerCommand(int, int) override {}
    void PostCdVolume(int) override {}
    void CloseCdPanel() override {}
    void StartViewer() override {}
    int SoundType() override { return 0; }
    int TunerSystem() override { return 0; }
    std::optional<POINT> CursorPosition() override { return m_cursor; }
    void SetCursorPosition(int x, int y) override { m_cursor = POINT{x, y}; }
    void MouseButtonEvent(quil::MouseButton, bool) override {}
    bool MouseButtonsSwapped() override { return false; }

private:
    POINT m_cursor{0, 0};
};

class StandInScheduleHost : public quil::tray::ScheduleHost {
public:
    bool ViewerWindowExists() override { return true; }
    void StartViewer() override {}
    int ReadViewerReady() override { return 1; }
    void WriteRecordFileName(bool, std::string_view) override {}
    void RestoreRecordFileName() override {}
    void SendScheduleStart(WPARAM, LPARAM) override {}
    void SendScheduleStop() override {}
    void ReportViewerNotReady() override {}
    void ReportScheduleFileMissing(const std::filesystem::path&) override {}
};

template <typename T>
T ReadLittleEndian(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

constexpr std::size_t kRecordSize = 4 + 8 + 8 + 1;

// No schedule file: the reload finds none, as on a first start.
const std::filesystem::path& ScheduleFile()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tray-fuzz-" + std::to_string(::getpid())) / "schdata.dat";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StandInActions actions;
    quil::tray::RemoteKeyMap keys(actions, 1024, 768);
    StandInScheduleHost scheduleHost;
    quil::tray::ScheduleTrigger trigger(scheduleHost);
    for (std::size_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
        const auto msg = ReadLittleEndian<UINT>(data + at);
        const auto lParam = static_cast<std::uint64_t>(ReadLittleEndian<LPARAM>(data + at + 12));
        if (msg == WM_SCHEDULE_RELOAD)
            trigger.LoadSchedule(ScheduleFile());
        else if (msg == kWmDisplayChange)
            keys.SetScreenSize(LOWORD(lParam), HIWORD(lParam));
        const int key = data[at + 20];
        if (key == 0)
            keys.KeyReleased();
        else
            keys.Dispatch(key);
    }
    return 0;
}
