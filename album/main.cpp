// The picture album: shows the TV viewer's snapshots while the viewer runs.

#include "album/albumwnd.h"
#include "album/logging.h"
#include "common/first_start.h"
#include "common/window_titles.h"
#include "platform/cmdline.h"
#include "platform/process_start.h"
#include "common/messages.h"
#include "platform/windowbus.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    const quil::CommandLine usage{
        "album", "album", "The picture album: the TV viewer's snapshots (starts while the viewer runs).", {}, {}, 0,
        0,       true};
    if (auto exitCode = quil::CheckCommandLine(argc, argv, usage)) return *exitCode;
    quil::IgnoreFileSizeLimitSignal();
    QApplication app(argc, argv);
    qCInfo(lcAlbum) << "starting, process" << QCoreApplication::applicationPid();
    // What the user is told also goes to the log.
    quil::SetMessageBoxHandler(quil::LoggedMessageBoxes(lcAlbum()));
    quil::InstallDefaultsAtStart();
    // The album belongs to a running TV viewer.
    if (!quil::FindWindow(::kTvViewerTitle)) {
        std::fprintf(stderr, "album: the TV viewer is not running; the album opens from the viewer\n");
        return 0;
    }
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
