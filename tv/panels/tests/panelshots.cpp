// Renders every panel class, in a few states, to PNG files for a look.
//   panelshots <output folder> [--screen]
// With --screen the panels are also shown as windows side by side and the
// whole screen is saved as screen.png (run it on a virtual X display).
#include "tv/panels/panelpaint.h"
#include "tv/panels/aboutdlg.h"
#include "tv/panels/panelwnd.h"
#include "tv/panels/selectskindlg.h"
#include "tv/panels/tests/fakehost.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

// Walks the real panel code through a fixed series of states over a fake host and saves a PNG
// after most steps. The pictures come from shared state: fields set straight on the host, the pad
// globals and each panel's own logic, with mouse calls made by hand. That state carries over from
// one step to the next, so moving a line changes the later pictures. The exit code is 2 without a
// folder argument, otherwise the number of images that could not be saved.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    QDir out(QString::fromLocal8Bit(argv[1]));
    out.mkpath(".");
    FakePanelHost host;
    SetPanelHost(&host);
    g_rcPanel = RECT{20, 20, 0, 0};
    int failures = 0;
    // Counts a failed save and goes on, so one bad path does not cost the remaining pictures.
    auto save = [&](CPanelWnd* panel, const QString& name) {
        if (!RenderPanel(panel->Logic(), panel->Bitmaps()).save(out.filePath(name + ".png"))) ++failures;
    };
    CPanelWnd* tv = ShowPanel(PanelClass::TvBar);
    save(tv, "CTVBAR");
    tv->Logic().ToggleNumberPad();
    host.muted = true;
    host.topMost = true;
    // The mute flag was set on the host directly, so the panel's audio text is refreshed by hand
    // before rendering.
    tv->Logic().UpdateAudioText();
    tv->Logic().OnMouseMove(455, 45);
    save(tv, "CTVBAR-pad-muted-hover");
    // The press carries no position: it acts at the point of the mouse move above, which has to
    // come first.
    tv->Logic().OnLButtonDown();
    save(tv, "CTVBAR-pressed");
    host.muted = host.topMost = false;
    g_nTvPadState = 2;
    save(ShowPanel(PanelClass::NoFmTvBar), "CNOFMTVBAR");
    host.source = 1;
    save(ShowPanel(PanelClass::TvSeBar), "CTVSEBAR");
    save(ShowPanel(PanelClass::NoFmTvSeBar), "CNOFMTVSEBAR");
    host.source = 0;
    g_nVcrPadState = 1;
    save(ShowPanel(PanelClass::VcrTvBar), "CVCRTVBAR-pad");
    g_nVcrPadState = 2;
    save(ShowPanel(PanelClass::NoFmVcrTvBar), "CNOFMVCRTVBAR");
    host.source = 1;
    save(ShowPanel(PanelClass::VcrSeBar), "CVCRSEBAR");
    save(ShowPanel(PanelClass::NoFmVcrSeBar), "CNOFMVCRSEBAR");
    CPanelWnd* strip = ShowPanel(PanelClass::FullScreenBar);
    save(strip, "CFSCRBAR");
    // Stays set until the --screen part, so the FM picture below is muted too.
    host.muted = true;
    strip->Logic().OnMouseMove(strip->width() - 380, 10);
    save(strip, "CFSCRBAR-muted-hover");
    CPanelWnd* fm = ShowPanel(PanelClass::FmBar);
    fm->Logic().OnMouseMove(340, 70);
    save(fm, "CFmBar-muted-hover");
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == "--screen") {
        host.muted = false;
        host.source = 0;
        g_nTvPadState = 1;
        g_rcPanel = RECT{20, 20, 0, 0};
        ShowPanel(PanelClass::TvBar)->Logic().UpdateAudioText();
        // The place is set before each panel is shown. The first one, with its pad open, is 129
        // high and ends at 149, clear of 170.
        g_rcPanel = RECT{20, 170, 0, 0};
        g_nTvPadState = 2;
        ShowPanel(PanelClass::NoFmTvBar);
        host.source = 2;
        g_rcPanel = RECT{20, 280, 0, 0};
        ShowPanel(PanelClass::TvSeBar);
        host.source = 1;
        g_rcPanel = RECT{20, 390, 0, 0};
        ShowPanel(PanelClass::NoFmTvSeBar);
        ShowPanel(PanelClass::FullScreenBar)->show();
        QEventLoop loop;
        // Runs the event loop for 800 ms so the windows are mapped and painted before the screen
        // is grabbed.
        QTimer::singleShot(800, &loop, &QEventLoop::quit);
        loop.exec();
        if (!QGuiApplication::primaryScreen()->grabWindow(0).save(out.filePath("screen.png"))) ++failures;
    }
    {
        CSelectSkinDlg dialog(host, nullptr);
        dialog.show();
        if (!dialog.grab().save(out.filePath("SelectSkin.png"))) ++failures;
        CAboutDlg about(nullptr);
        about.show();
        if (!about.grab().save(out.filePath("About.png"))) ++failures;
    }
    // The panels go first, while the host on this stack frame and the QApplication still exist.
    DeletePanels();
    SetPanelHost(nullptr);
    return failures;
}
