#include "emulator/emulator_transport.h"

#include "platform/clock.h"

#include <chrono>
#include <system_error>
#include <vector>

namespace quil::usb {

NTSTATUS StatusFromBoxResult(int result)
{
    if (result >= 0) return STATUS_SUCCESS;
    if (result == emu::kNoDevice) return STATUS_DEVICE_NOT_CONNECTED;
    return STATUS_UNSUCCESSFUL;
}

EmulatorTransport::~EmulatorTransport() { StopIsoStream(); }

NTSTATUS EmulatorTransport::VendorIn(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                                     std::uint16_t length, std::uint32_t* transferred)
{
    int r = m_box.ControlIn(request, value, index, data, length);
    if (transferred) *transferred = r > 0 ? static_cast<std::uint32_t>(r) : 0;
    return StatusFromBoxResult(r);
}

NTSTATUS EmulatorTransport::VendorOut(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                      const std::uint8_t* data, std::uint16_t length)
{
    return StatusFromBoxResult(m_box.ControlOut(request, value, index, data, length));
}

NTSTATUS EmulatorTransport::SelectAlternateSetting(std::uint8_t setting, std::uint32_t* maxPacketSize)
{
    if (!m_box.Present()) return STATUS_DEVICE_NOT_CONNECTED;
    return m_box.SelectAlternateSetting(setting, maxPacketSize) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS EmulatorTransport::StartIsoStream(PacketHandler handler)
{
    std::lock_guard lock(m_streamMutex);
    if (m_streaming) return STATUS_UNSUCCESSFUL;
    if (!m_box.Present()) return STATUS_DEVICE_NOT_CONNECTED;
    m_streaming = true;
    // The stream's time starts now, not when its thread gets going.
    const DWORD startTick = timeGetTime();
    try {
        m_streamThread =
            std::thread([this, startTick, handler = std::move(handler)] { RunIsoStream(handler, startTick); });
    } catch (const std::system_error&) {
        // The system refused the thread: no stream, told as a shortage.
        m_streaming = false;
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

void EmulatorTransport::RunIsoStream(const PacketHandler& handler, DWORD startTick)
{
    // One packet per 1 ms slot of the clock: the box's data while it
    // transfers, empty packets otherwise. Slots are counted from the start,
    // so the stream keeps the clock's pace, and each wake-up serves the
    // slots of one transfer's worth of packets, as a host controller
    // completes its transfers. A wake-up later than the transfers a host
    // keeps queued finds the slots before them gone: the box sent them to
    // nobody. Serving them all now would pack a stall's frames into one
    // burst.
    std::vector<std::uint8_t> buffer(kMaxPacketSize);
    DWORD lastTick = startTick;
    std::uint64_t elapsedMs = 0;
    std::uint64_t slotsServed = 0;
    auto elapsedNow = [&] {
        const DWORD now = timeGetTime();
        elapsedMs += static_cast<DWORD>(now - lastTick);
        lastTick = now;
        return elapsedMs;
    };
    while (m_streaming) {
        const std::uint64_t due = elapsedNow();
        for (; slotsServed + kQueuedSlots < due && m_streaming; ++slotsServed)
            m_box.NextIsoPacket(nullptr, kMaxPacketSize);
        for (; slotsServed < due && m_streaming; ++slotsServed) {
            IsoPacket packet;
            packet.data = buffer.data();
            if (!m_box.Present())
                packet.status = STATUS_DEVICE_NOT_CONNECTED;
            else
                packet.length = m_box.NextIsoPacket(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
            handler(packet);
        }
        const std::uint64_t nextWake = slotsServed + kSlotsPerWake;
        const std::uint64_t now = elapsedNow();
        if (now >= nextWake) continue;
        std::unique_lock lock(m_wakeMutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(nextWake - now), [this] { return !m_streaming; });
    }
}

void EmulatorTransport::StopIsoStream()
{
    std::lock_guard lock(m_streamMutex);
    {
        std::lock_guard wake(m_wakeMutex);
        m_streaming = false;
    }
    m_wake.notify_all();
    if (m_streamThread.joinable()) m_streamThread.join();
}

EmulatorDeviceWatcher::EmulatorDeviceWatcher(std::shared_ptr<EmulatorTransport> transport)
    : m_transport(std::move(transport))
{
}

bool EmulatorDeviceWatcher::Start(Listener listener)
{
    if (!m_transport) return false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->listener = std::move(listener);
        m_shared->running = true;
    }
    if (!m_subscribed) {
        // The box keeps its listeners for its whole life; the shared state
        // lets this one go quiet when the watcher stops or goes away.
        std::weak_ptr<EmulatorTransport> weak = m_transport;
        m_transport->Box().OnPlugChange([shared = m_shared, weak](bool present) {
            std::lock_guard lock(shared->mutex);
            auto transport = weak.lock();
            if (shared->running && transport) shared->listener(present, transport);
        });
        m_subscribed = true;
    }
    std::lock_guard lock(m_shared->mutex);
    if (m_transport->IsPresent()) m_shared->listener(true, m_transport);
    return true;
}

void EmulatorDeviceWatcher::Stop()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->running = false;
    m_shared->listener = nullptr;
}

}  // namespace quil::usb
