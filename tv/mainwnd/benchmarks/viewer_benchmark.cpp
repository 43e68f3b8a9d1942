// The viewer's start to its first shown frame, and the cost of a running
// preview, on the stand-in source of the tests (the box's own source and
// decoder are timed with the device service).
#include "hwlib/morvixdll.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/inprocess_box.h"
#include "tv/mainwnd/tests/testdevices.h"
#include "tv/mainwnd/videowidget.h"
#include "tv/mainwnd/viewframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPointer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <sys/resource.h>

namespace {

struct Setup {
    Setup()
    {
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        quil::SetMessageBoxHandler([](const quil::MessageBoxCall&) { return IDOK; });
        RegisterTestDeviceProvider();
        SetTestDevices({{"QuilTV USB Capture", "Video/Source"}});
        deps.captureElements = &elements;
        deps.mixer = &mixer;
        deps.createHardware = [this](GstElement*) { return std::make_unique<CMorvixdll>(box.filter()); };
    }
    QTemporaryDir dir;
    MemoryMixerSystem mixer;
    TestCaptureElements elements;
    quil::InProcessBox box;
    ViewFrameDeps deps;
};

bool RunUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

void Close(QPointer<CViewFrame>& frame)
{
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Target: under 1.5 s from the window's creation to the first frame shown
// (the window's 100 ms start delay included).
void BM_StartToFirstFrame(benchmark::State& state)
{
    Setup setup;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        QPointer<CViewFrame> frame = new CViewFrame(setup.deps);
        frame->show();
        bool shown = RunUntil([&] { return frame->VideoWindow() && frame->VideoWindow()->FramesShown() > 0; }, 10000);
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
    Setup setup;
    WritePrivateProfileString("VIEW_INFO", "BUFFER_WIDTH", "640", "MORVIX2K.ini");
    WritePrivateProfileString("VIEW_INFO", "BUFFER_HEIGHT", "480", "MORVIX2K.ini");
    QPointer<CViewFrame> frame = new CViewFrame(setup.deps);
    frame->show();
    RunUntil([&] { return frame->VideoWindow() && frame->VideoWindow()->FramesShown() > 0; }, 10000);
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

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Off the session bus: a viewer the user has open is another instance.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quiltv-no-bus", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
