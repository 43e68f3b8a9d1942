/*
 * Connects the remote control and schedule logic to the desktop. Each request to another program
 * looks its window up afresh, so a viewer or panel that opens or closes in between is noticed, and
 * a message without a target is dropped. Remote commands are posted and return at once, while
 * schedule messages are sent and wait for the viewer. The remaining state is in the shared
 * settings file, apart from the person's record file name, which is held in memory from the first
 * recording job until the restore.
 */
#include "tray/trayhost.h"

#include "common/inifiles.h"
#include "common/messages.h"
#include "common/window_titles.h"
#include "hwlib/morvixdll.h"
#include "platform/launcher.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/windowbus.h"
#include "platform/winmsg.h"

#include <string>

namespace quil::tray {

namespace {

// Reads the file at each call, so a changed setting counts from the next call on; a missing key
// gives the default.
int ReadHardwareInt(const char* key, int defaultValue)
{
    return static_cast<int>(GetPrivateProfileInt(ini::hardware::kSection, key, defaultValue, ini::kSettingsFile));
}

}  // namespace

// The remote and schedule objects copy this name when they are constructed, so a later change of
// the setting reaches only objects made after it.
std::string ViewerWindowName()
{
    return GetProfileStringValue(ini::app::kSection, ini::app::kWindowName, ini::app::kWindowNameDefault,
                                 ini::kSettingsFile);
}

// Looks for the fixed title, whereas PostViewerCommand uses the name given to the constructor.
bool DesktopRemoteActions::ViewerRunning() { return static_cast<bool>(FindWindow(kTvViewerTitle)); }

bool DesktopRemoteActions::CdPanelRunning() { return static_cast<bool>(FindWindow(kCdPanelTitle)); }

void DesktopRemoteActions::PostViewerCommand(int command, int parameter)
{
    if (auto viewer = FindWindow(m_viewerWindowName))
        PostMessage(viewer, WM_REMOTE_COMMAND, static_cast<WPARAM>(command), static_cast<LPARAM>(parameter));
}

void DesktopRemoteActions::PostCdVolume(int direction)
{
    if (auto panel = FindWindow(kCdPanelTitle))
        PostMessage(panel, WM_CD_REMOTE_COMMAND, CD_REMOTE_VOLUME, static_cast<LPARAM>(direction));
}

// WM_CLOSE is only queued here, so the panel may still be open when this returns.
void DesktopRemoteActions::CloseCdPanel()
{
    if (auto panel = FindWindow(kCdPanelTitle)) PostMessage(panel, WM_CLOSE, 0, 0);
}

void DesktopRemoteActions::StartViewer() { WinExec(kTvViewerProgram, SW_SHOW); }

int DesktopRemoteActions::SoundType()
{
    return ReadHardwareInt(ini::hardware::kSoundType, ini::hardware::kSoundTypeDefault);
}

int DesktopRemoteActions::TunerSystem()
{
    return ReadHardwareInt(ini::hardware::kTunerSystem, ini::hardware::kTunerSystemDefault);
}

std::optional<POINT> DesktopRemoteActions::CursorPosition()
{
    POINT point{};
    if (!GetCursorPos(&point)) return std::nullopt;
    return point;
}

void DesktopRemoteActions::SetCursorPosition(int x, int y) { SetCursorPos(x, y); }

// Sends one half of a click: a full click takes a call with down true and another with down false.
// The flags contain no movement, and the current pointer position goes along with the event.
void DesktopRemoteActions::MouseButtonEvent(MouseButton button, bool down)
{
    DWORD flags = 0;
    switch (button) {
    case MouseButton::Left: flags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP; break;
    case MouseButton::Right: flags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP; break;
    case MouseButton::Middle: flags = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP; break;
    }
    POINT point{};
    GetCursorPos(&point);
    mouse_event(flags, static_cast<DWORD>(point.x), static_cast<DWORD>(point.y), 0, 0);
}

// The X server applies the user's button mapping to the synthetic presses
// itself, so the buttons are never swapped on this side.
bool DesktopRemoteActions::MouseButtonsSwapped() { return false; }

bool MorvixRemoteRegister::Write(WORD value)
{
    return SUCCEEDED(m_hardware.QUIL_HV3310RegisterWrite(kRemoteRegister, static_cast<unsigned short>(value)));
}

// An empty result means the request failed, which keeps it apart from a register that holds 0.
std::optional<WORD> MorvixRemoteRegister::Read()
{
    unsigned short value = 0;
    if (FAILED(m_hardware.QUIL_HV3310RegisterRead(kRemoteRegister, &value))) return std::nullopt;
    return static_cast<WORD>(value);
}

bool DesktopScheduleHost::ViewerWindowExists() { return static_cast<bool>(FindWindow(kTvViewerTitle)); }

void DesktopScheduleHost::StartViewer()
{
    WinExec(kTvViewerProgram, SW_SHOW);
    // Marks the start as one made for the schedule; the remote's StartViewer leaves this key
    // alone.
    WritePrivateProfileString(ini::app::kSection, ini::app::kScheduleInit, "1", ini::kSettingsFile);
}

// The trigger polls this while it waits for the viewer, so the value must come from the file each
// time.
int DesktopScheduleHost::ReadViewerReady()
{
    return static_cast<int>(GetPrivateProfileInt(ini::app::kSection, ini::app::kEnable, 0, ini::kSettingsFile));
}

void DesktopScheduleHost::WriteRecordFileName(bool nameByTime, std::string_view fileName)
{
    // Kept from before the first of jobs that follow each other.
    if (!m_personsFileName)
        m_personsFileName.emplace(ini::kSettingsFile, ini::capture::kSection,
                                  std::vector<std::string>{ini::capture::kNameByTime, ini::capture::kFileName});
    if (nameByTime) {
        // The file name key stays as it is, because the name is not used in this mode.
        WritePrivateProfileString(ini::capture::kSection, ini::capture::kNameByTime, "1", ini::kSettingsFile);
    } else {
        WritePrivateProfileString(ini::capture::kSection, ini::capture::kNameByTime, "0", ini::kSettingsFile);
        // A string_view need not end in a zero byte, which the profile call requires, hence the
        // copy.
        const std::string name(fileName);
        WritePrivateProfileString(ini::capture::kSection, ini::capture::kFileName, name.c_str(), ini::kSettingsFile);
    }
    m_personsFileName->Overwritten();
}

void DesktopScheduleHost::RestoreRecordFileName()
{
    if (!m_personsFileName) return;
    m_personsFileName->Restore();
    // Forgetting the values lets the next job keep whatever name is set by then; otherwise a later
    // restore would bring back an outdated one.
    m_personsFileName.reset();
}

// SendMessage returns only after the viewer has handled the start, so the caller waits that long.
// Its result is not passed on.
void DesktopScheduleHost::SendScheduleStart(WPARAM wParam, LPARAM lParam)
{
    if (auto viewer = FindWindow(m_viewerWindowName)) SendMessage(viewer, WM_SCHEDULE_START, wParam, lParam);
}

void DesktopScheduleHost::SendScheduleStop()
{
    if (auto viewer = FindWindow(m_viewerWindowName)) SendMessage(viewer, WM_SCHEDULE_STOP, 0, 0);
}

// The box is modal, so the caller continues only once it is closed.
void DesktopScheduleHost::ReportViewerNotReady()
{
    MessageBox(nullptr, "Can't Create MORVIX Application", "ERROR", MB_OK);
}

void DesktopScheduleHost::ReportScheduleFileMissing(const std::filesystem::path& path)
{
    MessageBox(nullptr, path.string().c_str(), "ERROR", MB_OK);
}

}  // namespace quil::tray
