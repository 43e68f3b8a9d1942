/*
 * Drives the device watch one tick at a time against a fake host and checks which actions it
 * takes, and in what order. A test sets what the next look will find, calls Start or Tick, then
 * compares the host's list of calls with the exact list expected. The watch's own state is read
 * beside it, because a box can count as present while the service is away. Start comes before the
 * first Tick throughout, and the list is often cleared in between to drop the opening that Start
 * made.
 */
#include "tray/devicewatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quil::tray {
namespace {

class FakeWatchHost : public DeviceWatchHost {
public:
    DeviceLook look = DeviceLook::Absent;
    bool removed = false;
    bool openWorks = true;
    bool hardware = false;
    // Holds actions, not questions: looking, asking for a removal and asking for hardware leave no
    // entry, so an empty list means the watch did nothing but look.
    std::vector<std::string> calls;

    DeviceLook LookForDevice() override { return look; }
    bool RemovalReported() override { return removed; }
    bool OpenDevice() override
    {
        calls.push_back("open");
        hardware = openWorks;
        // An opening clears the removal report even when it fails, so a report from before it
        // cannot end the program afterwards.
        removed = false;
        return openWorks;
    }
    bool HasHardware() override { return hardware; }
    void CloseDevice() override
    {
        calls.push_back("close");
        hardware = false;
    }
    void CloseViewer() override { calls.push_back("close viewer"); }
    void ReportRemoved() override { calls.push_back("report"); }
    void EndProgram() override { calls.push_back("end"); }
};

TEST(CaptureDeviceName, OnlyTheExactNameIsTaken)
{
    EXPECT_EQ(FindCaptureDevice({}), -1);
    EXPECT_EQ(FindCaptureDevice({"QuilTV USB Capture 2", "Webcam"}), -1);
    // The result is the position in the list, here 1 for the second name; the first differs by its
    // suffix and is passed over.
    EXPECT_EQ(FindCaptureDevice({"QuilTV USB Capture (2)", "QuilTV USB Capture"}), 1);
    EXPECT_EQ(FindCaptureDevice({"quiltv usb capture"}), -1);
}

TEST(DeviceWatchTest, StartOpensAPresentBoxAndFailsWhenItCannot)
{
    FakeWatchHost host;
    DeviceWatch absent(host);
    // No box is not a failure: Start succeeds and leaves the opening to a later tick. It fails
    // further down, where a box is present but cannot be opened.
    EXPECT_TRUE(absent.Start());
    EXPECT_FALSE(absent.PresentAsHandled());
    EXPECT_TRUE(host.calls.empty());

    host.look = DeviceLook::Present;
    DeviceWatch present(host);
    EXPECT_TRUE(present.Start());
    EXPECT_TRUE(present.PresentAsHandled());

    host.openWorks = false;
    DeviceWatch broken(host);
    EXPECT_FALSE(broken.Start());
}

TEST(DeviceWatchTest, ArrivalOpensQuietlyAndRetriesUntilOpened)
{
    FakeWatchHost host;
    DeviceWatch watch(host);
    ASSERT_TRUE(watch.Start());
    watch.Tick();
    EXPECT_TRUE(host.calls.empty());

    host.look = DeviceLook::Present;
    host.openWorks = false;
    watch.Tick();
    EXPECT_FALSE(watch.PresentAsHandled());
    host.openWorks = true;
    watch.Tick();
    EXPECT_TRUE(watch.PresentAsHandled());
    watch.Tick();
    // Three ticks saw the box but two opened it: the first try failed, the second worked, and the
    // third found nothing left to do.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"open", "open"}));
    EXPECT_TRUE(watch.Ready());
}

TEST(DeviceWatchTest, StartWithoutAnAnsweringServiceWaitsForIt)
{
    FakeWatchHost host;
    host.look = DeviceLook::ServiceAway;
    DeviceWatch watch(host);
    ASSERT_TRUE(watch.Start());
    EXPECT_TRUE(watch.ServiceAway());
    EXPECT_FALSE(watch.PresentAsHandled());
    host.look = DeviceLook::Present;
    watch.Tick();
    EXPECT_TRUE(watch.PresentAsHandled());
    EXPECT_FALSE(watch.ServiceAway());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"open"}));
}

TEST(DeviceWatchTest, RemovalReportedByTheServiceClosesTheViewerBeforeTellingTheUserAndEnds)
{
    FakeWatchHost host;
    host.look = DeviceLook::Present;
    DeviceWatch watch(host);
    ASSERT_TRUE(watch.Start());
    host.calls.clear();

    host.removed = true;
    host.look = DeviceLook::Absent;
    watch.Tick();
    // The whole list is compared, so the order counts: the program must not end, nor the user be
    // told, before the viewer and the device are closed.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"close viewer", "close", "report", "end"}));
    EXPECT_FALSE(watch.PresentAsHandled());
    EXPECT_TRUE(watch.Ready());
}

// A look that finds no service (stopped, restarting, stalled past the
// look's time limit) or a service that lists no box without having said the
// box left is never a removal: the viewer stays, nothing is reported, the
// program goes on, and once the service lists the box again the device is
// opened anew on it.
TEST(DeviceWatchTest, ALookThatFailsIsWaitedOutAndTheDeviceIsOpenedAgainWhenTheServiceIsBack)
{
    const struct {
        const char* what;
        std::vector<DeviceLook> meanwhile;
    } cases[] = {
        {"the service restarted between two looks", {DeviceLook::ServiceAway}},
        {"the service stalled for many looks", std::vector<DeviceLook>(200, DeviceLook::ServiceAway)},
        {"a restarted service that has not found the box yet", {DeviceLook::ServiceAway, DeviceLook::Absent}},
        {"a service that lists no box for a while", {DeviceLook::Absent, DeviceLook::Absent}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWatchHost host;
        host.look = DeviceLook::Present;
        DeviceWatch watch(host);
        ASSERT_TRUE(watch.Start());
        host.calls.clear();

        for (DeviceLook look : c.meanwhile) {
            host.look = look;
            watch.Tick();
            EXPECT_TRUE(watch.Ready());
        }
        EXPECT_TRUE(host.calls.empty()) << "acted on a look that failed";
        // The box still counts as handled although no look finds it; that is what separates
        // waiting from a removal.
        EXPECT_TRUE(watch.PresentAsHandled());
        EXPECT_EQ(watch.ServiceAway(), c.meanwhile.back() == DeviceLook::ServiceAway);

        host.look = DeviceLook::Present;
        watch.Tick();
        watch.Tick();
        // The second tick adds nothing, and no close is recorded before the opening.
        EXPECT_EQ(host.calls, (std::vector<std::string>{"open"})) << "opened once, on the service as it is now";
        EXPECT_FALSE(watch.ServiceAway());

        // The box really leaving later is still a removal.
        host.calls.clear();
        // The look still says Present here, so the service's report alone is enough to make it a
        // removal.
        host.removed = true;
        watch.Tick();
        EXPECT_EQ(host.calls, (std::vector<std::string>{"close viewer", "close", "report", "end"}));
    }
}

TEST(DeviceWatchTest, AReopeningThatFailsIsTriedAgain)
{
    FakeWatchHost host;
    host.look = DeviceLook::Present;
    DeviceWatch watch(host);
    ASSERT_TRUE(watch.Start());
    host.look = DeviceLook::ServiceAway;
    watch.Tick();
    host.look = DeviceLook::Present;
    host.openWorks = false;
    // Cleared after the tick that saw the service away, so the two openings below are the failed
    // one and its repeat; the last tick adds none.
    host.calls.clear();
    watch.Tick();
    host.openWorks = true;
    watch.Tick();
    watch.Tick();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"open", "open"}));
    EXPECT_TRUE(host.hardware);
}

}  // namespace
}  // namespace quil::tray
