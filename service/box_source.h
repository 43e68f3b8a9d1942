// Where the service's boxes come from: real boxes through libusb hot-plug,
// or one emulated box. A source reports the boxes present at start as
// arrivals, then every change.
#pragma once

#include "driver/transport/usb_transport.h"
#include "emulator/box.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quil::usb {
class LibusbContext;
class LibusbDeviceWatcher;
class UsbDeviceWatcher;
}  // namespace quil::usb

namespace quil::svc {

struct SourcedBox {
    std::string serial;  // stable name of where the box sits
    std::shared_ptr<usb::UsbTransport> transport;
};

class BoxSource {
public:
    using Listener = std::function<void(bool arrived, const SourcedBox& box)>;
    virtual ~BoxSource() = default;
    virtual bool Start(Listener listener) = 0;
    virtual void Stop() = 0;
};

// One emulated box streaming its test picture; unplugging and plugging it
// again are the source's removal and arrival.
class EmulatedBoxSource : public BoxSource {
public:
    explicit EmulatedBoxSource(emu::BoxConfig config = emu::BoxConfig::Default());
    ~EmulatedBoxSource() override;
    bool Start(Listener listener) override;
    void Stop() override;
    emu::Box& Box() { return *m_box; }

private:
    std::unique_ptr<emu::Box> m_box;
    SourcedBox m_sourced;
    std::mutex m_mutex;
    Listener m_listener;
};

// Real boxes (vendor 6B2D, product 3310).
class UsbBoxSource : public BoxSource {
public:
    ~UsbBoxSource() override;
    bool Start(Listener listener) override;
    void Stop() override;
    // A box is plugged in now.
    static bool AnyBoxPresent();

private:
    std::shared_ptr<usb::LibusbContext> m_context;
    std::unique_ptr<usb::UsbDeviceWatcher> m_watcher;
};

}  // namespace quil::svc
