// The tray companion's reach into the desktop: the other programs' windows
// on the window bus, the shared settings file, the launcher, message boxes,
// the pointer and the box's register 2.
#pragma once

#include "tray/remotekeys.h"
#include "common/kept_settings.h"
#include "tray/scheduletrigger.h"

#include <optional>
#include <string>

class CMorvixdll;

namespace quil::tray {

// The TV viewer's title as the settings name it (WINDOW_NAME).
std::string ViewerWindowName();

class DesktopRemoteActions : public RemoteActions {
public:
    explicit DesktopRemoteActions(std::string viewerWindowName) : m_viewerWindowName(std::move(viewerWindowName)) {}

    bool ViewerRunning() override;
    bool CdPanelRunning() override;
    void PostViewerCommand(int command, int parameter) override;
    void PostCdVolume(int direction) override;
    void CloseCdPanel() override;
    void StartViewer() override;
    int SoundType() override;
    int TunerSystem() override;
    std::optional<POINT> CursorPosition() override;
    void SetCursorPosition(int x, int y) override;
    void MouseButtonEvent(MouseButton button, bool down) override;
    bool MouseButtonsSwapped() override;

private:
    std::string m_viewerWindowName;
};

// Register 2 through the hardware object; the object must outlive this.
class MorvixRemoteRegister : public RemoteRegister {
public:
    static constexpr unsigned short kRemoteRegister = 2;

    explicit MorvixRemoteRegister(CMorvixdll& hardware) : m_hardware(hardware) {}
    bool Write(WORD value) override;
    std::optional<WORD> Read() override;

private:
    CMorvixdll& m_hardware;
};

class DesktopScheduleHost : public ScheduleHost {
public:
    explicit DesktopScheduleHost(std::string viewerWindowName) : m_viewerWindowName(std::move(viewerWindowName)) {}

    bool ViewerWindowExists() override;
    void StartViewer() override;
    int ReadViewerReady() override;
    void WriteRecordFileName(bool nameByTime, std::string_view fileName) override;
    void RestoreRecordFileName() override;
    void SendScheduleStart(WPARAM wParam, LPARAM lParam) override;
    void SendScheduleStop() override;
    void ReportViewerNotReady() override;
    void ReportScheduleFileMissing(const std::filesystem::path& path) override;

private:
    std::string m_viewerWindowName;
    // The person's values while a job's are written.
    std::optional<KeptSettings> m_personsFileName;
};

}  // namespace quil::tray
