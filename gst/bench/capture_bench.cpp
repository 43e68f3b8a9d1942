// Costs of the capture path: what the service's frame delivery adds per
// 640x480 RGB24 frame (encode, socket, decode, the source's row flip), the
// HJPG decoder on the 640x480 format's field, and the CPU share of the
// service and the source streaming at 30 fps from an emulated box.
#include "service/box_source.h"
#include "service/protocol.h"
#include "service/server.h"
#include "service/socket_util.h"
#include "gst/turbo_field_decoder.h"
#include "emulator/jpeg_encoder.h"
#include "emulator/test_card.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <turbojpeg.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace quil::svc;

void BM_FrameDelivery640x480Rgb24(benchmark::State& state)
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    std::vector<std::uint8_t> pixels(640 * 480 * 3, 0x42);
    std::vector<std::uint8_t> received(256 * 1024);
    std::vector<std::uint8_t> flipped(pixels.size());
    MessageReader reader(kMaxServiceBody);
    // The service's side: one frame encoded and written per request, as its
    // sender thread does.
    std::mutex mutex;
    std::condition_variable wake;
    int requested = 0;
    bool stop = false;
    std::thread sender([&] {
        std::uint64_t n = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stop || requested > 0; });
                if (stop) return;
                --requested;
            }
            SendAll(fds[0], EncodeFrame(n, n, 0, pixels));
            ++n;
        }
    });
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            ++requested;
        }
        wake.notify_one();
        Message m;
        while (reader.Next(m) != MessageReader::Status::Ready) {
            ssize_t got = ::recv(fds[1], received.data(), received.size(), 0);
            reader.Feed({received.data(), static_cast<std::size_t>(got)});
        }
        // The source's side: rows turned top-down into its buffer.
        const auto& data = std::get<FrameMsg>(m.body).data;
        for (int r = 0; r < 480; ++r) std::memcpy(&flipped[r * 1920], &data[(479 - r) * 1920], 1920);
        benchmark::DoNotOptimize(flipped.data());
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_one();
    sender.join();
    ::close(fds[0]);
    ::close(fds[1]);
}
BENCHMARK(BM_FrameDelivery640x480Rgb24)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same frame as the path now carries it: the service writes the head
// and then the driver's own buffer (no copy), the client receives into its
// reader and then straight into the consumer's rows, turned as they come
// (the frame's one copy on this side; no allocation once running).
void BM_FrameDeliveryPlaced640x480Rgb24(benchmark::State& state)
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    const std::vector<std::uint8_t> pixels(640 * 480 * 3, 0x42);
    std::vector<std::uint8_t> target(pixels.size());
    std::vector<iovec> rows(480);
    MessageReader reader(kMaxServiceBody);
    std::mutex mutex;
    std::condition_variable wake;
    int requested = 0;
    bool stop = false;
    std::thread sender([&] {
        std::uint64_t n = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stop || requested > 0; });
                if (stop) return;
                --requested;
            }
            SendAll(fds[0], EncodeFrameHead(n, n, 0, static_cast<std::uint32_t>(pixels.size())), pixels);
            ++n;
        }
    });
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            ++requested;
        }
        wake.notify_one();
        std::optional<FrameInfo> info;
        while (!(info = reader.PeekFrame())) {
            auto space = reader.Space(256 * 1024);
            ssize_t got = ::recv(fds[1], space.data(), space.size(), 0);
            reader.Commit(got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        reader.Take(kFrameHeadSize);
        auto buffered = reader.Take(info->dataSize);
        std::size_t done = 0;
        for (; done + 1920 <= buffered.size(); done += 1920)
            std::memcpy(&target[(479 - done / 1920) * 1920], buffered.data() + done, 1920);
        std::size_t part = buffered.size() - done;
        if (part) std::memcpy(&target[(479 - done / 1920) * 1920], buffered.data() + done, part);
        done = buffered.size();
        while (done < info->dataSize) {
            std::size_t count = 0;
            for (std::size_t r = done / 1920, offset = done % 1920; r < 480 && count < 64; ++r, offset = 0)
                rows[count++] = {&target[(479 - r) * 1920 + offset], 1920 - offset};
            ssize_t got = ::readv(fds[1], rows.data(), static_cast<int>(count));
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        benchmark::DoNotOptimize(target.data());
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_one();
    sender.join();
    ::close(fds[0]);
    ::close(fds[1]);
}
BENCHMARK(BM_FrameDeliveryPlaced640x480Rgb24)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HjpgDecodeField640x240To640x480(benchmark::State& state)
{
    std::vector<std::uint8_t> rgb(640 * 240 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
    tjhandle h = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(h, rgb.data(), 640, 0, 240, TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0);
    TurboFieldDecoder decoder;
    std::vector<std::uint8_t> out(640 * 480 * 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(decoder.Decode(jpeg, size, true, PackedLayout::Rgb, out.data(), 640, 480, 1920));
    tjFree(jpeg);
    tjDestroy(h);
}
BENCHMARK(BM_HjpgDecodeField640x240To640x480)->Unit(benchmark::kMicrosecond);

// What the emulated chip spends on one 640x240 field (test card and
// compressor), to take out of the process figure below: a real box does
// this in its own silicon.
void BM_EmulatedChipField640x240(benchmark::State& state)
{
    quil::emu::CardContent content;
    quil::emu::QuantTables tables;
    tables.luma.fill(6);
    tables.chroma.fill(8);
    std::uint64_t frame = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto picture = quil::emu::RenderTestCard(content, 640, 240, false, frame++);
        quil::emu::PlanesView view{picture.y.data(), picture.u.data(), picture.v.data(), 640, 240, false};
        benchmark::DoNotOptimize(quil::emu::EncodeTablelessJpeg(view, tables));
    }
    double perFrame =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / static_cast<double>(frame);
    state.counters["cpu_percent_at_30fps"] = 100.0 * 30.0 * perFrame;
}
BENCHMARK(BM_EmulatedChipField640x240)->Unit(benchmark::kMicrosecond);

double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The whole process: emulated box (its JPEG compressor included), driver,
// service, and the source into a fakesink.
void BM_ServiceAndSourceStreaming(benchmark::State& state, const char* caps)
{
    auto root = std::filesystem::temp_directory_path() / ("quil-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "run");
    std::filesystem::create_directories(root / "data");
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("MORVIX_WINDIR", (root / "data").c_str(), 1);
    gst_init(nullptr, nullptr);
    EmulatedBoxSource source;
    Server server(DefaultSocketPath());
    server.Start(source);
    while (server.Devices().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string description = std::string("hv3310src ! ") + caps + " ! fakesink name=sink sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    // Every frame that reaches the sink is counted as it arrives, over a
    // window of 10 s, not read from the box's frame numbers of the samples
    // last seen before and after a short one.
    std::atomic<long> arrived{0};
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        sinkPad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer count) {
            ++*static_cast<std::atomic<long>*>(count);
            return GST_PAD_PROBE_OK;
        },
        &arrived, nullptr);
    gst_object_unref(sinkPad);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settle
    double frames = 0, cpu = 0, wall = 0;
    for (auto _ : state) {
        const long start = arrived.load();
        double c0 = CpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        cpu += CpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        frames += static_cast<double>(arrived.load() - start);
    }
    state.counters["fps"] = frames / wall;
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    server.Stop();
    std::filesystem::remove_all(root);
}
BENCHMARK_CAPTURE(BM_ServiceAndSourceStreaming, rgb24_640x480, "video/x-raw,format=BGR,width=640,height=480")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ServiceAndSourceStreaming, hjpg_640x480,
                  "image/jpeg(format:Interlaced),width=640,height=480,interlace-mode=alternate")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("GST_PLUGIN_PATH", QUIL_BENCH_PLUGIN_DIR, 0);
    ::setenv("GST_REGISTRY", QUIL_BENCH_REGISTRY, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
