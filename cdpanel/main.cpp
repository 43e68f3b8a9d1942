// Rondisc: the CD-audio panel program.

#include "cdpanel/cdiodevice.h"
#include "cdpanel/cdpanelwnd.h"
#include "common/windows.h"
#include "platform/windowbus.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // One panel at a time: a second start ends at once.
    if (quil::FindWindow(kCdPanelTitle)) return 0;
    CCdPanelWnd panel(std::make_unique<CdioDevice>());
    if (!panel.Created()) return 1;
    if (!panel.RegisterOnBus()) return 0;
    panel.show();
    return app.exec();
}
