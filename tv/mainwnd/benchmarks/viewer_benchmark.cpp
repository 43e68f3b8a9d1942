// The viewer's start to its first shown frame, and the cost of a running
// preview, on the stand-in source of the tests (the box's own source and
// decoder are timed with the device service).
#include "platform/profile.h"
#include "tv/mainwnd/benchmarks/viewer_bench_fixture.h"

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace quil::viewer_bench;

// Target: under 1.5 s from the window's creation to the first frame shown
// (the window's 100 ms start delay included).
void BM_StartToFirstFrame(benchmark::State& state)
{
    ViewerSetup<> setup;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        QPointer<CViewFrame> frame = new CViewFrame(setup.deps);
        frame->show();
        bool shown = RunUntil([&] { return FrameShown(frame); }, 10000);
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!shown) state.SkipWithError("no frame within 10 s");
        state.SetIterationTime(elapsed);
        Close(frame);
    }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The viewer's share of a running 640x480, 30 fps preview: CPU time over
// wall time while frames flow.
void BM_PreviewCpuLoad(benchmark::State& state)
{
    ViewerSetup<> setup;
    WritePrivateProfileString("VIEW_INFO", "BUFFER_WIDTH", "640", "MORVIX2K.ini");
    WritePrivateProfileString("VIEW_INFO", "BUFFER_HEIGHT", "480", "MORVIX2K.ini");
    QPointer<CViewFrame> frame = new CViewFrame(setup.deps);
    frame->show();
    RunUntil([&] { return FrameShown(frame); }, 10000);
    double cpu = 0, wall = 0;
    unsigned long long frames = 0;
    for (auto _ : state) {
        double cpu0 = CpuSeconds();
        unsigned long long shown0 = frame->VideoWindow()->FramesShown();
        auto start = std::chrono::steady_clock::now();
        // A real event loop: it sleeps between events as the program does.
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += CpuSeconds() - cpu0;
        frames += frame->VideoWindow()->FramesShown() - shown0;
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    state.counters["frames_per_second"] = static_cast<double>(frames) / wall;
    Close(frame);
}
BENCHMARK(BM_PreviewCpuLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
