// The on-screen display's answer to a key: from the key press to the
// display drawn on the screen, over a running preview; and the viewer's
// idle load once displays have come and gone.
#include "hwlib/morvixdll.h"
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "testing/inprocess_box.h"
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/tests/testdevices.h"
#include "tv/mainwnd/videowidget.h"
#include "tv/mainwnd/viewframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>

namespace {

struct Viewer {
    Viewer()
    {
        setenv("MORVIX_WINDIR", qPrintable(dir.path()), 1);
        quil::SetMessageBoxHandler([](const quil::MessageBoxCall&) { return IDOK; });
        RegisterTestDeviceProvider();
        SetTestDevices({{"QuilTV USB Capture", "Video/Source"}});
        deps.captureElements = &elements;
        deps.mixer = &mixer;
        deps.services = &services;
        deps.createHardware = [this](GstElement*) { return std::make_unique<CMorvixdll>(box.filter()); };
        frame = new CViewFrame(deps);
        services.Attach(*frame);
        frame->show();
        running = RunUntil([&] { return frame->VideoWindow() && frame->VideoWindow()->FramesShown() > 0; }, 10000);
    }
    ~Viewer()
    {
        frame->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static bool RunUntil(const std::function<bool()>& done, int limitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    }
    void Key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(frame.data(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(frame.data(), &release);
    }

    QTemporaryDir dir;
    MemoryMixerSystem mixer;
    TestCaptureElements elements;
    CViewServices services;
    quil::InProcessBox box;
    ViewFrameDeps deps;
    QPointer<CViewFrame> frame;
    bool running = false;
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
        const bool drawn = osd && Viewer::RunUntil([&] { return osd->Paints() > 0; }, 1000);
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
