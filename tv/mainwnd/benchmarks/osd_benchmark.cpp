// The on-screen display's answer to a key: from the key press to the
// display drawn on the screen, over a running preview; and the viewer's
// idle load once displays have come and gone.
#include "tv/mainwnd/benchmarks/viewer_bench_fixture.h"
#include "tv/mainwnd/frameservices.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace quil::viewer_bench;

// A viewer over the box, its preview running.
struct Viewer {
    Viewer()
    {
        setup.deps.services = &services;
        frame = new CViewFrame(setup.deps);
        services.Attach(*frame);
        frame->show();
        running = RunUntil([&] { return FrameShown(frame); }, 10000);
    }
    ~Viewer() { Close(frame); }
    void Key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(frame.data(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(frame.data(), &release);
    }

    ViewerSetup<> setup;
    CViewServices services;
    QPointer<CViewFrame> frame;
    bool running = false;
};

void IdleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Target: the display is drawn within one frame time (33 ms) of the key.
void BM_KeyToDisplayShown(benchmark::State& state)
{
    Viewer viewer;
    if (!viewer.running) state.SkipWithError("the preview never ran");
    bool up = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        viewer.Key(up ? Qt::Key_Right : Qt::Key_Left);  // volume: the display with 27 pills
        up = !up;
        COSDWindow* osd = viewer.services.ShownOSD();
        const bool drawn = osd && RunUntil([&] { return osd->Paints() > 0; }, 1000);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!drawn) state.SkipWithError("the display was not drawn within 1 s");
    }
}
BENCHMARK(BM_KeyToDisplayShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The viewer's load over a running preview with no display shown, before
// and after fifty displays came and went: it must not grow.
void BM_IdleLoadAfterDisplays(benchmark::State& state)
{
    Viewer viewer;
    if (!viewer.running) state.SkipWithError("the preview never ran");
    double before = 0, after = 0, wall = 0;
    for (auto _ : state) {
        double cpu0 = CpuSeconds();
        IdleFor(1500);
        before += CpuSeconds() - cpu0;
        for (int i = 0; i < 50; ++i) {
            viewer.Key(Qt::Key_F3);
            viewer.services.ShowOSD(OSD_HIDE);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        cpu0 = CpuSeconds();
        IdleFor(1500);
        after += CpuSeconds() - cpu0;
        wall += 1.5;
    }
    state.counters["cpu_percent_before"] = 100.0 * before / wall;
    state.counters["cpu_percent_after"] = 100.0 * after / wall;
}
BENCHMARK(BM_IdleLoadAfterDisplays)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
