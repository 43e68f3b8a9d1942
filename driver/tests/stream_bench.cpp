// The whole driver path: the emulated chip's packets in, RGB24 640 x 480
// frames out (assembly, decoding, line doubling, colour conversion). One
// iteration is one second of the stream as the chip sends it (30 frames of
// a test card; fewer of snow, which fills more packets than a frame time
// holds), so items_per_second is frames per CPU second, and 30 divided by it
// the share of one core a 30-frame stream takes.
#include "common/propsets.h"
#include "driver/camframe.h"
#include "driver/hv3310dev.h"
#include "driver/hv3310fmt.h"
#include "emulator/box.h"
#include "emulator/emulator_transport.h"
#include "emulator/picture_stream.h"
#include "platform/clock.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct RecordedPacket {
    std::vector<std::uint8_t> bytes;
};

void DriverPath(benchmark::State& state, const GUID& subtype, int width, int height, bool snow = false)
{
    quil::FakeClock clock(1000);
    quil::ScopedClock scoped(clock);
    quil::emu::Box box;
    quil::usb::EmulatorTransport transport(box);
    quil::CamFrame cam(transport, HV3310CAM_DeviceData);
    cam.InitializeDevice();
    KS_DATAFORMAT_VIDEOINFOHEADER format{};
    for (const auto& r : HV3310CAM_StreamFormats())
        if (r.DataRange.SubFormat == subtype && r.VideoInfoHeader.bmiHeader.biWidth == width &&
            r.VideoInfoHeader.bmiHeader.biHeight == height) {
            format.DataFormat = r.DataRange;
            format.VideoInfoHeader = r.VideoInfoHeader;
        }
    cam.OpenStream(format);
    std::uint64_t delivered = 0;
    if (!NT_SUCCESS(cam.Start([&](const quil::CapturedFrame&) { ++delivered; }, quil::PacketFeed::Caller))) {
        state.SkipWithError("stream set-up failed");
        return;
    }

    if (snow) {
        // The tuner input on no station: snow, the hardest picture to compress.
        I2C_REQUEST r;
        r.address = 0x48;
        r.writeCount = 2;
        r.writeData[0] = 0x02;
        r.writeData[1] = 0xC2;
        cam.Property(true, PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_WRITE, &r, sizeof r, nullptr);
    }

    // One second of the chip's stream, recorded once.
    quil::emu::PictureStream picture(box);
    std::vector<RecordedPacket> packets;
    std::vector<std::uint8_t> buffer(1023);
    for (int ms = 0; ms < 1000; ++ms) {
        const auto p = picture.NextPacket(buffer.data(), 1023);
        if (p.length > 0) packets.push_back({{buffer.begin(), buffer.begin() + p.length}});
        clock.Advance(1);
    }
    const auto frames = picture.FramesStarted();

    for (auto _ : state) {
        for (const auto& p : packets) {
            quil::usb::IsoPacket iso;
            iso.data = p.bytes.data();
            iso.length = static_cast<std::uint32_t>(p.bytes.size());
            cam.OnPacket(iso);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
    state.counters["frames_per_second_of_stream"] = static_cast<double>(frames);
    state.counters["frames_delivered"] = static_cast<double>(delivered);
    cam.Stop();
}

void BM_DriverPathRgb24_640x480(benchmark::State& state) { DriverPath(state, KSDATAFORMAT_SUBTYPE_RGB24, 640, 480); }
BENCHMARK(BM_DriverPathRgb24_640x480)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DriverPathRgb24_640x480_Snow(benchmark::State& state)
{
    DriverPath(state, KSDATAFORMAT_SUBTYPE_RGB24, 640, 480, true);
}
BENCHMARK(BM_DriverPathRgb24_640x480_Snow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DriverPathI420_320x240(benchmark::State& state) { DriverPath(state, FourccSubtype(FOURCC_I420), 320, 240); }
BENCHMARK(BM_DriverPathI420_320x240)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
