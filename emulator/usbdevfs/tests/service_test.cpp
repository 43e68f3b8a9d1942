// The device service as `usbhv3310 --no-emulator` composes it (real boxes
// through libusb hot-plug) serving the emulated box published at the
// kernel's USB interface: hv3310src (the built plugin, as any application
// loads it) and a client stream from it, and the client sees the box leave
// and come back. The service runs in this process because the fixture
// answers the device's requests in this process's memory.
#include "emulator/box.h"
#include "emulator/picture_stream.h"
#include "emulator/usbdevfs/usbdevfs_box.h"
#include "service/box_source.h"
#include "service/client.h"
#include "service/server.h"
#include "service/socket_util.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quil::emu {
namespace {

bool WaitUntil(const std::function<bool()>& predicate, const char* what,
               std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "timed out waiting for " << what;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool Decodes(const std::vector<std::uint8_t>& jpeg, int width, int height)
{
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    bool ok = tjDecompressHeader3(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &h, &sub, &cs) == 0 &&
              w == width && h == height;
    if (ok) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 3);
        ok = tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels.data(), w, 0, h, TJPF_RGB,
                           0) == 0;
    }
    tjDestroy(tj);
    return ok;
}

TEST(UsbdevfsService, ServesTheUsbBoxAndReportsItsRemovalAndReturn)
{
    Box box;
    auto stream = InstallPictureStream(box);
    UsbdevfsBox usbBox(box, stream);
    if (const std::string why = UsbdevfsBox::WhyNotHere(); !why.empty()) {
        if (UsbdevfsBox::MustRun()) FAIL() << why;
        GTEST_SKIP() << why;
    }

    // The service's socket where every client looks for it.
    std::string pattern = (std::filesystem::temp_directory_path() / "quil-usbdevfs-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    const std::filesystem::path socketPath = svc::DefaultSocketPath();

    usbBox.Plug();
    svc::UsbBoxSource source;
    svc::Server server(socketPath);
    ASSERT_TRUE(server.Start(source));
    ASSERT_TRUE(WaitUntil([&] { return server.Devices().size() == 1; }, "the service to find the box"));
    EXPECT_NE(server.Devices().at(0).serial, "emulator");

    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "hv3310src num-buffers=5 ! image/jpeg,width=320,height=240 ! appsink name=sink sync=false", &error);
    ASSERT_EQ(error, nullptr) << error->message;
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    int pulled = 0;
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 20 * GST_SECOND)) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
        EXPECT_TRUE(Decodes({map.data, map.data + map.size}, 320, 240));
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
        ++pulled;
    }
    EXPECT_EQ(pulled, 5) << "hv3310src ends after its five buffers";
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);

    auto client = svc::ServiceClient::Connect(socketPath);
    ASSERT_TRUE(client);
    std::mutex mutex;
    std::vector<svc::DeviceEventMsg> events;
    ASSERT_TRUE(client->Subscribe([&](const svc::DeviceEventMsg& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
    }));
    std::vector<std::vector<std::uint8_t>> frames;
    bool ended = false;
    svc::ServiceClient::StreamHandlers handlers;
    handlers.onFrame = [&](svc::FrameMsg& f) {
        std::lock_guard lock(mutex);
        frames.push_back(std::move(f.data));
    };
    handlers.onEnd = [&](std::int32_t) {
        std::lock_guard lock(mutex);
        ended = true;
    };
    // Format 0: the compressed 320 x 240 stream.
    ASSERT_EQ(client->OpenStream(server.Devices().at(0).id, 0, handlers), STATUS_SUCCESS);
    WaitUntil([&] {
        std::lock_guard lock(mutex);
        return frames.size() >= 5;
    }, "frames from the USB box");
    {
        std::lock_guard lock(mutex);
        for (const auto& f : frames) EXPECT_TRUE(Decodes(f, 320, 240));
    }

    usbBox.Unplug();
    WaitUntil([&] {
        std::lock_guard lock(mutex);
        return ended && !events.empty();
    }, "the end of the stream and the removal event");
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(events.empty());
        EXPECT_FALSE(events.back().arrived);
    }
    WaitUntil([&] { return server.Devices().empty(); }, "the service to drop the box");

    usbBox.Plug(3);
    WaitUntil([&] {
        std::lock_guard lock(mutex);
        return !events.empty() && events.back().arrived;
    }, "the box's return");
    EXPECT_EQ(server.Devices().size(), 1u);

    client.reset();
    server.Stop();
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace quil::emu
