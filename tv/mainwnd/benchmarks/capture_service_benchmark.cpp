// The capture graph over the real device service on an emulated box: from a
// snapshot request to the picture file on disk, and what a running
// recording adds to the viewer's own processor time.
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "testing/viewer_service_fixture.h"
#include "tv/mainwnd/capturegraph.h"
#include "tv/mainwnd/snapshot.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>

namespace {

constexpr int kWaitMs = 10000;

// Members are destroyed in reverse order, so the graph and its owner window go before the service,
// and the folders go last.
struct ServedGraph {
    ServedGraph()
    {
        // Installed before the service starts, so that a message box raised through this hook is
        // answered with OK and cannot hold up an unattended run.
        quil::SetMessageBoxHandler([](const quil::MessageBoxCall&) { return IDOK; });
        ready = service.Start(QUIL_VIEWER_BIN_DIR, std::chrono::milliseconds(kWaitMs)) && graph.FindCaptureDevice();
        graph.SetOwnerWindow(&owner);
        std::string snaps = (folders.Data() / "snaps").string();
        std::filesystem::create_directories(snaps);
        WritePrivateProfileString(ini::snapshots::kSection, ini::snapshots::kSnapDir, (snaps + "/").c_str(),
                                  ini::kSettingsFile);
    }
    ~ServedGraph()
    {
        // Runs while the owner window and the service still exist, as members are destroyed only
        // after this body.
        graph.Teardown();
        quil::SetMessageBoxHandler(nullptr);
    }

    quil::viewer_test::TempFolders folders;
    quil::viewer_test::ServiceProcess service;
    QWidget owner;
    CCaptureGraph graph;
    bool ready = false;
};

// Runs the event loop until the condition holds or the limit passes, testing it about every 2 ms.
// The condition is tested once before the loop, so one already met costs no wait, and again at the
// end for the result; it must therefore bear repeated calls and stay true once met.
bool ServeUntil(const std::function<bool()>& done, int limitMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    // The loop is the timer's context object, so a deadline still pending on return is dropped
    // with it.
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    poll.start(2);
    if (!done()) loop.exec();
    return done();
}

void Serve(int ms)
{
    // A condition that is never true makes the wait last the full time, with events handled
    // throughout, which a plain sleep would not do.
    ServeUntil([] { return false; }, ms);
}

// Adds user and system time over all threads of this process; child processes are not counted. For
// example, 1 s and 250000 us of user time plus 500000 us of system time give 1.75.
double OwnCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Target: under 100 ms from the request to the 640x480 picture on disk.
void BM_SnapshotToDiskOverService(benchmark::State& state)
{
    ServedGraph setup;
    int width = 0, height = 0;
    // A still size is available only once the graph can report one, so this wait keeps the start
    // of the preview out of the timings.
    if (!setup.ready || !setup.graph.BuildPreviewGraph(640, 480) ||
        !ServeUntil([&] { return setup.graph.GetStillSize(&width, &height); }, kWaitMs)) {
        state.SkipWithError("no preview over the device service");
        return;
    }
    StillGrabber grab = [&](std::vector<BYTE>& pixels, int* w, int* h) {
        if (!setup.graph.GetStillSize(w, h)) return false;
        // Three bytes per pixel: a 640x480 still needs 921600 bytes. The buffer follows the size
        // just reported, and its allocation is part of the measured time.
        pixels.assign(static_cast<std::size_t>(*w) * static_cast<std::size_t>(*h) * 3, 0);
        return setup.graph.GrabStill(pixels.data(), *w, *h) != FALSE;
    };
    std::tm when = quil::MakeLocalTime(2001, 1, 5, 9, 3, 7);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        SnapshotResult result = WriteSnapshot(grab, when, nullptr);
        // Taken before the result is checked, so it covers the grab and the writing and nothing
        // after them.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result != SnapshotResult::Saved) {
            state.SkipWithError("no picture written");
            break;
        }
        // Lets the preview run on between pictures; with manual timing this pause is not counted.
        Serve(50);
    }
}
BENCHMARK(BM_SnapshotToDiskOverService)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Target: recording 640x480 compressed at 30 fps adds under 3% of one core
// to the viewer's own time for the picture alone.
void BM_RecordingCpuOverService(benchmark::State& state)
{
    ServedGraph setup;
    const int videoSize = static_cast<int>(state.range(0));
    const int colorFormat = static_cast<int>(state.range(1));
    if (!setup.ready || !setup.graph.BuildCaptureGraph(videoSize, colorFormat)) {
        state.SkipWithError("no recording layout over the device service");
        return;
    }
    // Gives the new graph a second to settle, so its start-up work does not inflate the first
    // picture-only figure.
    Serve(1000);
    double pictureCpu = 0.0, recordingCpu = 0.0, pictureWall = 0.0, recordingWall = 0.0;
    long frames = 0;
    const std::string file = (setup.folders.Data() / "bench.avi").string();
    // Each pass measures the picture alone and then the picture with recording, so both figures
    // come from the same graph under like conditions.
    for (auto _ : state) {
        double before = OwnCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        Serve(3000);
        pictureWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pictureCpu += OwnCpuSeconds() - before;

        if (!setup.graph.StartFileCapture(file, 0)) {
            state.SkipWithError("the recording did not start");
            break;
        }
        // Both clocks restart after the recording has begun, which leaves the cost of starting it
        // out.
        before = OwnCpuSeconds();
        start = std::chrono::steady_clock::now();
        Serve(3000);
        // Read before the capture is stopped, so closing the file does not count as recording
        // time.
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        recordingCpu += OwnCpuSeconds() - before;
        recordingWall += elapsed;
        frames += setup.graph.GetCapturedFrames();
        setup.graph.StopFileCapture();
        state.SetIterationTime(elapsed);
    }
    // Both sums stay at zero if the first recording fails to start, and the divisions below must
    // then be skipped.
    if (pictureWall > 0.0 && recordingWall > 0.0) {
        // Shares are of one core: 0.30 s of processor time in 3 s is 10%, and 0.36 s while
        // recording is 12%, so 2 points were added. Several busy threads can push a share above
        // 100%.
        double picture = 100.0 * pictureCpu / pictureWall;
        double recording = 100.0 * recordingCpu / recordingWall;
        state.counters["picture_cpu_pct"] = picture;
        state.counters["recording_cpu_pct"] = recording;
        state.counters["added_cpu_pct"] = recording - picture;
        state.counters["fps_recorded"] = static_cast<double>(frames) / recordingWall;
    }
}
// Each pair is the video size and the colour format, in the order the function reads them. Two
// passes of about six seconds are run for each pair.
BENCHMARK(BM_RecordingCpuOverService)
    ->Args({2, 0})
    ->Args({1, 0})
    ->Args({2, 1})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The environment is set before QApplication is built, because Qt picks its platform plugin then.
// A final argument of 0 keeps a value the caller has already set, while the bus address is
// replaced regardless.
int main(int argc, char** argv)
{
    ::setenv("GST_PLUGIN_PATH", QUIL_VIEWER_PLUGIN_DIR, 0);
    ::setenv("GST_REGISTRY", QUIL_VIEWER_REGISTRY, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quiltv-no-bus", 1);
    // Must outlive the benchmarks, which create a widget and run event loops.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
