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
    const bool present = m_host.DevicePresent();
    if (present && !m_host.OpenDevice()) return false;
    m_presentHandled = present;
    return true;
}

void DeviceWatch::Tick()
{
    m_ready = false;
    const bool present = m_host.DevicePresent();
    if (present != m_presentHandled) {
        if (m_presentHandled) {
            if (m_host.HasHardware()) {
                // The viewer goes first, so it is not left on a box that is gone
                // while the message waits for the user.
                m_host.CloseViewer();
                m_host.CloseDevice();
                m_host.ReportRemoved();
                m_host.EndProgram();
            }
            m_presentHandled = present;
        } else if (m_host.OpenDevice()) {
            m_presentHandled = present;
        }
    }
    m_ready = true;
}

}  // namespace quil::tray
