#include "tv/mainwnd/hardwarepoll.h"

#include "hwlib/morvixdll.h"
#include "tv/mainwnd/logging.h"

#include <system_error>

namespace {

// The box's snapshot button: bit 15 of chip register 22 clears on a press.
constexpr unsigned short kSnapshotButtonRegister = 22;
constexpr unsigned short kSnapshotButtonArmed = 0x8000;

CHardwarePoll::Result ReadButton(CMorvixdll& hardware, bool probe)
{
    CHardwarePoll::Result result;
    result.probe = probe;
    unsigned short value = 0;
    const HRESULT hr = probe ? hardware.ProbeService(kSnapshotButtonRegister, &value)
                             : hardware.QUIL_HV3310RegisterRead(kSnapshotButtonRegister, &value);
    if (FAILED(hr)) return result;
    result.answered = true;
    if (value & kSnapshotButtonArmed) return result;
    // Writing the bit back re-arms the button for the next press. A box
    // that comes back after an outage starts with the bit clear: that is no
    // press, only the arming.
    const HRESULT armed = hardware.QUIL_HV3310RegisterWrite(kSnapshotButtonRegister, value | kSnapshotButtonArmed);
    result.pressed = !probe && SUCCEEDED(armed);
    return result;
}

}  // namespace

CHardwarePoll::CHardwarePoll(QObject* context, std::function<void(const Result&)> done)
    : m_context(context), m_done(std::move(done))
{
}

CHardwarePoll::~CHardwarePoll() { Wait(); }

bool CHardwarePoll::Start(CMorvixdll& hardware, bool probe)
{
    if (m_running) return false;
    if (m_thread.joinable()) m_thread.join();
    m_running = true;
    try {
        m_thread = std::thread([this, &hardware, probe] {
            const Result result = ReadButton(hardware, probe);
            // Delivered on the context's thread; a context deleted meanwhile
            // takes the call with it.
            QMetaObject::invokeMethod(
                m_context, [done = m_done, result] { done(result); }, Qt::QueuedConnection);
            m_running = false;
        });
    } catch (const std::system_error& error) {
        // No thread to be had (a task limit): this read is skipped and the
        // next tick asks again, rather than the program ending.
        qCWarning(lcViewer) << "the button read does not start:" << error.what();
        m_running = false;
        return false;
    }
    return true;
}

void CHardwarePoll::Wait()
{
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
}
