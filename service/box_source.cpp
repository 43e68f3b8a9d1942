/*
 * Turns the plug changes of an emulated or a real box into listener calls that carry a SourcedBox.
 * The emulated source hooks the box's plug callback once, at construction; its Start and Stop only
 * set or clear the listener behind it. The USB source builds a libusb context and a watcher on
 * Start and drops both on Stop.
 */
#include "service/box_source.h"

#include "driver/transport/libusb_transport.h"
#include "emulator/emulator_transport.h"
#include "emulator/picture_stream.h"

#include <libusb.h>

#include <string>

namespace quil::svc {

EmulatedBoxSource::EmulatedBoxSource(emu::BoxConfig config) : m_box(std::make_unique<emu::Box>(std::move(config)))
{
    emu::InstallPictureStream(*m_box);
    m_sourced.serial = "emulator";
    m_sourced.transport = std::make_shared<usb::EmulatorTransport>(*m_box);
    m_box->OnPlugChange([this](bool present) {
        std::lock_guard lock(m_mutex);
        if (m_listener) m_listener(present, m_sourced);
    });
}

EmulatedBoxSource::~EmulatedBoxSource() { Stop(); }

bool EmulatedBoxSource::Start(Listener listener)
{
    // The listener runs with this mutex held, here and on a plug change, so it must not call Start
    // or Stop on the same source: std::mutex is not recursive.
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
    if (m_box->Present()) m_listener(true, m_sourced);
    return true;
}

void EmulatedBoxSource::Stop()
{
    std::lock_guard lock(m_mutex);
    m_listener = nullptr;
}

UsbBoxSource::~UsbBoxSource() { Stop(); }

bool UsbBoxSource::Start(Listener listener)
{
    m_context = usb::LibusbContext::Create();
    if (!m_context) return false;
    m_watcher = std::make_unique<usb::LibusbDeviceWatcher>(m_context);
    return m_watcher->Start([listener = std::move(listener)](bool arrived, std::shared_ptr<usb::UsbTransport> t) {
        SourcedBox box;
        box.transport = t;
        box.serial = "usb";
        if (auto* lt = dynamic_cast<usb::LibusbTransport*>(t.get()); lt && lt->Device()) {
            libusb_device* d = lt->Device();
            // Named by place, not by unit: bus 1, port 4 gives "usb-1-4".
            box.serial =
                "usb-" + std::to_string(libusb_get_bus_number(d)) + "-" + std::to_string(libusb_get_port_number(d));
        }
        listener(arrived, box);
    });
}

void UsbBoxSource::Stop()
{
    // The watcher goes before the context it was built on. A second Stop finds null and does
    // nothing.
    if (m_watcher) m_watcher->Stop();
    m_watcher.reset();
    m_context.reset();
}

bool UsbBoxSource::AnyBoxPresent()
{
    auto context = usb::LibusbContext::Create();
    if (!context) return false;
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(context->Get(), &list);
    bool found = false;
    // A failed listing gives a negative count, so the loop never runs.
    for (ssize_t i = 0; i < n && !found; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) == 0 && d.idVendor == usb::kBoxVendorId &&
            d.idProduct == usb::kBoxProductId)
            found = true;
    }
    if (list) libusb_free_device_list(list, 1);
    return found;
}

}  // namespace quil::svc
