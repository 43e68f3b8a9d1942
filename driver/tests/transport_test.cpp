#include "driver/transport/emulator_transport.h"
#include "driver/transport/libusb_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quil::usb {
namespace {

TEST(EmulatorTransport, MapsBoxResultsToStatuses)
{
    emu::Box box;
    EmulatorTransport t(box);
    BYTE data[2] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(t.VendorOut(0, 0x55, 48, nullptr, 0), STATUS_SUCCESS);
    EXPECT_EQ(t.VendorIn(1, 0, 48, data, 2, &got), STATUS_SUCCESS);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(data[0], 0x55);
    EXPECT_EQ(t.VendorIn(1, 0, 200, data, 2, &got), STATUS_UNSUCCESSFUL);
    std::uint32_t size = 0;
    EXPECT_EQ(t.SelectAlternateSetting(2, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 896u);
    box.Unplug();
    EXPECT_FALSE(t.IsPresent());
    EXPECT_EQ(t.VendorOut(0, 0x55, 48, nullptr, 0), STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(t.SelectAlternateSetting(1, &size), STATUS_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(t.StartIsoStream([](const IsoPacket&) {}), STATUS_DEVICE_NOT_CONNECTED);
}

TEST(EmulatorTransport, IsoStreamRunsUntilStopped)
{
    emu::Box box;
    EmulatorTransport t(box);
    std::atomic<int> packets{0};
    ASSERT_EQ(t.StartIsoStream([&](const IsoPacket&) { ++packets; }), STATUS_SUCCESS);
    EXPECT_EQ(t.StartIsoStream([](const IsoPacket&) {}), STATUS_UNSUCCESSFUL);
    while (packets < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.StopIsoStream();
    int seen = packets;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(packets, seen);
}

TEST(EmulatorDeviceWatcher, AnnouncesThePresentBoxThenEveryChange)
{
    emu::Box box;
    auto transport = std::make_shared<EmulatorTransport>(box);
    std::vector<bool> events;
    {
        EmulatorDeviceWatcher watcher(transport);
        ASSERT_TRUE(watcher.Start([&](bool arrived, std::shared_ptr<UsbTransport> t) {
            EXPECT_EQ(t.get(), transport.get());
            events.push_back(arrived);
        }));
        box.Unplug();
        box.Plug();
        watcher.Stop();
        box.Unplug();
    }
    box.Plug();
    EXPECT_EQ(events, (std::vector<bool>{true, false, true}));
}

// Without a box (and possibly without USB access at all) opening answers
// nothing and nothing crashes.
TEST(LibusbTransport, NoBoxMeansNoTransport)
{
    auto context = LibusbContext::Create();
    if (!context) GTEST_SKIP() << "libusb cannot start here";
    EXPECT_EQ(LibusbTransport::OpenFirst(context), nullptr);
}

} // namespace
} // namespace quil::usb
