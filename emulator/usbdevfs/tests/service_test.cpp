// The device service serving the emulated box published at the kernel's
// USB interface: the program `usbhv3310 --no-emulator` to hv3310src, and the
// same composition (libusb hot-plug source and server) in this process,
// where a client streams and sees the box leave and come back.
#include "emulator/box.h"
#include "emulator/picture_stream.h"
#include "emulator/usbdevfs/tests/usbdevfs_here.h"
#include "emulator/usbdevfs/usbdevfs_box.h"
#include "service/box_source.h"
#include "service/client.h"
#include "service/server.h"
#include "service/socket_util.h"
#include "testing/wait.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quil::emu {
namespace {

// Bounds a hang only: on a loaded machine a hot-plug event may take many
// seconds to pass from this process through udev's emulation to the service.
bool WaitUntil(const std::function<bool()>& predicate, const char* what,
               std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    auto waited = quil::test::WaitUntil(predicate, timeout, what);
    if (!waited) ADD_FAILURE() << waited.message();
    return static_cast<bool>(waited);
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

// Runs hv3310src (the built plugin, found as any application finds it) for
// five compressed 320 x 240 buffers; answers how many arrived and decoded.
int PullDecodedBuffers()
{
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "hv3310src num-buffers=5 ! image/jpeg,width=320,height=240 ! appsink name=sink sync=false", &error);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return 0;
    }
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) ADD_FAILURE() << "no playing";
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    int decoded = 0;
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 20 * GST_SECOND)) {
        GstMapInfo map;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            decoded += Decodes({map.data, map.data + map.size}, 320, 240) ? 1 : 0;
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return decoded;
}

// A program this test started, stopped with the test whichever way the
// test ends.
class SpawnedProgram {
public:
    explicit SpawnedProgram(std::vector<std::string> args) : m_args(std::move(args)) {}
    ~SpawnedProgram() { Stop(SIGKILL); }
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    bool Start()
    {
        std::vector<char*> argv;
        for (auto& a : m_args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, m_args.front().c_str(), nullptr, nullptr, argv.data(), environ) == 0) return true;
        m_pid = -1;
        return false;
    }

    // Sends `signal` and answers the program's wait status (-1 when none runs).
    int Stop(int signal)
    {
        if (m_pid <= 0) return -1;
        ::kill(m_pid, signal);
        int status = 0;
        if (::waitpid(m_pid, &status, 0) != m_pid) status = -1;
        m_pid = -1;
        return status;
    }

private:
    std::vector<std::string> m_args;
    pid_t m_pid = -1;
};

TEST(UsbdevfsService, ServesTheUsbBoxAndReportsItsRemovalAndReturn)
{
    Box box;
    auto stream = InstallPictureStream(box);
    UsbdevfsBox usbBox(box, stream);
    if (!UsbdevfsHere()) return;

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
    WaitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return frames.size() >= 5;
        },
        "frames from the USB box");
    {
        std::lock_guard lock(mutex);
        for (const auto& f : frames) EXPECT_TRUE(Decodes(f, 320, 240));
    }

    usbBox.Unplug();
    WaitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return ended && !events.empty();
        },
        "the end of the stream and the removal event");
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(events.empty());
        EXPECT_FALSE(events.back().arrived);
    }
    WaitUntil([&] { return server.Devices().empty(); }, "the service to drop the box");

    usbBox.Plug(3);
    WaitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return !events.empty() && events.back().arrived;
        },
        "the box's return");
    EXPECT_EQ(server.Devices().size(), 1u);

    client.reset();
    server.Stop();
    std::filesystem::remove_all(folder);
}

// The program itself, started as a person starts it where a box is plugged
// in, under the same testbed (the preload and UMOCKDEV_DIR travel in the
// environment); its requests reach this process's fixture through umockdev.
TEST(UsbdevfsService, ProgramWithoutEmulatorServesTheUsbBoxToHv3310src)
{
    Box box;
    auto stream = InstallPictureStream(box);
    UsbdevfsBox usbBox(box, stream);
    if (!UsbdevfsHere()) return;
    const char* binDir = std::getenv("QUIL_BIN_DIR");
    ASSERT_NE(binDir, nullptr) << "QUIL_BIN_DIR names the built programs";
    std::string pattern = (std::filesystem::temp_directory_path() / "quil-usbdevfs-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    const std::filesystem::path socketPath = svc::DefaultSocketPath();
    usbBox.Plug();

    // GStreamer first: bringing its plugin registry up to date loads
    // plugins, some of which open a udev monitor. Under umockdev's preload a
    // monitor is a socket named by its descriptor number in the testbed, and
    // each new one takes the name from any earlier one with that number: a
    // plugin scan after the program has started (in this process or in the
    // scanner helper, whose descriptor numbers match a fresh program's) could
    // take the program's monitor's name, and the program would never hear
    // of the removal.
    gst_init(nullptr, nullptr);
    const std::string program = (std::filesystem::path(binDir) / "usbhv3310").string();
    SpawnedProgram service({program, "--no-emulator", "--socket", socketPath.string()});
    ASSERT_TRUE(service.Start());

    std::shared_ptr<svc::ServiceClient> client;
    WaitUntil(
        [&] {
            client = svc::ServiceClient::Connect(socketPath);
            if (!client) return false;
            auto devices = client->ListDevices();
            return devices && devices->size() == 1;
        },
        "the program to serve the USB box");
    EXPECT_EQ(PullDecodedBuffers(), 5);

    std::mutex mutex;
    std::vector<svc::DeviceEventMsg> events;
    ASSERT_TRUE(client && client->Subscribe([&](const svc::DeviceEventMsg& e) {
        std::lock_guard lock(mutex);
        events.push_back(e);
    }));
    usbBox.Unplug();
    WaitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return !events.empty() && !events.back().arrived;
        },
        "the program to report the removal");
    client.reset();

    const int status = service.Stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quil::emu
