// A real box through libusb-1.0: vendor requests on the default pipe,
// alternate settings of interface 0, asynchronous isochronous transfers on
// its first endpoint, and hot-plug of vendor 6B2D product 3310.
#pragma once

#include "driver/transport/usb_transport.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;
struct libusb_transfer;

namespace quil::usb {

// A libusb context with its event thread; shared by every box it opened.
class LibusbContext {
public:
    static std::shared_ptr<LibusbContext> Create();  // null when libusb cannot start
    ~LibusbContext();
    libusb_context* Get() const { return m_ctx; }

private:
    LibusbContext() = default;
    void Run();
    libusb_context* m_ctx = nullptr;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

class LibusbTransport : public UsbTransport {
public:
    // Opens the device and claims its video interface; null on failure.
    static std::shared_ptr<LibusbTransport> Open(std::shared_ptr<LibusbContext> context, libusb_device* device);
    // Opens the first box found; null when there is none.
    static std::shared_ptr<LibusbTransport> OpenFirst(std::shared_ptr<LibusbContext> context);
    ~LibusbTransport() override;

    NTSTATUS VendorIn(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                      std::uint16_t length, std::uint32_t* transferred) override;
    NTSTATUS VendorOut(std::uint8_t request, std::uint16_t value, std::uint16_t index, const std::uint8_t* data,
                       std::uint16_t length) override;
    NTSTATUS SelectAlternateSetting(std::uint8_t setting, std::uint32_t* maxPacketSize) override;
    NTSTATUS StartIsoStream(PacketHandler handler) override;
    void StopIsoStream() override;
    bool IsPresent() const override { return m_present; }

    void MarkGone() { m_present = false; }
    libusb_device* Device() const;

private:
    LibusbTransport() = default;
    static void OnTransfer(libusb_transfer* transfer);

    std::shared_ptr<LibusbContext> m_context;
    libusb_device_handle* m_handle = nullptr;
    std::atomic<bool> m_present{true};
    std::uint8_t m_endpoint = 0;
    std::uint32_t m_packetSize = 0;

    std::mutex m_streamMutex;
    std::condition_variable m_streamIdle;
    PacketHandler m_handler;
    std::vector<libusb_transfer*> m_transfers;
    std::vector<std::vector<std::uint8_t>> m_buffers;
    int m_inFlight = 0;
    bool m_streaming = false;
};

// Boxes arriving and leaving, through libusb's hot-plug events.
class LibusbDeviceWatcher : public UsbDeviceWatcher {
public:
    explicit LibusbDeviceWatcher(std::shared_ptr<LibusbContext> context) : m_context(std::move(context)) {}
    ~LibusbDeviceWatcher() override { Stop(); }
    bool Start(Listener listener) override;
    void Stop() override;

    // Called from libusb's event thread.
    static int OnHotplug(libusb_context* ctx, libusb_device* device, bool arrived, void* self);

private:
    void Work();

    std::shared_ptr<LibusbContext> m_context;
    Listener m_listener;
    int m_handle = 0;
    bool m_registered = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<bool, libusb_device*>> m_events;
    std::vector<std::shared_ptr<LibusbTransport>> m_open;
    bool m_stop = false;
    std::thread m_worker;
};

}  // namespace quil::usb
