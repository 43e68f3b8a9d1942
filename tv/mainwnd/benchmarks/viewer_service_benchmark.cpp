// The viewer over the real device service on an emulated box, with the
// installed elements: from the window's creation to its first shown frame,
// and what a running 640x480 preview costs the viewer and the service
// together, in per cent of one core.
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/viewer_service_fixture.h"
#include "tv/mainwnd/videowidget.h"
#include "tv/mainwnd/viewframe.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>

namespace {

constexpr int kWaitMs = 10000;

struct ServedViewer {
    explicit ServedViewer(int width, int height)
    {
        quil::SetMessageBoxHandler([](const quil::MessageBoxCall&) { return IDOK; });
        ready = quil::viewer_test::PrepareSetUpViewer(QUIL_VIEWER_BIN_DIR, folders.Data(), 5) &&
                service.Start(QUIL_VIEWER_BIN_DIR, std::chrono::milliseconds(kWaitMs));
        WritePrivateProfileString(ini::view_info::kSection, ini::view_info::kBufferWidth, std::to_string(width).c_str(),
                                  ini::kSettingsFile);
        WritePrivateProfileString(ini::view_info::kSection, ini::view_info::kBufferHeight,
                                  std::to_string(height).c_str(), ini::kSettingsFile);
        deps.mixer = &mixer;
    }
    ~ServedViewer() { quil::SetMessageBoxHandler(nullptr); }

    quil::viewer_test::TempFolders folders;
    quil::viewer_test::ServiceProcess service;
    MemoryMixerSystem mixer;
    ViewFrameDeps deps;
    bool ready = false;
};

// Serves the event loop, sleeping while there is nothing to do, so the
// figures hold what the viewer spends rather than a busy wait's spin.
bool ServeUntil(const std::function<bool()>& done, int limitMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    poll.start(2);
    if (!done()) loop.exec();
    return done();
}

void Serve(int ms)
{
    ServeUntil([] { return false; }, ms);
}

// Runs the event loop for `ms` with no poll of its own, so that every
// wake-up counted in the meantime is the viewer's.
void ServeQuietly(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool FrameShown(const QPointer<CViewFrame>& frame)
{
    return frame && frame->VideoWindow() && frame->VideoWindow()->FramesShown() > 0;
}

void Close(QPointer<CViewFrame>& frame)
{
    if (frame) frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double OwnCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of another process, from its stat line.
double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return 0.0;
    // The program name may hold blanks; the fields count from its closing parenthesis.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Target: under 1.5 s from the window's creation to the first frame shown,
// the window's own 100 ms start delay included.
void BM_StartToFirstFrameOverService(benchmark::State& state)
{
    ServedViewer setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!setup.ready) {
        state.SkipWithError("the device service did not come up");
        return;
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        QPointer<CViewFrame> frame = new CViewFrame(setup.deps);
        frame->show();
        bool shown = ServeUntil([&] { return FrameShown(frame); }, kWaitMs);
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Close(frame);
        if (!shown) {
            state.SkipWithError("no frame shown");
            break;
        }
        state.SetIterationTime(elapsed);
    }
}
BENCHMARK(BM_StartToFirstFrameOverService)
    ->Args({320, 240})
    ->Args({640, 480})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// Target: a running 640x480 preview at 30 fps under 25% of one core for the
// viewer and the device service together.
void BM_LivePreviewCpuOverService(benchmark::State& state)
{
    ServedViewer setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!setup.ready) {
        state.SkipWithError("the device service did not come up");
        return;
    }
    QPointer<CViewFrame> frame = new CViewFrame(setup.deps);
    frame->show();
    // The first second after the start is left out: set-up, not preview.
    if (!ServeUntil([&] { return FrameShown(frame); }, kWaitMs)) {
        state.SkipWithError("no frame shown");
        Close(frame);
        return;
    }
    Serve(1000);
    double viewerCpu = 0.0, serviceCpu = 0.0, wall = 0.0;
    unsigned long long frames = 0;
    for (auto _ : state) {
        unsigned long long framesBefore = frame->VideoWindow()->FramesShown();
        double viewerBefore = OwnCpuSeconds();
        double serviceBefore = ProcessCpuSeconds(setup.service.Pid());
        auto start = std::chrono::steady_clock::now();
        Serve(3000);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        viewerCpu += OwnCpuSeconds() - viewerBefore;
        serviceCpu += ProcessCpuSeconds(setup.service.Pid()) - serviceBefore;
        frames += frame->VideoWindow()->FramesShown() - framesBefore;
        wall += elapsed;
        state.SetIterationTime(elapsed);
    }
    Close(frame);
    if (wall > 0.0) {
        state.counters["viewer_cpu_pct"] = 100.0 * viewerCpu / wall;
        state.counters["service_cpu_pct"] = 100.0 * serviceCpu / wall;
        state.counters["total_cpu_pct"] = 100.0 * (viewerCpu + serviceCpu) / wall;
        state.counters["fps_shown"] = static_cast<double>(frames) / wall;
    }
}
BENCHMARK(BM_LivePreviewCpuOverService)
    ->Args({640, 480})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Context switches of every thread of this process so far: how often the
// viewer wakes up.
unsigned long long OwnContextSwitches()
{
    unsigned long long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stoull(line.substr(line.find(':') + 1));
    }
    return total;
}

// Target: a minimised viewer under 0.5% of one core and under 30 wake-ups a
// second (the stream itself may keep running).
void BM_MinimisedViewerOverService(benchmark::State& state)
{
    ServedViewer setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!setup.ready) {
        state.SkipWithError("the device service did not come up");
        return;
    }
    QPointer<CViewFrame> frame = new CViewFrame(setup.deps);
    frame->show();
    if (!ServeUntil([&] { return FrameShown(frame); }, kWaitMs)) {
        state.SkipWithError("no frame shown");
        Close(frame);
        return;
    }
    frame->showMinimized();
    // The offscreen platform has no window manager to hide a minimised
    // window's children; hiding the window is what a minimise does on screen.
    frame->hide();
    Serve(1000);
    double viewerCpu = 0.0, serviceCpu = 0.0, wall = 0.0;
    unsigned long long switches = 0, frames = 0;
    for (auto _ : state) {
        const unsigned long long framesBefore = frame->VideoWindow()->FramesShown();
        const unsigned long long switchesBefore = OwnContextSwitches();
        const double viewerBefore = OwnCpuSeconds();
        const double serviceBefore = ProcessCpuSeconds(setup.service.Pid());
        auto start = std::chrono::steady_clock::now();
        ServeQuietly(3000);
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        viewerCpu += OwnCpuSeconds() - viewerBefore;
        serviceCpu += ProcessCpuSeconds(setup.service.Pid()) - serviceBefore;
        switches += OwnContextSwitches() - switchesBefore;
        frames += frame->VideoWindow()->FramesShown() - framesBefore;
        wall += elapsed;
        state.SetIterationTime(elapsed);
    }
    Close(frame);
    if (wall > 0.0) {
        state.counters["viewer_cpu_pct"] = 100.0 * viewerCpu / wall;
        state.counters["viewer_wakeups_per_s"] = static_cast<double>(switches) / wall;
        state.counters["service_cpu_pct"] = 100.0 * serviceCpu / wall;
        state.counters["fps_shown"] = static_cast<double>(frames) / wall;
    }
}
BENCHMARK(BM_MinimisedViewerOverService)
    ->Args({640, 480})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // This build's plugins with a registry of their own, and no session
    // bus, so a viewer the user has open is never met.
    ::setenv("GST_PLUGIN_PATH", QUIL_VIEWER_PLUGIN_DIR, 0);
    ::setenv("GST_REGISTRY", QUIL_VIEWER_REGISTRY, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quiltv-no-bus", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
