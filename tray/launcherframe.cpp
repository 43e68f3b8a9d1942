/*
 * Two timers and the window bus drive the tray companion here. Each remote tick first lets the
 * device watch look for the box, through callbacks that open or close the hardware object, and
 * then polls the remote over that object; the schedule tick hands the trigger the watch's
 * readiness. Bus messages reload the schedule, resize the mouse area, launch programs or end the
 * program. One service connection serves both looking and opening, and its own thread reports
 * removals through a record guarded by a mutex. Construction comes first, then OnCreate, which
 * starts the timers.
 */
#include "tray/launcherframe.h"

#include "common/inifiles.h"
#include "common/messages.h"
#include "common/schedule_entry.h"
#include "common/window_titles.h"
#include "hwlib/morvixdll.h"
#include "platform/launcher.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/winmsg.h"
#include "service/client.h"
#include "service/remote_filter.h"
#include "tray/logging.h"

#include <QRect>
#include <QScreen>

#include <chrono>

namespace quil::tray {

namespace {

// Not in the common list: only the tray companion hears it.
constexpr UINT kWmDisplayChange = 0x007E;
constexpr WPARAM kCommandLaunchTv = 40004;
constexpr WPARAM kCommandLaunchScheduler = 40005;
constexpr char kProgramCaption[] = "Trobel";
constexpr std::chrono::milliseconds kLookTimeout{2000};

// The folder comes from the settings in Windows form and is converted here. The constructor calls
// this once, so each later reload reads the same path.
std::filesystem::path ScheduleFileLocation()
{
    const std::string folder =
        GetProfileStringValue(ini::app::kSection, ini::app::kPathName, ini::app::PathNameDefault(), ini::kSettingsFile);
    return FromWindowsPath(ScheduleFilePath(folder));
}

// Odd full-screen heights were taken as the caption-less area and made whole.
int FrameHeight(int height) { return (height % 2 != 0) ? height + 19 : height; }

}  // namespace

// Members are built in header order, which matters: the window name must exist before the two
// desktop hosts that take it, and the actions before the key map. An area of 1024 by 749 reaches
// the key map as 1024 by 768, since 749 is odd and gains 19.
CLauncherFrame::CLauncherFrame(int screenWidth, int screenHeight)
    : m_viewerWindowName(ViewerWindowName()), m_scheduleFile(ScheduleFileLocation()), m_actions(m_viewerWindowName),
      m_keys(m_actions, screenWidth, FrameHeight(screenHeight)), m_poller(*this, m_keys),
      m_scheduleHost(m_viewerWindowName), m_trigger(m_scheduleHost), m_watch(*this)
{
    m_scheduleTimer.setInterval(kScheduleIntervalMs);
    m_remoteTimer.setInterval(kRemoteIntervalMs);
    connect(&m_scheduleTimer, &QTimer::timeout, this, &CLauncherFrame::OnScheduleTimer);
    connect(&m_remoteTimer, &QTimer::timeout, this, &CLauncherFrame::OnRemoteTimer);
    m_window = RegisterWindow(
        kTrayTitle, [this](UINT msg, WPARAM wParam, LPARAM lParam) { return HandleMessage(msg, wParam, lParam); });
}

CLauncherFrame::~CLauncherFrame()
{
    m_scheduleTimer.stop();
    m_remoteTimer.stop();
    // The bus handler captures this frame, so the registration goes while the members it uses
    // still exist.
    m_window.reset();
    CloseDevice();
}

// A null registration counts as no other copy.
bool CLauncherFrame::AnotherCopyRuns() const { return m_window && m_window->BusState() == BusNameState::TakenByOther; }

bool CLauncherFrame::OnCreate()
{
    // Loaded before the schedule timer starts, so the first tick already has the table.
    m_trigger.LoadSchedule(m_scheduleFile);
    if (!m_watch.Start()) {
        MessageBox(nullptr, kOpenFailedText, kProgramCaption, MB_OK);
        return false;
    }
    m_scheduleTimer.start();
    // Read once; the value decides only whether the remote timer starts.
    m_remote = static_cast<int>(GetPrivateProfileInt(ini::hardware::kSection, ini::hardware::kRemote,
                                                     ini::hardware::kRemoteDefault, ini::kSettingsFile));
    // Any other value turns the remote off, and the device watch with it.
    if (m_remote == 0 || m_remote == 1) m_remoteTimer.start();
    return true;
}

LRESULT CLauncherFrame::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SCHEDULE_RELOAD: m_trigger.LoadSchedule(m_scheduleFile); return 0;
    case kWmDisplayChange:
        // The low word is the width and the high word the height: 0x03000400 means 1024 by 768.
        OnDisplayChange(LOWORD(static_cast<std::uint64_t>(lParam)), HIWORD(static_cast<std::uint64_t>(lParam)));
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kCommandLaunchTv) OnLaunchTv();
        if (LOWORD(wParam) == kCommandLaunchScheduler) OnLaunchScheduler();
        return 0;
    case WM_CLOSE: EndProgram(); return 0;
    default: return 0;
    }
}

void CLauncherFrame::OnDisplayChange(int width, int height) { m_keys.SetScreenSize(width, height); }

void CLauncherFrame::FollowScreen(QScreen& screen)
{
    // Drops the previous screen's signal first, so just one screen sets the size. On the first
    // call there is no connection yet and this does nothing.
    disconnect(m_screenConnection);
    const QRect area = screen.availableGeometry();
    m_keys.SetScreenSize(area.width(), FrameHeight(area.height()));
    m_screenConnection = connect(&screen, &QScreen::availableGeometryChanged, this, [this](const QRect& changed) {
        // The same measure as at start, so a change back gives the same steps.
        m_keys.SetScreenSize(changed.width(), FrameHeight(changed.height()));
    });
}

void CLauncherFrame::OnLaunchTv()
{
    if (!FindWindow(kTvViewerTitle)) WinExec(kTvViewerProgram, SW_SHOW);
}

void CLauncherFrame::OnLaunchScheduler()
{
    if (!FindWindow(kScheduleEditorTitle)) WinExec(kScheduleEditorProgram, SW_SHOW);
}

void CLauncherFrame::OnRemoteTimer()
{
    // A message box of the watch lets ticks through; they wait their turn.
    if (!m_watch.Ready()) return;
    // The watch goes before the poll because its tick can open or close the hardware object tested
    // below.
    m_watch.Tick();
    // While the service is away the remote waits with it, rather than
    // each poll waiting for an answer that cannot come.
    m_poller.Tick(m_hardware != nullptr && !m_watch.ServiceAway());
}

// The tick is passed on even while the watch is not ready; the trigger gets that state as its
// argument.
void CLauncherFrame::OnScheduleTimer() { m_trigger.Tick(m_watch.Ready()); }

// Returns the live connection or makes a new one, null when none can be made. The frame keeps
// ownership, and a later call may replace the client, so callers fetch the pointer anew each time
// and do not store it.
svc::ServiceClient* CLauncherFrame::Service()
{
    if (m_service && m_service->Connected()) return m_service.get();
    m_service = svc::ServiceClient::Connect();
    if (!m_service) return nullptr;
    // A stalled service holds a look no longer than this; the next tick
    // looks again.
    m_service->SetTimeout(kLookTimeout);
    // The callback holds its own share of the removal record instead of the frame, so an event
    // that comes late on the connection's thread still finds a valid mutex. An empty serial means
    // no box is open and matches nothing.
    m_service->Subscribe([removal = m_removal](const svc::DeviceEventMsg& event) {
        if (event.arrived) return;
        std::lock_guard lock(removal->mutex);
        if (!removal->serial.empty() && event.device.serial == removal->serial) removal->reported = true;
    });
    qCInfo(lcTray) << "the device service answers";
    return m_service.get();
}

// No answer and an empty list are different results: the first means the service is away, the
// second that no box is there. Any listed device counts as present, whatever its name.
DeviceLook CLauncherFrame::LookForDevice()
{
    svc::ServiceClient* service = Service();
    const auto devices = service ? service->ListDevices() : std::nullopt;
    if (!devices) {
        // Logged only while the watch does not yet know of the outage, so a long one does not fill
        // the log at every tick.
        if (!m_watch.ServiceAway()) qCInfo(lcTray) << "the device service does not answer: waiting for it";
        return DeviceLook::ServiceAway;
    }
    return devices->empty() ? DeviceLook::Absent : DeviceLook::Present;
}

// Only reads the flag; OpenDevice clears it when it records the next box.
bool CLauncherFrame::RemovalReported()
{
    std::lock_guard lock(m_removal->mutex);
    return m_removal->reported;
}

// False means the service gave no list. With a list but no matching name it still succeeds, with a
// hardware object over a null filter and an empty serial.
bool CLauncherFrame::OpenDevice()
{
    svc::ServiceClient* service = Service();
    if (service == nullptr) return false;
    const auto devices = service->ListDevices();
    if (!devices) return false;
    std::vector<std::string> names;
    for (const svc::DeviceInfo& device : *devices) names.push_back(device.name);
    CloseDevice();
    // The names were collected in list order, so the index found also selects the device in the
    // list; a negative one means no match.
    const int found = FindCaptureDevice(names);
    {
        // Serial and flag change under one lock, so the event thread cannot set the flag for the
        // former box after it was cleared for the new one.
        std::lock_guard lock(m_removal->mutex);
        m_removal->serial = found >= 0 ? (*devices)[static_cast<std::size_t>(found)].serial : std::string();
        m_removal->reported = false;
    }
    if (found >= 0)
        m_filter = svc::CreateRemoteCaptureFilter(
            std::make_shared<svc::DeviceLink>((*devices)[static_cast<std::size_t>(found)].serial));
    qCInfo(lcTray) << (found >= 0 ? "the box is found" : "the service lists no box by its name");
    // Without a matching device the hardware object reports its own failure
    // and its operations fail.
    m_hardware = std::make_unique<CMorvixdll>(m_filter);
    return true;
}

// The hardware object was built over the filter and therefore goes first. Clearing the pointer
// makes a second call harmless, as when the destructor follows an earlier close.
void CLauncherFrame::CloseDevice()
{
    m_hardware.reset();
    if (m_filter != nullptr) {
        m_filter->Release();
        m_filter = nullptr;
    }
}

void CLauncherFrame::CloseViewer()
{
    if (auto viewer = FindWindow(m_viewerWindowName)) SendMessage(viewer, WM_CLOSE, 0, 0);
}

void CLauncherFrame::ReportRemoved()
{
    qCInfo(lcTray) << "the box was removed";
    MessageBox(nullptr, DeviceWatch::kRemovedText, kProgramCaption, MB_OK);
}

// Stops both timers at once but leaves the end handler to the event loop, so the caller, a bus
// message or a watch tick, can return first. With the frame as context, Qt drops the call if the
// frame is gone by then.
void CLauncherFrame::EndProgram()
{
    m_scheduleTimer.stop();
    m_remoteTimer.stop();
    if (m_end) QTimer::singleShot(0, this, m_end);
}

// The poller's way to the register; without a hardware object it fails like a refused write.
bool CLauncherFrame::Write(WORD value)
{
    return m_hardware && SUCCEEDED(m_hardware->QUIL_HV3310RegisterWrite(MorvixRemoteRegister::kRemoteRegister,
                                                                        static_cast<unsigned short>(value)));
}

// Empty both without hardware and on a failed read, so a caller cannot take the initial zero for a
// register value.
std::optional<WORD> CLauncherFrame::Read()
{
    unsigned short value = 0;
    if (!m_hardware || FAILED(m_hardware->QUIL_HV3310RegisterRead(MorvixRemoteRegister::kRemoteRegister, &value)))
        return std::nullopt;
    return static_cast<WORD>(value);
}

}  // namespace quil::tray
