/*
 * Drives a USB box through libusb and watches for boxes coming and going. One thread per context
 * pumps libusb events and hands finished packets to the stream's handler, while hot-plug callbacks
 * only queue events for the watcher's own worker, which opens devices and calls the listener.
 * SelectAlternateSetting must come before StartIsoStream, because it records the endpoint and
 * packet size the stream uses. Requests, stream and watcher share m_present: once it is false,
 * requests are refused without reaching libusb and transfers are not resubmitted.
 */
#include "driver/transport/libusb_transport.h"

#include <libusb.h>

namespace quil::usb {

namespace {
constexpr unsigned kControlTimeoutMs = 1000;
// Four transfers of 32 packets keep up to 128 packets queued, so the others go on receiving while
// one is handed out.
constexpr int kIsoTransfers = 4;
constexpr int kPacketsPerTransfer = 32;
constexpr std::uint8_t kVendorOut = static_cast<std::uint8_t>(
    int{LIBUSB_ENDPOINT_OUT} | int{LIBUSB_REQUEST_TYPE_VENDOR} | int{LIBUSB_RECIPIENT_DEVICE});
constexpr std::uint8_t kVendorIn =
    static_cast<std::uint8_t>(int{LIBUSB_ENDPOINT_IN} | int{LIBUSB_REQUEST_TYPE_VENDOR} | int{LIBUSB_RECIPIENT_DEVICE});

NTSTATUS StatusFromLibusb(int r)
{
    // Control transfers return a byte count, so everything from zero up is success.
    if (r >= 0) return STATUS_SUCCESS;
    if (r == LIBUSB_ERROR_NO_DEVICE) return STATUS_DEVICE_NOT_CONNECTED;
    if (r == LIBUSB_ERROR_NO_MEM) return STATUS_INSUFFICIENT_RESOURCES;
    if (r == LIBUSB_ERROR_INVALID_PARAM) return STATUS_INVALID_PARAMETER;
    return STATUS_UNSUCCESSFUL;
}
}  // namespace

std::shared_ptr<LibusbContext> LibusbContext::Create()
{
    std::shared_ptr<LibusbContext> c(new LibusbContext);
    if (libusb_init(&c->m_ctx) != 0) {
        c->m_ctx = nullptr;
        return nullptr;
    }
    c->m_running = true;
    // The thread captures a raw pointer: a shared one would keep the count above zero, and the
    // destructor, which ends the thread, would not run.
    c->m_thread = std::thread([raw = c.get()] { raw->Run(); });
    return c;
}

void LibusbContext::Run()
{
    while (m_running) {
        // The 100 ms limit bounds how long an idle loop takes to notice that m_running went false.
        timeval tv{0, 100000};
        libusb_handle_events_timeout_completed(m_ctx, &tv, nullptr);
    }
}

LibusbContext::~LibusbContext()
{
    m_running = false;
    if (m_thread.joinable()) m_thread.join();
    if (m_ctx) libusb_exit(m_ctx);
}

std::shared_ptr<LibusbTransport> LibusbTransport::Open(std::shared_ptr<LibusbContext> context, libusb_device* device)
{
    if (!context || !device) return nullptr;
    libusb_device_handle* handle = nullptr;
    if (libusb_open(device, &handle) != 0) return nullptr;
    // Must precede the claim, so that libusb can move a bound kernel driver aside. Some platforms
    // do not support it, so the result is ignored and the claim decides.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (libusb_claim_interface(handle, 0) != 0) {
        libusb_close(handle);
        return nullptr;
    }
    std::shared_ptr<LibusbTransport> t(new LibusbTransport);
    t->m_context = std::move(context);
    t->m_handle = handle;
    return t;
}

std::shared_ptr<LibusbTransport> LibusbTransport::OpenFirst(std::shared_ptr<LibusbContext> context)
{
    if (!context) return nullptr;
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(context->Get(), &list);
    std::shared_ptr<LibusbTransport> found;
    for (ssize_t i = 0; i < n && !found; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) != 0) continue;
        // A match that cannot be opened leaves found null, and the search goes on to the next box.
        if (d.idVendor == kBoxVendorId && d.idProduct == kBoxProductId) found = Open(context, list[i]);
    }
    if (list) libusb_free_device_list(list, 1);
    return found;
}

LibusbTransport::~LibusbTransport()
{
    // Transfers use the handle, so all of them must have ended before it is closed.
    StopIsoStream();
    if (m_handle) {
        libusb_release_interface(m_handle, 0);
        libusb_close(m_handle);
    }
}

libusb_device* LibusbTransport::Device() const { return m_handle ? libusb_get_device(m_handle) : nullptr; }

NTSTATUS LibusbTransport::VendorIn(std::uint8_t request, std::uint16_t value, std::uint16_t index, std::uint8_t* data,
                                   std::uint16_t length, std::uint32_t* transferred)
{
    if (!m_present) return STATUS_DEVICE_NOT_CONNECTED;
    int r = libusb_control_transfer(m_handle, kVendorIn, request, value, index, data, length, kControlTimeoutMs);
    // Set on failure too: asked for 2 bytes and given 1, the caller gets a count of 1 with
    // STATUS_UNSUCCESSFUL; an error gives 0.
    if (transferred) *transferred = r > 0 ? static_cast<std::uint32_t>(r) : 0;
    if (r == LIBUSB_ERROR_NO_DEVICE) m_present = false;
    if (r >= 0 && r < length) return STATUS_UNSUCCESSFUL;  // short answer: the value is not whole
    return StatusFromLibusb(r);
}

NTSTATUS LibusbTransport::VendorOut(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                                    const std::uint8_t* data, std::uint16_t length)
{
    if (!m_present) return STATUS_DEVICE_NOT_CONNECTED;
    // libusb takes a mutable buffer for both directions; it only reads it here.
    int r = libusb_control_transfer(m_handle, kVendorOut, request, value, index, const_cast<std::uint8_t*>(data),
                                    length, kControlTimeoutMs);
    if (r == LIBUSB_ERROR_NO_DEVICE) m_present = false;
    return StatusFromLibusb(r);
}

NTSTATUS LibusbTransport::SelectAlternateSetting(std::uint8_t setting, std::uint32_t* maxPacketSize)
{
    if (!m_present) return STATUS_DEVICE_NOT_CONNECTED;
    int r = libusb_set_interface_alt_setting(m_handle, 0, setting);
    if (r != 0) return StatusFromLibusb(r);
    std::uint32_t size = 0;
    std::uint8_t endpoint = 0;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(libusb_get_device(m_handle), &config) == 0) {
        if (config->bNumInterfaces > 0 && setting < config->interface[0].num_altsetting) {
            const libusb_interface_descriptor& alt = config->interface[0].altsetting[setting];
            if (alt.bNumEndpoints > 0) {
                std::uint16_t w = alt.endpoint[0].wMaxPacketSize;
                // Bits 0 to 10 hold the packet size, bits 11 and 12 the extra transactions: 0x03FF
                // gives 1023 x 1 = 1023, 0x1400 gives 1024 x 3 = 3072.
                size = static_cast<std::uint32_t>(w & 0x7FF) * (1 + ((w >> 11) & 3));
                endpoint = alt.endpoint[0].bEndpointAddress;
            }
        }
        libusb_free_config_descriptor(config);
    }
    m_packetSize = size;
    m_endpoint = endpoint;
    if (maxPacketSize) *maxPacketSize = size;
    return STATUS_SUCCESS;
}

void LibusbTransport::OnTransfer(libusb_transfer* transfer)
{
    auto* self = static_cast<LibusbTransport*>(transfer->user_data);
    std::unique_lock lock(self->m_streamMutex);
    if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE) self->m_present = false;
    bool deliver = self->m_streaming && transfer->status == LIBUSB_TRANSFER_COMPLETED;
    if (deliver) {
        PacketHandler handler = self->m_handler;
        // Unlocked so that StopIsoStream can clear m_streaming while the handler runs. This
        // transfer still counts in m_inFlight, so StopIsoStream does not return before the handler
        // has finished. For the same reason the handler must not call StopIsoStream: it would wait
        // for itself.
        lock.unlock();
        for (int i = 0; i < transfer->num_iso_packets; ++i) {
            const libusb_iso_packet_descriptor& d = transfer->iso_packet_desc[i];
            IsoPacket p;
            p.status = d.status == LIBUSB_TRANSFER_COMPLETED ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
            // Points into the transfer's own buffer, which the next submit fills again, so the
            // bytes are good only during the handler call.
            p.data = libusb_get_iso_packet_buffer_simple(transfer, static_cast<unsigned>(i));
            p.length = d.actual_length;
            handler(p);
        }
        lock.lock();
    }
    // m_streaming is read again because it may have changed while unlocked. A failed transfer is
    // resubmitted too as long as the box is present; otherwise it retires here.
    if (self->m_streaming && self->m_present && libusb_submit_transfer(transfer) == 0) return;
    --self->m_inFlight;
    self->m_streamIdle.notify_all();
}

NTSTATUS LibusbTransport::StartIsoStream(PacketHandler handler)
{
    // Held through the whole set-up: a transfer that completes early waits in OnTransfer, so
    // m_inFlight is raised before it can be lowered.
    std::lock_guard lock(m_streamMutex);
    if (!m_present) return STATUS_DEVICE_NOT_CONNECTED;
    if (m_streaming || m_inFlight > 0) return STATUS_UNSUCCESSFUL;
    if (m_packetSize == 0 || m_endpoint == 0) return STATUS_UNSUCCESSFUL;
    m_handler = std::move(handler);
    m_streaming = true;
    for (int i = 0; i < kIsoTransfers; ++i) {
        libusb_transfer* t = libusb_alloc_transfer(kPacketsPerTransfer);
        if (!t) break;
        // Growing m_buffers moves the inner vectors but not their bytes, so addresses given to
        // earlier transfers stay valid. With 1023-byte packets each buffer takes 32736 bytes.
        m_buffers.emplace_back(static_cast<std::size_t>(m_packetSize) * kPacketsPerTransfer);
        libusb_fill_iso_transfer(t, m_handle, m_endpoint, m_buffers.back().data(),
                                 static_cast<int>(m_buffers.back().size()), kPacketsPerTransfer, &OnTransfer, this,
                                 1000);
        libusb_set_iso_packet_lengths(t, m_packetSize);
        m_transfers.push_back(t);
        if (libusb_submit_transfer(t) == 0) ++m_inFlight;
    }
    if (m_inFlight == 0) {
        m_streaming = false;
        for (libusb_transfer* t : m_transfers) libusb_free_transfer(t);
        m_transfers.clear();
        m_buffers.clear();
        return STATUS_UNSUCCESSFUL;
    }
    return STATUS_SUCCESS;
}

void LibusbTransport::StopIsoStream()
{
    std::unique_lock lock(m_streamMutex);
    if (m_transfers.empty()) return;
    m_streaming = false;
    // Cancelling only asks. Each transfer in flight still ends in OnTransfer, so nothing may be
    // freed until the wait sees m_inFlight at zero.
    for (libusb_transfer* t : m_transfers) libusb_cancel_transfer(t);
    m_streamIdle.wait(lock, [this] { return m_inFlight == 0; });
    for (libusb_transfer* t : m_transfers) libusb_free_transfer(t);
    m_transfers.clear();
    m_buffers.clear();
}

namespace {
int HotplugThunk(libusb_context* ctx, libusb_device* device, libusb_hotplug_event event, void* self)
{
    return LibusbDeviceWatcher::OnHotplug(ctx, device, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, self);
}
}  // namespace

int LibusbDeviceWatcher::OnHotplug(libusb_context*, libusb_device* device, bool arrived, void* self)
{
    // Opening and claiming are synchronous calls, which libusb does not allow
    // inside its event callback: the worker does them.
    auto* w = static_cast<LibusbDeviceWatcher*>(self);
    std::lock_guard lock(w->m_mutex);
    // The added reference keeps the device alive until Work or Stop drops it.
    w->m_events.emplace_back(arrived, libusb_ref_device(device));
    w->m_wake.notify_all();
    return 0;
}

bool LibusbDeviceWatcher::Start(Listener listener)
{
    if (!m_context || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return false;
    m_listener = std::move(listener);
    m_stop = false;
    m_worker = std::thread([this] { Work(); });
    // LIBUSB_HOTPLUG_ENUMERATE reports the boxes already attached as arrivals, which gives the
    // listener its starting set.
    int r = libusb_hotplug_register_callback(
        m_context->Get(),
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_ENUMERATE, kBoxVendorId, kBoxProductId, LIBUSB_HOTPLUG_MATCH_ANY, &HotplugThunk, this,
        &m_handle);
    m_registered = r == 0;
    if (!m_registered) Stop();
    return m_registered;
}

void LibusbDeviceWatcher::Stop()
{
    // Deregistering comes first so that no new events are queued; the leftovers are released only
    // after the worker has ended. The listener runs on that worker, so it must not call Stop.
    if (m_registered) {
        libusb_hotplug_deregister_callback(m_context->Get(), m_handle);
        m_registered = false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_wake.notify_all();
    }
    if (m_worker.joinable()) m_worker.join();
    std::lock_guard lock(m_mutex);
    for (auto& [arrived, device] : m_events) libusb_unref_device(device);
    m_events.clear();
    m_open.clear();
}

void LibusbDeviceWatcher::Work()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || !m_events.empty(); });
        if (m_stop) return;
        auto [arrived, device] = m_events.front();
        m_events.pop_front();
        lock.unlock();
        std::shared_ptr<LibusbTransport> transport;
        if (arrived) {
            transport = LibusbTransport::Open(m_context, device);
        } else {
            std::lock_guard guard(m_mutex);
            for (auto it = m_open.begin(); it != m_open.end(); ++it) {
                // The open handle keeps its device referenced, so this address cannot have been
                // reused for another box. A box that failed to open is not in m_open, and its
                // removal goes unreported.
                if ((*it)->Device() == device) {
                    transport = *it;
                    transport->MarkGone();
                    m_open.erase(it);
                    break;
                }
            }
        }
        libusb_unref_device(device);
        if (transport) {
            if (arrived) {
                std::lock_guard guard(m_mutex);
                m_open.push_back(transport);
            }
            // Called unlocked, so a slow listener does not block OnHotplug on libusb's event
            // thread.
            m_listener(arrived, transport);
        }
        lock.lock();
    }
}

}  // namespace quil::usb
