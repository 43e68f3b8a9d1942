/*
 * Plays the kernel's side of a USB device file under umockdev, so that libusb talks to the
 * emulated box through ordinary usbdevfs requests. Plug() attaches the ioctl handler and announces
 * the device; OnIoctl() then answers from the plugged state, passes setting changes to the box and
 * hands URBs to SubmitUrb(). Control URBs complete inside the submit call, while isochronous ones
 * wait in m_isoInFlight until the pacer thread fills them when their bus time has passed. Both
 * kinds end in m_completed, from which a reap request takes the oldest. m_mutex guards the plugged
 * flag and both queues, and is released while a control request runs or packets are filled.
 */
#include "emulator/usbdevfs/usbdevfs_box.h"

#include "driver/transport/usb_transport.h"

#include <umockdev.h>

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace quil::emu {

namespace {

// Settings are numbered 0 to 8. Descriptors() writes one interface and one endpoint descriptor for
// each.
constexpr int kAlternateSettings = 9;  // 0 carries no bandwidth
// Bit 7 marks the direction to the host, the low bits endpoint number 1. Isochronous URBs for
// another endpoint are refused with EINVAL.
constexpr std::uint8_t kVideoEndpoint = 0x81;
constexpr std::size_t kSetupSize = 8;

// USB descriptors are little-endian: 0x0200 is appended as 00 02. Values above 0xFFFF would lose
// their upper bits.
void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Two lower-case digits per byte with no separator, high half first, so the device descriptor's
// opening bytes 18 and 1 become "1201".
std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The record a request's argument points at, copied from the client; what
// the handler writes into it goes back when the request completes.
class Argument {
public:
    // The ioctl's argument is itself the pointer to follow, hence offset 0. If the client's memory
    // cannot be read, m_data stays null and As() answers null.
    Argument(UMockdevIoctlClient* client, std::size_t size)
        : m_data(umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, nullptr))
    {
    }
    ~Argument()
    {
        if (m_data) g_object_unref(m_data);
    }
    // The object owns one reference to m_data, which a copy would release a second time.
    Argument(const Argument&) = delete;
    Argument& operator=(const Argument&) = delete;
    // A view into the local copy, not a new object: it is valid while a reference to the data is
    // held, and writes through it change what the client gets back.
    template <typename T>
    T* As() const
    {
        return m_data ? reinterpret_cast<T*>(m_data->data) : nullptr;
    }
    UMockdevIoctlData* Data() const { return m_data; }

private:
    UMockdevIoctlData* m_data;
};

usbdevfs_urb* UrbOf(UMockdevIoctlData* urb) { return reinterpret_cast<usbdevfs_urb*>(urb->data); }

// The client address of the URB a request's argument points at.
gulong ClientUrbAddress(UMockdevIoctlClient* client)
{
    // Here the argument's value is the address wanted, so it is copied out as it stands and the
    // URB behind it is not read. OnIoctl() compares it with the client_addr of the queued URBs.
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    void* pointer = nullptr;
    std::memcpy(&pointer, arg->data, sizeof pointer);
    return reinterpret_cast<gulong>(pointer);
}

}  // namespace

// The stream may be null, in which case the pacer takes its packets from the box. The box is held
// by reference and must outlive this object.
UsbdevfsBox::UsbdevfsBox(Box& box, std::shared_ptr<PictureStream> stream) : m_box(box), m_stream(std::move(stream))
{
    m_testbed = umockdev_testbed_new();
    m_handler = umockdev_ioctl_base_new();
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&UsbdevfsBox::OnIoctlThunk), this);
    // Started last, since the thread uses the members at once.
    m_pacer = std::thread([this] { RunIsoPacer(); });
}

UsbdevfsBox::~UsbdevfsBox()
{
    {
        // m_stop is set under the mutex so that the pacer cannot miss it between testing the flag
        // and going to sleep. A URB being filled at that moment is still finished and queued
        // before the thread ends.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_isoChanged.notify_all();
    m_pacer.join();
    // After the join no other thread of this object moves URBs. Unplugging still needs the
    // testbed, so it comes before the releases below.
    if (Plugged()) Unplug();
    // The queues hold one reference for each URB, and those the client never reaped are released
    // here.
    for (Urb* urb : m_completed) g_object_unref(urb);
    for (const PendingIso& p : m_isoInFlight) g_object_unref(p.urb);
    g_object_unref(m_handler);
    g_object_unref(m_testbed);
}

bool UsbdevfsBox::PreloadActive() { return umockdev_in_mock_environment(); }

// An empty answer means that the tests can run.
std::string UsbdevfsBox::WhyNotHere()
{
    if (PreloadActive()) return {};
    return "umockdev's preload is not active (the test runs under umockdev-wrapper); without it libusb would "
           "see the machine's real USB devices";
}

bool UsbdevfsBox::MustRun()
{
    // Unset, empty and exactly "0" mean no; other values, even "00" or "no", mean yes.
    const char* v = std::getenv("QUIL_REQUIRE_USBDEVFS");
    return v && *v && std::string(v) != "0";
}

std::vector<std::uint8_t> UsbdevfsBox::Descriptors() const
{
    // Device: USB 2.0, vendor-specific, 64-byte control pipe, one configuration.
    // The first bytes come with the vector itself: GCC 12 at -O3 takes an
    // insert into the still empty vector for an overflow that cannot happen.
    std::vector<std::uint8_t> d{18, 1};
    Put16(d, 0x0200);
    d.insert(d.end(), {0xFF, 0x00, 0x00, 64});
    Put16(d, usb::kBoxVendorId);
    Put16(d, usb::kBoxProductId);
    Put16(d, 0x0100);
    d.insert(d.end(), {0, 0, 0, 1});
    // Configuration 1 with its interface 0 in every alternate setting, each
    // with the isochronous video endpoint at the setting's packet size.
    const unsigned total = 9 + kAlternateSettings * (9 + 7);
    d.insert(d.end(), {9, 2});
    // The total covers the configuration descriptor and all that follows it: 9 + 9 * (9 + 7) =
    // 153, written as 99 00. It has to change with the descriptors appended below, because a host
    // reads the configuration by this length.
    Put16(d, total);
    // One interface, configuration value 1, no name string, bus-powered, and 250 units of 2 mA,
    // which is 500 mA.
    d.insert(d.end(), {1, 1, 0, 0x80, 250});
    for (int alt = 0; alt < kAlternateSettings; ++alt) {
        d.insert(d.end(), {9, 4, 0, static_cast<std::uint8_t>(alt), 1, 0xFF, 0x00, 0x00, 0});
        // Attribute 0x01 makes the endpoint isochronous. The interval of 1 appended below means
        // one packet per 1 ms frame at full speed, the pace RunIsoPacer() keeps.
        d.insert(d.end(), {7, 5, kVideoEndpoint, 0x01});
        Put16(d, Box::PacketSizeOf(alt));
        d.push_back(1);
    }
    return d;
}

void UsbdevfsBox::Plug(int deviceNumber)
{
    char devnum[8];
    // The node name is padded to three digits while the sysfs path is not: device 3 is
    // /dev/bus/usb/001/003 but 1-3.
    std::snprintf(devnum, sizeof devnum, "%03d", deviceNumber);
    m_devnode = std::string("/dev/bus/usb/001/") + devnum;
    GError* error = nullptr;
    // The handler first, so the device can be opened as soon as it is announced.
    umockdev_testbed_attach_ioctl(m_testbed, m_devnode.c_str(), m_handler, &error);
    if (error) g_error_free(error);
    // umockdev's text form of a device: P is the sysfs path, N the node, E a udev property, A a
    // text attribute and H one in hex. The doubled backslash leaves an escaped newline in the
    // record, as sysfs values end in one. The ids are spelled out here but come from constants in
    // Descriptors(), so changing them touches both places.
    std::ostringstream record;
    record << "P: /devices/pci0000:00/usb1/1-" << deviceNumber << "\n"
           << "N: bus/usb/001/" << devnum << "\n"
           << "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
           << "E: BUSNUM=001\nE: DEVNUM=" << devnum << "\n"
           << "E: DEVNAME=" << m_devnode << "\n"
           << "E: PRODUCT=6b2d/3310/100\n"
           << "A: busnum=1\\n\nA: devnum=" << deviceNumber << "\\n\n"
           << "A: bConfigurationValue=1\\n\nA: speed=12\\n\n"
           << "A: idVendor=6b2d\\n\nA: idProduct=3310\\n\n"
           << "H: descriptors=" << Hex(Descriptors()) << "\n";
    {
        // Set before the announcement, because a client may open the device and send requests as
        // soon as it hears of it, and would otherwise get ENODEV.
        std::lock_guard lock(m_mutex);
        m_plugged = true;
    }
    umockdev_testbed_add_from_string(m_testbed, record.str().c_str(), &error);
    if (error) g_error_free(error);
    m_syspath = std::string("/sys/devices/pci0000:00/usb1/1-") + std::to_string(deviceNumber);
    m_box.Plug();
}

void UsbdevfsBox::Unplug()
{
    {
        std::lock_guard lock(m_mutex);
        // A second call does nothing, so the box and the testbed see one removal per plug.
        if (!m_plugged) return;
        m_plugged = false;
        // What is in flight ends as the kernel ends it when the device goes.
        for (const PendingIso& p : m_isoInFlight) {
            UrbOf(p.urb)->status = -ENODEV;
            // The reference moves along with the pointer. Clients can still collect these URBs,
            // since reaping empties m_completed before it answers ENODEV.
            m_completed.push_back(p.urb);
        }
        m_isoInFlight.clear();
    }
    // Wakes the pacer, which may be sleeping until the due time of a URB that has just left its
    // queue.
    m_isoChanged.notify_all();
    m_box.Unplug();
    // The event goes out while the testbed still has the device it names; only then is the device
    // taken away.
    umockdev_testbed_uevent(m_testbed, m_syspath.c_str(), "remove");
    umockdev_testbed_remove_device(m_testbed, m_syspath.c_str());
    GError* error = nullptr;
    umockdev_testbed_detach_ioctl(m_testbed, m_devnode.c_str(), &error);
    if (error) g_error_free(error);
}

bool UsbdevfsBox::Plugged() const
{
    std::lock_guard lock(m_mutex);
    return m_plugged;
}

void UsbdevfsBox::FailNextControlSubmit(int error)
{
    std::lock_guard lock(m_mutex);
    // Takes a positive errno and works once: the next control URB submitted while plugged is
    // refused with it, and the one after goes through. Zero disarms it, and isochronous URBs leave
    // it untouched.
    m_failNextControl = error;
}

std::set<unsigned long> UsbdevfsBox::RequestsSeen() const
{
    std::lock_guard lock(m_mutex);
    // A copy made under the lock, as requests may arrive while the caller reads it. Unplugging
    // does not empty the set.
    return m_seen;
}

std::set<unsigned long> UsbdevfsBox::RequestsUnanswered() const
{
    std::lock_guard lock(m_mutex);
    return m_unanswered;
}

// Having a name here does not mean that OnIoctl() answers the request: BULK and RESET, for
// example, are named but end among the unanswered.
const char* UsbdevfsBox::RequestName(unsigned long request)
{
    switch (request) {
    case USBDEVFS_CONTROL: return "CONTROL";
    case USBDEVFS_BULK: return "BULK";
    case USBDEVFS_RESETEP: return "RESETEP";
    case USBDEVFS_SETINTERFACE: return "SETINTERFACE";
    case USBDEVFS_SETCONFIGURATION: return "SETCONFIGURATION";
    case USBDEVFS_GETDRIVER: return "GETDRIVER";
    case USBDEVFS_SUBMITURB: return "SUBMITURB";
    case USBDEVFS_DISCARDURB: return "DISCARDURB";
    case USBDEVFS_REAPURB: return "REAPURB";
    case USBDEVFS_REAPURBNDELAY: return "REAPURBNDELAY";
    case USBDEVFS_CLAIMINTERFACE: return "CLAIMINTERFACE";
    case USBDEVFS_RELEASEINTERFACE: return "RELEASEINTERFACE";
    case USBDEVFS_CONNECTINFO: return "CONNECTINFO";
    case USBDEVFS_IOCTL: return "IOCTL";
    case USBDEVFS_RESET: return "RESET";
    case USBDEVFS_CLEAR_HALT: return "CLEAR_HALT";
    case USBDEVFS_DISCONNECT: return "DISCONNECT";
    case USBDEVFS_CONNECT: return "CONNECT";
    case USBDEVFS_GET_CAPABILITIES: return "GET_CAPABILITIES";
    case USBDEVFS_DISCONNECT_CLAIM: return "DISCONNECT_CLAIM";
    case USBDEVFS_ALLOC_STREAMS: return "ALLOC_STREAMS";
    case USBDEVFS_FREE_STREAMS: return "FREE_STREAMS";
    case USBDEVFS_GET_SPEED: return "GET_SPEED";
    default: return "other";
    }
}

int UsbdevfsBox::OnIoctlThunk(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self)
{
    // `self` is the pointer registered in the constructor. TRUE tells umockdev that the request
    // has been completed.
    return static_cast<UsbdevfsBox*>(self)->OnIoctl(client) ? TRUE : FALSE;
}

bool UsbdevfsBox::OnIoctl(UMockdevIoctlClient* client)
{
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    bool plugged = false;
    {
        // The number is recorded before the request is handled, so answered and unanswered ones
        // both appear in m_seen. The plugged flag is a snapshot for the simple cases; submitting
        // and reaping read it again under the lock.
        std::lock_guard lock(m_mutex);
        m_seen.insert(request);
        plugged = m_plugged;
    }
    // Failures follow the system call convention, -1 with a positive errno, unlike the negative
    // codes stored in a URB's status. Returning true lets a case complete the request and leave in
    // one statement.
    auto answer = [client](int result, int error) {
        umockdev_ioctl_client_complete(client, result, error);
        return true;
    };
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        // Reaping after a disconnect is promised here and kept by Unplug(), which queues the
        // unfinished URBs, and by the reap case below.
        Argument capabilities(client, sizeof(std::uint32_t));
        *capabilities.As<std::uint32_t>() = USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
        return answer(0, 0);
    }
    case USBDEVFS_GET_SPEED: return answer(1 /* USB_SPEED_FULL */, 0);
    case USBDEVFS_GETDRIVER: return answer(-1, ENODATA);  // no kernel driver holds the box
    // No claim is recorded, so claiming twice or releasing without a claim succeeds too. Interface
    // 0 is the only one the descriptors offer.
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
        Argument argument(client, sizeof(unsigned));
        const unsigned interface = *argument.As<unsigned>();
        if (!plugged) return answer(-1, ENODEV);
        return interface == 0 ? answer(0, 0) : answer(-1, EINVAL);
    }
    case USBDEVFS_DISCONNECT_CLAIM: {
        // Claiming after detaching any kernel driver: none is bound.
        Argument argument(client, sizeof(usbdevfs_disconnect_claim));
        const auto* claim = argument.As<usbdevfs_disconnect_claim>();
        if (!plugged) return answer(-1, ENODEV);
        return claim->interface == 0 ? answer(0, 0) : answer(-1, EINVAL);
    }
    case USBDEVFS_IOCTL:
        // Detaching or re-attaching a kernel driver: none is bound.
        return plugged ? answer(-1, ENODATA) : answer(-1, ENODEV);
    case USBDEVFS_SETINTERFACE: {
        Argument argument(client, sizeof(usbdevfs_setinterface));
        const auto* setting = argument.As<usbdevfs_setinterface>();
        if (!plugged) return answer(-1, ENODEV);
        if (setting->interface != 0) return answer(-1, EINVAL);
        std::uint32_t size = 0;
        // The bus refuses a setting whose bandwidth it cannot give.
        return m_box.SelectAlternateSetting(static_cast<int>(setting->altsetting), &size) ? answer(0, 0)
                                                                                          : answer(-1, ENOSPC);
    }
    case USBDEVFS_SUBMITURB: {
        const int error = SubmitUrb(client);
        return error ? answer(-1, error) : answer(0, 0);
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        Urb* urb = nullptr;
        {
            std::lock_guard lock(m_mutex);
            // Finished URBs are handed out even after an unplug, and ENODEV follows once none is
            // left. Neither request waits: with nothing finished on a plugged box, both answer
            // EAGAIN.
            if (m_completed.empty()) return answer(-1, m_plugged ? EAGAIN : ENODEV);
            urb = m_completed.front();
            m_completed.pop_front();
        }
        // The reaped URB's address goes into the client's pointer, and the
        // URB with its buffer back into the client's memory.
        Argument where(client, sizeof(void*));
        umockdev_ioctl_data_set_ptr(where.Data(), 0, urb);
        answer(0, 0);
        // The queue's reference is given up only after the completion, which still needs the URB's
        // data.
        g_object_unref(urb);
        return true;
    }
    case USBDEVFS_DISCARDURB: {
        const gulong address = ClientUrbAddress(client);
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_isoInFlight.begin(), m_isoInFlight.end(),
                               [address](const PendingIso& p) { return p.urb->client_addr == address; });
        // A URB that is finished, or that the pacer has already taken out to fill, is not found.
        // It gets EINVAL and comes back through a normal reap.
        if (it == m_isoInFlight.end()) return answer(-1, EINVAL);
        // The URBs queued behind keep their place on the bus.
        UrbOf(it->urb)->status = -ENOENT;
        // Cancelling only sets the status; the client still has to reap the URB. With URBs due at
        // slots 8, 16 and 24, discarding the second leaves the third due at 24.
        m_completed.push_back(it->urb);
        m_isoInFlight.erase(it);
        return answer(0, 0);
    }
    default: break;
    }
    std::lock_guard lock(m_mutex);
    // False leaves the request uncompleted by this handler, and the set lets a test find out which
    // ones it lacks.
    m_unanswered.insert(request);
    return false;
}

// Answers 0 once the URB is queued, or a positive errno when it is refused. From then on the
// result of the transfer itself travels in the URB's status. On success the reference in urbData
// passes to a queue; each later refusal has to release it.
int UsbdevfsBox::SubmitUrb(UMockdevIoctlClient* client)
{
    // The URB's fixed part first. An isochronous URB's packet descriptors
    // follow it with no pointer of their own, and umockdev reads client
    // memory only through pointers (answering the copy it made first when
    // asked for the same pointer again): the fixed part's error count and
    // signal number, which only the kernel's side reads before the URB is
    // reaped, carry the URB's own address once more, and the whole URB is
    // read through them. The reap writes the whole URB back, those two
    // fields included.
    Argument head(client, sizeof(usbdevfs_urb));
    usbdevfs_urb* fixed = head.As<usbdevfs_urb>();
    if (!fixed) return EFAULT;
    const bool iso = fixed->type == USBDEVFS_URB_TYPE_ISO;
    if (iso && (fixed->endpoint != kVideoEndpoint || fixed->number_of_packets <= 0)) return EINVAL;
    if (!iso && fixed->type != USBDEVFS_URB_TYPE_CONTROL) return EINVAL;
    Urb* urbData = nullptr;
    if (iso) {
        // The descriptors lie directly behind the fixed part. On 64-bit Linux, 8 packets give 56 +
        // 8 * 12 = 152 bytes.
        const std::size_t size = sizeof(usbdevfs_urb) +
                                 sizeof(usbdevfs_iso_packet_desc) * static_cast<std::size_t>(fixed->number_of_packets);
        const gulong address = head.Data()->client_addr;
        constexpr std::size_t kAddressSlot = G_STRUCT_OFFSET(usbdevfs_urb, error_count);
        // The borrowed fields must be aligned and wide enough for a pointer without touching
        // usercontext, which belongs to the client. On 64-bit Linux the slot starts at byte 40 and
        // ends at 48, where usercontext begins.
        static_assert(kAddressSlot % sizeof(void*) == 0 &&
                      kAddressSlot + sizeof(void*) <= offsetof(usbdevfs_urb, usercontext));
        std::memcpy(head.Data()->data + kAddressSlot, &address, sizeof address);
        urbData = umockdev_ioctl_data_resolve(head.Data(), kAddressSlot, size, nullptr);
        if (urbData) {
            // Clears the address out of the borrowed fields, which would otherwise reach the
            // client as an error count and a signal number.
            UrbOf(urbData)->error_count = 0;
            UrbOf(urbData)->signr = 0;
        }
    } else {
        // `head` drops its own reference on return, so the queue needs one more.
        urbData = static_cast<Urb*>(g_object_ref(head.Data()));
    }
    if (!urbData) return EFAULT;
    usbdevfs_urb* urb = UrbOf(urbData);
    // Resolving the buffer makes urb->buffer usable in this process, which CompleteControl() and
    // the pacer rely on. An empty buffer is not resolved.
    if (urb->buffer_length > 0) {
        UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(urbData, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                                                                static_cast<gsize>(urb->buffer_length), nullptr);
        if (!buffer) {
            g_object_unref(urbData);
            return EFAULT;
        }
        g_object_unref(buffer);  // the URB keeps it
    }
    std::unique_lock lock(m_mutex);
    auto refuse = [&](int error) {
        g_object_unref(urbData);
        return error;
    };
    if (!m_plugged) return refuse(ENODEV);
    if (!iso) {
        if (m_failNextControl) {
            const int error = m_failNextControl;
            m_failNextControl = 0;
            return refuse(error);
        }
        // The box works without the lock held, so other requests and the pacer can go on
        // meanwhile.
        lock.unlock();
        CompleteControl(urbData);
        lock.lock();
        m_completed.push_back(urbData);
        return 0;
    }
    // Packets go out in slots after those already queued; a stream that
    // ran dry starts again from now.
    const auto now = std::chrono::steady_clock::now();
    // Due times count from m_isoStart in 1 ms slots. Two URBs of 8 packets queued together get
    // slots 8 and 16, thus 8 and 16 ms after the start. If the next comes at 30 ms with the queue
    // empty, counting restarts and it is due at 38 ms, not in the past at 24.
    if (m_isoInFlight.empty() || m_isoSlotsQueued == 0) {
        m_isoSlotsQueued = 0;
        m_isoStart = now;
    }
    m_isoSlotsQueued += static_cast<std::uint64_t>(urb->number_of_packets);
    m_isoInFlight.push_back({urbData, m_isoSlotsQueued});
    m_isoChanged.notify_all();
    return 0;
}

// Fills in the URB's status and length but does not queue it; SubmitUrb() does that afterwards.
// The buffer starts with the 8-byte setup packet, and the data stage follows in the same buffer.
void UsbdevfsBox::CompleteControl(Urb* urbData)
{
    usbdevfs_urb* urb = UrbOf(urbData);
    auto* setup = static_cast<std::uint8_t*>(urb->buffer);
    if (!setup || urb->buffer_length < static_cast<int>(kSetupSize)) {
        urb->status = -EINVAL;
        return;
    }
    const std::uint8_t requestType = setup[0];
    const std::uint8_t request = setup[1];
    // Setup fields are little-endian: bytes 34 12 give 0x1234.
    const std::uint16_t value = static_cast<std::uint16_t>(setup[2] | setup[3] << 8);
    const std::uint16_t index = static_cast<std::uint16_t>(setup[4] | setup[5] << 8);
    const std::uint16_t length = static_cast<std::uint16_t>(setup[6] | setup[7] << 8);
    std::uint8_t* data = setup + kSetupSize;
    urb->actual_length = 0;
    urb->status = 0;
    // Bits 5 and 6 hold the request's type. 0x40 and 0xC0, vendor out and in, both pass, while a
    // standard request such as 0x80 yields 0 and stalls.
    if ((requestType & 0x60) != 0x40) {  // only vendor requests reach the chip
        urb->status = -EPIPE;
        return;
    }
    // Bit 7 gives the direction. A result of zero or more is the byte count reported to the
    // client, with the setup bytes not added.
    const int result = (requestType & 0x80) ? m_box.ControlIn(request, value, index, data, length)
                                            : m_box.ControlOut(request, value, index, data, length);
    if (result == kNoDevice)
        urb->status = -ENODEV;
    else if (result < 0)
        urb->status = -EPIPE;  // a stall
    else
        urb->actual_length = result;
}

void UsbdevfsBox::RunIsoPacer()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // Every wait is followed by a fresh look at the queue, because the front URB may have been
        // discarded or unplugged in the meantime, or the wake-up may mean stop.
        if (m_isoInFlight.empty()) {
            m_isoChanged.wait(lock);
            continue;
        }
        const PendingIso front = m_isoInFlight.front();
        // A URB is due when its last packet's slot has passed, so its packets are filled together
        // at the end of its time on the bus.
        const auto due = m_isoStart + std::chrono::milliseconds(front.dueSlot);
        if (std::chrono::steady_clock::now() < due) {
            m_isoChanged.wait_until(lock, due);
            continue;
        }
        // Taken out before the lock is released, so that a discard or an unplug cannot finish the
        // same URB while its buffer is being written.
        m_isoInFlight.pop_front();
        lock.unlock();
        usbdevfs_urb* urb = UrbOf(front.urb);
        auto* buffer = static_cast<std::uint8_t*>(urb->buffer);
        std::size_t offset = 0;
        urb->actual_length = 0;
        urb->error_count = 0;
        for (int i = 0; i < urb->number_of_packets; ++i) {
            usbdevfs_iso_packet_desc& d = urb->iso_frame_desc[i];
            std::uint32_t length = 0;
            bool error = false;
            if (m_stream) {
                const StreamPacket p = m_stream->NextPacket(buffer + offset, d.length);
                length = p.length;
                error = p.error;
            } else {
                length = m_box.NextIsoPacket(buffer + offset, d.length);
            }
            d.actual_length = length;
            // A damaged packet is marked in its own descriptor and counted; the URB as a whole
            // still ends with status 0.
            d.status = error ? -EILSEQ : 0;
            if (error) ++urb->error_count;
            urb->actual_length += static_cast<int>(length);
            // Packets sit at the offsets of their requested lengths, however short they turn out:
            // with 512 bytes asked for each, the third starts at 1024 even if the first brought
            // 12.
            offset += d.length;
        }
        lock.lock();
        // Unplugged while it was filled: it ends as the others did.
        urb->status = m_plugged ? 0 : -ENODEV;
        m_completed.push_back(front.urb);
    }
}

}  // namespace quil::emu
