// The picture album: shows the TV viewer's snapshots while the viewer runs.

#include "album/albumwnd.h"
#include "common/windows.h"
#include "common/messages.h"
#include "platform/windowbus.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The album belongs to a running TV viewer.
    if (!quil::FindWindow(::kTvViewerTitle))
        return 0;
    // One album at a time: bring the running one forward.
    if (const quil::WindowHandle running = quil::FindWindow(::kAlbumTitle)) {
        quil::SendMessage(running, WM_ALBUM_SHOW, 0, 0);
        return 0;
    }
    quil::album::AlbumWnd window;
    if (!window.Register()) {
        if (const quil::WindowHandle running = quil::FindWindow(::kAlbumTitle))
            quil::SendMessage(running, WM_ALBUM_SHOW, 0, 0);
        return 0;
    }
    window.show();
    window.LoadNewestSnapshot();
    window.update();
    return app.exec();
}
