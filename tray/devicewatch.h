// Noticing the box come and go while the tray companion runs: on arrival the
// capture device and the hardware object are opened, on removal the viewer
// is closed, the user is told and the tray companion ends. Only the device
// service's word that the box left is a removal: a look that fails (the
// service restarting, stopped or slow) is waited out, and the device is
// opened again once the service lists the box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quil::tray {

// The friendly name the capture device must carry, in full.
inline constexpr char kCaptureDeviceName[] = "QuilTV USB Capture";

// The first of the names that is exactly kCaptureDeviceName; -1 when none
// is (a name that only begins with it is another device).
int FindCaptureDevice(const std::vector<std::string>& friendlyNames);

// What one look at the device service finds.
enum class DeviceLook {
    Present,      // the service lists a box
    Absent,       // the service answers and lists none
    ServiceAway,  // no answer: no service, or one that is restarting or stalled
};

// What the watch looks at and acts on.
class DeviceWatchHost {
public:
    virtual ~DeviceWatchHost() = default;
    // Asked afresh at every tick; nothing is remembered between looks.
    virtual DeviceLook LookForDevice() = 0;
    // The service reported the opened box's removal since it was opened.
    virtual bool RemovalReported() = 0;
    // The capture device and the hardware object; false when not opened.
    virtual bool OpenDevice() = 0;
    virtual bool HasHardware() = 0;
    virtual void CloseDevice() = 0;
    // WM_CLOSE, sent, to the viewer when its window exists.
    virtual void CloseViewer() = 0;
    // "USB Port Device is not exist,please reload <QuilTV Timer>  from start menu"
    virtual void ReportRemoved() = 0;
    // Ends the tray companion once the current message is handled.
    virtual void EndProgram() = 0;
};

class DeviceWatch {
public:
    static constexpr char kRemovedText[] = "USB Port Device is not exist,please reload <QuilTV Timer>  from start menu";

    explicit DeviceWatch(DeviceWatchHost& host) : m_host(host) {}

    // The start-up look: opens the device when it is there. False when the
    // box is there but could not be opened (the program ends).
    bool Start();
    // The start of every remote tick. Timer work elsewhere waits while this
    // runs (its message box lets timer ticks through).
    void Tick();

    bool Ready() const { return m_ready; }
    bool PresentAsHandled() const { return m_presentHandled; }
    // The last look found no service to answer; the remote waits for it.
    bool ServiceAway() const { return m_lastLook == DeviceLook::ServiceAway; }

private:
    DeviceWatchHost& m_host;
    bool m_presentHandled = false;
    bool m_ready = true;
    DeviceLook m_lastLook = DeviceLook::Absent;
};

}  // namespace quil::tray
