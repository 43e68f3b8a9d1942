#include "tray/devicewatch.h"

namespace quil::tray {

int FindCaptureDevice(const std::vector<std::string>& friendlyNames)
{
    for (std::size_t i = 0; i < friendlyNames.size(); ++i)
        if (friendlyNames[i] == kCaptureDeviceName) return static_cast<int>(i);
    return -1;
}

bool DeviceWatch::Start()
{
    const DeviceLook look = m_host.LookForDevice();
    const bool present = look == DeviceLook::Present;
    if (present && !m_host.OpenDevice()) return false;
    m_presentHandled = present;
    m_lastLook = look;
    return true;
}

void DeviceWatch::Tick()
{
    m_ready = false;
    if (m_presentHandled && m_host.RemovalReported()) {
        if (m_host.HasHardware()) {
            // The viewer goes first, so it is not left on a box that is gone
            // while the message waits for the user.
            m_host.CloseViewer();
            m_host.CloseDevice();
            m_host.ReportRemoved();
            m_host.EndProgram();
        }
        m_presentHandled = false;
        m_lastLook = DeviceLook::Absent;
        m_ready = true;
        return;
    }
    DeviceLook look = m_host.LookForDevice();
    // A box that arrived, or one listed again after a look that found no
    // service or no box: the device is opened on the service as it is now,
    // since a restarted service knows nothing of what was opened before.
    if (look == DeviceLook::Present && (!m_presentHandled || m_lastLook != DeviceLook::Present)) {
        if (m_host.OpenDevice())
            m_presentHandled = true;
        else
            look = DeviceLook::Absent;  // tried again at the next tick
    }
    m_lastLook = look;
    m_ready = true;
}

}  // namespace quil::tray
