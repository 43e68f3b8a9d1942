// The TV viewer program: one application object, one main window.
#pragma once

#include "platform/types.h"
#include "tv/mainwnd/framepanelhost.h"
#include "tv/mainwnd/framerecordinghost.h"
#include "tv/mainwnd/frameservices.h"
#include "tv/mainwnd/panelwindows.h"
#include "tv/mainwnd/streamwarmup.h"
#include "tv/mainwnd/viewframe.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class QApplication;

class CTavrelApp {
public:
    CTavrelApp() = default;
    // A window still there goes before the services it uses.
    ~CTavrelApp();
    CTavrelApp(const CTavrelApp&) = delete;
    CTavrelApp& operator=(const CTavrelApp&) = delete;

    // The look of the main window: arrow cursor, black background, the icon.
    BOOL InitApplication();
    // Starts the box's stream for the saved preview size on the device
    // service while the window is being made (see streamwarmup.h); the
    // program calls it before InitInstance. Given up once the window's
    // own picture runs or its start ended.
    void WarmUpStream();
    // Makes the main window and shows it; FALSE for a second start (the
    // program then ends without a word).
    BOOL InitInstance(ViewFrameDeps deps = {});
    // Serves events until the main window is gone.
    int Run();

    CViewFrame* MainWindow() const { return m_pMainWnd.data(); }
    CViewServices* Services() const { return m_services.get(); }

private:
    // The window's panels, layouts, display and messages, unless the
    // caller brings its own; they outlive the window, whose destructor
    // deletes the panel windows.
    CPanelWindows m_panels;
    std::unique_ptr<CViewServices> m_services;
    std::unique_ptr<CFramePanelHost> m_panelHost;
    std::unique_ptr<CFrameRecordingHost> m_recordingHost;
    QPointer<CViewFrame> m_pMainWnd;
    std::unique_ptr<CStreamWarmup> m_warmup;
    // Watches the window's start while the warm-up holds the stream.
    QTimer m_warmupWatch;
    void WatchWarmup();
};
