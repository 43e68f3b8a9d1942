// Rondisc: the CD-audio panel program.

#include "cdpanel/cdiodevice.h"
#include "cdpanel/cdpanelwnd.h"
#include "cdpanel/logging.h"
#include "common/first_start.h"
#include "common/window_titles.h"
#include "platform/cmdline.h"
#include "platform/process_start.h"
#include "platform/windowbus.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    const quil::CommandLine usage{"rondisc", "rondisc", "The CD-audio panel: plays audio CDs in the drive.", {}, {}, 0,
                                  0,         true};
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    quil::IgnoreFileSizeLimitSignal();
    QApplication app(argc, argv);
    qCInfo(lcCdPanel) << "starting, process" << QCoreApplication::applicationPid();
    // What the user is told also goes to the log.
    quil::SetMessageBoxHandler(quil::LoggedMessageBoxes(lcCdPanel()));
    quil::InstallDefaultsAtStart();
    // One panel at a time, and the title is taken before the drive is
    // opened: without a drive the panel waits on its message, and every
    // further start (each CD command starts one) must find that panel and
    // end rather than wait beside it.
    CCdPanelWnd* panel = nullptr;
    const auto claim = quil::RegisterWindow(kCdPanelTitle, [&panel](UINT msg, WPARAM wParam, LPARAM lParam) {
        return panel ? panel->OnWindowMessage(msg, wParam, lParam) : LRESULT{0};
    });
    if (!claim || claim->BusState() == quil::BusNameState::TakenByOther) return 0;
    CCdPanelWnd window(std::make_unique<CdioDevice>());
    if (!window.Created()) {
        std::fprintf(stderr, "rondisc: the CD-audio panel could not be created (no CD drive or audio device)\n");
        return 1;
    }
    panel = &window;
    window.show();
    const int code = app.exec();
    panel = nullptr;
    return code;
}
