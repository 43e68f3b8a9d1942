// The 16-channel preview on the viewer: one cell's still grab at 320 x 240
// through the capture graph, the work of one step of the walk, and the time
// the grid takes to fill all sixteen cells on its own 200 ms timer.
#include "platform/profile.h"
#include "tv/channels/channel_preview.h"
#include "tv/channels/tv_tuner.h"
#include "tv/mainwnd/benchmarks/viewer_bench_fixture.h"
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/tunerbridge.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace quil::viewer_bench;

// The real frame-grab element, as the installed viewer has it.
class GrabbingElements : public TestCaptureElements {
public:
    GstElement* Make(const char* factory) override
    {
        if (std::string(factory) == "quilbase") return gst_element_factory_make("quilbase", nullptr);
        return TestCaptureElements::Make(factory);
    }
};

// Sleeps between events, so the process's time is the viewer's own.
bool WaitFor(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

// A viewer set up before, over the box, with the channel preview open once
// its first still can be grabbed.
struct Viewer {
    Viewer()
    {
        const std::filesystem::path bin = QCoreApplication::applicationDirPath().toStdString();
        std::error_code ignored;
        std::filesystem::copy_file(bin / "MORVIX2K.tbl", setup.dir / "MORVIX2K.tbl", ignored);
        WritePrivateProfileString("TVInfo", "CountryName", "Taiwan(NTSC)", "MORVIX2K.ini");
        WritePrivateProfileString("TVInfo", "FirstTime", "99", "MORVIX2K.ini");
        WritePrivateProfileString("TVInfo", "AutoScan", "0", "MORVIX2K.ini");
        setup.deps.services = &services;
        setup.deps.createTuner = [this](CViewFrame& f, CMorvixdll& hardware) {
            return CreateTVTuner(f, hardware, services);
        };
        frame = new CViewFrame(setup.deps);
        services.Attach(*frame);
        frame->show();
        frame->OnTimer(kHardwareStartTimer);
        ChannelPreviewLogic::ResetProgramState();
        services.ToggleChannelPreview();
        preview = services.ChannelPreview();
        running = preview && RunUntil(
                                 [&] {
                                     int width = 0, height = 0;
                                     return frame->Graph()->GetStillSize(&width, &height);
                                 },
                                 10000);
    }
    ~Viewer() { Close(frame); }
    // Ticks until the walk steps once; the step's own work is what is timed.
    double StepSeconds()
    {
        while (ChannelPreviewLogic::TickCounter() != ChannelPreviewLogic::TickPeriod()) preview->Logic().OnTimer();
        auto start = std::chrono::steady_clock::now();
        preview->Logic().OnTimer();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    ViewerSetup<GrabbingElements> setup;
    CViewServices services;
    QPointer<CViewFrame> frame;
    QPointer<CChPreview> preview;
    bool running = false;
};

// Target: one cell's grab under 50 ms.
void BM_CellGrab(benchmark::State& state)
{
    Viewer viewer;
    if (!viewer.running) state.SkipWithError("the preview never ran");
    std::vector<BYTE> cell(kPreviewFrameBytes);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const BOOL grabbed = viewer.frame->Graph()->GrabStill(cell.data(), kPreviewFrameWidth, kPreviewFrameHeight);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!grabbed) state.SkipWithError("no still came");
    }
}
BENCHMARK(BM_CellGrab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// One step of the walk: the grab, the next channel tuned, the picture moved.
void BM_WalkStep(benchmark::State& state)
{
    Viewer viewer;
    if (!viewer.running) state.SkipWithError("the preview never ran");
    for (auto _ : state) state.SetIterationTime(viewer.StepSeconds());
}
BENCHMARK(BM_WalkStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(32);

// All sixteen cells on the window's own timer, from the opening (the
// program's first preview) to the still of cell 15; and the work of those
// sixteen steps alone, without the waits between them.
void BM_FillAllCells(benchmark::State& state)
{
    double work = 0;
    for (auto _ : state) {
        Viewer viewer;
        if (!viewer.running) state.SkipWithError("the preview never ran");
        QElapsedTimer wall;
        wall.start();
        // Cell 15 has its still once the live video has come back round to cell 0.
        int steps = 0;
        int live = 0;
        const bool filled = WaitFor(
            [&] {
                if (!viewer.preview) return false;
                const int now = viewer.preview->Logic().LiveCell();
                if (now != live) ++steps;
                live = now;
                return steps >= kPreviewCells;
            },
            40000);
        state.SetIterationTime(static_cast<double>(wall.nsecsElapsed()) / 1e9);
        if (!filled) state.SkipWithError("the grid did not fill within 40 s");
        for (int i = 0; i < kPreviewCells; ++i) work += viewer.StepSeconds();
    }
    state.counters["work_of_16_steps_ms"] = 1000.0 * work / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FillAllCells)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("GST_PLUGIN_PATH")) setenv("GST_PLUGIN_PATH", QUIL_PREVIEW_PLUGIN_DIR, 1);
    return RunBenchmarks(argc, argv);
}
