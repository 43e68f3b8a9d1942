#include "tv/mainwnd/tavrelapp.h"

#include "tv/mainwnd/capturesettings.h"
#include "tv/mainwnd/viewstrings.h"
#include "common/inifiles.h"
#include "platform/profile.h"
#include "platform/skin.h"
#include "service/client.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <chrono>
#include <string>

namespace {

// The window's start takes a few seconds at most; a start still running
// after this (a first-run dialog waiting for the user) gets the stream
// opened again by its own graph.
constexpr int kWarmupHoldMs = 15000;
constexpr int kWarmupWatchMs = 50;

// The standard capture source finds the box through the device service.
std::string WhyNoCaptureDevice()
{
    std::string why;
    if (quil::svc::ServiceClient::Connect(quil::svc::DefaultSocketPath(), &why)) return {};
    return "The QuilTV USB device service (usbhv3310) is not running: " + why +
           ". Start it with \"systemctl --user start usbhv3310.service\" or run usbhv3310, then start the viewer "
           "again.";
}

}  // namespace

CTavrelApp::~CTavrelApp()
{
    m_warmupWatch.stop();
    m_warmup.reset();
    delete m_pMainWnd.data();
    if (m_panelHost && PanelHost() == m_panelHost.get()) SetPanelHost(nullptr);
    if (m_recordingHost && RecordingHost() == m_recordingHost.get()) SetRecordingHost(nullptr);
}

BOOL CTavrelApp::InitApplication()
{
    QApplication::setApplicationName(kTavrelTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    QImage icon = quil::OwnSkinBitmap(102);
    if (!icon.isNull()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    return TRUE;
}

void CTavrelApp::WarmUpStream()
{
    const CaptureSize size = StoredPreviewSize();
    auto format = CStreamWarmup::PreviewFormat(size.width, size.height);
    if (!format) return;
    m_warmup = std::make_unique<CStreamWarmup>(*format);
}

void CTavrelApp::WatchWarmup()
{
    if (!m_warmup) return;
    m_warmupWatch.setInterval(kWarmupWatchMs);
    QObject::connect(&m_warmupWatch, &QTimer::timeout, [this, started = std::chrono::steady_clock::now()] {
        CViewFrame* frame = m_pMainWnd.data();
        const bool over = !frame || frame->IsStarted() || frame->IsDestroyed() ||
                          std::chrono::steady_clock::now() - started > std::chrono::milliseconds(kWarmupHoldMs);
        if (!over) return;
        m_warmupWatch.stop();
        m_warmup.reset();
    });
    m_warmupWatch.start();
}

BOOL CTavrelApp::InitInstance(ViewFrameDeps deps)
{
    if (!deps.services) {
        m_services = std::make_unique<CViewServices>(&m_panels);
        deps.services = m_services.get();
    }
    if (!deps.captureElements && !deps.whyNoCaptureDevice) deps.whyNoCaptureDevice = WhyNoCaptureDevice;
    auto* frame = new CViewFrame(std::move(deps));
    if (!frame->HasWindow()) {
        delete frame;
        m_warmup.reset();
        return FALSE;
    }
    if (m_services) {
        m_services->Attach(*frame);
        // Before any panel can show: a panel asks the window from its constructor on.
        m_panelHost = std::make_unique<CFramePanelHost>(*frame, *m_services);
        SetPanelHost(m_panelHost.get());
        m_recordingHost = std::make_unique<CFrameRecordingHost>(*frame, *m_services);
        SetRecordingHost(m_recordingHost.get());
    }
    m_pMainWnd = frame;
    frame->setCursor(Qt::ArrowCursor);
    // The program ends when its main window is gone, whichever way it went.
    QObject::connect(frame, &QObject::destroyed, qApp, [] { QCoreApplication::quit(); });
    // Any other way out still shuts the window down properly, so the
    // settings never say the viewer runs when it does not.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, frame, [frame] { frame->DestroyWindow(); });
    frame->show();
    frame->update();
    WatchWarmup();
    return TRUE;
}

int CTavrelApp::Run()
{
    int result = QApplication::exec();
    // A window destroyed at the very end is deleted here, with its settings saved.
    delete m_pMainWnd.data();
    if (m_panelHost && PanelHost() == m_panelHost.get()) SetPanelHost(nullptr);
    if (m_recordingHost && RecordingHost() == m_recordingHost.get()) SetRecordingHost(nullptr);
    return result;
}
