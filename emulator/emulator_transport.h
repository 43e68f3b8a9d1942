// The emulated box behind the transport interface, in process.
#pragma once

#include "driver/transport/usb_transport.h"
#include "emulator/box.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quil::usb {

class EmulatorTransport : public UsbTransport {
public:
    explicit EmulatorTransport(emu::Box& box) : m_box(box) {}
    ~EmulatorTransport() override;

    NTSTATUS VendorIn(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                      std::uint16_t length, std::uint32_t* transferred) override;
    NTSTATUS VendorOut(std::uint8_t request, std::uint16_t value, std::uint16_t index, const std::uint8_t* data,
                       std::uint16_t length) override;
    NTSTATUS SelectAlternateSetting(std::uint8_t setting, std::uint32_t* maxPacketSize) override;
    NTSTATUS StartIsoStream(PacketHandler handler) override;
    void StopIsoStream() override;
    bool IsPresent() const override { return m_box.Present(); }

    emu::Box& Box() { return m_box; }

    // Slots served per wake-up of the stream's thread: the packets of one
    // transfer (the libusb transport's carry 32).
    static constexpr std::uint64_t kSlotsPerWake = 8;
    // Slots a late wake-up still gets: one transfer of a real host's (the
    // libusb transport's carry 32 packets), less than a frame period, so a
    // late wake-up delivers at most one frame at once. Older slots were lost
    // while the stream's thread did not run.
    static constexpr std::uint64_t kQueuedSlots = 32;
    static constexpr std::uint32_t kMaxPacketSize = 1023;

private:
    void RunIsoStream(const PacketHandler& handler, DWORD startTick);

    emu::Box& m_box;
    std::mutex m_streamMutex;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::thread m_streamThread;
    std::atomic<bool> m_streaming{false};
};

// Plugging and unplugging the emulated box, as device events. The box's
// transport is announced on arrival; after Stop no event is passed on.
class EmulatorDeviceWatcher : public UsbDeviceWatcher {
public:
    explicit EmulatorDeviceWatcher(std::shared_ptr<EmulatorTransport> transport);
    ~EmulatorDeviceWatcher() override { Stop(); }
    bool Start(Listener listener) override;
    void Stop() override;

private:
    struct Shared {
        std::mutex mutex;
        Listener listener;
        bool running = false;
    };
    std::shared_ptr<EmulatorTransport> m_transport;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    bool m_subscribed = false;
};

// Maps a box's control-transfer result to the status the driver sees.
NTSTATUS StatusFromBoxResult(int result);

}  // namespace quil::usb
