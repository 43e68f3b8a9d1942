// What a shown panel costs: the processor time its clock (five repaints a
// second) takes, and how long a button press takes to repaint.
#include "tv/panels/panelwnd.h"
#include "tv/panels/tests/fakehost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/resource.h>

namespace {

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Setup {
    Setup()
    {
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        SetPanelHost(&host);
        g_rcPanel = RECT{20, 20, 0, 0};
        panel = ShowPanel(PanelClass::TvBar);
    }
    ~Setup()
    {
        DeletePanels();
        SetPanelHost(nullptr);
    }
    QTemporaryDir dir;
    FakePanelHost host;
    CPanelWnd* panel = nullptr;
};

// Processor share of an idle viewer with the TV panel shown, in percent of one core.
void BM_ShownPanelClock(benchmark::State& state)
{
    Setup setup;
    {
        // The first paints load fonts and bitmaps: not what a running panel costs.
        QEventLoop warm;
        QTimer::singleShot(1000, &warm, &QEventLoop::quit);
        warm.exec();
    }
    for (auto _ : state) {
        const double cpu = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu) / (static_cast<double>(wall.elapsed()) / 1000.0);
    }
}
BENCHMARK(BM_ShownPanelClock)->Iterations(1)->Unit(benchmark::kMillisecond);

// A press on the channel-up button until its pressed look is painted.
void BM_PressRepaint(benchmark::State& state)
{
    Setup setup;
    PanelLogic& logic = setup.panel->Logic();
    for (auto _ : state) {
        logic.OnMouseMove(455, 45);
        logic.OnLButtonDown();
        benchmark::DoNotOptimize(setup.panel->grab(QRect(451, 40, 21, 17)));
        logic.OnMouseMove(5, 5);  // slide off: nothing runs
        logic.OnLButtonUp();
    }
}
BENCHMARK(BM_PressRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
