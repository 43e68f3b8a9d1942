// The emulated box in real time: frames a second by the wall clock and the
// wake-ups it costs, at each size the driver offers and the alternate
// setting a free bus gives it, and the compressor alone.
//
// Each pacing case streams for QUIL_PACING_SECONDS (default 10) of wall
// time and reports frames_per_second (by the wall clock; the target is 30.0
// within 1%) and wakeups_per_second (voluntary context switches of the whole
// process, from getrusage; the target is under 250). QUIL_PACING_LOAD=n adds
// n threads that keep a core busy each, to measure under load.
#include "emulator/box.h"
#include "emulator/chip_tables.h"
#include "emulator/emulator_transport.h"
#include "emulator/jpeg_encoder.h"
#include "emulator/picture_controls.h"
#include "emulator/picture_stream.h"
#include "emulator/test_card.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

int EnvInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

long VoluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// Threads that keep cores busy while they exist.
class Load {
public:
    explicit Load(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                volatile std::uint64_t x = 0;
                while (!m_stop.load(std::memory_order_relaxed)) x = x + 1;
            });
    }
    ~Load()
    {
        m_stop = true;
        for (auto& t : m_threads) t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void BM_RealTimeStream(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int lines = static_cast<int>(state.range(1));
    const int setting = static_cast<int>(state.range(2));
    const int seconds = EnvInt("QUIL_PACING_SECONDS", 10);
    Load load(EnvInt("QUIL_PACING_LOAD", 0));

    quil::emu::Box box;
    box.PokeRegister(48, static_cast<std::uint16_t>(width));
    box.PokeRegister(49, static_cast<std::uint16_t>(lines));
    box.PokeRegister(22, width == 160 ? 0x30AA : 0x30AB);
    const auto tables = quil::emu::ChipQuantRegisters(0);
    for (int i = 0; i < 64; ++i) box.PokeRegister(64 + i, tables[static_cast<std::size_t>(i)]);
    std::uint32_t packetSize = 0;
    box.SelectAlternateSetting(setting, &packetSize);
    box.PokeRegister(60, 0x8A05);
    quil::emu::InstallPictureStream(box);
    quil::usb::EmulatorTransport transport(box);

    // The wall-clock time each frame's first packet arrived; the rate is
    // frames between the first and the last over the time between them.
    std::vector<std::chrono::steady_clock::time_point> starts;
    starts.reserve(static_cast<std::size_t>(seconds) * 40);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        const long switchesBefore = VoluntarySwitches();
        const auto begin = std::chrono::steady_clock::now();
        transport.StartIsoStream([&](const quil::usb::IsoPacket& p) {
            if (p.length >= 2 && p.data[0] == 0xFF && p.data[1] == 0xD8)
                starts.push_back(std::chrono::steady_clock::now());
            bytes += p.length;
        });
        std::this_thread::sleep_until(begin + std::chrono::seconds(seconds));
        transport.StopIsoStream();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const long switches = VoluntarySwitches() - switchesBefore;
        state.SetIterationTime(s);
        const double span =
            starts.size() > 1 ? std::chrono::duration<double>(starts.back() - starts.front()).count() : 0.0;
        state.counters["frames_per_second"] = span > 0 ? static_cast<double>(starts.size() - 1) / span : 0.0;
        state.counters["wakeups_per_second"] = static_cast<double>(switches) / s;
        state.counters["packet_size"] = packetSize;
        state.counters["frame_bytes"] = starts.empty() ? 0.0 : static_cast<double>(bytes) / starts.size();
    }
}
// Width, lines the chip compresses, alternate setting (1: 1023-byte packets).
BENCHMARK(BM_RealTimeStream)
    ->Args({160, 120, 1})
    ->Args({176, 144, 1})
    ->Args({320, 240, 1})
    ->Args({352, 288, 1})
    ->Args({640, 240, 1})
    ->Args({320, 240, 8})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_CompressFrame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int lines = static_cast<int>(state.range(1));
    const auto card = quil::emu::RenderTestCard({quil::emu::PictureSource::Composite}, width, lines, false, 0);
    const auto registers = quil::emu::ChipQuantRegisters(0);
    std::array<std::uint16_t, 64> regs{};
    std::copy(registers.begin(), registers.end(), regs.begin());
    const auto tables = quil::emu::QuantTablesFromRegisters(regs);
    for (auto _ : state) {
        auto jpeg =
            quil::emu::EncodeTablelessJpeg({card.y.data(), card.u.data(), card.v.data(), width, lines, false}, tables);
        benchmark::DoNotOptimize(jpeg.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompressFrame)->Args({320, 240})->Args({640, 240})->Unit(benchmark::kMillisecond);

// The decoder's picture controls on one frame, away from their defaults
// (at the defaults nothing is done): the tables are built once per
// setting, then each frame costs a look-up per sample.
void BM_PictureControls(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int lines = static_cast<int>(state.range(1));
    const auto card = quil::emu::RenderTestCard({quil::emu::PictureSource::Composite}, width, lines, false, 0);
    const quil::emu::PictureControls controls({0xFF, 0x7F, 0x00, 0x80});
    for (auto _ : state) {
        auto picture = card;
        controls.Apply(picture);
        benchmark::DoNotOptimize(picture.y.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PictureControls)->Args({320, 240})->Args({640, 240})->Unit(benchmark::kMillisecond);

void BM_PictureControlTables(benchmark::State& state)
{
    std::uint8_t hue = 0;
    for (auto _ : state) {
        quil::emu::PictureControls controls({0x90, 0x40, 0x30, ++hue});
        benchmark::DoNotOptimize(&controls);
    }
}
BENCHMARK(BM_PictureControlTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
