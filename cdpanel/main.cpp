// Rondisc: the CD-audio panel program.

#include "cdpanel/cdiodevice.h"
#include "cdpanel/cdpanelwnd.h"
#include "cdpanel/logging.h"
#include "common/first_start.h"
#include "common/window_titles.h"
#include "platform/cmdline.h"
#include "platform/windowbus.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    const quil::CommandLine usage{"rondisc", "rondisc", "The CD-audio panel: plays audio CDs in the drive.", {}, {}, 0,
                                  0,         true};
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    QApplication app(argc, argv);
    qCInfo(lcCdPanel) << "starting, process" << QCoreApplication::applicationPid();
    // What the user is told also goes to the log.
    quil::SetMessageBoxHandler(quil::LoggedMessageBoxes(lcCdPanel()));
    quil::InstallDefaultsAtStart();
    // One panel at a time: a second start ends at once.
    if (quil::FindWindow(kCdPanelTitle)) return 0;
    CCdPanelWnd panel(std::make_unique<CdioDevice>());
    if (!panel.Created()) {
        std::fprintf(stderr, "rondisc: the CD-audio panel could not be created (no CD drive or audio device)\n");
        return 1;
    }
    if (!panel.RegisterOnBus()) return 0;
    panel.show();
    return app.exec();
}
