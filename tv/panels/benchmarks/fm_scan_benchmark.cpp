// A full-band FM auto scan on the emulated box in real time: how long it
// takes (a step settles 80 ms and probes 20 to 60 ms, so 410 steps take
// 41 to 57 s) and the longest single tick the UI thread spends in it.
#include "testing/inprocess_box.h"
#include "hwlib/morvixdll.h"
#include "tv/panels/fmreceiver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Timers on the steady clock, run one at a time as an event loop would.
struct LoopView : IFmView {
    std::map<UINT, SteadyClock::time_point> timers;
    void InvalidateFrequency() override {}
    void SetTimer(UINT id, UINT ms) override { timers[id] = SteadyClock::now() + std::chrono::milliseconds(ms); }
    void KillTimer(UINT id) override { timers.erase(id); }
    void ShowMessage(int) override {}
    void ScanProgress(int) override {}
};

void BM_FmFullScan(benchmark::State& state)
{
    const std::string dir = (std::filesystem::temp_directory_path() / "fm_scan_bench").string();
    std::filesystem::create_directories(dir);
    setenv("MORVIX_WINDIR", dir.c_str(), 1);
    quil::InProcessBox box;
    CMorvixdll board{box.filter()};
    board.QUIL_HWInit();
    CMorvixFmReceiver receiver{board};
    for (auto _ : state) {
        LoopView view;
        FmTuner tuner{receiver, view};
        double longestMs = 0;
        const auto start = SteadyClock::now();
        tuner.AutoScan();
        while (tuner.Scanning() && !view.timers.empty()) {
            const auto next = view.timers.begin();
            std::this_thread::sleep_until(next->second);
            const UINT id = next->first;
            const auto tickStart = SteadyClock::now();
            tuner.OnTimer(id);
            longestMs =
                std::max(longestMs, std::chrono::duration<double, std::milli>(SteadyClock::now() - tickStart).count());
        }
        state.counters["scan_s"] = std::chrono::duration<double>(SteadyClock::now() - start).count();
        state.counters["longest_tick_ms"] = longestMs;
    }
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_FmFullScan)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
