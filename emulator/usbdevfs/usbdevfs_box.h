// The emulated box at the kernel's USB interface: a device in a umockdev
// testbed with the box's descriptors (vendor 6B2D, product 3310, one
// interface whose alternate settings carry the box's isochronous packet
// sizes) whose usbdevfs requests are answered from the emulator. Vendor
// control transfers reach the emulated chip; isochronous URBs are filled
// with the chip's packets, one per millisecond of the clock. Every program
// run under umockdev's preload (umockdev-wrapper) with this testbed's
// UMOCKDEV_DIR sees the device: this process or a child it starts, whose
// memory the requests reach through umockdev.
#pragma once

#include "emulator/box.h"
#include "emulator/picture_stream.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;

namespace quil::emu {

class UsbdevfsBox {
public:
    // The box and, for the faults a real bus shows, its picture stream
    // (null: the box's packet source as installed).
    explicit UsbdevfsBox(Box& box, std::shared_ptr<PictureStream> stream = nullptr);
    ~UsbdevfsBox();
    UsbdevfsBox(const UsbdevfsBox&) = delete;
    UsbdevfsBox& operator=(const UsbdevfsBox&) = delete;

    // True when the preload is active, so libusb sees the testbed (asked
    // once a testbed exists).
    static bool PreloadActive();
    // Why a test cannot run here, or empty when it can. A run that must not
    // skip (QUIL_REQUIRE_USBDEVFS set, as the CI's normal build does) fails
    // with the reason instead; tests ask through UsbdevfsHere()
    // (tests/usbdevfs_here.h), which does either.
    static std::string WhyNotHere();
    static bool MustRun();

    // Adds the device (bus 1, device `deviceNumber`) and announces it.
    void Plug(int deviceNumber = 2);
    // Announces the removal, completes what is in flight with "no device"
    // and answers every later request so, then removes the device.
    void Unplug();
    bool Plugged() const;

    // The next control transfer fails to submit with `error` (an errno).
    void FailNextControlSubmit(int error);

    // Every usbdevfs request seen, and those the fixture did not answer.
    std::set<unsigned long> RequestsSeen() const;
    std::set<unsigned long> RequestsUnanswered() const;

    static const char* RequestName(unsigned long request);

private:
    // An URB as umockdev holds it: a local copy of the client's URB (and,
    // as its child, of its buffer) that goes back to the client when it is
    // reaped.
    using Urb = _UMockdevIoctlData;
    struct PendingIso {
        Urb* urb;
        std::uint64_t dueSlot;  // its last packet's slot
    };

    static int OnIoctlThunk(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    bool OnIoctl(_UMockdevIoctlClient* client);
    int SubmitUrb(_UMockdevIoctlClient* client);
    void CompleteControl(Urb* urb);
    void RunIsoPacer();
    std::vector<std::uint8_t> Descriptors() const;

    Box& m_box;
    std::shared_ptr<PictureStream> m_stream;
    _UMockdevTestbed* m_testbed = nullptr;
    _UMockdevIoctlBase* m_handler = nullptr;
    std::string m_devnode;
    std::string m_syspath;

    mutable std::mutex m_mutex;
    std::condition_variable m_isoChanged;
    bool m_plugged = false;
    bool m_stop = false;
    int m_failNextControl = 0;
    std::deque<Urb*> m_completed;  // each holds a reference
    std::deque<PendingIso> m_isoInFlight;
    std::chrono::steady_clock::time_point m_isoStart;
    std::uint64_t m_isoSlotsQueued = 0;  // slots the in-flight URBs reach to
    std::set<unsigned long> m_seen;
    std::set<unsigned long> m_unanswered;
    std::thread m_pacer;
};

}  // namespace quil::emu
