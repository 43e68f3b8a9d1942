#include "tray/devicewatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quil::tray {
namespace {

class FakeWatchHost : public DeviceWatchHost {
public:
    bool present = false;
    bool openWorks = true;
    bool hardware = false;
    std::vector<std::string> calls;

    bool DevicePresent() override { return present; }
    bool OpenDevice() override
    {
        calls.push_back("open");
        hardware = openWorks;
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
    EXPECT_EQ(FindCaptureDevice({"QuilTV USB Capture (2)", "QuilTV USB Capture"}), 1);
    EXPECT_EQ(FindCaptureDevice({"quiltv usb capture"}), -1);
}

TEST(DeviceWatchTest, StartOpensAPresentBoxAndFailsWhenItCannot)
{
    FakeWatchHost host;
    DeviceWatch absent(host);
    EXPECT_TRUE(absent.Start());
    EXPECT_FALSE(absent.PresentAsHandled());
    EXPECT_TRUE(host.calls.empty());

    host.present = true;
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

    host.present = true;
    host.openWorks = false;
    watch.Tick();
    EXPECT_FALSE(watch.PresentAsHandled());
    host.openWorks = true;
    watch.Tick();
    EXPECT_TRUE(watch.PresentAsHandled());
    watch.Tick();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"open", "open"}));
    EXPECT_TRUE(watch.Ready());
}

TEST(DeviceWatchTest, RemovalClosesTheViewerBeforeTellingTheUserAndEnds)
{
    FakeWatchHost host;
    host.present = true;
    DeviceWatch watch(host);
    ASSERT_TRUE(watch.Start());
    host.calls.clear();

    host.present = false;
    watch.Tick();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"close viewer", "close", "report", "end"}));
    EXPECT_FALSE(watch.PresentAsHandled());
    EXPECT_TRUE(watch.Ready());
}

}  // namespace
}  // namespace quil::tray
