// tavrel: the TV viewer.
#include "common/first_start.h"
#include "platform/cmdline.h"
#include "platform/process_start.h"
#include "platform/msgbox.h"
#include "service/autostart.h"
#include "tv/mainwnd/logging.h"
#include "tv/mainwnd/tavrelapp.h"

#include <QApplication>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminate(int)
{
    char byte = 1;
    ssize_t ignored = write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

}  // namespace

int main(int argc, char** argv)
{
    const quil::CommandLine usage{
        "tavrel", "tavrel", "The TV viewer: live TV, FM radio, recordings and snapshots from the box.", {}, {}, 0,
        0,        true};
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    quil::IgnoreFileSizeLimitSignal();
    // The picture reaches the X server through shared memory of its own.
    // What Qt draws here is small (panels, dialogs, the recording status ten
    // times a second): sent over the socket, each repaint is one request;
    // through Qt's shared memory it is a request, a round trip and a
    // completion event that wakes two threads again.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    qCInfo(lcViewer) << "starting, process" << QCoreApplication::applicationPid();
    quil::InstallDefaultsAtStart();
    // Without a service the start below tells the user so.
    if (std::string why; !quil::svc::EnsureServiceRuns(std::chrono::seconds(10), &why)) qCInfo(lcViewer) << why.c_str();
    CTavrelApp theApp;
    // The box starts up (half a second) while the window is made.
    theApp.WarmUpStream();
    theApp.InitApplication();
    // What the start tells the user also goes to standard error when the
    // viewer cannot start, for whoever started it from a terminal.
    std::vector<std::string> told;
    quil::SetMessageBoxHandler(quil::LoggedMessageBoxes(lcViewer(), [&told](const quil::MessageBoxCall& call) {
        told.push_back(call.text);
        return quil::DefaultMessageBox(call);
    }));
    const bool started = theApp.InitInstance();
    // What the user is told also goes to the log.
    quil::SetMessageBoxHandler(quil::LoggedMessageBoxes(lcViewer()));
    if (!started) {
        for (const std::string& text : told) std::fprintf(stderr, "tavrel: %s\n", text.c_str());
        return 0;
    }

    // Ended from outside (the session closing, Ctrl+C, the launcher), the
    // viewer still shuts down in order: sound lines back, box muted,
    // ENABLE "0".
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&theApp] {
            char byte;
            ssize_t ignored = read(g_signalPipe[0], &byte, 1);
            (void)ignored;
            qCInfo(lcViewer) << "ended from outside";
            // Leaving every event loop also ends a message box of the start.
            if (CViewFrame* frame = theApp.MainWindow()) frame->DestroyWindow();
            QCoreApplication::quit();
        });
        struct sigaction action {};
        action.sa_handler = OnTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }
    return theApp.Run();
}
