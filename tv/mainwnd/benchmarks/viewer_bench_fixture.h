// What the viewer's benchmarks on the in-process box share: the viewer's
// dependencies over the emulated box in a private settings folder, the wait
// for the viewer to get somewhere, and the benchmark program's start.
#pragma once

#include "hwlib/morvixdll.h"
#include "platform/mixerdevice.h"
#include "platform/msgbox.h"
#include "testing/inprocess_box.h"
#include "testing/temp_dir.h"
#include "tv/mainwnd/tests/testdevices.h"
#include "tv/mainwnd/videowidget.h"
#include "tv/mainwnd/viewframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace quil::viewer_bench {

// The viewer's dependencies over the box, found as the one capture device,
// with message boxes answered at once. `Elements` makes the capture graph's
// elements: the tests' stand-in source unless a benchmark needs more.
template <class Elements = TestCaptureElements>
struct ViewerSetup {
    ViewerSetup()
    {
        setenv("MORVIX_WINDIR", dir.Path().c_str(), 1);
        quil::SetMessageBoxHandler([](const quil::MessageBoxCall&) { return IDOK; });
        RegisterTestDeviceProvider();
        SetTestDevices({{"QuilTV USB Capture", "Video/Source"}});
        deps.captureElements = &elements;
        deps.mixer = &mixer;
        deps.createHardware = [this](GstElement*) { return std::make_unique<CMorvixdll>(box.filter()); };
    }

    quil::test::TempDir dir;
    MemoryMixerSystem mixer;
    Elements elements;
    quil::InProcessBox box;
    ViewFrameDeps deps;
};

// Serves events without sleeping, so that a timed wait ends as soon as
// `done` holds; false when it still does not at the limit.
inline bool RunUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

inline bool FrameShown(const QPointer<CViewFrame>& frame)
{
    return frame->VideoWindow() && frame->VideoWindow()->FramesShown() > 0;
}

// Closes the window as the user does and lets it go at once, so the next
// viewer starts without it.
inline void Close(QPointer<CViewFrame>& frame)
{
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The process's user and system time.
inline double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The benchmark program's main: off screen unless told otherwise.
inline int RunBenchmarks(int argc, char** argv)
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

}  // namespace quil::viewer_bench
