// usbhv3310: the device service. Runs until SIGTERM or SIGINT.
//
//   usbhv3310 [--emulator | --no-emulator] [--socket PATH]
//
// G_MESSAGES_DEBUG=quil-service switches its log on (service/log.h).
//
// Without a flag it serves the real boxes when one is plugged in at start,
// else an emulated box.
#include "service/log.h"

#include "platform/cmdline.h"
#include "platform/process_start.h"
#include "service/box_source.h"
#include "service/server.h"
#include "service/socket_util.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <string>

namespace {

enum class Mode { Automatic, Emulator, UsbOnly };

int Usage()
{
    std::fprintf(stderr, "usage: usbhv3310 [--emulator | --no-emulator] [--socket PATH]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const quil::CommandLine usage{
        "usbhv3310",
        "usbhv3310 [--emulator | --no-emulator] [--socket PATH]",
        "The device service: serves the box (or, without one, an emulated box) to the programs.\n"
        "  --emulator     serve an emulated box\n"
        "  --no-emulator  serve only real boxes\n"
        "  --socket PATH  listen on PATH instead of the default socket",
        {"--emulator", "--no-emulator"},
        {"--socket"}};
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    quil::IgnoreFileSizeLimitSignal();
    // The log goes where the service's other words go (GLib would send its
    // info and debug lines to standard output).
    g_log_writer_default_set_use_stderr(TRUE);
    Mode mode = Mode::Automatic;
    std::filesystem::path socketPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--emulator")
            mode = Mode::Emulator;
        else if (arg == "--no-emulator")
            mode = Mode::UsbOnly;
        else if (arg == "--socket" && i + 1 < argc)
            socketPath = argv[++i];
        else
            return Usage();
    }
    if (socketPath.empty()) {
        std::string problem;
        socketPath = quil::svc::DefaultSocketPath(&problem);
        if (socketPath.empty()) {
            std::fprintf(stderr, "usbhv3310: no runtime folder: %s\n", problem.c_str());
            return 1;
        }
    }

    // Signals are taken by sigwait below, never by a handler in a worker.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    quil::svc::RaiseDescriptorLimit();

    if (mode == Mode::Automatic) mode = quil::svc::UsbBoxSource::AnyBoxPresent() ? Mode::UsbOnly : Mode::Emulator;
    std::unique_ptr<quil::svc::BoxSource> source;
    if (mode == Mode::Emulator)
        source = std::make_unique<quil::svc::EmulatedBoxSource>();
    else
        source = std::make_unique<quil::svc::UsbBoxSource>();

    quil::svc::Server server(socketPath);
    if (!server.Start(*source)) {
        std::fprintf(stderr, "usbhv3310: cannot serve on %s: %s\n", socketPath.c_str(), server.StartError().c_str());
        return 1;
    }
    std::fprintf(stderr, "usbhv3310: serving %s on %s\n", mode == Mode::Emulator ? "an emulated box" : "USB boxes",
                 socketPath.c_str());
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}
