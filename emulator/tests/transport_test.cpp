#include "emulator/box.h"
#include "emulator/chip_tables.h"
#include "emulator/emulator_transport.h"
#include "emulator/picture_stream.h"
#include "platform/clock.h"
#include "testing/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quil::usb {
namespace {

// Waits for `predicate` with a deadline; false (and a test failure naming
// `what`) when it does not come true in time.
bool WaitUntil(const std::function<bool()>& predicate, const char* what,
               std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    auto waited = quil::test::WaitUntil(predicate, timeout, what);
    if (!waited) ADD_FAILURE() << waited.message();
    return static_cast<bool>(waited);
}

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
    WaitUntil([&] { return packets >= 3; }, "three packets");
    t.StopIsoStream();
    // Stopping joins the stream's thread: nothing arrives after it returns.
    const int seen = packets;
    EXPECT_EQ(packets, seen);
    ASSERT_EQ(t.StartIsoStream([&](const IsoPacket&) { ++packets; }), STATUS_SUCCESS);
    WaitUntil([&] { return packets > seen; }, "packets after a restart");
}

// The stream a driver sets up: a compressed format at an alternate setting,
// capture and transfer running, the quantisation tables of quality index 0.
void SetUpStream(emu::Box& box, int width, int lines, int alternateSetting)
{
    box.PokeRegister(48, static_cast<std::uint16_t>(width));
    box.PokeRegister(49, static_cast<std::uint16_t>(lines));
    box.PokeRegister(22, 0x30AB);
    const auto tables = emu::ChipQuantRegisters(0);
    for (int i = 0; i < 64; ++i) box.PokeRegister(64 + i, tables[static_cast<std::size_t>(i)]);
    std::uint32_t size = 0;
    ASSERT_TRUE(box.SelectAlternateSetting(alternateSetting, &size));
    box.PokeRegister(60, 0x8A05);
}

// The transport serves one packet per millisecond of the clock and the
// chip starts a frame every 1000/30 ms of them, so a fake clock moved on by
// whole seconds gets exactly 30 frames a second, however the packets were
// grouped into wake-ups, at every size whose frame fits in a frame time.
TEST(EmulatorTransport, FakeClockSecondsCarryThirtyFramesEach)
{
    struct Case {
        int width, lines, alternateSetting;
    };
    const Case cases[] = {{160, 120, 8}, {320, 240, 1}, {352, 288, 2}, {640, 240, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.lines << " at setting " << c.alternateSetting);
        FakeClock clock(7000);
        ScopedClock scoped(clock);
        emu::Box box;
        SetUpStream(box, c.width, c.lines, c.alternateSetting);
        emu::InstallPictureStream(box);
        EmulatorTransport transport(box);
        std::mutex mutex;
        std::uint64_t packets = 0;
        std::vector<std::uint64_t> frameStarts;  // packet index of each start of image
        ASSERT_EQ(transport.StartIsoStream([&](const IsoPacket& p) {
            std::lock_guard lock(mutex);
            if (p.length >= 2 && p.data[0] == 0xFF && p.data[1] == 0xD8) frameStarts.push_back(packets);
            ++packets;
        }),
                  STATUS_SUCCESS);
        constexpr int kSeconds = 3;
        std::uint64_t elapsed = 0;
        for (int second = 1; second <= kSeconds; ++second) {
            // Uneven steps, as late and early wake-ups would give, each within
            // the slots a late wake-up still gets.
            for (int ms = 0; ms < 1000;) {
                const int step = std::min(1000 - ms, 1 + (ms * 7) % 31);
                clock.Advance(static_cast<DWORD>(step));
                ms += step;
                elapsed += static_cast<std::uint64_t>(step);
                WaitUntil(
                    [&] {
                        std::lock_guard lock(mutex);
                        return packets >= elapsed;
                    },
                    "the packets of the clock's step");
            }
        }
        transport.StopIsoStream();
        std::lock_guard lock(mutex);
        EXPECT_EQ(packets, 1000u * kSeconds) << "one packet per millisecond, no more";
        std::vector<int> perSecond(kSeconds);
        for (std::uint64_t start : frameStarts) ++perSecond[static_cast<std::size_t>(start / 1000)];
        EXPECT_EQ(perSecond, std::vector<int>(kSeconds, 30));
    }
}

// A stream thread that did not run for two seconds (a stall) finds those
// slots gone, as a host's would: only the last transfer's worth is served
// and the box keeps its rate, so the 300 frames after the stall take at least
// 299 frame times (less the clock's step, by which a frame is seen late).
TEST(EmulatorTransport, AfterAStallTheFramesComeAtNoMoreThanTheRate)
{
    FakeClock clock(7000);
    ScopedClock scoped(clock);
    emu::Box box;
    SetUpStream(box, 320, 240, 1);
    emu::InstallPictureStream(box);
    EmulatorTransport transport(box);
    std::mutex mutex;
    std::uint64_t packets = 0;
    std::vector<DWORD> frameTicks;  // the clock when each start of image arrived
    ASSERT_EQ(transport.StartIsoStream([&](const IsoPacket& p) {
        std::lock_guard lock(mutex);
        if (p.length >= 2 && p.data[0] == 0xFF && p.data[1] == 0xD8) frameTicks.push_back(clock.TickCount());
        ++packets;
    }),
              STATUS_SUCCESS);
    constexpr DWORD kStep = 8;
    std::uint64_t expected = 0;  // packets the transport hands on
    const auto advance = [&](DWORD ms, std::uint64_t delivered) {
        clock.Advance(ms);
        expected += delivered;
        return WaitUntil(
            [&] {
                std::lock_guard lock(mutex);
                return packets >= expected;
            },
            "the transport serves the clock's step");
    };
    for (int i = 0; i < 125; ++i) ASSERT_TRUE(advance(kStep, kStep));  // a second of running
    constexpr DWORD kStall = 2000;
    ASSERT_TRUE(advance(kStall, EmulatorTransport::kQueuedSlots));
    const DWORD stallEnd = clock.TickCount();
    std::size_t afterStall = 0;
    {
        std::lock_guard lock(mutex);
        afterStall = frameTicks.size();
        // The stall's slots are not served now, all at once: only the last
        // transfer's worth.
        EXPECT_EQ(packets, expected) << "packets served when the stream's thread woke after the stall";
    }
    constexpr std::size_t kCounted = 300;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (frameTicks.size() >= afterStall + kCounted) break;
        }
        ASSERT_TRUE(advance(kStep, kStep));
        ASSERT_LT(clock.TickCount() - stallEnd, 20000u) << "the frames stopped coming";
    }
    transport.StopIsoStream();
    std::lock_guard lock(mutex);
    const DWORD first = frameTicks[afterStall];
    const DWORD last = frameTicks[afterStall + kCounted - 1];
    EXPECT_GE(last - first, (kCounted - 1) * 1000 / 30 - kStep)
        << kCounted << " frames after the stall in " << (last - first) << " ms";
    // Neither does the box fall short of the rate once it runs again.
    EXPECT_LE(last - first, (kCounted - 1) * 1000 / 30 + kStep + 1000 / 30);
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

}  // namespace
}  // namespace quil::usb
