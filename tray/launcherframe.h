// The tray companion's hidden frame: the address the schedule editor sends
// its reload notice to, the schedule timer and the remote timer, which also
// watches for the box.
#pragma once

#include "platform/com.h"
#include "platform/windowbus.h"
#include "tray/devicewatch.h"
#include "tray/remotekeys.h"
#include "tray/scheduletrigger.h"
#include "tray/trayhost.h"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CMorvixdll;
class QScreen;

namespace quil::svc {
class ServiceClient;
}

namespace quil::tray {

class CLauncherFrame : public QObject, private DeviceWatchHost, private RemoteRegister {
public:
    static constexpr int kScheduleTimerId = 101;
    static constexpr int kRemoteTimerId = 102;
    static constexpr int kScheduleIntervalMs = 500;
    static constexpr int kRemoteIntervalMs = 100;
    static constexpr char kOpenFailedText[] = "Can not initialize QuilTV USB";

    CLauncherFrame(int screenWidth, int screenHeight);
    ~CLauncherFrame() override;

    // Loads the schedule, opens a box that is there and starts the timers.
    // False when the box is there but could not be opened.
    bool OnCreate();

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnDisplayChange(int width, int height);
    // Keeps the mouse mode's steps in line with the screen's usable area as
    // it changes (a new resolution, a panel that comes or goes).
    void FollowScreen(QScreen& screen);
    void OnLaunchTv();
    void OnLaunchScheduler();

    // The remote timer's and the schedule timer's work, one tick each.
    void OnRemoteTimer();
    void OnScheduleTimer();

    // Another copy already has the frame's title on the bus.
    bool AnotherCopyRuns() const;
    bool RemoteTimerActive() const { return m_remoteTimer.isActive(); }
    bool ScheduleTimerActive() const { return m_scheduleTimer.isActive(); }
    int RemoteSetting() const { return m_remote; }
    const RemoteKeyMap& Keys() const { return m_keys; }
    const ScheduleTrigger& Trigger() const { return m_trigger; }
    bool DevicePresentAsHandled() const { return m_watch.PresentAsHandled(); }
    bool ServiceAway() const { return m_watch.ServiceAway(); }
    // The remote's register answers a read through the hardware object now.
    bool RemoteRegisterAnswers() { return Read().has_value(); }
    const std::filesystem::path& ScheduleFile() const { return m_scheduleFile; }

    // How the program ends when the box goes; the frame calls it once the
    // current message is handled.
    void SetEndHandler(std::function<void()> end) { m_end = std::move(end); }

private:
    // DeviceWatchHost
    DeviceLook LookForDevice() override;
    bool RemovalReported() override;
    bool OpenDevice() override;
    bool HasHardware() override { return m_hardware != nullptr; }
    void CloseDevice() override;
    void CloseViewer() override;
    void ReportRemoved() override;
    void EndProgram() override;

    // RemoteRegister over the current hardware object.
    bool Write(WORD value) override;
    std::optional<WORD> Read() override;

    // The connection the watch looks through, made again when the service
    // went, with the device events asked for on it.
    svc::ServiceClient* Service();

    std::string m_viewerWindowName;
    std::filesystem::path m_scheduleFile;
    int m_remote = 1;

    DesktopRemoteActions m_actions;
    RemoteKeyMap m_keys;
    RemotePoller m_poller;
    DesktopScheduleHost m_scheduleHost;
    ScheduleTrigger m_trigger;
    DeviceWatch m_watch;

    // The box opened and whether the service said it left; the service's
    // events arrive on the connection's own thread.
    struct Removal {
        std::mutex mutex;
        std::string serial;
        bool reported = false;
    };
    std::shared_ptr<Removal> m_removal = std::make_shared<Removal>();
    std::shared_ptr<svc::ServiceClient> m_service;
    IBaseFilter* m_filter = nullptr;
    std::unique_ptr<CMorvixdll> m_hardware;

    QTimer m_scheduleTimer;
    QTimer m_remoteTimer;
    std::function<void()> m_end;
    std::unique_ptr<RegisteredWindow> m_window;
    QMetaObject::Connection m_screenConnection;
};

}  // namespace quil::tray
